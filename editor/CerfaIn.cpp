#include "CerfaIn.h"

#include "MedOutil.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace cerfa {

QString Texte_Sortie_Refusee(const QString& chemin)
{
    return QStringLiteral("Fichier de sortie refusé : ") + chemin;
}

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
    return Texte_Lignes(octets);
}

std::optional<QByteArray> CerfaIn_Fichier(const QList<QByteArray>& lignes)
{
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
    for (const char* r : {"@Temp", "@HTML", "@Api", "@CRLCA"})
        if (nom.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    return nom.startsWith(QLatin1String(Nom_Page_Store), Qt::CaseInsensitive);
}

} // namespace

std::optional<QString> CerfaIn_Sortie_Verifie(const QString& donne, const QString& repertoire)
{
    const QString chemin = commun::Chemin_Local(donne);
    if (!chemin.startsWith(QLatin1Char('/')) || chemin.endsWith(QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo fichier(chemin);
    if (fichier.suffix().compare(QLatin1String("crf"), Qt::CaseInsensitive) != 0
        || fichier.completeBaseName().isEmpty())
        return std::nullopt;
    if (fichier.isSymLink() || (fichier.exists() && !fichier.isFile()))
        return std::nullopt;
    const QFileInfo dossier(fichier.path());
    if (!dossier.isDir())
        return std::nullopt;
    const QString canonique = dossier.canonicalFilePath() + QLatin1Char('/');
    const QString programme = QFileInfo(repertoire).canonicalFilePath() + QLatin1Char('/');
    if (programme.size() > 1 && canonique.startsWith(programme)) {
        const QString reste = canonique.mid(programme.size());
        if (!reste.isEmpty() && Dossier_Reserve(reste.section(QLatin1Char('/'), 0, 0)))
            return std::nullopt;
    }
    return canonique + fichier.fileName();
}

void CerfaIn_Remplit(TForm1& w, const QHash<QByteArray, QByteArray>& valeurs)
{
    if (w.PEdit_ListBox.isEmpty() || valeurs.isEmpty())
        return;
    for (const Champ& c : w.Champs) {
        if (!c.PEdit || !c.PEdit->text().isEmpty())
            continue;
        const auto v = valeurs.constFind(commun::Texte_Ansi(c.Hint));
        if (v != valeurs.constEnd())
            c.PEdit->setText(commun::Ansi_Texte(*v));
    }
}

namespace {

// The whole file, at most CerfaIn_Max bytes; nothing when it is larger.
std::optional<QByteArray> Lit(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(chemin);
    QByteArray octets = f.read(CerfaIn_Max + 1);
    if (octets.size() > CerfaIn_Max)
        return std::nullopt;
    return octets;
}

} // namespace

void CerfaIn_Traite(TForm1& w)
{
    if (w.Parcours_Actif())
        return;
    Editeur_Etat& e = Etat();
    const QString chemin = commun::Chemin(w.Repertoire(), QLatin1String(Fichier_CerfaIn));
    if (!QFileInfo(chemin).isFile())
        return;
    e.CerfaIn_Fait = true;
    const std::optional<QByteArray> octets = Lit(chemin);
    if (!octets) {
        commun::Message_Affiche(&w, Texte_CerfaIn_Trop_Grand());
        return;
    }
    // Gone before anything is filled: one input file serves one document.
    if (!commun::Fichier_Efface(chemin)) {
        commun::Message_Affiche(&w, Texte_CerfaIn_Indelebile());
        return;
    }
    const QList<QByteArray> lignes = CerfaIn_Lignes(*octets);
    if (const std::optional<QByteArray> sortie = CerfaIn_Fichier(lignes)) {
        e.Fichier_Sortie.clear();
        if (!sortie->isEmpty()) {
            const QString donne = commun::Ansi_Texte(*sortie);
            if (const std::optional<QString> accepte = CerfaIn_Sortie_Verifie(donne, w.Repertoire()))
                e.Fichier_Sortie = *accepte;
            else
                commun::Message_Affiche(&w, Texte_Sortie_Refusee(donne));
        }
    }
    const QHash<QByteArray, QByteArray> valeurs = CerfaIn_Valeurs(lignes);
    if (!w.Multi_Page()) {
        CerfaIn_Remplit(w, valeurs);
        return;
    }
    try {
        w.Page_Parcours(true, [&](int, const QString& fichier) {
            w.CRF_Charge(fichier);
            CerfaIn_Remplit(w, valeurs);
            w.CRF_Sauve(fichier, QStringLiteral("Data"));
        });
    } catch (const commun::Erreur& erreur) {
        commun::Erreur_Affiche(&w, erreur.texte());
    }
    w.Panel2_Cache();
    e.Page_Courante = 1;
    w.CRF_Charge(w.Page_Fichier(1));
}

void CerfaIn_Branche(Extensions& x)
{
    x.CerfaIn_Traite = CerfaIn_Traite;
}

} // namespace cerfa
