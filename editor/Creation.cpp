#include "Creation.h"

#include "Dialogues.h"
#include "Extensions.h"
#include "HookTimer.h"
#include "Plateforme.h"
#include "Question.h"
#include "TAVBitmap.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"

#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace cerfa {

namespace {

// The system's own texts.
const QString Texte_Taille = QStringLiteral("Indiquez la taille de la matrice de caractere choisie ?");
const QString Texte_Nom = QStringLiteral("Nom de cet Item ?");
const QString Texte_Nouvelle =
    QStringLiteral("    Souhaitez vous créer une nouvelle fenetre d'édition ?    ");
const QString Titre_Image = QStringLiteral("Fichier BMP du CERFA ...");
const QString Titre_Coordonnees = QStringLiteral("Fichier de coordonnés du CERFA ...");
const QString Titre_Documents = QStringLiteral("Fichier CERFA ...");
const QString Filtre_Image = QStringLiteral("BMP (*.bmp)");
const QString Filtre_Coordonnees = QStringLiteral("TXT (*.txt)");
// Ours: what the system did not say.
const QString Texte_X11 = QStringLiteral(
    "La création d'un CERFA à l'écran suit la souris sur tout le bureau : elle demande un affichage X11.\n"
    "Sous Wayland, lancez TAVCerfa avec QT_QPA_PLATFORM=xcb.");
const QString Texte_Pas_900 = QStringLiteral(
    "La page affichée ne fait pas 900 pixels de large : ouvrez l'image BMP du CERFA pour y placer des champs.");
const QString Texte_Taille_Nulle =
    QStringLiteral("'%1' n'est pas une taille de caractère correcte : de 1 à 255 (modulo 256)");
const QString Texte_Hors_Page =
    QStringLiteral("Le cadre rouge doit se trouver sur la page : aucun champ n'a été créé.");
const QString Texte_Nom_Ansi = QStringLiteral(
    "Le nom « %1 » contient un caractère qu'un CERFA ne peut pas garder : aucun champ n'a été créé.");
const QString Texte_Nom_Modele = QStringLiteral(
    "Le nom « %1 » ne peut pas nommer un fichier du dossier @Cerfa : il est vide, commence par « . », ou "
    "contient « \\ » ou un caractère de contrôle.");
const QString Texte_Remplacer = QStringLiteral("Le fichier %1 existe déjà. Voulez-vous le remplacer ?");
const QString Texte_Coordonnees_Refusees = QStringLiteral("Le fichier de coordonnées %1 est refusé : %2");

const char Nom_Filtre[] = "Creation_Filtre";

constexpr int Largeur_Boite = 81;
constexpr int Marge_Boite = 10;

// The box is as high as two lines of the character size.
int Hauteur_Boite(quint8 taille)
{
    return 2 * taille + 4;
}

bool bmp(const QString& chemin)
{
    return QFileInfo(chemin).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
}

// The box's keys and double-click: a key reaching the window itself, a
// left double-click on the box (handled once the event is over, so that
// the dialogs it opens do not run inside the mouse's event).
class Filtre_Creation : public QObject {
public:
    explicit Filtre_Creation(TForm1& f) : QObject(&f), m_f(f), m_fenetre(&f), m_boite(f.Panel3)
    {
        setObjectName(QLatin1String(Nom_Filtre));
    }

protected:
    // The window is looked at only for the two events: the filter also
    // sees those of the window's own destruction.
    bool eventFilter(QObject* objet, QEvent* ev) override
    {
        if (ev->type() == QEvent::KeyPress && objet == m_fenetre) {
            const QString texte = static_cast<QKeyEvent*>(ev)->text();
            for (const QChar c : texte)
                m_f.Action([&] { FormKeyPress(m_f, c); });
        } else if (ev->type() == QEvent::MouseButtonDblClick && objet == m_boite
                   && static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
            TForm1* f = &m_f;
            QMetaObject::invokeMethod(
                f, [f] { f->Action([f] { Panel3DblClick(*f); }); }, Qt::QueuedConnection);
            return true;
        }
        return QObject::eventFilter(objet, ev);
    }

private:
    TForm1& m_f;
    const QObject* m_fenetre;
    const QObject* m_boite;
};

// The poller's events and the filter, wired at the first placement.
void branche(TForm1& f)
{
    if (f.findChild<QObject*>(QLatin1String(Nom_Filtre), Qt::FindDirectChildrenOnly))
        return;
    THookTimer* h = f.HookTimer1;
    h->OnMouseDown = [&f](THookTimer&, Qt::MouseButton, qint32, qint32) {
        f.Action([&f] { HookTimer1MouseDown(f); });
    };
    h->OnMouseMove = [&f](THookTimer&, TShiftState, qint32, qint32, qint32, qint32) {
        f.Action([&f] { HookTimer1MouseMove(f); });
    };
    h->OnMouseUp = [&f](THookTimer&, Qt::MouseButton, qint32, qint32) { f.Action([&f] { HookTimer1MouseUp(f); }); };
    auto* filtre = new Filtre_Creation(f);
    f.installEventFilter(filtre);
    f.Panel3->installEventFilter(filtre);
}

void drapeauxEfface()
{
    Editeur_Etat& e = Etat();
    e.Deplacement_Actif = false;
    e.Redimension_Actif = false;
    e.Decalage_X = 0;
    e.Decalage_Y = 0;
}

// While the box shows, a click on the page (which activates the window)
// must not hand the keyboard to an overlay: "+" and "m" are the box's.
void focusOverlays(TForm1& f, Qt::FocusPolicy politique)
{
    for (const Champ& c : f.Champs)
        if (c.PEdit)
            c.PEdit->setFocusPolicy(politique);
}

void fenetreFocus(TForm1& f)
{
    f.activateWindow();
    f.setFocus(Qt::OtherFocusReason);
}

// Placement goes on: the box at its place, the keyboard the window's.
void placementReprend(TForm1& f)
{
    drapeauxEfface();
    focusOverlays(f, Qt::ClickFocus);
    f.Panel3->show();
    f.Panel3->raise();
    fenetreFocus(f);
    f.HookTimer1->start();
}

void boiteMontre(TForm1& f)
{
    f.Panel3->setGeometry(Marge_Boite, Marge_Boite, Largeur_Boite, f.Panel3->height());
    placementReprend(f);
}

// Writes a file of @Cerfa/ that the user did not name, asking before it
// replaces one; false when the answer is no.
bool remplacementAccepte(TForm1& f, const QString& cible)
{
    return !QFileInfo::exists(cible) || commun::Question_Pose(&f, Texte_Remplacer.arg(cible));
}

// Card values and dates are no part of a template: the automatic kinds'
// overlays are emptied while it is written, and show their texts again
// however the save ends.
class Automatiques_Vides {
public:
    explicit Automatiques_Vides(const TForm1& f)
    {
        for (const Champ& c : f.Champs)
            if (c.PEdit && Libelle_Automatique(c.Hint)) {
                m_gardes.emplace_back(c.PEdit, c.PEdit->text());
                c.PEdit->clear();
            }
    }
    ~Automatiques_Vides()
    {
        for (auto& [edit, texte] : m_gardes)
            if (edit)
                edit->setText(texte);
    }
    Automatiques_Vides(const Automatiques_Vides&) = delete;
    Automatiques_Vides& operator=(const Automatiques_Vides&) = delete;

private:
    std::vector<std::pair<QPointer<QLineEdit>, QString>> m_gardes;
};

// The end of creation: the page saved with its fields, then its
// coordinates file. Both names are settled, and a file of @Cerfa/ to
// replace agreed to, before either is written.
void creationTermine(TForm1& f)
{
    Editeur_Etat& e = Etat();
    f.HookTimer1->stop();
    focusOverlays(f, Qt::StrongFocus);
    const Automatiques_Vides vides(f);
    QString cible;
    f.EnregistrerCERFADonnes([&](const QString& document) {
        cible = Fichier_Modele(f.Dossier_Cerfa(), document, QStringLiteral(".crf"), QStringLiteral(".txt"));
        return remplacementAccepte(f, cible);
    });
    if (e.Fichier_Donnees.isEmpty())
        return;
    QByteArray texte;
    for (const QByteArray& ligne : f.PEdit_ListBox) {
        texte += ligne;
        texte += "\r\n";
    }
    Stream_FileSauve(cible, texte);
}

} // namespace

