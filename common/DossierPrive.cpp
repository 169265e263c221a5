/*
 * Prepares working folders, and makes, removes and later sweeps up private folders in the system's
 * temporary folder. The folder's name links the two ends: the constructor writes the process id
 * into it, and Dossiers_Prives_Nettoie reads it back to learn whether that run still lives, so the
 * two patterns must change together.
 */
#include "DossierPrive.h"

#include "DossierSur.h"
#include "MedOutil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace commun {

namespace {

// What stands at the path itself, a link not followed.
bool examine(const QString& chemin, struct stat* st)
{
    // With a slash at its end, lstat would describe the folder behind a link and not the link.
    return ::lstat(Chemin_Sans_Barre(chemin).constData(), st) == 0;
}

// True while a process of that pid exists, whoever's it is.
bool vivant(qint64 pid)
{
    // kill takes 0 and negative numbers as process groups, and the ten digits a name may hold go
    // beyond INT_MAX, 2147483647, which the cast could not keep.
    if (pid <= 0 || pid > INT_MAX)
        return true; // not a pid: nothing is said to be dead
    // Signal 0 is not delivered, it only tests the pid. EPERM means that the process exists under
    // another user; only ESRCH means that there is none.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

Etat_Dossier Dossier_Travail_Prepare(const QString& chemin)
{
    struct stat st;
    if (!examine(chemin, &st)) {
        ::mkdir(Chemin_Sans_Barre(chemin).constData(), 0777);
        // The second look decides, not mkdir's result: a folder that another process made in
        // between is accepted as well.
        if (!examine(chemin, &st))
            return Etat_Dossier::Absent;
    }
    return S_ISDIR(st.st_mode) ? Etat_Dossier::Utilisable : Etat_Dossier::Refuse;
}

QString Texte_Dossier_Refuse(const QString& nomDossier)
{
    return QStringLiteral("    Le dossier %1 du programme est un lien ou n'est pas un dossier : il n'est ni vidé ni utilisé ...    ")
        .arg(nomDossier);
}

Dossier_Prive::Dossier_Prive(const QString& prefixe)
{
    // mkdtemp makes it fresh, for its owner alone.
    QByteArray modele = Chemin_Sans_Barre(QDir::tempPath() + QStringLiteral("/%1-%2-XXXXXX").arg(prefixe).arg(::getpid()));
    // mkdtemp writes the final name into modele itself. On failure m_chemin stays empty and the
    // destructor deletes nothing.
    if (::mkdtemp(modele.data()))
        m_chemin = QFile::decodeName(modele) + QLatin1Char('/');
}

Dossier_Prive::~Dossier_Prive()
{
    if (!m_chemin.isEmpty() && !m_garde)
        Dossier_Supprime(m_chemin);
}

void Dossiers_Prives_Nettoie(const QString& prefixe)
{
    // The temporary folder may itself be reached through a link, so that one is followed. If it
    // cannot be opened, the listing is empty and nothing is removed.
    const Descripteur temp = Dossier_Ouvre(QDir::tempPath(), Lien::Suivi);
    const QRegularExpression forme(QStringLiteral("^%1-([0-9]{1,10})-[A-Za-z0-9]{6}$")
                                       .arg(QRegularExpression::escape(prefixe)));
    for (const QByteArray& n : Dossier_Entrees(temp)) {
        const QRegularExpressionMatch m = forme.match(QFile::decodeName(n));
        struct stat st;
        if (!m.hasMatch() || vivant(m.captured(1).toLongLong()) || !Entree_Examine(temp, n, &st)
            || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        Arbre_Supprime(temp, n);
    }
}

} // namespace commun
