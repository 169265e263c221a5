#include "MedOutil.h"

#include "Dialogues.h"
#include "DossierSur.h"
#include "Fichiers.h"
#include "Plateforme.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace commun {

// ------------------------------------------------------------------- text

QByteArray Chaine_Champ(const QByteArray& texte, char sep, quint16 index)
{
    // Field i starts after the i-th separator; past the last field, or on
    // the empty remainder after a closing separator, it is empty.
    qsizetype debut = 0;
    // Each turn skips one separator, so a missing one means the text has fewer fields than index.
    // For "a#b#" and index 1, debut moves from 0 to 2 and the field found is "b".
    for (quint32 i = 0; i < index; ++i) {
        const qsizetype s = texte.indexOf(sep, debut);
        if (s < 0)
            return QByteArray();
        debut = s + 1;
    }
    // With "a#b#" and index 2, debut is 4, the text's size: the closing separator ends field 1 and
    // opens no new one.
    if (debut >= texte.size())
        return QByteArray();
    const qsizetype fin = texte.indexOf(sep, debut);
    // The last field may lack its separator; a length of -1 makes mid take everything up to the
    // end.
    return texte.mid(debut, fin < 0 ? -1 : fin - debut);
}

namespace {

template <typename Texte, typename Car>
Texte largeur(const Texte& texte, quint8 n, Car blanc)
{
    if (texte.size() >= n)
        return texte.left(n);
    // Reached only when the text is shorter than n, so the padding count is above zero.
    Texte r = texte;
    r.append(Texte(n - texte.size(), blanc));
    return r;
}

template <typename Texte, typename Car>
Texte zeros(const Texte& texte, quint8 n, Car zero)
{
    if (texte.size() >= n)
        return texte;
    return Texte(n - texte.size(), zero) + texte;
}

// Removing the first occurrence again and again is the same as one pass
// that appends to the output and drops the output's tail whenever it ends
// with the pattern: all occurrences have the pattern's length, so the
// leftmost one is also the first to end. The matcher's state after each
// output character is kept, so dropping a tail goes back to the state
// before it; the whole pass is linear (Knuth-Morris-Pratt).
template <typename Texte, typename Car>
Texte supprime(const Texte& motif, const Texte& texte)
{
    const qsizetype m = motif.size();
    if (m == 0 || texte.size() < m)
        return texte;
    const Car* p = reinterpret_cast<const Car*>(motif.constData());
    std::vector<qsizetype> echec(static_cast<size_t>(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && p[i] != p[k])
            k = echec[static_cast<size_t>(k - 1)];
        if (p[i] == p[k])
            ++k;
        echec[static_cast<size_t>(i)] = k;
    }
    const Car* t = reinterpret_cast<const Car*>(texte.constData());
    std::vector<Car> sortie;
    std::vector<qsizetype> etats; // matcher state after each output character
    sortie.reserve(static_cast<size_t>(texte.size()));
    etats.reserve(static_cast<size_t>(texte.size()));
    for (qsizetype i = 0; i < texte.size(); ++i) {
        qsizetype k = etats.empty() ? 0 : etats.back();
        while (k > 0 && t[i] != p[k])
            k = echec[static_cast<size_t>(k - 1)];
        if (t[i] == p[k])
            ++k;
        sortie.push_back(t[i]);
        etats.push_back(k);
        if (k == m) {
            // Erased, not resized: the match's m characters are the last
            // ones, and nothing can grow here.
            sortie.erase(sortie.end() - m, sortie.end());
            etats.erase(etats.end() - m, etats.end());
        }
    }
    return Texte(reinterpret_cast<const typename Texte::value_type*>(sortie.data()),
                 static_cast<qsizetype>(sortie.size()));
}

template <typename Texte, typename Car>
Texte majuscules(Texte texte)
{
    // The parameter is a copy, and the non-const data() detaches it from shared storage, so
    // writing through c leaves the caller's text alone.
    Car* c = reinterpret_cast<Car*>(texte.data());
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (c[i] >= Car('a') && c[i] <= Car('z'))
            c[i] = static_cast<Car>(c[i] - ('a' - 'A'));
    }
    return texte;
}

