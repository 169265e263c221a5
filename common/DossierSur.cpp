/*
 * Opens, lists, reads, writes and deletes through folder descriptors, so that a path changed
 * between two steps does not send the later ones elsewhere. A write first opens the target's
 * folder, either walking each level without links or checking the last level only, then fills a
 * temporary file there and renames it onto the target. Reads end in Octets_Lit, which passes the
 * opened file to Ouvert_Lit_Borne. The opening helpers report failure as an invalid Descripteur
 * with the reason in errno, to be read before another call changes it; the file functions raise an
 * error instead.
 */
#include "DossierSur.h"

#include "Fichiers.h"
#include "Plateforme.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace commun {

Descripteur::~Descripteur()
{
    ferme();
}

Descripteur& Descripteur::operator=(Descripteur&& autre) noexcept
{
    // A move onto itself would otherwise close the descriptor it has to keep. The source is set to
    // -1 so that only one object closes it.
    if (this != &autre) {
        ferme();
        m_fd = autre.m_fd;
        autre.m_fd = -1;
    }
    return *this;
}

// The number is forgotten whatever close answers: a second call returns 0 and cannot close a
// number since given to another file. The result matters after writing, as some file systems
// report a failed write only at the close.
int Descripteur::ferme() noexcept
{
    if (m_fd < 0)
        return 0;
    const int r = ::close(m_fd);
    m_fd = -1;
    return r == 0 ? 0 : errno;
}

QString Texte_Chemin_Lien(const QString& chemin)
{
    return QStringLiteral("Un lien ou un fichier se trouve à la place d'un dossier du chemin %1 : "
                          "rien n'y est écrit.").arg(chemin);
}

QString Texte_Non_Ordinaire(const QString& chemin)
{
    return QStringLiteral("%1 n'est pas un fichier ordinaire : rien n'y est écrit.").arg(chemin);
}

QString Texte_Lien_Refuse(const QString& chemin)
{
    return QStringLiteral("Un lien se trouve à la place du fichier %1 ou de son dossier : il n'est pas lu.")
        .arg(chemin);
}

QByteArray Chemin_Sans_Barre(const QString& chemin)
{
    QByteArray c = QFile::encodeName(chemin);
    // "a//" becomes "a", while "/" alone stays. With a slash left at the end, the system would
    // follow a link there in spite of O_NOFOLLOW.
    while (c.size() > 1 && c.endsWith('/'))
        c.chop(1);
    return c;
}

Descripteur Dossier_Ouvre(int parent, const QByteArray& nom, Lien lien)
{
    // O_NOFOLLOW concerns the last component only; links higher up in nom are still followed.
    const int suivi = lien == Lien::Refuse ? O_NOFOLLOW : 0;
    int fd;
    do
        fd = ::openat(parent, nom.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | suivi);
    while (fd < 0 && errno == EINTR);
    return Descripteur(fd);
}

Descripteur Dossier_Ouvre(const QString& chemin, Lien lien)
{
    if (chemin.isEmpty()) {
        errno = ENOENT;
        return Descripteur();
    }
    return Dossier_Ouvre(AT_FDCWD, Chemin_Sans_Barre(chemin), lien);
}

