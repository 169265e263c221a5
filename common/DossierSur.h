// Folders opened without following links, and what is written, read and
// removed relative to them: once a folder is open, a link planted at one
// of its entries, or at its own place, sends nothing elsewhere.
//
// A file whose path was checked earlier is written with its folder opened
// from "/" one component at a time, no link followed, and the bytes go into
// a new file of that folder, renamed over the entry once complete. A
// rename replaces a link standing at the entry itself, never its target.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>
#include <sys/stat.h>

namespace commun {

// An open descriptor, closed with its owner.
class Descripteur {
public:
    explicit Descripteur(int fd = -1) noexcept : m_fd(fd) {}
    ~Descripteur();
    Descripteur(Descripteur&& autre) noexcept : m_fd(autre.m_fd) { autre.m_fd = -1; }
    Descripteur& operator=(Descripteur&& autre) noexcept;
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    int fd() const noexcept { return m_fd; }
    bool valide() const noexcept { return m_fd >= 0; }
    // Closes it now: 0, or the errno of the close.
    int ferme() noexcept;

private:
    int m_fd;
};

// Whether a link standing at a folder's own place is followed when it is
// opened (the links on its way always are).
enum class Lien { Refuse, Suivi };

// The path's system bytes without its final "/": with one, an open or an
// lstat of it would follow a link that stands at its place.
QByteArray Chemin_Sans_Barre(const QString& chemin);

// The folder named nom in the folder parent (a descriptor, or AT_FDCWD for
// a path), open for reading its entries: invalid, with errno set, when it
// is missing, not a folder, or a link that is refused (ENOTDIR or ELOOP).
Descripteur Dossier_Ouvre(int parent, const QByteArray& nom, Lien lien = Lien::Refuse);
// The same for a path; a final "/" does not make its last link followed.
Descripteur Dossier_Ouvre(const QString& chemin, Lien lien = Lien::Refuse);

// The absolute folder opened from "/" component by component, none followed
// when it is a link: invalid, with errno set (ELOOP where a link or a file
// stands on the way), when it cannot be.
Descripteur Dossier_Ouvre_Sans_Lien(const QString& dossier);

// The entries of the opened folder, "." and ".." left out, read whole
// before the caller removes any.
std::vector<QByteArray> Dossier_Entrees(const Descripteur& dossier);
// What the entry itself is, a link not followed: false when nothing is
// there.
bool Entree_Examine(const Descripteur& dossier, const QByteArray& nom, struct stat* st);

// Removes every entry of the opened folder that is not a folder, links
// included (the link, never its target); nothing below is touched.
void Dossier_Vide(const Descripteur& dossier);
// Removes the folder nom of the opened folder with all it holds, a link in
// it removed, not followed; a link or anything but a folder at nom is
// left. True when it is gone.
bool Arbre_Supprime(const Descripteur& parent, const QByteArray& nom);

// A new file nom of the opened folder, open for writing: invalid, with
// errno set, when anything stands at that name already (a link included).
Descripteur Fichier_Cree_Dans(const Descripteur& dossier, const QByteArray& nom, mode_t mode);
// All n bytes to the descriptor: 0, or the errno of the write that failed.
int Octets_Ecrit(int fd, const char* octets, qsizetype n);

// Writes octets as the entry nom of the opened folder: into a new file of
// that folder first, then renamed over the entry, whose permissions it
// keeps when it is a file. An entry that is a folder, a device, a pipe or a
// socket gets nothing; a failed write leaves the entry as it was and no
// file behind. chemin names the entry in the messages (raised as
// commun::Erreur).
void Octets_Ecrit_Dans(const Descripteur& dossier, const QByteArray& nom, const QByteArray& octets,
                       const QString& chemin);
// The whole of the plain file nom of the folder dossier (a descriptor, or
// AT_FDCWD for a path), under the rules of Fichier_Lit_Borne; a link at
// that name is followed, or refused (Texte_Lien_Refuse) with nothing read.
QByteArray Octets_Lit(int dossier, const QByteArray& nom, Lien lien, qint64 plafond, const QString& texteTrop,
                      const QString& chemin);
// The whole of the plain file nom of the opened folder, under the rules of
// Fichier_Lit_Borne, but never through a link standing at that name:
// Texte_Lien_Refuse is raised for one, and nothing is read.
QByteArray Octets_Lit_Dans(const Descripteur& dossier, const QByteArray& nom, qint64 plafond,
                           const QString& texteTrop, const QString& chemin);

// The same write for the file at this absolute path, its folder opened by
// Dossier_Ouvre_Sans_Lien.
void Fichier_Ecrit_Sans_Lien(const QString& chemin, const QByteArray& octets);

// The same write for the file at this path, its folder opened by
// Dossier_Ouvre: a link on the way to that folder is followed, none at its
// place (Texte_Chemin_Lien) nor at the entry.
void Fichier_Ecrit_Dans(const QString& chemin, const QByteArray& octets);
// The file at this path read by Octets_Lit_Dans, its folder opened the same
// way (a link at its place: Texte_Lien_Refuse).
QByteArray Fichier_Lit_Dans(const QString& chemin, qint64 plafond, const QString& texteTrop);

// True when a file can be made in the absolute folder, opened by
// Dossier_Ouvre_Sans_Lien: one is made there and removed.
bool Dossier_Inscriptible(const QString& dossier);

// The messages.
QString Texte_Chemin_Lien(const QString& chemin);     // a link on the way to the file
QString Texte_Non_Ordinaire(const QString& chemin);   // the entry is not a plain file
QString Texte_Lien_Refuse(const QString& chemin);     // a link at the file's or its folder's place

} // namespace commun
