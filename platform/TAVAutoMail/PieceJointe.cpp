/*
 * Picks the path under which a document is attached: its own when plain, otherwise that of a fresh
 * copy. Constructing the object first clears leftovers under the base folders; Chemin then tests
 * the path and falls back on copie, which makes a locked run folder and writes the document into
 * it. Clearing and copying work on open folder descriptors plus entry names, not on full paths.
 * The flock on a run folder, kept through m_dossier, is what tells a live run from an ended one.
 */
#include "PieceJointe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace automail {

namespace {

bool caractereSimple(char32_t c)
{
    return QChar::isLetter(c) || QChar::isDigit(c) || c == U' ' || c == U'.' || c == U'_' || c == U'-' || c == U'+'
        || c == U'/';
}

using commun::Descripteur;

// The folder named nom in parent, a link not followed, when it is the
// user's; invalid otherwise.
Descripteur dossierOuvre(const Descripteur& parent, const QByteArray& nom)
{
    Descripteur fd = commun::Dossier_Ouvre(parent.fd(), nom);
    struct stat st;
    // The owner is read from the opened descriptor, not from the name, so the folder checked is
    // the one used afterwards.
    if (!fd.valide() || ::fstat(fd.fd(), &st) != 0 || st.st_uid != ::geteuid())
        return Descripteur();
    return fd;
}

bool nomDeRun(const QByteArray& nom)
{
    const QByteArray prefixe(Prefixe_Envoi);
    // "envoi-" and 8 digits make 14 characters: envoi-0000abcd passes, envoi-0000ABCD does not.
    // This must accept every name runCree builds, or those folders would never be removed.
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

Descripteur baseOuvre(const QString& base)
{
    return commun::Dossier_Ouvre(base, commun::Lien::Suivi);
}

void restesSupprime(const QString& base)
{
    const Descripteur racine = baseOuvre(base);
    if (!racine.valide())
        return;
    const Descripteur copies = dossierOuvre(racine, Dossier_Copies);
    if (!copies.valide())
        return;
    for (const QByteArray& nom : commun::Dossier_Entrees(copies)) {
        if (!nomDeRun(nom))
            continue;
        // A live run holds its folder's lock.
        const Descripteur run = dossierOuvre(copies, nom);
        // LOCK_NB makes a held lock fail at once instead of blocking this start until the other
        // run ends. The lock gained here lasts until run closes at the end of the turn, so it
        // covers the removal.
        if (!run.valide() || ::flock(run.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        commun::Dossier_Vide(run);
        ::unlinkat(copies.fd(), nom.constData(), AT_REMOVEDIR);
    }
}

// A new run folder in copies, 0700 and locked; invalid when none could be
// made.
Descripteur runCree(const Descripteur& copies, QByteArray* nom)
{
    for (int essai = 0; essai < 20; ++essai) {
        // Padding keeps the length fixed: 0x2a gives envoi-0000002a.
        const QByteArray n = Prefixe_Envoi + QByteArray::number(QRandomGenerator::global()->generate(), 16)
                                                 .rightJustified(8, '0');
        if (::mkdirat(copies.fd(), n.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return Descripteur();
        }
        // Still the folder of that name once locked: a starting run may
        // have removed it in between.
        Descripteur run = dossierOuvre(copies, n);
        struct stat a, b;
        // A failed check moves on to another random name. fchmod gives back the bits a umask may
        // have taken from mkdirat's mode.
        if (run.valide() && ::flock(run.fd(), LOCK_EX | LOCK_NB) == 0 && ::fstat(run.fd(), &a) == 0
            && commun::Entree_Examine(copies, n, &b) && a.st_ino == b.st_ino && a.st_dev == b.st_dev
            && ::fchmod(run.fd(), 0700) == 0) {
            *nom = n;
            return run;
        }
    }
    return Descripteur();
}

bool copieDans(const QString& source, const Descripteur& dossier, const QByteArray& nom)
{
    const Descripteur src(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!src.valide())
        return false;
    Descripteur dst = commun::Fichier_Cree_Dans(dossier, nom, 0600);
    if (!dst.valide())
        return false;
    bool reussi = false;
    char bloc[65536];
    for (;;) {
        const ssize_t n = ::read(src.fd(), bloc, sizeof bloc);
        if (n < 0 && errno == EINTR)
            continue;
        // Only reaching the end of the file counts as success, so an empty document copies fine,
        // while a read or write error leaves reussi false.
        if (n == 0)
            reussi = true;
        if (n <= 0 || commun::Octets_Ecrit(dst.fd(), bloc, n) != 0)
            break;
    }
    // Closing can report a write error that was delayed until then, so its result counts too.
    if (dst.ferme() != 0)
        reussi = false;
    if (!reussi)
        ::unlinkat(dossier.fd(), nom.constData(), 0);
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
    // Composing first turns e plus a combining accent into one letter; otherwise the accent, not a
    // letter, would become "_".
    for (char32_t c : nom.normalized(QString::NormalizationForm_C).toUcs4())
        simple += caractereSimple(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    return simple;
}

Piece_Jointe::Piece_Jointe()
{
    for (const QString& base : bases())
        restesSupprime(base);
}

QString Piece_Jointe::Chemin(const QString& document)
{
    const QString reel = QFileInfo(document).canonicalFilePath();
    // A missing document has an empty real path and goes on to copie, where opening it fails and
    // gives "".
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
    const Descripteur racine = baseOuvre(b.first());
    if (!racine.valide() || (::mkdirat(racine.fd(), Dossier_Copies, 0700) != 0 && errno != EEXIST))
        return QString();
    const Descripteur copies = dossierOuvre(racine, Dossier_Copies);
    // The copy's path as xdg-email resolves it must be plain too.
    const QString reel = QFileInfo(b.first() + QLatin1Char('/') + QLatin1String(Dossier_Copies)).canonicalFilePath();
    if (!copies.valide() || reel.isEmpty() || !Chemin_Simple(reel))
        return QString();
    QByteArray run;
    // Held in the member, the lock outlives this call; a local descriptor would release it on
    // return.
    m_dossier = runCree(copies, &run);
    const QString nom = Nom_Simple(QFileInfo(document).fileName());
    if (!m_dossier.valide() || !copieDans(document, m_dossier, QFile::encodeName(nom)))
        return QString();
    // Built on reel, the path that was tested, rather than on the base folder as configured.
    return reel + QLatin1Char('/') + QString::fromLatin1(run) + QLatin1Char('/') + nom;
}

} // namespace automail
