// Writing a file whose path was checked earlier, without following any
// link planted at it or on its way since: its folder is opened from "/" one
// component at a time, no link followed, and the bytes go into a new file
// of that folder, renamed over the entry once complete. A rename replaces a
// link standing at the entry itself, never its target.
#pragma once

#include <QByteArray>
#include <QString>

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

// The absolute folder opened from "/" component by component, none followed
// when it is a link: invalid, with errno set (ELOOP where a link or a file
// stands on the way), when it cannot be.
Descripteur Dossier_Ouvre_Sans_Lien(const QString& dossier);

// Writes octets as the entry nom of the opened folder: into a new file of
// that folder first, then renamed over the entry, whose permissions it
// keeps when it is a file. An entry that is a folder, a device, a pipe or a
// socket gets nothing; a failed write leaves the entry as it was and no
// file behind. chemin names the entry in the messages (raised as
// commun::Erreur).
void Octets_Ecrit_Dans(const Descripteur& dossier, const QByteArray& nom, const QByteArray& octets,
                       const QString& chemin);

// The same for the file at this absolute path, its folder opened by
// Dossier_Ouvre_Sans_Lien.
void Fichier_Ecrit_Sans_Lien(const QString& chemin, const QByteArray& octets);

// True when a file can be made in the absolute folder, opened by
// Dossier_Ouvre_Sans_Lien: one is made there and removed.
bool Dossier_Inscriptible(const QString& dossier);

// The messages.
QString Texte_Chemin_Lien(const QString& chemin);     // a link on the way to the file
QString Texte_Non_Ordinaire(const QString& chemin);   // the entry is not a plain file

} // namespace commun
