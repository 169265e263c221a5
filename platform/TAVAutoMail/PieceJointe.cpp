#include "PieceJointe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace automail {

namespace {

bool caractereSimple(char32_t c)
{
    return QChar::isLetter(c) || QChar::isDigit(c) || c == U' ' || c == U'.' || c == U'_' || c == U'-' || c == U'+'
        || c == U'/';
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    operator int() const { return m_fd; }
    bool valide() const { return m_fd >= 0; }
    int lache()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The folder named nom in parent, a link not followed, when it is the
// user's; -1 otherwise.
int dossierOuvre(int parent, const QByteArray& nom)
{
    Fd fd(::openat(parent, nom.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valide() || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return -1;
    return fd.lache();
}

std::vector<QByteArray> entrees(int dossier)
{
    std::vector<QByteArray> noms;
    DIR* d = ::fdopendir(::dup(dossier));
    if (!d)
        return noms;
    while (const struct dirent* e = ::readdir(d)) {
        const QByteArray nom(e->d_name);
        if (nom != "." && nom != "..")
            noms.push_back(nom);
    }
    ::closedir(d);
    return noms;
}

bool nomDeRun(const QByteArray& nom)
{
    const QByteArray prefixe(Prefixe_Envoi);
    if (nom.size() != prefixe.size() + 8 || !nom.startsWith(prefixe))
        return false;
    for (char c : nom.mid(prefixe.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The folders the copies go under: the runtime folder when there is one,
// then the cache folder; the first is where this run copies.
QStringList bases()
{
    QStringList b;
    for (const QString& d : {qEnvironmentVariable("XDG_RUNTIME_DIR"),
                             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)})
        if (QDir::isAbsolutePath(d))
            b.append(d);
    return b;
}

int baseOuvre(const QString& base)
{
    return ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void restesSupprime(const QString& base)
{
    const Fd racine(baseOuvre(base));
    if (!racine.valide())
        return;
    const Fd copies(dossierOuvre(racine, Dossier_Copies));
    if (!copies.valide())
        return;
    for (const QByteArray& nom : entrees(copies)) {
        if (!nomDeRun(nom))
            continue;
        // A live run holds its folder's lock.
        const Fd run(dossierOuvre(copies, nom));
        if (!run.valide() || ::flock(run, LOCK_EX | LOCK_NB) != 0)
            continue;
        for (const QByteArray& f : entrees(run)) {
            struct stat st;
            if (::fstatat(run, f.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                ::unlinkat(run, f.constData(), 0);
        }
        ::unlinkat(copies, nom.constData(), AT_REMOVEDIR);
    }
}

// A new run folder in copies, 0700 and locked; -1 when none could be made.
int runCree(int copies, QByteArray* nom)
{
    for (int essai = 0; essai < 20; ++essai) {
        const QByteArray n = Prefixe_Envoi + QByteArray::number(QRandomGenerator::global()->generate(), 16)
                                                 .rightJustified(8, '0');
        if (::mkdirat(copies, n.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Still the folder of that name once locked: a starting run may
        // have removed it in between.
        Fd run(dossierOuvre(copies, n));
        struct stat a, b;
        if (run.valide() && ::flock(run, LOCK_EX | LOCK_NB) == 0 && ::fstat(run, &a) == 0
            && ::fstatat(copies, n.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_ino == b.st_ino
            && a.st_dev == b.st_dev && ::fchmod(run, 0700) == 0) {
            *nom = n;
            return run.lache();
        }
    }
    return -1;
}

bool ecritTout(int fd, const char* octets, ssize_t n)
{
    while (n > 0) {
        const ssize_t e = ::write(fd, octets, size_t(n));
        if (e < 0 && errno == EINTR)
            continue;
        if (e <= 0)
            return false;
        octets += e;
        n -= e;
    }
    return true;
}

bool copieDans(const QString& source, int dossier, const QByteArray& nom)
{
    const Fd src(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!src.valide())
        return false;
    Fd dst(::openat(dossier, nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!dst.valide())
        return false;
    bool reussi = false;
    char bloc[65536];
    for (;;) {
        const ssize_t n = ::read(src, bloc, sizeof bloc);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            reussi = true;
        if (n <= 0 || !ecritTout(dst, bloc, n))
            break;
    }
    if (::close(dst.lache()) != 0)
        reussi = false;
    if (!reussi)
        ::unlinkat(dossier, nom.constData(), 0);
    return reussi;
}

} // namespace

bool Chemin_Simple(const QString& chemin)
{
    for (char32_t c : chemin.toUcs4())
        if (!caractereSimple(c))
            return false;
    return true;
}

QString Nom_Simple(const QString& nom)
{
    QString simple;
    for (char32_t c : nom.normalized(QString::NormalizationForm_C).toUcs4())
        simple += caractereSimple(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    return simple;
}

Piece_Jointe::Piece_Jointe()
{
    for (const QString& base : bases())
        restesSupprime(base);
}

Piece_Jointe::~Piece_Jointe()
{
    if (m_dossier >= 0)
        ::close(m_dossier);
}

QString Piece_Jointe::Chemin(const QString& document)
{
    const QString reel = QFileInfo(document).canonicalFilePath();
    if (!reel.isEmpty() && Chemin_Simple(document) && Chemin_Simple(reel))
        return document;
    return copie(document);
}

QString Piece_Jointe::copie(const QString& document)
{
    const QStringList b = bases();
    if (b.isEmpty())
        return QString();
    // A fresh account may have no cache folder yet.
    QDir().mkpath(b.first());
    const Fd racine(baseOuvre(b.first()));
    if (!racine.valide() || (::mkdirat(racine, Dossier_Copies, 0700) != 0 && errno != EEXIST))
        return QString();
    const Fd copies(dossierOuvre(racine, Dossier_Copies));
    // The copy's path as xdg-email resolves it must be plain too.
    const QString reel = QFileInfo(b.first() + QLatin1Char('/') + QLatin1String(Dossier_Copies)).canonicalFilePath();
    if (!copies.valide() || reel.isEmpty() || !Chemin_Simple(reel))
        return QString();
    QByteArray run;
    m_dossier = runCree(copies, &run);
    const QString nom = Nom_Simple(QFileInfo(document).fileName());
    if (m_dossier < 0 || !copieDans(document, m_dossier, QFile::encodeName(nom)))
        return QString();
    return reel + QLatin1Char('/') + QString::fromLatin1(run) + QLatin1Char('/') + nom;
}

} // namespace automail
