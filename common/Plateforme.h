// The platform layer: how the suite's Windows habits map onto Linux.
//
// Everything the programs ask of the operating system that is not plain
// Qt goes through here: the program folder and the support-library
// folder, path building, program names, command-line splitting, the
// Windows-1252 text of the file formats, the project exception with the
// platform's French error texts, the programs' application object, and
// the way child processes are started. The dialog seam has a unit of its
// own (Dialogues).
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>

class QProcess;

namespace commun {

// ---------------------------------------------------------------- folders

// Folder of the running executable (from /proc/self/exe), ending with "/".
QString Repertoire_Programme();
// Tests of the toolkit run inside a test binary; they name the program
// folder they built instead. An empty path goes back to the executable's.
void Repertoire_Programme_Fixe(const QString& dossier);

// Folders of the program folder that more than one program knows: the
// viewer's runs, its pages for the desktop, and the authorities with their
// revocation lists.
inline constexpr char Dossier_Temp[] = "@Temp";
inline constexpr char Dossier_Html[] = "@HTML";
inline constexpr char Dossier_Crlca[] = "@CRLCA";

// The support-library folder that stands for the Windows folder:
// $TAV_WINDOWS_DIR, otherwise ${XDG_DATA_HOME:-$HOME/.local/share}/TAV/windows/,
// created for the user when missing. Always ends with "/".
QString Repertoire_Windows();

// A system path written the Windows way ("@Temp\", "C:\x\y") with "/" as
// the separator.
QString Chemin_Local(const QString& chemin);
// Joins a folder and a name (either may use "\"); exactly one "/" between.
QString Chemin(const QString& dossier, const QString& nom);

// Program names: "TAVSignature.exe" is "TAVSignature" here.
QString Nom_Programme(const QString& nomWindows);
// Absolute path of a program of the program folder, by its Windows name.
QString Programme_Chemin(const QString& nomWindows);

// ----------------------------------------------------------- command lines

// Splits a command line into its arguments by the Windows rules: blanks
// and tabs separate arguments outside double quotes; 2n backslashes before
// a quote give n backslashes and the quote opens or closes a quoted part,
// 2n+1 give n backslashes and a literal quote; "" inside a quoted part is
// a literal quote; other backslashes are literal.
QStringList Ligne_Decoupe(const QString& ligne);
// The inverse for one argument: Ligne_Decoupe(Ligne_Cite(a)) == {a}.
QString Ligne_Cite(const QString& argument);

// -------------------------------------------------------------------- text

// The system's formats are Windows-1252 bytes.
QString Ansi_Texte(const QByteArray& octets);
// Characters that Windows-1252 cannot hold become "?"; *complet tells
// whether every character could be kept.
QByteArray Texte_Ansi(const QString& texte, bool* complet = nullptr);

// ------------------------------------------------------------------ errors

// The one exception of the project: it carries the French text that the
// standard error box shows.
class Erreur : public std::exception {
public:
    explicit Erreur(const QString& texte);
    const QString& texte() const noexcept { return m_texte; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_texte;
    QByteArray m_utf8;
};

[[noreturn]] void Leve(const QString& texte);
// "Impossible d'ouvrir le fichier %s"
[[noreturn]] void Erreur_Ouverture(const QString& chemin);
// "Impossible de créer le fichier %s"
[[noreturn]] void Erreur_Creation(const QString& chemin);
// "%s n'est pas un fichier ordinaire (tube, périphérique ou socket) : il
// n'est pas lu"
[[noreturn]] void Erreur_Pas_Ordinaire(const QString& chemin);
// The platform's input/output error for an errno value: "Fichier
// introuvable", "Nom de fichier incorrect", "Trop de fichiers ouverts",
// "Accès au fichier refusé", otherwise "Erreur E/S %d".
QString Texte_ES(int errnoValeur);
[[noreturn]] void Erreur_ES(int errnoValeur);
// zlib's own text for a return code ("data error", "insufficient memory",
// "need dictionary", ...).
[[noreturn]] void Erreur_Zlib(int code);

// The programs' application object: numbers in the C locale whatever the
// user's, and a last net for exceptions that would cross the event loop.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The command line as the system reads it: every argument after the
// program's own, joined with single blanks.
QString Ligne_Arguments();
// The same line of arguments taken apart beforehand.
QString Ligne_Arguments(const QStringList& arguments);

// ------------------------------------------------------- child processes

// Prepares a child: the program by absolute path, its arguments as a list
// (no shell), the null device as input, a session of its own (no
// controlling terminal), no core dump, normal priority, and an environment
// without the caller's openssl settings (OPENSSL_CONF, OPENSSL_ENGINES,
// OPENSSL_MODULES, SSL_CERT_FILE, SSL_CERT_DIR). The child is recorded as
// one of this program's, the only ones that closing by name may end.
void Processus_Prepare(QProcess& processus, const QString& programme,
                       const QStringList& arguments);
// Children this program started that are still known.
QList<QPointer<QProcess>> Processus_Enfants();
// Ends a running child at once, and what it started itself (its session's
// group, when it leads one), then waits for its end. False when it was not
// running.
bool Processus_Arrete(QProcess& processus);

// ------------------------------------------------------------ main windows

// The start-up work of a main window, run once per run at its first
// activation: queued, so that it runs from the event loop once the event
// that brought it is handled, and under Protege. A later activation (the
// return from a modal dialog or a message box) does not repeat it. Without
// a window manager no activation comes: the window shown and first drawn
// counts as the first one (drawn, so that what the work shows is seen).
// The watch belongs to the window.
class Activation : public QObject {
public:
    Activation(QWidget* fenetre, std::function<void()> action);
    // True once the work has been queued.
    bool Lancee() const { return m_lancee; }

protected:
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    QWidget* m_fenetre;
    std::function<void()> m_action;
    bool m_lancee = false;
};
Activation* Premiere_Activation(QWidget* fenetre, std::function<void()> action);

} // namespace commun
