/*
 * Brings the program folder's input file into the document's fields. The file is read and deleted,
 * then its lines give first an output path, kept in the shared editor state, and next a map from
 * kind to value. That map fills either the overlays of the page shown or, page by page, the stored
 * fields of a multi-page document.
 */
#include "CerfaIn.h"

#include "Dialogues.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace cerfa {

namespace {

// What the lines give an empty field of this kind; nothing when none.
std::optional<QString> valeur(const QHash<QByteArray, QByteArray>& valeurs, const QString& kind)
{
    // The label goes to the file's own encoding before the lookup, so a kind that differs by case
    // or a space finds nothing.
    const auto v = valeurs.constFind(commun::Texte_Ansi(kind));
    if (v == valeurs.constEnd())
        return std::nullopt;
    return commun::Ansi_Texte(*v);
}

} // namespace

void CerfaIn_Remplit(TForm1& w, const QHash<QByteArray, QByteArray>& valeurs)
{
    if (w.PEdit_ListBox.isEmpty() || valeurs.isEmpty())
        return;
    for (const Champ& c : w.Champs) {
        // The overlay pointer turns null when its widget is freed, so it is tested before its text
        // is read.
        if (!c.PEdit || !c.PEdit->text().isEmpty())
            continue;
        if (const std::optional<QString> v = valeur(valeurs, c.Hint))
            c.PEdit->setText(*v);
    }
}

void CerfaIn_Remplit(std::vector<Champ_Lu>& champs, const QHash<QByteArray, QByteArray>& valeurs)
{
    for (Champ_Lu& c : champs)
        if (c.Text.isEmpty())
            if (const std::optional<QString> v = valeur(valeurs, c.Kind))
                c.Text = *v;
}

namespace {

// The whole file, at most CerfaIn_Max bytes; nothing when it is larger.
std::optional<QByteArray> Lit(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(chemin);
    // One byte past the limit is asked for: a file of exactly 16,777,216 bytes passes, and a
    // longer one shows itself without being read whole.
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
    // Set as soon as the file is found, so it holds even when the file is then refused.
    e.CerfaIn_Fait = true;
    const std::optional<QByteArray> octets = Lit(chemin);
    // Gone before anything is filled: one input file serves one document,
    // and one too large is refused once.
    const bool efface = commun::Fichier_Efface(chemin);
    if (!octets) {
        commun::Message_Affiche(&w, Texte_CerfaIn_Trop_Grand());
        return;
    }
    if (!efface) {
        commun::Message_Affiche(&w, Texte_CerfaIn_Indelebile());
        return;
    }
    const QList<QByteArray> lignes = CerfaIn_Lignes(*octets);
    // No marked line leaves the earlier output path as it is; a marked line clears it first, so an
    // empty or refused path ends with none. A refusal does not stop the filling.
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
        // The pages are only filled and stored: no overlay is made for them.
        w.Page_Parcours(Texte_Traitement_Page(), 3, [&](int, const QString& fichier) {
            w.Page_Remplit(fichier, [&](std::vector<Champ_Lu>& champs) { CerfaIn_Remplit(champs, valeurs); });
        });
    } catch (const commun::Erreur& erreur) {
        commun::Erreur_Affiche(&w, erreur.texte());
    }
    // Reached after a failed walk too, since its error is caught above.
    e.Page_Courante = 1;
    w.CRF_Charge(w.Page_Fichier(1));
}

void CerfaIn_Branche(Extensions& x)
{
    x.CerfaIn_Traite = CerfaIn_Traite;
}

} // namespace cerfa
