// TAVAutoMail, the mail program the editor hands documents to: it gives
// the file to the desktop's mail program as an attachment, or only records
// it, as its settings file says. It encrypts nothing: the message goes out
// as the mail program sends it.
//
// Settings: TAVAutoMail.ini beside the program, lines "key=value":
//   Envoi=courrier   hand the file to the mail program (the default)
//   Envoi=aucun      send nothing
//   Journal=<file>   append one line per run (relative: to the program
//                    folder)
// A path the mail program could misread is handed as a plain-named copy
// (see PieceJointe.h).
#pragma once

#include "MedOutil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace automail {

inline constexpr char Fichier_Reglages[] = "TAVAutoMail.ini";

// The subject of every message: never the document's name, since subjects
// travel unencrypted.
inline constexpr char Sujet[] = "Document TAV";

inline constexpr char Texte_Absent[] = "    Fichier à envoyer non trouvé ...    ";
inline constexpr char Texte_Sans_Courrier[] =
    "    Aucun logiciel de courrier n'est installé : le fichier n'est pas envoyé ...    ";
inline constexpr char Texte_Echec[] = "    L'envoi a échoué ...    ";
inline constexpr char Texte_Copie_Impossible[] =
    "    Le nom du fichier ne peut pas être remis tel quel au logiciel de courrier, et sa copie sous un "
    "nom simple n'a pas pu être faite : le fichier n'est pas envoyé ...    ";

struct Reglages {
    bool envoi = true;  // Envoi=courrier
    QString journal;    // absolute, "" for none
};
// Reads the settings file's text; dossier resolves a relative journal.
// Unknown keys, sections and comment lines (";" or "#") are skipped.
Reglages Reglages_Lit(const QByteArray& texte, const QString& dossier);

// What became of one run.
enum class Issue { Remis, Enregistre, Absent, SansCourrier, CopieImpossible, Echec };
QString Issue_Nom(Issue issue);
// The run's exit code: 0 once handed over or recorded, else 1.
int Issue_Code(Issue issue);
// The message shown for a failure; "" for none.
QString Issue_Message(Issue issue);

// The mail program's command: the program (absolute) and its arguments.
struct Commande {
    QString programme;
    QStringList arguments;
};
// The mail program, xdg-email by absolute path; "" when the desktop has
// none.
QString Programme_Courrier();
// Its command: the subject and the attachment, no body.
Commande Commande_Envoi(const QString& chemin);
// What the mail program's end means (its code 3: no mail program to run).
Issue Issue_Envoi(const commun::Fin_Programme& fin);

// A path as a journal field: a backslash, a tab, a carriage return and a
// line feed as \\ \t \r \n, any other control character as \xHH, so that
// a name never splits a field or a run's line.
QString Champ_Journal(const QString& texte);
// One journal line, without its end: date, argument count, path, size,
// SHA-256, outcome, the path handed to the mail program (the path itself
// or its copy's), separated by tabs, the paths as Champ_Journal gives
// them. A missing file has size and digest "-"; a run that handed nothing
// has "-" for the path handed.
QByteArray Ligne_Journal(const QString& date, int arguments, const QString& chemin, Issue issue,
                         const QString& remis);

// The whole run: what earlier runs left for their mail client is removed,
// the path is made absolute against the current folder, settings are read
// beside the program, the journal written; returns the exit code.
// Messages go through the dialog seam.
int Execute(const QString& ligne, int arguments);

} // namespace automail
