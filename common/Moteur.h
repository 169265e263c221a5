// Unit Moteur: the console-program runner, closing by name and the debug log.
//
// Every one-shot openssl command of the suite goes through Openssl_Execute,
// which runs the program folder's openssl (the console front) through
// Processus_Execute. Closing by name only ever reaches what this program
// started: its own children and its own top-level windows.
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace commun {

// The texts the runner shows.
inline constexpr const char* kMessageErreurAleatoire = "Erreur aléatoire ... recommencer ...";
inline constexpr const char* kMessageCommandeAbsente = "      Commande Absente      ";
inline constexpr const char* kTitreDebug = " Message de débugage";
inline constexpr const char* kTitreJournalOpenssl = "Macro_Openssl";

// At most this many bytes of a child's standard output are kept.
inline constexpr int kSortieMax = 5000;

// Runs a console program by its absolute path with a command line split by
// the Windows rules, waits for its end in steps of 100 ms while the
// caller's events are handled (no overall limit), and appends the first
// 5000 bytes of its standard output, cut at the first NUL, to sortie. The
// child's standard error is dropped. The child runs in dossier when one is
// given, else in the caller's current folder.
// Returns the child's exit code; -1 when it could not be started (no
// message, nothing appended) and -1 when the run failed, a crashed child
// included ("Erreur aléatoire ... recommencer ..." is shown).
int Processus_Execute(const QString& programme, const QString& ligne, QByteArray& sortie,
                      const QString& dossier = QString());

// Runs {P}openssl with one sub-command line in the program folder (or in
// dossier, when one is given) and replaces sortie with what it printed. An
// empty line shows "      Commande Absente      ", runs nothing and leaves
// sortie as it was. A folder that cannot be entered raises the platform's
// input/output error.
int Openssl_Execute(const QString& ligne, QByteArray& sortie, const QString& dossier = QString());

// Ends one running child of this program whose program file name is nom
// (".exe" dropped, ASCII case ignored); true when one was ended.
bool Processus_Termine(const QString& nom);

// Asks every top-level window of this program whose title holds nom to
// close, and ends every child of that name, one per pass, handling events
// between passes; gives up silently after a bounded number of passes.
void Programme_Ferme(const QString& nom);

// The last of this program's shown top-level windows (listed newest
// first, so the oldest match wins) whose title, its first 255 characters, holds texte,
// ASCII case ignored; nullptr when none does (or texte is empty). A closed
// window is only hidden in Qt, so hidden ones are not searched.
QWidget* Fenetre_Cherche(const QString& texte);

// The debug switch: off in the three programs.
inline constexpr bool Debug_Actif = false;
// The log of the run; it only grows.
extern QString Debug_Journal;

// One block of the log: CR LF, "#" as long as the title, CR LF, the title,
// CR LF, "Date : " with the date and time, CR LF, the "#" line (all only
// when the title is not empty); CR LF and the text when it is not empty;
// then CR LF.
QString Debug_Bloc(const QString& titre, const QString& texte);
// journal := Debug_Journal; when the switch is on, appends a block and shows
// the whole log.
void Debug_Message(const QString& titre, const QString& texte, QString& journal);
// Shows the text, one line per item, in a modal window.
void Debug_Fenetre(const QString& texte);

} // namespace commun