template <typename Texte, typename Car>
Texte espacesDebut(const Texte& texte)
{
    const Car* c = reinterpret_cast<const Car*>(texte.constData());
    qsizetype i = 0;
    while (i < texte.size() && c[i] == Car(' '))
        ++i;
    return texte.mid(i);
}

} // namespace

QByteArray Chaine_Largeur(const QByteArray& texte, quint8 n) { return largeur(texte, n, ' '); }
QString Chaine_Largeur(const QString& texte, quint8 n) { return largeur(texte, n, QLatin1Char(' ')); }

QByteArray Chaine_Supprime(const QByteArray& motif, const QByteArray& texte)
{
    return supprime<QByteArray, char>(motif, texte);
}
QString Chaine_Supprime(const QString& motif, const QString& texte)
{
    // The code units are compared as char16_t, which has the same size as the QChar the string
    // holds.
    return supprime<QString, char16_t>(motif, texte);
}

QByteArray Chaine_Zeros(const QByteArray& texte, quint8 n) { return zeros(texte, n, '0'); }
QString Chaine_Zeros(const QString& texte, quint8 n) { return zeros(texte, n, QLatin1Char('0')); }

QByteArray Chaine_UpCase(const QByteArray& texte) { return majuscules<QByteArray, char>(texte); }
QString Chaine_UpCase(const QString& texte) { return majuscules<QString, char16_t>(texte); }
QByteArray Chaine_Majuscules(const QByteArray& texte) { return Chaine_UpCase(texte); }
QString Chaine_Majuscules(const QString& texte) { return Chaine_UpCase(texte); }

QByteArray Chaine_EspacesDebut(const QByteArray& texte) { return espacesDebut<QByteArray, char>(texte); }
QString Chaine_EspacesDebut(const QString& texte) { return espacesDebut<QString, char16_t>(texte); }

