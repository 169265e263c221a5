// The toolkit's small helpers: the fields and widths of the formats' text,
// the program and desktop folders, folder creation, emptying and removal, file
// deletion and copying, and starting a program and waiting for its end.
//
// The format text is Windows-1252 bytes (QByteArray); each text helper
// also has a QString form for text that is already shown to the user.
// None of these helpers raises an error or shows a message, except
// Fichier_CopieShell, which reports a failed copy in a message box.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace commun {

// ------------------------------------------------------------------- text

// Field number index (from 0) of a text whose fields each end with sep.
// "a#b#" and "a#b" both have exactly the fields "a" and "b"; an index
// past the last field gives an empty text.
QByteArray Chaine_Champ(const QByteArray& texte, char sep, quint16 index);

// Exactly largeur characters: cut, or padded on the right with blanks.
QByteArray Chaine_Largeur(const QByteArray& texte, quint8 largeur);
QString Chaine_Largeur(const QString& texte, quint8 largeur);
inline QByteArray Chaine_Largeur(const char* texte, quint8 largeur)
{
    return Chaine_Largeur(QByteArray(texte), largeur);
}

// The text without the pattern (the pattern comes first): as if the first
// occurrence were deleted again and again until none is left, so "ab"
// removed from "aabb" leaves "". An empty pattern changes nothing. Runs in
// time linear in the lengths of both.
QByteArray Chaine_Supprime(const QByteArray& motif, const QByteArray& texte);
QString Chaine_Supprime(const QString& motif, const QString& texte);
// A literal pattern removed from format bytes.
inline QByteArray Chaine_Supprime(const char* motif, const QByteArray& texte)
{
    return Chaine_Supprime(QByteArray(motif), texte);
}

// Padded on the left with "0" up to largeur characters, never cut.
QByteArray Chaine_Zeros(const QByteArray& texte, quint8 largeur);
QString Chaine_Zeros(const QString& texte, quint8 largeur);
inline QByteArray Chaine_Zeros(const char* texte, quint8 largeur)
{
    return Chaine_Zeros(QByteArray(texte), largeur);
}

// Upper-casing for searches: a to z become A to Z, nothing else changes.
// The two helpers give the same result.
QByteArray Chaine_UpCase(const QByteArray& texte);
QString Chaine_UpCase(const QString& texte);
inline QByteArray Chaine_UpCase(const char* texte) { return Chaine_UpCase(QByteArray(texte)); }
QByteArray Chaine_Majuscules(const QByteArray& texte);
QString Chaine_Majuscules(const QString& texte);
inline QByteArray Chaine_Majuscules(const char* texte) { return Chaine_Majuscules(QByteArray(texte)); }

// The text without its leading blanks (code 32 only).
QByteArray Chaine_EspacesDebut(const QByteArray& texte);
QString Chaine_EspacesDebut(const QString& texte);
inline QByteArray Chaine_EspacesDebut(const char* texte)
{
    return Chaine_EspacesDebut(QByteArray(texte));
}

// The byte written by two hex digits ("4a" and "4A" give 0x4A), or -1 when
// either is not a hex digit.
int Octet_Hexa(char fort, char faible);

// The text before the n-th separator of the path; empty when the path is
// empty, n <= 0, or the path holds fewer than n separators. For "/a/b/"
// levels 1 to 4 give "", "/a", "/a/b" and "".
QString Chemin_Niveau(const QString& chemin, qint16 n, QChar sep = QLatin1Char('/'));

// The value in fixed-point notation with "." whatever the locale, exactly
// decimales digits after it, rounded half away from zero on the value's
// shortest decimal form (0.125 gives 0.13), padded on the left with blanks
// to at least largeur characters.
QByteArray Reel_Texte(quint8 largeur, quint8 decimales, double valeur);

// ---------------------------------------------------------------- folders

// The program folder, ending with "/" (Repertoire_Programme()).
QString Repertoire_Application();
// The user's desktop folder followed by "/"; "/" alone when there is none.
QString Repertoire_Bureau();

// True when the path names a folder that can be entered (with or without a
// trailing "/"). The process's current folder is never changed.
bool Repertoire_Existe(const QString& dossier);

// Creates the levels of the folder path from the root outwards: every name
// that a "/" follows. The root "/" counts as existing; the last name of a
// path without a trailing "/" is not created. Failures are ignored.
void Repertoire_Cree(const QString& dossier);

// Deletes the file (a symbolic link is a file: the link goes, never its
// target). False when nothing was deleted: no such file, a folder, or a
// deletion the system refuses.
bool Fichier_Efface(const QString& chemin);

// Deletes the file, and tells whether nothing of that name is left (a
// folder, a link or a file the system would not delete is still there).
bool Fichier_Efface_Verifie(const QString& chemin);

// Deletes the files it names when it goes, on every way out of a step.
class Nettoyage {
public:
    explicit Nettoyage(QStringList fichiers) : m_fichiers(std::move(fichiers)) {}
    ~Nettoyage()
    {
        for (const QString& f : m_fichiers)
            Fichier_Efface(f);
    }
    Nettoyage(const Nettoyage&) = delete;
    Nettoyage& operator=(const Nettoyage&) = delete;

private:
    QStringList m_fichiers;
};

// Deletes every entry directly inside the folder that is not a folder,
// hidden ones and links included; never follows links, never recurses. A
// folder that is itself a link, or not a folder, is left as it is.
void Repertoire_Vide(const QString& dossier);

// Removes the folder with all it holds, never following a link: a link in
// it is removed, not its target; a link at its place, or anything that is
// not a folder, is left. True when the folder is gone.
bool Dossier_Supprime(const QString& dossier);

// Copies source to destination (a file path, or an existing folder that
// receives the source's name), making the destination's missing folders.
// An existing destination is replaced only by a complete copy. A failure
// is shown in a message box owned by parent; nothing is returned.
void Fichier_CopieShell(QWidget* parent, const QString& source, const QString& destination);

// ------------------------------------------------------------- programs

// Starts the program (absolute path) with its arguments, no shell, its
// output on ours, and waits for its end without a time limit. True when
// the program was started; its exit code is not looked at.
bool Programme_Execute(const QString& programme, const QStringList& arguments);

// How a program waited for with Programme_Attend ended.
struct Fin_Programme {
    enum Issue { NonLance, Termine, Plante };
    Issue issue = NonLance;
    int code = -1;  // the exit code once Termine
    bool Reussi() const { return issue == Termine && code == 0; }
};
// Starts the program (absolute path) with its arguments, no shell, and
// waits for its end without a time limit, handling events meanwhile but no
// user input. The window, when given, is disabled and refuses to close for
// as long as the child runs: it goes on repainting, but nothing in it can
// start, take a drop or close; input queued meanwhile is dropped.
Fin_Programme Programme_Attend(const QString& programme, const QStringList& arguments,
                               QWidget* fenetre);

// The signed file's path that the signer writes for a document: the
// extension of the file name (from its last point) replaced by ".tvs", or
// ".tvs" appended.
QString Nom_Tvs(const QString& chemin);

// The most a .tvs file inflates to: the viewer opens nothing larger, and
// the signer signs no document whose signed file could be larger.
inline constexpr qint64 kTvsPlafond = 256LL * 1024 * 1024;
// At most how many bytes the signed file of a document of this size
// inflates to: the signer's message around it (its name and date at their
// longest), the signature's certificates and fields, in openssl's S/MIME
// text.
qint64 Tvs_Taille_Max(qint64 document);
// The largest document whose signed file stays within kTvsPlafond.
qint64 Tvs_Document_Max();

} // namespace commun
