#include "Travail.h"

#include "DossierSur.h"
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

using commun::Descripteur;

QByteArray nom(const QString& chemin)
{
    return QFile::encodeName(chemin);
}

// True when a live run holds this lock file of the folder.
bool verrouTenu(const Descripteur& dossier, const QByteArray& verrou)
{
    const Descripteur fd(::openat(dossier.fd(), verrou.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    return fd.valide() && ::flock(fd.fd(), LOCK_EX | LOCK_NB) != 0;
}

// A new lock file of ours in the folder, held; invalid when none could be
// had.
Descripteur verrouPrend(const Descripteur& dossier, QString* id)
{
    for (int essai = 0; essai < 20; ++essai) {
        const QString n = QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                       QLatin1Char('0'));
        const QByteArray verrou = nom(n + kSuffixeVerrou);
        Descripteur fd(::openat(dossier.fd(), verrou.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                0600));
        if (!fd.valide()) {
            if (errno == EEXIST)
                continue;
            return fd;
        }
        // Checked to be still the file of its name once held: a cleaner that
        // ran in between would have removed it.
        struct stat a, b;
        if (::flock(fd.fd(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.fd(), &a) == 0
            && commun::Entree_Examine(dossier, verrou, &b) && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            *id = n;
            return fd;
        }
    }
    return Descripteur();
}

// What dead runs left in @Temp/: the folders of each run whose lock file
// is there and unheld, then that lock file. Anything else stays.
void restesSupprime(const Descripteur& temp, const QString& garde)
{
    QSet<QString> runs;
    for (const QByteArray& e : commun::Dossier_Entrees(temp)) {
        const QRegularExpressionMatch m = kFormeRun.match(QFile::decodeName(e));
        if (m.hasMatch())
            runs << m.captured(1);
    }
    for (const QString& id : std::as_const(runs)) {
        const QByteArray verrou = nom(id + kSuffixeVerrou);
        struct stat st;
        if (id == garde || !commun::Entree_Examine(temp, verrou, &st) || !S_ISREG(st.st_mode)
            || verrouTenu(temp, verrou))
            continue;
        commun::Arbre_Supprime(temp, nom(id));
        commun::Arbre_Supprime(temp, nom(id + kSuffixeTravail));
        ::unlinkat(temp.fd(), verrou.constData(), 0);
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
        // Opened once, never through a link at its place: the run's folders
        // and lock are made and removed relative to it.
        m_dossier = commun::Dossier_Ouvre(temp);
        m_refuse = !m_dossier.valide() && (errno == ELOOP || errno == ENOTDIR);
        m_verrou = verrouPrend(m_dossier, &m_id);
        break;
    case commun::Etat_Dossier::Refuse:
        m_refuse = true;
        break;
    case commun::Etat_Dossier::Absent:
        break;
    }
    if (m_verrou.valide()) {
        m_racine = temp;
        restesSupprime(m_dossier, m_id);
    } else {
        m_prive = std::make_unique<commun::Dossier_Prive>(QLatin1String(kPrefixePrive));
        m_racine = m_prive->Chemin();
        m_dossier = commun::Dossier_Ouvre(m_racine);
        m_id = QString::number(::getpid());
    }
    if (m_racine.isEmpty() || !m_dossier.valide()) {
        m_racine.clear();
        return;
    }
    for (const QString& d : {m_id, m_id + kSuffixeTravail})
        if (::mkdirat(m_dossier.fd(), nom(d).constData(), 0700) == 0)
            ::fchmodat(m_dossier.fd(), nom(d).constData(), 0700, 0); // whatever the umask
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
    const bool vide = ::unlinkat(m_dossier.fd(), nom(m_id).constData(), AT_REMOVEDIR) == 0;
    if (m_verrou.valide()) {
        if (vide)
            ::unlinkat(m_dossier.fd(), nom(m_id + kSuffixeVerrou).constData(), 0);
        m_verrou.ferme();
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
    t.relatif = m_verrou.valide() ? kDossierTemp + m_id + kSuffixeTravail + QLatin1Char('/') : dossier;
    return t;
}

void Session::Travail_Supprime()
{
    if (!m_racine.isEmpty())
        commun::Arbre_Supprime(m_dossier, nom(m_id + kSuffixeTravail));
}

void Session::Pieces_Vide()
{
    if (!m_racine.isEmpty())
        commun::Dossier_Vide(commun::Dossier_Ouvre(m_dossier.fd(), nom(m_id)));
}

void Session::Pieces_Garde()
{
    m_garde = true;
}

} // namespace visualiseur
