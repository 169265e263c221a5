// The input file's bytes and its output path, without the window: what the
// fuzz targets run.
#include "CerfaIn.h"

#include "DossierSur.h"
#include "Lignes.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "Vitale.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace cerfa {

QString Texte_Sortie_Refusee(const QString& chemin)
{
    return QStringLiteral("Fichier de sortie refusé : ") + chemin;
}

// The size is written out in the text, so a change of CerfaIn_Max needs one here.
QString Texte_CerfaIn_Trop_Grand()
{
    return QStringLiteral("Le fichier %1 dépasse 16 Mo : il n'est pas traité.").arg(QLatin1String(Fichier_CerfaIn));
}

QString Texte_CerfaIn_Indelebile()
{
    return QStringLiteral("Le fichier %1 ne peut être effacé : il n'est pas traité.").arg(QLatin1String(Fichier_CerfaIn));
}

QList<QByteArray> CerfaIn_Lignes(const QByteArray& octets)
{
    return commun::Lignes_Liste(octets);
}

std::optional<QByteArray> CerfaIn_Fichier(const QList<QByteArray>& lignes)
{
    // The mark counts anywhere in the line, and the first line holding it settles the answer, even
    // when its field 1 is empty.
    for (const QByteArray& ligne : lignes)
        if (ligne.contains(Marque_Fichier))
            return commun::Chaine_Champ(ligne, '#', 1);
    return std::nullopt;
}

QHash<QByteArray, QByteArray> CerfaIn_Valeurs(const QList<QByteArray>& lignes)
{
    QHash<QByteArray, QByteArray> valeurs;
    for (const QByteArray& ligne : lignes) {
        const QByteArray valeur = commun::Chaine_Champ(ligne, '#', 1);
        // Skipped before its kind is noted, so an empty value does not block a later one: "Nom#",
        // "Nom#A", "Nom#B" give A.
        if (valeur.isEmpty())
            continue;
        const QByteArray kind = commun::Chaine_Champ(ligne, '#', 0);
        if (!valeurs.contains(kind))
            valeurs.insert(kind, valeur);
    }
    return valeurs;
}

namespace {

// The program folder's working folders that no output may enter.
bool Dossier_Reserve(const QString& nom)
{
    for (const char* r : {commun::Dossier_Temp, commun::Dossier_Html, Nom_Dossier_Api, commun::Dossier_Crlca,
                          Nom_Dossier_Cerfa})
        if (nom.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    // Matched by its beginning, unlike the names above, so a folder name that continues after the
    // store's is reserved as well.
    return nom.startsWith(QLatin1String(Nom_Page_Store), Qt::CaseInsensitive);
}

// Each name of the path within NAME_MAX bytes and the whole within
// PATH_MAX, as the system takes it.
bool Longueurs_Admises(const QString& chemin)
{
    // Lengths are counted on the encoded bytes, since an accented letter can take more than one.
    // PATH_MAX includes the closing NUL, so a path of that very size is refused, while NAME_MAX
    // does not, so a name may reach it.
    const QByteArray octets = QFile::encodeName(chemin);
    if (octets.size() >= PATH_MAX)
        return false;
    for (const QByteArray& nom : octets.split('/'))
        if (nom.size() > NAME_MAX)
            return false;
    return true;
}

} // namespace

std::optional<QString> CerfaIn_Sortie_Verifie(const QString& donne, const QString& repertoire)
{
    const QString chemin = commun::Chemin_Local(donne);
    if (!chemin.startsWith(QLatin1Char('/')) || chemin.endsWith(QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo fichier(chemin);
    // "/d/a.b.CRF" passes with base name "a.b"; "/d/.crf" has the suffix but no base name, and is
    // refused.
    if (fichier.suffix().compare(QLatin1String("crf"), Qt::CaseInsensitive) != 0
        || fichier.completeBaseName().isEmpty())
        return std::nullopt;
    // The link test stands by itself because exists() follows links and would report a dangling
    // one as absent. A file not there yet is accepted.
    if (fichier.isSymLink() || (fichier.exists() && !fichier.isFile()))
        return std::nullopt;
    const QFileInfo dossier(fichier.path());
    if (!dossier.isDir())
        return std::nullopt;
    // Resolving both folders removes links and "..", so they compare as real places. The added "/"
    // keeps "/opt/prog2" from passing for a folder inside "/opt/prog".
    const QString canonique = dossier.canonicalFilePath() + QLatin1Char('/');
    const QString programme = QFileInfo(repertoire).canonicalFilePath() + QLatin1Char('/');
    if (programme.size() > 1 && canonique.startsWith(programme)) {
        // For a program in "/opt/p", the folder "/opt/p/a/b" leaves "a/b/", and only "a" is
        // checked. The program folder itself leaves nothing and is allowed.
        const QString reste = canonique.mid(programme.size());
        if (!reste.isEmpty() && Dossier_Reserve(reste.section(QLatin1Char('/'), 0, 0)))
            return std::nullopt;
    }
    // Built on the resolved folder, so the path returned is the one that was checked, not the one
    // given.
    const QString sortie = canonique + fichier.fileName();
    // What would fail only at the close, when the page is written: then the
    // message would come as the window goes.
    if (!Longueurs_Admises(sortie) || !commun::Dossier_Inscriptible(canonique))
        return std::nullopt;
    return sortie;
}

} // namespace cerfa
