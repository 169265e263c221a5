#include "Travail.h"

#include "MedOutil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace visualiseur {

namespace {

const QString kSuffixeTravail = QStringLiteral(".travail");
const QString kSuffixeVerrou = QStringLiteral(".verrou");

// The names of a run's folders and lock: <pid>-<8 hexadecimal digits>,
// alone or with one of the two suffixes.
const QRegularExpression kFormeRun(QStringLiteral("^([0-9]{1,10}-[0-9a-f]{8})(\\.travail|\\.verrou)?$"));

QByteArray nom(const QString& chemin)
{
    return QFile::encodeName(chemin);
}

// What the entry itself is, a link not followed: 'd' a folder, 'f' a
// plain file, 'l' a link, 'a' anything else, 0 nothing.
char sorte(QString chemin)
{
    // A final "/" would make lstat follow a link.
    while (chemin.size() > 1 && chemin.endsWith(QLatin1Char('/')))
        chemin.chop(1);
    struct stat st;
    if (::lstat(nom(chemin).constData(), &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : S_ISLNK(st.st_mode) ? 'l' : 'a';
}

// True when a live run holds this lock file.
bool verrouTenu(const QString& chemin)
{
    const int fd = ::open(nom(chemin).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool tenu = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return tenu;
}

// A new lock file of ours in dossier, held; -1 when none could be had.
int verrouPrend(const QString& dossier, QString* id)
{
    for (int essai = 0; essai < 20; ++essai) {
        const QString n = QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                       QLatin1Char('0'));
        const QByteArray chemin = nom(dossier + n + kSuffixeVerrou);
        const int fd = ::open(chemin.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Checked to be still the file of its name once held: a cleaner that
        // ran in between would have removed it.
        struct stat a, b;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &a) == 0 && ::lstat(chemin.constData(), &b) == 0
            && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            *id = n;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// What dead runs left in @Temp/: the folders of each run whose lock file
// is there and unheld, then that lock file. Anything else stays.
void restesSupprime(const QString& temp, const QString& garde)
{
    QSet<QString> runs;
    const QStringList entrees = QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entrees) {
        const QRegularExpressionMatch m = kFormeRun.match(e);
        if (m.hasMatch())
            runs << m.captured(1);
    }
    for (const QString& id : std::as_const(runs)) {
        const QString verrou = temp + id + kSuffixeVerrou;
        if (id == garde || sorte(verrou) != 'f' || verrouTenu(verrou))
            continue;
        commun::Dossier_Supprime(temp + id);
        commun::Dossier_Supprime(temp + id + kSuffixeTravail);
        ::unlink(nom(verrou).constData());
    }
}

} // namespace

QString Certif_N(int n)
{
    return QStringLiteral("certif-x-%1.cer").arg(n);
}

Session::Session(const QString& programme)
    : m_programme(programme)
{
    commun::Dossiers_Prives_Nettoie(QLatin1String(kPrefixePrive));
    const QString temp = m_programme + kDossierTemp;
    switch (commun::Dossier_Travail_Prepare(temp)) {
    case commun::Etat_Dossier::Utilisable:
        m_verrou = verrouPrend(temp, &m_id);
        break;
    case commun::Etat_Dossier::Refuse:
        m_refuse = true;
        break;
    case commun::Etat_Dossier::Absent:
        break;
    }
    if (m_verrou >= 0) {
        m_racine = temp;
        restesSupprime(temp, m_id);
    } else {
        m_prive = std::make_unique<commun::Dossier_Prive>(QLatin1String(kPrefixePrive));
        m_racine = m_prive->Chemin();
        m_id = QString::number(::getpid());
    }
    if (m_racine.isEmpty())
        return;
    for (const QString& d : {Pieces(), Dossier_Travail().Dossier()}) {
        QDir().mkpath(d);
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

Session::~Session()
{
    if (m_racine.isEmpty())
        return;
    Travail_Supprime();
    if (!m_garde)
        Pieces_Vide();
    // Documents kept keep their folder, with the lock file that tells the
    // next run the folder is the viewer's; a private folder not kept goes
    // whole with its owner.
    const bool vide = QDir().rmdir(Pieces());
    if (m_verrou >= 0) {
        if (vide)
            ::unlink(nom(m_racine + m_id + kSuffixeVerrou).constData());
        ::close(m_verrou);
    } else if (m_garde && !vide) {
        m_prive->Garde();
    }
}

QString Session::Pieces() const
{
    return m_racine.isEmpty() ? QString() : m_racine + m_id + QLatin1Char('/');
}

Travail Session::Dossier_Travail() const
{
    Travail t;
    t.programme = m_programme;
    if (m_racine.isEmpty())
        return t;
    const QString dossier = m_racine + m_id + kSuffixeTravail + QLatin1Char('/');
    t.relatif = m_verrou >= 0 ? kDossierTemp + m_id + kSuffixeTravail + QLatin1Char('/') : dossier;
    return t;
}

void Session::Travail_Supprime()
{
    const Travail t = Dossier_Travail();
    if (!t.relatif.isEmpty())
        commun::Dossier_Supprime(t.Dossier());
}

void Session::Pieces_Vide()
{
    if (!m_racine.isEmpty())
        commun::Repertoire_Vide(Pieces());
}

void Session::Pieces_Garde()
{
    m_garde = true;
}

} // namespace visualiseur