// Walks from the root, opening each component relative to the descriptor of the one before, so
// that a link is refused at whatever level it stands: for /a/b it opens /, then a in it, then b in
// that. A relative path gives EINVAL. A link or a file on the way gives ELOOP, from which the
// callers choose their message; other failures keep the system's errno.
Descripteur Dossier_Ouvre_Sans_Lien(const QString& dossier)
{
    const QByteArray chemin = QFile::encodeName(dossier);
    if (!chemin.startsWith('/')) {
        errno = EINVAL;
        return Descripteur();
    }
    // O_PATH: a folder the user may only cross (mode 711) is opened too.
    const int drapeaux = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descripteur courant(::open("/", drapeaux));
    for (const QByteArray& composant : chemin.split('/')) {
        if (!courant.valide())
            return courant;
        // Splitting "/a//b/" gives empty pieces before a, between a and b, and after b; they name
        // no level.
        if (composant.isEmpty() || composant == ".")
            continue;
        // ".." would climb out of what was checked.
        if (composant == "..") {
            errno = EINVAL;
            return Descripteur();
        }
        Descripteur suivant(::openat(courant.fd(), composant.constData(), drapeaux));
        struct stat st;
        // Without O_DIRECTORY, O_PATH with O_NOFOLLOW opens a link itself instead of failing; this
        // look at the opened object makes sure that it is a folder.
        if (suivant.valide() && (::fstat(suivant.fd(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            errno = ELOOP;
            return Descripteur();
        }
        // ENOTDIR: a link (O_NOFOLLOW with O_DIRECTORY) or a file there.
        if (!suivant.valide() && errno == ENOTDIR)
            errno = ELOOP;
        courant = std::move(suivant);
    }
    return courant;
}

// The names are all collected before a caller acts on them, so deletions do not disturb a listing
// under way. A folder that cannot be listed gives an empty list, just like one that holds nothing.
std::vector<QByteArray> Dossier_Entrees(const Descripteur& dossier)
{
    std::vector<QByteArray> noms;
    // A descriptor of its own for the listing: the folder's may be O_PATH.
    const int fd = ::openat(dossier.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Once fdopendir succeeds, the stream owns fd and closedir closes it; fd is closed by hand
    // only when fdopendir has failed.
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            ::close(fd);
        return noms;
    }
    while (const struct dirent* e = ::readdir(d)) {
        const QByteArray nom(e->d_name);
        if (nom != "." && nom != "..")
            noms.push_back(nom);
    }
    ::closedir(d);
    return noms;
}

bool Entree_Examine(const Descripteur& dossier, const QByteArray& nom, struct stat* st)
{
    // A link is described as a link, never as its target. The deleting functions rely on this: a
    // link to a folder is not S_ISDIR, so the link is unlinked and the folder behind it is not
    // entered.
    return ::fstatat(dossier.fd(), nom.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Empties one level only: files, links and other entries go, subfolders stay with what they hold.
// An entry that cannot be examined or deleted is passed over in silence.
void Dossier_Vide(const Descripteur& dossier)
{
    for (const QByteArray& nom : Dossier_Entrees(dossier)) {
        struct stat st;
        if (Entree_Examine(dossier, nom, &st) && !S_ISDIR(st.st_mode))
            ::unlinkat(dossier.fd(), nom.constData(), 0);
    }
}

// The content goes before the folder, since AT_REMOVEDIR takes only an empty one. Failures inside
// are not reported one by one: whatever stays makes the last call fail, and the result is then
// false. Each level keeps a descriptor open while those below it are handled.
bool Arbre_Supprime(const Descripteur& parent, const QByteArray& nom)
{
    {
        // The inner block closes this descriptor before the folder itself is removed.
        const Descripteur d = Dossier_Ouvre(parent.fd(), nom);
        if (!d.valide())
            return false;
        for (const QByteArray& n : Dossier_Entrees(d)) {
            struct stat st;
            if (!Entree_Examine(d, n, &st))
                continue;
            if (S_ISDIR(st.st_mode))
                Arbre_Supprime(d, n);
            else
                ::unlinkat(d.fd(), n.constData(), 0);
        }
    }
    return ::unlinkat(parent.fd(), nom.constData(), AT_REMOVEDIR) == 0;
}

// O_EXCL makes the call fail with EEXIST when the name is taken, even by a link that leads
// nowhere, so a valid descriptor is always a file made here. The umask still reduces mode.
Descripteur Fichier_Cree_Dans(const Descripteur& dossier, const QByteArray& nom, mode_t mode)
{
    int fd;
    do
        fd = ::openat(dossier.fd(), nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return Descripteur(fd);
}

// One write may take less than it was given: of 10000 bytes with 4096 taken, the loop goes on from
// offset 4096 with 5904 left. With n at 0 nothing is written and the result is 0.
int Octets_Ecrit(int fd, const char* octets, qsizetype n)
{
    while (n > 0) {
        const ssize_t e = ::write(fd, octets, size_t(n));
        if (e < 0 && errno == EINTR)
            continue;
        if (e < 0)
            return errno;
        // A write that takes nothing: the disk is full.
        if (e == 0)
            return ENOSPC;
        octets += e;
        n -= e;
    }
    return 0;
}

namespace {

// A new file of the folder under a name of its own, open for writing: its
// descriptor and name; invalid when none can be made.
Descripteur temporaireCree(const Descripteur& dossier, QByteArray* nom)
{
    for (int essai = 0; essai < 16; ++essai) {
        *nom = QByteArrayLiteral(".tav-") + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        Descripteur fd = Fichier_Cree_Dans(dossier, *nom, 0666);
        // Only a name already taken is worth another try, 16 in all; another error would come back
        // each time, so it ends the search at once.
        if (fd.valide() || errno != EEXIST)
            return fd;
    }
    return Descripteur();
}

// All the bytes to the descriptor, then to the disk: 0, or the errno.
int ecritTout(int fd, const QByteArray& octets)
{
    const int e = Octets_Ecrit(fd, octets.constData(), octets.size());
    if (e)
        return e;
    // The bytes must be on the disk before the caller renames the file, or a power cut could leave
    // the final name on an empty or partial file.
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

// The target is replaced, not written into: renameat puts the finished temporary file in its place
// in one step, so a reader finds the old content or the new, never a part. Both names are in the
// same folder because a rename cannot cross file systems. A link at the target is itself replaced,
// and the file it leads to is left unchanged.
void Octets_Ecrit_Dans(const Descripteur& dossier, const QByteArray& nom, const QByteArray& octets,
                       const QString& chemin)
{
    struct stat st;
    const bool existe = ::fstatat(dossier.fd(), nom.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existe && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        Leve(Texte_Non_Ordinaire(chemin));
    QByteArray temporaire;
    Descripteur fd = temporaireCree(dossier, &temporaire);
    if (!fd.valide())
        Erreur_Creation(chemin);
    int erreur = ecritTout(fd.fd(), octets);
    // The temporary file has mode 0666 less the umask. Taking over the old file's mode before the
    // rename keeps a 0600 file from appearing, even briefly, with wider rights.
    if (!erreur && existe && S_ISREG(st.st_mode) && ::fchmod(fd.fd(), st.st_mode & 07777) != 0)
        erreur = errno;
    // Closed whether or not the write succeeded; the close's own error counts only when nothing
    // failed earlier, so the first cause is the one reported.
    const int fin = fd.ferme();
    if (!erreur)
        erreur = fin;
    // The entry looked at again at the last moment: what stands there now
    // decides, a folder or a device planted meanwhile gets nothing either.
    if (!erreur && ::fstatat(dossier.fd(), nom.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)
        && !S_ISLNK(st.st_mode)) {
        ::unlinkat(dossier.fd(), temporaire.constData(), 0);
        Leve(Texte_Non_Ordinaire(chemin));
    }
    if (!erreur && ::renameat(dossier.fd(), temporaire.constData(), dossier.fd(), nom.constData()) != 0)
        erreur = errno;
    if (erreur) {
        ::unlinkat(dossier.fd(), temporaire.constData(), 0);
        // A folder that took the name after the last look makes the rename fail with EISDIR.
        if (erreur == EISDIR)
            Leve(Texte_Non_Ordinaire(chemin));
        Erreur_ES(erreur);
    }
}

QByteArray Octets_Lit(int dossier, const QByteArray& nom, Lien lien, qint64 plafond, const QString& texteTrop,
                      const QString& chemin)
{
    const int suivi = lien == Lien::Refuse ? O_NOFOLLOW : 0;
    int fd;
    // Without O_NONBLOCK the open of a pipe waits for a writer.
    do
        fd = ::openat(dossier, nom.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | suivi);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        struct stat st;
        // The entry is looked at in the same way as it was opened. When links are followed, st
        // describes the target, so the link message below can come only with Lien::Refuse.
        if (::fstatat(dossier, nom.constData(), &st, lien == Lien::Refuse ? AT_SYMLINK_NOFOLLOW : 0) != 0)
            Erreur_Ouverture(chemin);
        if (S_ISLNK(st.st_mode))
            Leve(Texte_Lien_Refuse(chemin));
        // A socket cannot be opened at all: it is told for what it is.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            Erreur_Pas_Ordinaire(chemin);
        Erreur_Ouverture(chemin);
    }
    // The Descripteur built here owns fd, so the file is closed even when the reading raises an
    // error.
    return Ouvert_Lit_Borne(Descripteur(fd), chemin, plafond, texteTrop);
}

QByteArray Octets_Lit_Dans(const Descripteur& dossier, const QByteArray& nom, qint64 plafond,
                           const QString& texteTrop, const QString& chemin)
{
    return Octets_Lit(dossier.fd(), nom, Lien::Refuse, plafond, texteTrop, chemin);
}

namespace {

// The folder and the name of a path, the folder opened by ouvre.
Descripteur dossierDe(const QString& chemin, QByteArray* nom, Descripteur (*ouvre)(const QString&))
{
    const QByteArray octets = QFile::encodeName(chemin);
    const qsizetype barre = octets.lastIndexOf('/');
    *nom = octets.mid(barre + 1);
    // "/a/b.txt" gives the folder "/a/" and the name "b.txt". A bare file name, or a path that
    // ends with a slash, has no such pair and is refused with EINVAL.
    if (barre < 0 || nom->isEmpty() || *nom == "." || *nom == "..") {
        errno = EINVAL;
        return Descripteur();
    }
    // The slash is kept so that "/x" gives the folder "/" and not an empty path.
    return ouvre(QFile::decodeName(octets.left(barre + 1)));
}

// This wrapper and the next give both ways of opening a folder the one signature that dossierDe
// takes as a function pointer.
Descripteur ouvreSansLien(const QString& dossier)
{
    return Dossier_Ouvre_Sans_Lien(dossier);
}

// Only the last folder is refused as a link; the levels above it may be links.
Descripteur ouvreDossier(const QString& dossier)
{
    Descripteur d = Dossier_Ouvre(dossier);
    // ENOTDIR: a link (O_NOFOLLOW with O_DIRECTORY) or a file there.
    if (!d.valide() && errno == ENOTDIR)
        errno = ELOOP;
    return d;
}

// The folder of the file about to be written, or the message why not.
Descripteur dossierEcrit(const QString& chemin, QByteArray* nom, Descripteur (*ouvre)(const QString&))
{
    Descripteur dossier = dossierDe(chemin, nom, ouvre);
    if (!dossier.valide()) {
        if (errno == ELOOP)
            Leve(Texte_Chemin_Lien(chemin));
        Erreur_Creation(chemin);
    }
    return dossier;
}

} // namespace

// The strict way to write: a link at any level of the folder's path stops it, and the path must be
// absolute.
void Fichier_Ecrit_Sans_Lien(const QString& chemin, const QByteArray& octets)
{
    QByteArray nom;
    const Descripteur dossier = dossierEcrit(chemin, &nom, ouvreSansLien);
    Octets_Ecrit_Dans(dossier, nom, octets, chemin);
}

void Fichier_Ecrit_Dans(const QString& chemin, const QByteArray& octets)
{
    QByteArray nom;
    const Descripteur dossier = dossierEcrit(chemin, &nom, ouvreDossier);
    Octets_Ecrit_Dans(dossier, nom, octets, chemin);
}

// Neither the file nor the folder that holds it may be a link; both cases end in the same message,
// the folder's raised here and the file's in Octets_Lit.
QByteArray Fichier_Lit_Dans(const QString& chemin, qint64 plafond, const QString& texteTrop)
{
    QByteArray nom;
    const Descripteur dossier = dossierDe(chemin, &nom, ouvreDossier);
    if (!dossier.valide()) {
        if (errno == ELOOP)
            Leve(Texte_Lien_Refuse(chemin));
        Erreur_Ouverture(chemin);
    }
    return Octets_Lit_Dans(dossier, nom, plafond, texteTrop, chemin);
}

// Makes a real file instead of reading the permission bits, which say nothing of a read-only
// mount. The trial file is closed at once, then deleted; a link in the path gives false.
bool Dossier_Inscriptible(const QString& dossier)
{
    const Descripteur d = Dossier_Ouvre_Sans_Lien(dossier);
    if (!d.valide())
        return false;
    QByteArray nom;
    if (!temporaireCree(d, &nom).valide())
        return false;
    ::unlinkat(d.fd(), nom.constData(), 0);
    return true;
}

} // namespace commun