void Creation_Branche(Extensions& x)
{
    x.CrerCERFA = [](TForm1& f) { CrerCERFA1Click(f); };
    x.CrerCERFAFichier = [](TForm1& f) { CrerCERFAFichier1Click(f); };
    x.CrerCERFAMultiPage = [](TForm1& f) { CrerCERFAMultiPage1Click(f); };
}

// --------------------------------------------------------------- rules

quint8 Taille_Lue(const QString& texte)
{
    if (texte.isEmpty())
        return 12;
    const quint8 taille = quint8(Entier_Lit(commun::Texte_Ansi(texte)));
    if (taille == 0)
        commun::Leve(Texte_Taille_Nulle.arg(texte));
    return taille;
}

bool Bande_Redimension(int qx, int largeur)
{
    return largeur - 5 < qx && qx < largeur;
}

QString Nom_Modele(const QString& fichier, const QString& extension)
{
    QString nom = QFileInfo(fichier).fileName();
    if (nom.endsWith(extension, Qt::CaseInsensitive))
        nom.chop(extension.size());
    const bool controle =
        std::any_of(nom.begin(), nom.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (nom.isEmpty() || nom.startsWith(QLatin1Char('.')) || nom.contains(QLatin1Char('\\')) || controle)
        commun::Leve(Texte_Nom_Modele.arg(QFileInfo(fichier).fileName()));
    return nom;
}

QString Fichier_Modele(const QString& dossier, const QString& fichier, const QString& extension,
                       const QString& nouvelle)
{
    // As text: the path helper would read a "\" of the name as a folder.
    return dossier + Nom_Modele(fichier, extension) + nouvelle;
}

// ------------------------------------------------------------ commands

void CrerCERFA1Click(TForm1& f)
{
    Editeur_Etat& e = Etat();
    THookTimer* h = f.HookTimer1;
    if (!h->Entrees()) {
        commun::Message_Affiche(&f, Texte_X11);
        return;
    }
    branche(f);
    f.Pages_Affiche(false);
    // No poller under the dialogs: a selection made with the mouse there
    // would drag the box.
    const bool placait = h->isActive();
    h->stop();
    auto reprend = [&] {
        if (placait)
            placementReprend(f);
    };
    const QString image = commun::Fichier_Ouvrir(&f, Titre_Image, f.Dossier_Cerfa(), Filtre_Image);
    if (!image.isEmpty() && bmp(image)) {
        f.Image_Ouvre(image);
        f.ScrollBar1->setMaximum(f.Image1->Picture.height());
        f.ScrollBar1Change();
    }
    // Fields go into the 900-pixel frame of the page: on any other the
    // reader would stretch them.
    if (f.Image1->Picture.width() != 900) {
        commun::Message_Affiche(&f, Texte_Pas_900);
        reprend();
        return;
    }
    const TQuestion_Form::Reponse r = Question_Form->Pose(Texte_Taille, QStringLiteral("12"));
    fenetreFocus(f);
    if (!r.accepte) {
        reprend();
        return;
    }
    // An answer refused leaves 12, not the size of an earlier template; a
    // placement that goes on takes its height.
    e.Taille_Matrice = 12;
    try {
        e.Taille_Matrice = Taille_Lue(r.texte);
    } catch (...) {
        f.Panel3->resize(f.Panel3->width(), Hauteur_Boite(e.Taille_Matrice));
        reprend();
        throw;
    }
    f.Panel3->resize(Largeur_Boite, Hauteur_Boite(e.Taille_Matrice));
    boiteMontre(f);
}

void CrerCERFAFichier1Click(TForm1& f)
{
    f.Pages_Affiche(false);
    CERFA_Creer(f);
}

void CERFA_Creer(TForm1& f)
{
    const QString image = commun::Fichier_Ouvrir(&f, Titre_Image, f.Dossier_Cerfa(), Filtre_Image);
    try {
        QImage apercu;
        if (!image.isEmpty() && bmp(image)) {
            apercu = Bmp_Fichier_Lit(image);
            f.Image1->Picture_Change(apercu);
        }
        const QString coordonnees =
            commun::Fichier_Ouvrir(&f, Titre_Coordonnees, f.Dossier_Cerfa(), Filtre_Coordonnees);
        if (!image.isEmpty() && !coordonnees.isEmpty()) {
            const QString cible =
                Fichier_Modele(f.Dossier_Cerfa(), image, QStringLiteral(".bmp"), QStringLiteral(".crf"));
            if (apercu.isNull())
                apercu = Bmp_Fichier_Lit(image);
            // Checked as the document would hold it, before anything is
            // written.
            try {
                Coordonnees_Analyse(Fichier_Lignes(coordonnees), Cadre_Page(apercu.size()));
            } catch (const commun::Erreur& erreur) {
                commun::Leve(Texte_Coordonnees_Refusees.arg(coordonnees, erreur.texte()));
            }
            if (remplacementAccepte(f, cible)) {
                CRF_Construit(cible, image, coordonnees);
                f.CERFA_Charge(cible);
            }
        }
    } catch (...) {
        f.ScrollBar1Change();
        throw;
    }
    f.ScrollBar1Change();
}

void CrerCERFAMultiPage1Click(TForm1& f)
{
    // The page items stay: an open multi-page document keeps its pages.
    const QStringList chemins =
        commun::Fichiers_Ouvrir(&f, Titre_Documents, f.Dossier_Cerfa(), Filtre_Documents());
    if (chemins.isEmpty())
        return;
    f.MultiCerfa_Sauve(chemins.join(QStringLiteral("\r\n")));
}

// ------------------------------------------------------- placement handlers

namespace {
struct Positions {
    QPoint p;  // in Panel1
    QPoint q;  // in Panel3
};
Positions positions(TForm1& f)
{
    const QPoint g = f.HookTimer1->Curseur_Lu();
    return {f.Panel1->mapFromGlobal(g), f.Panel3->mapFromGlobal(g)};
}
} // namespace

void HookTimer1MouseDown(TForm1& f)
{
    Editeur_Etat& e = Etat();
    const Positions c = positions(f);
    if (Bande_Redimension(c.q.x(), f.Panel3->width())) {
        e.Redimension_Actif = true;
    } else {
        e.Decalage_X = c.p.x() - f.Panel3->x();
        e.Decalage_Y = c.p.y() - f.Panel3->y();
        e.Deplacement_Actif = true;
    }
}

void HookTimer1MouseMove(TForm1& f)
{
    Editeur_Etat& e = Etat();
    const Positions c = positions(f);
    f.Panel3->setCursor(Bande_Redimension(c.q.x(), f.Panel3->width()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if (e.Redimension_Actif)
        f.Panel3->resize(std::clamp(c.p.x() - f.Panel3->x() + 2, 0, int(Position_Max)), f.Panel3->height());
    if (e.Deplacement_Actif)
        f.Panel3->move(c.p.x() - e.Decalage_X, c.p.y() - e.Decalage_Y);
}

void HookTimer1MouseUp(TForm1&)
{
    drapeauxEfface();
}

void FormKeyPress(TForm1& f, QChar key)
{
    if (!f.Panel3->isVisible())
        return;
    if (key == QLatin1Char('+'))
        f.Panel3->resize(f.Panel3->width() + 1, f.Panel3->height());
    else if (key == QLatin1Char('m') && f.Panel3->width() > 0)
        f.Panel3->resize(f.Panel3->width() - 1, f.Panel3->height());
}

void Panel3DblClick(TForm1& f)
{
    Editeur_Etat& e = Etat();
    THookTimer* h = f.HookTimer1;
    // The field goes where the box was double-clicked: nothing moves it
    // while the dialogs are open.
    h->stop();
    const QRect boite = f.Panel3->geometry();
    Validateur_Champ validateur;
    const TQuestion_Form::Reponse r = Question_Form->Pose(Texte_Nom, QString(), &validateur);
    drapeauxEfface();
    fenetreFocus(f);
    if (!r.accepte) {
        placementReprend(f);
        return;
    }
    bool ansi = true;
    commun::Texte_Ansi(r.texte, &ansi);
    const qint32 left = boite.x();
    const qint32 top = boite.y() + f.ScrollBar1->value();
    const qint32 width = boite.width();
    const QString refus = !ansi ? Texte_Nom_Ansi.arg(r.texte)
        : !Champ_Dans_Cadre(left, top, width, Cadre_Page(f.Image1->Picture.size())) ? Texte_Hors_Page
                                                                                      : QString();
    if (!refus.isEmpty()) {
        commun::Message_Affiche(&f, refus);
        placementReprend(f);
        return;
    }
    e.Echelle_X = 1.0;
    e.Echelle_Y = 1.0;
    f.Edit_Creer(left, top, width, r.texte, QString());
    f.ScrollBar1Change();
    f.Panel3->hide();
    focusOverlays(f, Qt::ClickFocus);
    const bool encore = commun::Question_Pose(&f, Texte_Nouvelle);
    drapeauxEfface();
    fenetreFocus(f);
    if (!encore) {
        creationTermine(f);
        return;
    }
    boiteMontre(f);
}

} // namespace cerfa
