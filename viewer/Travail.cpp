/*
 * Gives each run private folders under @Temp/ and clears away those of runs that have ended. The
 * Session constructor first takes a lock file under a fresh id, then removes entries whose lock
 * nobody holds, and only then makes its own two folders. All paths derive from that one id, so
 * Pieces and Dossier_Travail return the same places throughout the session. The kernel drops a
 * flock when its process dies, so a crashed run needs no cleaning of its own.
 */
#include "Travail.h"

#include "MedOutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace visualiseur {

namespace {

const QString kSuffixeTravail = QStringLiteral(".travail");
const QString kSuffixeVerrou = QStringLiteral(".verrou");

// True when a live run holds this lock file.
bool verrouTenu(const QString& chemin)
{
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // LOCK_NB makes the attempt return at once: failure means another holder. A lock obtained here
    // is released by the close. A missing lock file counts as not held.
    const bool tenu = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return tenu;
}

void supprime(const QString& chemin)
{
    const QFileInfo fi(chemin);
    // A symbolic link to a folder is removed as a link, so the tree it points to is left alone.
    if (fi.isDir() && !fi.isSymLink())
        QDir(chemin).removeRecursively();
    else
        QFile::remove(chemin);
}

} // namespace

QString Certif_N(int n)
{
    return QStringLiteral("certif-x-%1.cer").arg(n);
}

Session::Session(const QString& programme)
    : m_programme(programme)
{
    const QString temp = m_programme + QLatin1String(kDossierTemp);
    QDir().mkpath(temp);
    // A lock of our own, checked to be still the file of its name once held
    // (a cleaner that ran in between would have removed it).
    for (int essai = 0; essai < 20 && m_verrou < 0; ++essai) {
        // Process number and eight hexadecimal digits, such as "4321-00c0ffee". The id holds no
        // point, which the cleaning below relies on.
        const QString id = QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                          QLatin1Char('0'));
        const QByteArray nom = QFile::encodeName(temp + id + kSuffixeVerrou);
        // O_EXCL refuses a name already present, and the next turn draws another id.
        const int fd = ::open(nom.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        struct stat a, b;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &a) == 0 && ::lstat(nom.constData(), &b) == 0
            && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            m_verrou = fd;
            m_id = id;
        } else {
            ::close(fd);
        }
    }
    // What dead runs left behind.
    const QStringList entrees = QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entrees) {
        // "4321-00c0ffee.travail", its ".verrou" and the plain folder all give the same id and so
        // depend on the same lock. If the lock file goes first, the others still count as dead.
        const QString id = e.section(QLatin1Char('.'), 0, 0);
        if (!m_id.isEmpty() && id == m_id)
            continue;
        if (verrouTenu(temp + id + kSuffixeVerrou))
            continue;
        supprime(temp + e);
    }
    if (m_id.isEmpty()) // no lock could be had: a run of our own all the same
        m_id = QStringLiteral("%1-0").arg(::getpid());
    for (const QString& d : {Pieces(), m_programme + Dossier_Travail().relatif}) {
        QDir().mkpath(d);
        // Owner-only access keeps other users of the machine out of the documents and working
        // files.
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

Session::~Session()
{
    // The name is removed while the lock is still held. The document folder stays behind for an
    // opened document, and a later run clears it.
    if (m_verrou >= 0) {
        ::unlink(QFile::encodeName(m_programme + QLatin1String(kDossierTemp) + m_id + kSuffixeVerrou).constData());
        ::close(m_verrou);
    }
}

QString Session::Pieces() const
{
    return m_programme + QLatin1String(kDossierTemp) + m_id + QLatin1Char('/');
}

Travail Session::Dossier_Travail() const
{
    Travail t;
    t.programme = m_programme;
    t.relatif = QLatin1String(kDossierTemp) + m_id + kSuffixeTravail + QLatin1Char('/');
    return t;
}

void Session::Travail_Supprime()
{
    // The constructor alone makes this folder, so no working file can be written there afterwards.
    supprime(m_programme + Dossier_Travail().relatif);
}

void Session::Pieces_Vide()
{
    commun::Repertoire_Vide(Pieces());
}

} // namespace visualiseur