namespace {
int chiffreHexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

int Octet_Hexa(char fort, char faible)
{
    const int f = chiffreHexa(fort);
    const int b = chiffreHexa(faible);
    return f < 0 || b < 0 ? -1 : f * 16 + b;
}

QString Chemin_Niveau(const QString& chemin, qint16 n, QChar sep)
{
    if (n <= 0)
        return QString();
    qint16 compte = 0;
    for (qsizetype i = 0; i < chemin.size(); ++i) {
        // A separator at position 0 gives an empty text for level 1, the same result as "no such
        // level"; Repertoire_Cree has to tell the two apart. The count stops at n, so it cannot
        // overflow.
        if (chemin.at(i) == sep && ++compte == n)
            return chemin.left(i);
    }
    return QString();
}

QByteArray Reel_Texte(quint8 largeurMin, quint8 decimales, double valeur)
{
    QByteArray texte;
    if (std::isnan(valeur)) {
        texte = "NAN";
    } else if (std::isinf(valeur)) {
        texte = valeur < 0 ? "-INF" : "INF";
    } else {
        // The shortest decimal form that reads back as the value, from the
        // C++ library: no locale is ever consulted.
        char tampon[400];
        // The sign is left out here and put back after rounding. Fixed notation needs at most 309
        // digits before the point, or a little over 320 after it, so 400 bytes hold any finite
        // double.
        const auto r = std::to_chars(tampon, tampon + sizeof tampon, std::fabs(valeur),
                                     std::chars_format::fixed);
        QByteArray chiffres(tampon, r.ptr - tampon);
        qsizetype point = chiffres.indexOf('.');
        // Whole values come without a point; adding one lets the split below treat both cases
        // alike.
        if (point < 0) {
            point = chiffres.size();
            chiffres += '.';
        }
        QByteArray entier = chiffres.left(point);
        QByteArray fraction = chiffres.mid(point + 1);
        // Only the first dropped digit decides, which is enough for rounding half away from zero
        // on decimal digits.
        const bool hausse = fraction.size() > decimales && fraction.at(decimales) >= '5';
        fraction = fraction.left(decimales);
        fraction.append(QByteArray(decimales - fraction.size(), '0'));
        if (hausse) {
            // Carry through the fraction, then through the integer part.
            QByteArray tout = entier + fraction;
            // For 9.996 with 2 decimals, tout is "999" and the dropped digit is 6: the nines
            // become "000", i falls below 0 and a "1" goes in front, giving "1000".
            qsizetype i = tout.size() - 1;
            while (i >= 0 && tout.at(i) == '9')
                tout[i--] = '0';
            if (i < 0)
                tout.prepend('1');
            else
                tout[i] = static_cast<char>(tout.at(i) + 1);
            // Counting from the right puts a carried digit in the integer part: "1000" splits into
            // "10" and "00".
            entier = tout.left(tout.size() - decimales);
            fraction = tout.right(decimales);
        }
        texte = entier;
        if (decimales > 0)
            texte += '.' + fraction;
        // A negative value that rounds to nothing loses its sign: -0.004 with 2 decimals gives
        // "0.00", not "-0.00".
        bool zero = true;
        for (const char c : entier + fraction)
            zero = zero && c == '0';
        if (valeur < 0 && !zero)
            texte.prepend('-');
    }
    // The width counts the sign and the point, applies to NAN and INF too, and never shortens a
    // longer text.
    if (texte.size() < largeurMin)
        texte.prepend(QByteArray(largeurMin - texte.size(), ' '));
    return texte;
}

// ---------------------------------------------------------------- folders

QString Repertoire_Application()
{
    return Repertoire_Programme();
}

QString Repertoire_Bureau()
{
    const QString bureau = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (bureau.isEmpty())
        return QStringLiteral("/");
    return bureau.endsWith(QLatin1Char('/')) ? bureau : bureau + QLatin1Char('/');
}

bool Repertoire_Existe(const QString& dossier)
{
    if (dossier.isEmpty())
        return false;
    const QByteArray nom = QFile::encodeName(dossier);
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. The execute right is what
    // allows entering it.
    return ::stat(nom.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(nom.constData(), X_OK) == 0;
}

void Repertoire_Cree(const QString& dossier)
{
    // Levels go from the outermost inwards because mkdir makes one level only, its parent having
    // to exist. For "/a/b/" the turns are an empty root, "/a", "/a/b", then an empty level that
    // ends the loop.
    for (qint16 n = 1; n > 0; ++n) {
        const QString niveau = Chemin_Niveau(dossier, n);
        if (niveau.isEmpty()) {
            // The root before the first "/" of an absolute path is its
            // drive: it exists, and the levels after it follow.
            if (n == 1 && dossier.startsWith(QLatin1Char('/')))
                continue;
            return;
        }
        // The mode is narrowed by the process's umask. The result is not examined, so after a
        // refusal the deeper levels are still tried.
        if (!Repertoire_Existe(niveau))
            ::mkdir(QFile::encodeName(niveau).constData(), 0777);
    }
}

bool Fichier_Efface(const QString& chemin)
{
    if (chemin.isEmpty())
        return false;
    const QByteArray nom = QFile::encodeName(chemin);
    struct stat st;
    // lstat describes the link itself, so a link that points to a folder passes this test and is
    // removed, while a real folder is refused.
    if (::lstat(nom.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(nom.constData()) == 0;
}

bool Fichier_Efface_Verifie(const QString& chemin)
{
    Fichier_Efface(chemin);
    const QFileInfo f(chemin);
    return !f.exists() && !f.isSymLink();
}

void Repertoire_Vide(const QString& dossier)
{
    // The folder is opened once, never through a link at its place, and
    // its entries are examined and removed relative to it.
    Dossier_Vide(Dossier_Ouvre(dossier));
}

bool Dossier_Supprime(const QString& dossier)
{
    const QByteArray chemin = Chemin_Sans_Barre(dossier);
    const qsizetype barre = chemin.lastIndexOf('/');
    const QByteArray parent = barre < 0 ? QByteArray(".") : barre == 0 ? QByteArray("/") : chemin.left(barre);
    const QByteArray nom = chemin.mid(barre + 1);
    if (nom.isEmpty() || nom == "." || nom == "..")
        return false;
    return Arbre_Supprime(Dossier_Ouvre(AT_FDCWD, parent, Lien::Suivi), nom);
}

void Fichier_CopieShell(QWidget* parent, const QString& source, const QString& destination)
{
    QString cible = destination;
    // Decided before mkpath runs: a destination that does not exist yet is taken as a file path,
    // even if a folder was meant.
    if (QFileInfo(destination).isDir())
        cible = Chemin(destination, QFileInfo(source).fileName());
    try {
        // The result is not tested; if the folder is still missing, the copy fails and its text
        // reaches the message box.
        QDir().mkpath(QFileInfo(cible).path());
        Fichier_Copie(source, cible);
    } catch (const Erreur& e) {
        Message_Affiche(parent, QStringLiteral("Impossible de copier le fichier %1 vers %2 :\n%3")
                                    .arg(source, cible, e.texte()));
    }
}

// ------------------------------------------------------------- programs

bool Programme_Execute(const QString& programme, const QStringList& arguments)
{
    // A relative path is refused before any process is created, and the caller sees the same false
    // as for a failed start.
    if (!QDir::isAbsolutePath(programme))
        return false;
    QProcess processus;
    Processus_Prepare(processus, programme, arguments);
    // Must be set before start, as it decides which output the child inherits.
    processus.setProcessChannelMode(QProcess::ForwardedChannels);
    processus.start();
    if (!processus.waitForStarted(-1))
        return false;
    // Blocks the calling thread without running its event loop. Returning earlier would destroy
    // processus, and QProcess kills a child still running at that point.
    processus.waitForFinished(-1);
    return true;
}

namespace {

// Refuses the window's close while a child runs.
class Fermeture_Refusee : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

Fin_Programme Programme_Attend(const QString& programme, const QStringList& arguments,
                               QWidget* fenetre)
{
    Fin_Programme fin;
    if (!QDir::isAbsolutePath(programme))
        return fin;
    QProcess processus;
    Processus_Prepare(processus, programme, arguments);
    processus.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop boucle;
    QObject::connect(&processus, &QProcess::finished, &boucle, &QEventLoop::quit);

    Fermeture_Refusee refus;
    const bool actif = fenetre && fenetre->isEnabled();
    if (fenetre) {
        fenetre->installEventFilter(&refus);
        if (actif)
            fenetre->setEnabled(false);
    }
    processus.start();
    if (processus.waitForStarted(-1)) {
        if (processus.state() != QProcess::NotRunning)
            boucle.exec(QEventLoop::ExcludeUserInputEvents);
        // A child that ended before the loop began still reports here.
        processus.waitForFinished(-1);
        fin.issue = processus.exitStatus() == QProcess::CrashExit ? Fin_Programme::Plante
                                                                   : Fin_Programme::Termine;
        fin.code = processus.exitCode();
    }
    if (fenetre) {
        // Clicks and keys held back during the wait reach a disabled
        // window, which drops them.
        QCoreApplication::processEvents();
        if (actif)
            fenetre->setEnabled(true);
        fenetre->removeEventFilter(&refus);
    }
    return fin;
}

QString Nom_Tvs(const QString& chemin)
{
    const qsizetype barre = chemin.lastIndexOf(QLatin1Char('/'));
    const qsizetype point = chemin.lastIndexOf(QLatin1Char('.'));
    if (point > barre)
        return chemin.left(point) + QStringLiteral(".tvs");
    return chemin + QStringLiteral(".tvs");
}

qint64 Tvs_Taille_Max(qint64 document)
{
    // The message: its fixed lines, the name twice (255 bytes at most), the
    // date, and the document in base64 lines of 57 bytes, 76 characters and
    // CR LF each.
    const qint64 message = 2048 + (document + 56) / 57 * 78;
    // The signature around it: certificates, attributes, the signature
    // itself; then base64 lines of 48 bytes, 64 characters and a line end,
    // after the S/MIME header lines.
    const qint64 signature = message + 64 * 1024;
    return 1024 + (signature + 47) / 48 * 66;
}

qint64 Tvs_Document_Max()
{
    qint64 bas = 0, haut = kTvsPlafond;
    while (bas < haut) {
        const qint64 milieu = bas + (haut - bas + 1) / 2;
        if (Tvs_Taille_Max(milieu) <= kTvsPlafond)
            bas = milieu;
        else
            haut = milieu - 1;
    }
    return bas;
}

} // namespace commun
