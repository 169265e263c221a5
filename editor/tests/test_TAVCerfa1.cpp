// The editor's main window in-process (offscreen): menus, overlays, the
// burn, scrolling, the document commands, drops, start-up and closing.
#include "Dialogues.h"
#include "DossierPrive.h"
#include "FenetreCerfa.h"
#include "Plateforme.h"
#include "TAVBitmap.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <deque>

using namespace cerfa;

using namespace cerfatest;

namespace {

// ------------------------------------------------------------- menus

TEST_F(Fenetre, MenusPortentLeursLibelles)
{
    TForm1& w = ouvre();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TAV-Cerfa - Ver 3.0"));
    // The left column holds the actions' object names, by which findChild looks them up; the right
    // one the exact labels, separators and blanks included.
    const struct { const char* nom; const char* texte; } items[] = {
        {"ChargerCERFA2", "Charger CERFA"},
        {"N7", "--------------------"},
        {"EnregistrerCERFA2", "Enregistrer CERFA"},
        {"EnregistrerCERFADonnes2", "Enregistrer CERFA + Données"},
        {"N6", "--------------------"},
        {"ImprimerCERFA2", "Imprimer CERFA"},
        {"CrerCERFA1", "Créer CERFA Editeur"},
        {"CrerCERFAFichier1", "Créer CERFA Fichier"},
        {"CrerCERFAMultiPage1", "Créer CERFA Multi-Pages"},
        {"Signature1", "Signature"},
        {"Chiffrement1", "Envoi Crypté"},
        {"SignatureCryptage1", "Envoi Signé et Crypté"},
        {"N3", "    #    "},
        {"Page1", "Page -"},
        {"Page2", "Page +"},
        {"Copierdanspressepapier1", "Copier dans presse papier"},
        {"N1", "----------------"},
        {"InscrirelesDonnes1", "Inscrire les Données"},
        {"N2", "----------------"},
        {"Effacerlemasque1", "Effacer le masque"},
    };
    for (const auto& i : items) {
        auto* a = w.findChild<QAction*>(QLatin1String(i.nom));
        // An ASSERT, as the next line would use a null pointer if the action were missing.
        ASSERT_NE(a, nullptr) << i.nom;
        EXPECT_EQ(a->text(), QString::fromUtf8(i.texte)) << i.nom;
    }
    QStringList barre;
    for (QAction* a : w.menuBar()->actions())
        barre << a->text();
    // The bar holds three menus, then a separator and the two page items as direct entries, the
    // last three present here even while hidden.
    EXPECT_EQ(barre, (QStringList{"Fichiers", "Création", "Sécurisation", "    #    ", "Page -", "Page +"}));
    // Single-page mode after start-up: the page items are hidden.
    EXPECT_FALSE(w.Page1->isVisible());
    EXPECT_FALSE(w.Page2->isVisible());
    EXPECT_FALSE(w.N3->isVisible());
    // The text size a window starts with, before any document has set its own.
    EXPECT_EQ(Etat().Taille_Matrice, 12);
    // A later activation (the return from a dialog) does not start again.
    w.Image1->Picture_Change(uni(900, 10, Qt::red));
    QEvent active(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &active);
    QTest::qWait(300);  // time for a repeat of the work, were one queued, to run
    EXPECT_EQ(w.Image1->Picture.pixel(0, 0), QColor(Qt::red).rgb());
}

// ------------------------------------------------------- kind labels

TEST(Champs, TexteAutomatiqueSelonLeLibelle)
{
    // A beneficiary whose values all differ from the insured's, except the surname, so a mix-up of
    // the two shows in the result.
    Editeur_Etat plein;
    plein.CPS_Nom = "MARTIN";
    plein.CPS_Prenom = "Hélène";
    plein.CPS_Adeli = "0123456789";
    plein.Assure_Nom = "DUPONT";
    plein.Assure_Prenom = "Jean";
    plein.Assure_Immat = "1234567890123";
    plein.Assure_Cle = "45";
    plein.Assure_Naissance = "01/02/1950";
    plein.Benef_Nom = "DUPONT";
    plein.Benef_Prenom = "Léa";
    plein.Benef_Immat = "9876543210987";
    plein.Benef_Cle = "12";
    plein.Benef_Naissance = "03/04/2010";
    // The same cards with no beneficiary, for the labels that then fall back on the insured.
    Editeur_Etat assureSeul = plein;
    assureSeul.Benef_Nom = assureSeul.Benef_Prenom = assureSeul.Benef_Immat = assureSeul.Benef_Cle =
        assureSeul.Benef_Naissance = QString();
    // First names without surnames, to tell the combined labels apart: the CPS one still gives its
    // text, the others give nothing.
    Editeur_Etat prenomsSeuls;
    prenomsSeuls.CPS_Prenom = "Hélène";
    prenomsSeuls.Assure_Prenom = "Jean";
    const Editeur_Etat vide;

    // The beneficiary's name and birth date fall back on the insured's, but the number and its key
    // stay empty. With a first name alone, "Médecin CPS : Nom+Prénom" gives " Hélène", leading
    // blank included, while the insured's gives an empty text. One different letter, a missing
    // accent or a trailing blank makes a label a free field.
    const struct {
        const Editeur_Etat* etat;
        const char* kind;
        const char* text;
        const char* attendu;
    } cas[] = {
        {&plein, "Médecin CPS : Nom", "", "MARTIN"},
        {&plein, "Médecin CPS : Prénom", "", "Hélène"},
        {&plein, "Médecin CPS : ADELI", "", "0123456789"},
        {&plein, "Médecin CPS : Nom+Prénom", "", "MARTIN Hélène"},
        {&prenomsSeuls, "Médecin CPS : Nom+Prénom", "", " Hélène"},
        {&vide, "Médecin CPS : Nom+Prénom", "", ""},
        {&plein, "Assuré : Nom", "", "DUPONT"},
        {&plein, "Assuré : Prénom", "", "Jean"},
        {&plein, "Assuré : Immatriculation", "", "1234567890123"},
        {&plein, "Assuré : Immatriculation Clé", "", "45"},
        {&plein, "Assuré : Immatriculation+Clé", "", "1234567890123 45"},
        {&plein, "Assuré : Nom+Prénom", "", "DUPONT Jean"},
        {&prenomsSeuls, "Assuré : Nom+Prénom", "", ""},
        {&plein, "Bénéficiaire : Nom", "", "DUPONT"},
        {&plein, "Bénéficiaire : Prénom", "", "Léa"},
        {&assureSeul, "Bénéficiaire : Prénom", "", "Jean"},
        {&plein, "Bénéficiaire : Date de Naissance", "", "03/04/2010"},
        {&assureSeul, "Bénéficiaire : Date de Naissance", "", "01/02/1950"},
        {&plein, "Bénéficiaire : Immatriculation", "", "9876543210987"},
        {&assureSeul, "Bénéficiaire : Immatriculation", "", ""},
        {&assureSeul, "Bénéficiaire : Immatriculation Clé", "", ""},
        {&plein, "Bénéficiaire : Immatriculation+Clé", "", "9876543210987 12"},
        {&assureSeul, "Bénéficiaire : Immatriculation+Clé", "", ""},
        {&plein, "Bénéficiaire : Soussigné", "", "DUPONT Léa"},
        {&assureSeul, "Bénéficiaire : Nom+Prénom", "", "DUPONT Jean"},
        {&prenomsSeuls, "Bénéficiaire : Soussigné", "", ""},
        {&plein, "Date", "", "15/03/2012"},
        // A text given wins; labels that differ at all are free fields.
        {&plein, "Assuré : Nom", "AUTRE", "AUTRE"},
        {&plein, "Assuré : nom", "", ""},
        {&plein, "Assure : Nom", "", ""},
        {&plein, "Assuré : Nom ", "", ""},
    };
    // The date and the locale are passed in, so "15/03/2012" depends on neither the day nor the
    // machine.
    for (const auto& c : cas)
        EXPECT_EQ(Texte_Automatique(QString::fromUtf8(c.kind), QString::fromUtf8(c.text), *c.etat,
                                    QDate(2012, 3, 15), QLocale(QLocale::French, QLocale::France)),
                  QString::fromUtf8(c.attendu))
            << c.kind;
}

TEST_F(Fenetre, ChampsEchellesLigneEtTexteProtege)
{
    TForm1& w = ouvre();
    Etat().Echelle_X = 1.0;
    Etat().Echelle_Y = 1.0;
    w.Edit_Creer(120, 345, 200, QStringLiteral("<b>x</b>"), QStringLiteral("a"));
    // The scales are read when a field is made: the first field, made at 1.0, keeps its place when
    // they change here.
    Etat().Echelle_X = 0.5;
    Etat().Echelle_Y = 2.0;
    // At 0.5 across and 2.0 down, x 120 becomes 60, y 345 becomes 690 and the width 200 becomes
    // 100; the height is 18 at any scale.
    w.Edit_Creer(120, 345, 200, QStringLiteral("Libre"), QString());
    // -7 at 0.5 is -3.5, which tells cutting off the decimals (-3) from rounding down (-4).
    w.Edit_Creer(-7, -7, 7, QStringLiteral("Libre"), QString());
    ASSERT_EQ(Etat().Nb_Champs, 3);
    const QLineEdit* e1 = w.PEdit(1);
    const QLineEdit* e2 = w.PEdit(2);
    const QLineEdit* e3 = w.PEdit(3);
    EXPECT_EQ(e1->objectName(), QStringLiteral("PEdit1"));
    // The Tag property holds the field's vertical place on the page, apart from scrolling, so it
    // is compared in place of y().
    EXPECT_EQ(QRect(e1->x(), e1->property("Tag").toInt(), e1->width(), e1->height()), QRect(120, 345, 200, 18));
    EXPECT_EQ(QRect(e2->x(), e2->property("Tag").toInt(), e2->width(), e2->height()), QRect(60, 690, 100, 18));
    EXPECT_EQ(e3->x(), -3);  // truncated toward zero
    EXPECT_EQ(e3->property("Tag").toInt(), -14);
    // One line is added for each field made, so index 1 is the second field. It keeps the numbers
    // as given, 120, 345 and 200, and not the scaled ones shown on screen.
    EXPECT_TRUE(w.PEdit_ListBox.at(1).startsWith("120#345#200#Libre##"));
    // The kind label is shown as it stands, never as markup.
    QTextDocument doc;
    // A tooltip may be read as HTML. Read that way, it must give back the label with its tags as
    // ordinary characters.
    doc.setHtml(e1->toolTip());
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>x</b>"));

    // "#", CR and LF cannot enter an overlay, typed or pasted.
    QLineEdit* e = w.PEdit(2);
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("A#B"));
    EXPECT_EQ(e->text(), QStringLiteral("AB"));
    // Pasted as it stands, this text would end the field's line in the saved section and start a
    // second field. Without the separators and the line breaks, only harmless characters remain.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\r\n10#10#10#Date#"));
    e->paste();
    EXPECT_EQ(e->text(), QStringLiteral("ABx101010Date"));
    w.CRF_Sauve(prog + "p.crf", QStringLiteral("Data"));
    // Three fields give four lines, as saving puts the text size in front; the second field moves
    // from index 1 to index 2. Its numbers are again the unscaled ones.
    EXPECT_EQ(w.PEdit_ListBox.size(), 4);
    EXPECT_EQ(w.PEdit_ListBox.at(2), QByteArray("120#345#200#Libre#ABx101010Date#"));

    w.PEdit_Erase();
    EXPECT_EQ(Etat().Nb_Champs, 0);
    // The widgets must be gone at once: fields deleted later from the event loop would still be
    // found here.
    EXPECT_TRUE(w.Panel1->findChildren<QLineEdit*>().isEmpty());
}

// ---------------------------------------------------- scrolling and wheel

TEST(Molette, PasDeDixEtArretAvantLeBas)
{
    // A step up stops at 0 and never goes below it.
    EXPECT_EQ(Molette_Haut(5), 0);
    EXPECT_EQ(Molette_Haut(0), 0);
    EXPECT_EQ(Molette_Bas(1250, 1273), 1260);
    EXPECT_EQ(Molette_Bas(1260, 1273), 1270);
    // A further step would reach 1280, past the height of 1273, so the position stays at 1270; the
    // last three are reached with the scroll bar alone.
    EXPECT_EQ(Molette_Bas(1270, 1273), 1270);
}

TEST_F(Fenetre, DefilementDeplaceImageEtChamps)
{
    TForm1& w = ouvre({exemple});
    ASSERT_GT(Etat().Nb_Champs, 2);
    // The range is the page's full height, not the height less the visible part.
    EXPECT_EQ(w.ScrollBar1->maximum(), 1273);
    QLineEdit* e = w.PEdit(1);
    e->setFocus();
    // Sends a wheel turn straight to one widget. A notch is 120 units, and a positive value turns
    // upward.
    auto molette = [&](QWidget* cible, int delta) {
        QWheelEvent ev(QPointF(5, 5), cible->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(cible, &ev);
    };
    // The rule that holds at position P: the picture stands at -P and each field at its Tag less
    // P, so fields and page move together.
    auto verifie = [&](int P) {
        EXPECT_EQ(w.ScrollBar1->value(), P);
        EXPECT_EQ(w.Image1->y(), -P);
        for (const Champ& c : w.Champs)
            EXPECT_EQ(c.PEdit->y(), c.PEdit->property("Tag").toInt() - P);
    };
    molette(e, -120);  // one notch down, over a field that has the focus
    verifie(10);
    molette(w.Panel1, -240);
    verifie(30);
    molette(w.Panel1, 60);  // half a notch: nothing yet
    verifie(30);
    // The two half notches add up to 120 and make one step up, from 30 to 20.
    molette(w.Panel1, 60);
    verifie(20);
    // Three notches from 1250 give 1260, then 1270, then no further move.
    w.ScrollBar1->setValue(1250);
    molette(w.Panel1, -120);
    molette(w.Panel1, -120);
    molette(w.Panel1, -120);
    verifie(1270);
    // Setting the bar directly may reach its maximum, which the wheel does not.
    w.ScrollBar1->setValue(1273);
    verifie(1273);
    // The picture's widget is tall enough to cover the panel even when scrolled down by 1250.
    EXPECT_GE(w.Image1->height(), w.Panel1->height() + 1250);

    // A resize lays the window out again: the picture shows its top, the
    // fields stay scrolled until the position changes.
    w.ScrollBar1->setValue(20);
    // The layout after a resize runs later from the event queue, hence the wait below before any
    // position is read.
    w.resize(1000, 700);
    // Laid out again once the resize's queued layout has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Panel1->geometry() == QRect(5, 5, w.Client->width() - 33, w.Client->height() - 10); }, 20000));
    const int CW = w.Client->width(), CH = w.Client->height();
    EXPECT_EQ(w.Panel1->geometry(), QRect(5, 5, CW - 33, CH - 10));
    EXPECT_EQ(w.ScrollBar1->geometry(), QRect(CW - 23, 5, 17, CH - 10));
    // The picture is back at its top although the bar still says 20, while the next line finds the
    // fields at their Tag less 20.
    EXPECT_EQ(w.Image1->geometry(), QRect(1, 1, CW - 33, CH - 10));
    EXPECT_EQ(w.PEdit(1)->y(), w.PEdit(1)->property("Tag").toInt() - 20);
    // It takes a different value: setting 20 again would give no change signal, and the picture
    // and the fields would stay apart.
    w.ScrollBar1->setValue(21);
    verifie(21);

    // A picture dropped while scrolled keeps the range and the position.
    tavtest::Ecrit(prog + "scan.bmp", Bmp_Ecrit(uni(900, 300, Qt::red)));
    w.Fichiers_Deposes({prog + "scan.bmp"});
    EXPECT_EQ(w.ScrollBar1->maximum(), 1273);
    EXPECT_EQ(w.ScrollBar1->value(), 21);
    EXPECT_EQ(w.Image1->Picture.height(), 300);
    // The dropped picture is a new page, so the fields of the document before it are removed.
    EXPECT_EQ(Etat().Nb_Champs, 0);
}

// ------------------------------------------------------------ the burn

TEST_F(Fenetre, InscriptionEnNoirAuMemeEndroitQuelQueSoitLeDefilement)
{
    TForm1& w = ouvre();
    // Burns one text into a white page and returns the picture. The field is made at scale 1.0 and
    // at scroll position 0, and the scale is changed only afterwards, so that it can act on the
    // size of the letters but not on their place.
    auto brule = [&](int P, double echelle, quint8 taille) {
        w.Image1->Picture_Change(uni(900, 400));
        w.ScrollBar1->setMaximum(400);
        w.ScrollBar1->setValue(0);
        Etat().Echelle_X = Etat().Echelle_Y = 1.0;
        Etat().Taille_Matrice = taille;
        w.Edit_Creer(100, 50, 300, QStringLiteral("Libre"), QStringLiteral("HELLO"));
        Etat().Echelle_X = echelle;
        // The scroll moves the field on the screen just before the burn, which must still find its
        // place on the page.
        w.ScrollBar1->setValue(P);
        w.PEdit_Inscrire();
        EXPECT_EQ(Etat().Nb_Champs, 0);
        return w.Image1->Picture;
    };
    QRect b0, b37;
    const QImage i0 = brule(0, 1.0, 12);
    const QImage i37 = brule(37, 1.0, 12);
    const int n = pixelsNoirs(i0, &b0);
    EXPECT_GT(n, 50);
    // The same number of black pixels in the same box at positions 0 and 37: the burn goes by the
    // place on the page and not by the place on the screen.
    EXPECT_EQ(pixelsNoirs(i37, &b37), n);
    EXPECT_EQ(b0, b37);
    EXPECT_GE(b0.left(), 100);
    // The field stands at 50; the ink begins at 54 at the earliest and stays within the 19 rows
    // from there.
    EXPECT_GE(b0.top(), 54);
    EXPECT_LT(b0.bottom(), 54 + 19);
    // Every changed pixel is black: nothing else of the page moved.
    int autres = 0;
    // Pixels are either black or white: a smoothed font would leave greys along the letters and
    // fail here.
    for (int y = 0; y < i0.height(); ++y)
        for (int x = 0; x < i0.width(); ++x)
            if (i0.pixel(x, y) != qRgb(0, 0, 0) && i0.pixel(x, y) != qRgb(255, 255, 255))
                ++autres;
    EXPECT_EQ(autres, 0);
    // Size: Taille_Matrice at scale 1.0 exactly, 14 points otherwise.
    QRect grand, quatorze, quatorzeAussi;
    pixelsNoirs(brule(0, 1.0, 20), &grand);
    pixelsNoirs(brule(0, 1.5, 20), &quatorze);
    pixelsNoirs(brule(0, 1.5, 8), &quatorzeAussi);
    // At 1.0 the size 20 gives letters taller than those of 14. At 1.5 the sizes 20 and 8 give the
    // very same box, so the setting plays no part there.
    EXPECT_GT(grand.height(), quatorze.height());
    EXPECT_EQ(quatorze, quatorzeAussi);
    // Black-and-white pages, whichever way round their palette is.
    for (bool blancDAbord : {false, true}) {
        // With white first in the palette, index 0 is white, otherwise index 1. The fill follows,
        // so both pages look white while their bits are opposite.
        QImage mono(900, 100, QImage::Format_Mono);
        mono.setColorTable(blancDAbord ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                       : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mono.fill(blancDAbord ? 0 : 1);
        w.Image1->Picture_Change(mono);
        w.ScrollBar1->setValue(0);
        Etat().Echelle_X = 1.0;
        w.Edit_Creer(100, 20, 300, QStringLiteral("Libre"), QStringLiteral("HELLO"));
        w.PEdit_Inscrire();
        // The page stays in its 1-bit form: the burn does not turn it into a colour picture.
        EXPECT_EQ(w.Image1->Picture.format(), QImage::Format_Mono);
        EXPECT_GT(pixelsNoirs(w.Image1->Picture), 50) << blancDAbord;
    }
    // No overlay: nothing drawn; a second burn draws nothing.
    const QImage avant = w.Image1->Picture;
    // The burn before removed its field, so this one has nothing to draw.
    w.PEdit_Inscrire();
    EXPECT_EQ(w.Image1->Picture, avant);

    // One face, the fonts package's own and never the machine's choice, in
    // pixels: 12 points are 16 pixels on screen and in the picture alike.
    Etat().Taille_Matrice = 12;
    w.Edit_Creer(10, 10, 100, QStringLiteral("Libre"), QStringLiteral("x"));
    // QFontInfo tells which font is really used, not which was asked for, so a silent replacement
    // by another face is caught.
    const QFontInfo ecran(w.PEdit(1)->font());
    EXPECT_EQ(ecran.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(ecran.bold());
    EXPECT_TRUE(ecran.fixedPitch());
    EXPECT_EQ(ecran.pixelSize(), 16);
    // 14 points at 96 dots per inch are 18.67 pixels, rounded to 19.
    EXPECT_EQ(QFontInfo(Police_Champ(Points_Pixels(14))).pixelSize(), 19);
    w.PEdit_Erase();
}

TEST_F(Fenetre, EffacerLeMasquePuisInscrireNeLaisseQueLesTextes)
{
    TForm1& w = ouvre({exemple});
    QLineEdit* e = champ(QStringLiteral("Adresse"));
    ASSERT_NE(e, nullptr);
    e->setText(QStringLiteral("12 rue de la Paix"));
    const QImage avant = w.Image1->Picture;
    w.Copierdanspressepapier1Click();
    // Both pictures are brought to one format, as the clipboard may return the same pixels in
    // another.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888),
              avant.convertToFormat(QImage::Format_RGB888));
    QList<QRect> zones;  // where the fields with a text stand ("Date" fills itself)
    for (const Champ& c : w.Champs)
        if (!c.PEdit->text().isEmpty())
            zones << QRect(c.PEdit->x(), c.PEdit->property("Tag").toInt(), c.PEdit->width(), 30);
    // The address typed above and the date; the other fields of the example have no text and so no
    // zone.
    EXPECT_EQ(zones.size(), 2);
    w.Effacerlemasque1Click();
    // Erasing the mask clears the picture alone: the fields stay, ready to be burnt.
    EXPECT_EQ(Etat().Nb_Champs, 13u);
    w.InscrirelesDonnes1Click();
    const QImage fin = w.Image1->Picture;
    int encre = 0, dehors = 0;
    for (int y = 0; y < fin.height(); ++y)
        for (int x = 0; x < fin.width(); ++x) {
            const QRgb p = fin.pixel(x, y);
            if (p == qRgb(255, 255, 255))
                continue;
            ++encre;
            // Ink is out of place if it is not pure black or if it lies in no field's zone, so a
            // leftover of the mask would be counted.
            if (p != qRgb(0, 0, 0) || std::none_of(zones.begin(), zones.end(), [&](const QRect& z) { return z.contains(x, y); }))
                ++dehors;
        }
    EXPECT_GT(encre, 100);
    EXPECT_EQ(dehors, 0);
}

// ------------------------------------------------------------ documents

TEST_F(Fenetre, EnregistrerAvecDonneesPuisChargerRendLaPage)
{
    TForm1& w = ouvre({exemple});
    champ(QStringLiteral("Assuré : Nom"))->setText(QStringLiteral("DUPONT"));
    champ(QStringLiteral("Adresse"))->setText(QStringLiteral("Rue de l'Église"));
    const QImage page = w.Image1->Picture;
    const QString cible = prog + QStringLiteral("@Cerfa/rempli");

    // A folder that does not exist: the error, and no data file named.
    reponses = {prog + QStringLiteral("absent/x.crf")};
    w.Action([&] { w.EnregistrerCERFADonnes2Click(); });
    // A failed save must not leave a name behind, or later steps would take the file as written.
    EXPECT_EQ(Etat().Fichier_Donnees, QString());
    EXPECT_FALSE(erreurs().isEmpty());

    // The name is given without an extension; the command adds ".crf", as the next check shows.
    reponses = {cible};
    w.Action([&] { w.EnregistrerCERFADonnes2Click(); });
    EXPECT_EQ(Etat().Fichier_Donnees, cible + QStringLiteral(".crf"));
    EXPECT_EQ(demandes.last().texte, QStringLiteral("Sauvegarde Fichier CERFA ..."));
    EXPECT_EQ(Etat().Nb_Champs, 13u);  // the overlays stay

    // Spoils the page and drops the fields, so that what is found after the load can only come
    // from the file.
    w.Image1->Picture_Change(uni(900, 100, Qt::gray));
    w.PEdit_Erase();
    reponses = {cible + QStringLiteral(".crf")};
    w.Action([&] { w.ChargerCERFA2Click(); });
    EXPECT_TRUE(w.Panel1->isVisible());
    // The last request is the load dialog itself, so no error or message followed it.
    EXPECT_EQ(demandes.last().texte, QStringLiteral("Chargement Fichier CERFA ..."));
    // Compared in one format, since the page read back need not have the pixel format it was saved
    // from.
    EXPECT_EQ(w.Image1->Picture.convertToFormat(QImage::Format_RGB888), page.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(champ(QStringLiteral("Assuré : Nom"))->text(), QStringLiteral("DUPONT"));
    EXPECT_EQ(champ(QStringLiteral("Adresse"))->text(), QStringLiteral("Rue de l'Église"));
    // The accented capital is stored as the single byte C9 and not as two UTF-8 bytes. The escape
    // ends before the "g", which is no hexadecimal digit.
    EXPECT_TRUE(payloadDe(cible + ".crf").contains(QByteArray("#Adresse#Rue de l'\xC9glise#\r\n")));

    // Cancelled: nothing written, no data file.
    reponses = {QString()};
    w.Action([&] { w.EnregistrerCERFADonnes2Click(); });
    // A cancelled dialog also forgets the name kept from the successful save above.
    EXPECT_EQ(Etat().Fichier_Donnees, QString());
}

TEST_F(Fenetre, EnregistrerSansChampsEstRefuse)
{
    TForm1& w = ouvre();
    w.Action([&] { w.EnregistrerCERFADonnes2Click(); });
    // A single request, the message: the name dialog is not opened when there is nothing to save.
    ASSERT_EQ(demandes.size(), 1);
    EXPECT_EQ(demandes.first().genre, commun::Demande::Message);
    EXPECT_EQ(demandes.first().texte,
              QStringLiteral("    Ce CERFA ne contient aucune données ... Il ne pourra etre enregistré ...    "));
    EXPECT_EQ(Etat().Fichier_Donnees, QString());
}

TEST_F(Fenetre, EnregistrerCerfaEcritLaPageAplatie)
{
    TForm1& w = ouvre({exemple});
    champ(QStringLiteral("Assuré : Nom"))->setText(QStringLiteral("DUPONT"));
    // Set by hand here, in the canonical form the checks expect.
    Etat().Fichier_Sortie = QFileInfo(prog).canonicalFilePath() + QStringLiteral("/sortie.crf");  // as checked
    reponses = {prog + QStringLiteral("plat.crf")};
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    EXPECT_TRUE(erreurs().isEmpty());
    EXPECT_TRUE(w.Panel1->isVisible());
    // The fields were burnt into the page on the screen, so none is left to edit.
    EXPECT_EQ(Etat().Nb_Champs, 0);
    // The name is cleared once the document is written, so the output is handed over once.
    EXPECT_EQ(Etat().Fichier_Sortie, QString());
    // The output document got the page with its fields first.
    EXPECT_TRUE(payloadDe(prog + "sortie.crf").contains("DUPONT#"));
    const QByteArray plat = payloadDe(prog + "plat.crf");
    // The payload is a bare bitmap: it starts with "BM" and has no field section after it.
    ASSERT_TRUE(plat.startsWith("BM"));
    EXPECT_FALSE(plat.contains("####TAV-"));
    EXPECT_GT(pixelsNoirs(Bmp_Lit(plat).convertToFormat(QImage::Format_RGB888)), 50);
}

TEST_F(Fenetre, PageNonLargeDeNeufCentsGardeSesPositions)
{
    TForm1& w = ouvre();
    const QString bmp = prog + QStringLiteral("grand.bmp");
    tavtest::Ecrit(bmp, Bmp_Ecrit(uni(1800, 2546)));
    // The field is described in the frame of a page 900 wide: x 100, y 200, width 50.
    tavtest::Ecrit(prog + "grand.txt", "12#\r\n100#200#50#Date##\r\n");
    CRF_Construit(prog + "grand.crf", bmp, prog + "grand.txt");
    // Loading and saving three times shows any drift: a save that wrote the scaled numbers would
    // put the field at 400 and 800 in the second round.
    for (int tour = 0; tour < 3; ++tour) {
        w.Action([&] { w.CRF_Charge(prog + "grand.crf"); });
        ASSERT_EQ(Etat().Nb_Champs, 1) << tour;
        // 1800 over 900 gives 2.0, so 100, 200 and 50 become 200, 400 and 100.
        EXPECT_DOUBLE_EQ(Etat().Echelle_X, 2.0);
        const QLineEdit* e = w.PEdit(1);
        EXPECT_EQ(QRect(e->x(), e->property("Tag").toInt(), e->width(), 18), QRect(200, 400, 100, 18)) << tour;
        w.Action([&] { w.CRF_Sauve(prog + "grand.crf", QStringLiteral("Data")); });
    }
    EXPECT_TRUE(erreurs().isEmpty());
}

TEST_F(Fenetre, ChargementRateNeLaissePasDePageADemi)
{
    TForm1& w = ouvre({exemple});
    const QImage page = w.Image1->Picture;
    const QString bmp = prog + QStringLiteral("p.bmp");
    tavtest::Ecrit(bmp, Bmp_Ecrit(uni(900, 50)));
    // The second field line holds no number: nothing of the section is made.
    tavtest::Ecrit(prog + "p.txt", "12#\r\n10#10#10#Libre#a#\r\nx#10#10#Libre#b#\r\n");
    CRF_Construit(prog + "casse.crf", bmp, prog + "p.txt");
    reponses = {prog + QStringLiteral("casse.crf")};
    int lookups = 0;
    // Set after the window has opened its own document, so only a lookup started by the failing
    // load would be counted.
    Extensions_Editeur().Vitale_Recherche = [&](TForm1&) { ++lookups; };
    w.Action([&] { w.ChargerCERFA2Click(); });
    EXPECT_EQ(erreurs().size(), 1);
    EXPECT_TRUE(w.Panel1->isVisible());
    // The first field line is good, yet no field is made from it: the section is taken whole or
    // not at all. The fields of the page before are gone too, while its picture stays.
    EXPECT_EQ(Etat().Nb_Champs, 0);
    EXPECT_EQ(w.Image1->Picture, page);
    // No card is asked for when the document could not be read.
    EXPECT_EQ(lookups, 0);

    // A file that is no document at all.
    tavtest::Ecrit(prog + "texte.crf", "pas un document");
    reponses = {prog + QStringLiteral("texte.crf")};
    w.Action([&] { w.ChargerCERFA2Click(); });
    // Now two errors in all, one for each bad file.
    EXPECT_EQ(erreurs().size(), 2);
    EXPECT_TRUE(w.Panel1->isVisible());
}

TEST_F(Fenetre, ChargerCeQuiNEstPasUnFichierLeRefuseSansLeLire)
{
    TForm1& w = ouvre({exemple});
    const QImage page = w.Image1->Picture;
    for (const tavtest::Non_Ordinaire& n : tavtest::Non_Ordinaires()) {
        SCOPED_TRACE(n.genre.toStdString());
        // The name ends in ".crf" like a real document's, so only the kind of the file can be the
        // reason for the refusal.
        const QString chemin = tmp.filePath(n.genre.left(4) + QStringLiteral(" x.crf"));
        n.cree(chemin);
        demandes.clear();
        reponses = {chemin};
        // The peak is reset before each kind, so that the check below measures this load alone.
        tavtest::Memoire_Crete_Remet();
        const qint64 avant = tavtest::Memoire_Crete();
        QElapsedTimer t;
        t.start();
        w.Action([&] { w.ChargerCERFA2Click(); });
        // Opening a pipe with no writer would block, and an endless device would fill the memory;
        // the limits on time and on memory (64 MiB) catch the two.
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_LT(tavtest::Memoire_Crete() - avant, 64 << 20);
        ASSERT_EQ(erreurs().size(), 1);
        EXPECT_EQ(erreurs()[0].texte, chemin + QString::fromUtf8(" n'est pas un fichier ordinaire (tube, périphérique "
                                                                 "ou socket) : il n'est pas lu"));
        // The page shown before is untouched by the refusal.
        EXPECT_EQ(w.Image1->Picture, page);
    }
}

TEST_F(Fenetre, RecherchesAvantLesChampsUneFoisParDocument)
{
    int cps = 0, vitale = 0, cerfaIn = 0;
    // The hook sets values as a real lookup would; finding them in the fields proves it ran before
    // the fields were made.
    Extensions_Editeur().CPS_Recherche = [&](TForm1&) {
        ++cps;
        Etat().CPS_Nom = QStringLiteral("MARTIN");
        Etat().CPS_Adeli = QStringLiteral("0123456789");
    };
    Extensions_Editeur().Vitale_Recherche = [&](TForm1&) {
        ++vitale;
        Etat().Assure_Nom = QStringLiteral("DUPONT");
    };
    Extensions_Editeur().CerfaIn_Traite = [&](TForm1&) { ++cerfaIn; };
    TForm1& w = ouvre({exemple});
    EXPECT_EQ(cps, 1);
    EXPECT_EQ(vitale, 1);
    EXPECT_EQ(cerfaIn, 1);
    // The number set in the hook appears in the field.
    EXPECT_EQ(champ(QStringLiteral("Médecin CPS : ADELI"))->text(), QStringLiteral("0123456789"));
    EXPECT_EQ(champ(QStringLiteral("Assuré : Nom"))->text(), QStringLiteral("DUPONT"));
    w.CRF_Charge(exemple);  // same document: the lookups ran already
    EXPECT_EQ(cps, 1);
    EXPECT_EQ(vitale, 1);
}

// ------------------------------------------------------------ multi-page

TEST_F(MultiPage, NavigationGardeCeQuiEstTape)
{
    // Builds the three-page document these tests share: page 1 has one field, page 2 none, and
    // page 3 one holding "trois".
    fabrique();
    TForm1& w = ouvre({prog + "doc.crf"});
    ASSERT_TRUE(w.Page1->isVisible());
    EXPECT_TRUE(w.Page2->isVisible());
    EXPECT_EQ(Etat().Page_Courante, 1);
    EXPECT_EQ(Page_Store_Nombre(w.Page_Store()), 3);
    // Typed on the screen only; leaving the page is what writes it to the store.
    w.PEdit(1)->setText(QStringLiteral("modifié"));
    w.Page1Click();  // no page 0: nothing, nothing written
    EXPECT_EQ(Etat().Page_Courante, 1);
    w.Page2Click();
    // Going forward saves page 1 before page 2 is shown.
    EXPECT_EQ(Etat().Page_Courante, 2);
    EXPECT_EQ(Etat().Nb_Champs, 0);
    w.Page2Click();
    w.Page2Click();  // no page 4
    EXPECT_EQ(Etat().Page_Courante, 3);
    w.Page1Click();
    w.Page1Click();
    // Page 1 was read back from the store, with the text typed before it was left.
    EXPECT_EQ(w.PEdit(1)->text(), QStringLiteral("modifié"));
    // Page 2, shown in "Bmp" form, went back in "Data" form with line 0.
    EXPECT_TRUE(payloadDe(w.Page_Fichier(2)).endsWith("####TAV-PEdit-Ver001####12#\r\n"));
}

// The page store as a careless user may leave it: a link to a folder of
// theirs, or a real store holding links to it. Nothing of that folder is
// ever removed; a refused store is said, and the pages go to a private
// folder of the run, gone with the window.
TEST_F(MultiPage, MagasinEnLienNiVideNiUtilise)
{
    fabrique();
    const QString temp = tmp.filePath("tmp");
    QDir().mkpath(temp);
    // Private folders are made below TMPDIR, so the test can tell where the pages went and that
    // they are removed.
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString victime = tmp.filePath("Documents/");
    tavtest::Ecrit(victime + "lettre.txt", "a moi");
    // This file bears the name of a page of the store, so an emptying that followed the link, even
    // one going by page names, would destroy it.
    tavtest::Ecrit(victime + "CERFA-Temp-01.crf", "a moi aussi");
    // Checks the contents and also the number of entries, so a file added to the user's folder is
    // noticed as well as one removed.
    const auto victimeIntacte = [&] {
        EXPECT_EQ(tavtest::Lit(victime + "lettre.txt"), "a moi");
        EXPECT_EQ(tavtest::Lit(victime + "CERFA-Temp-01.crf"), "a moi aussi");
        EXPECT_EQ(QDir(victime).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    };
    const QString store = prog + QLatin1String(Nom_Page_Store);
    ASSERT_TRUE(QFile::link(victime, store));
    TForm1& w = ouvre({prog + "doc.crf"});
    QStringList messages;
    for (const commun::Demande& d : demandes)
        messages << d.texte;
    // Exactly one message, and it names the refused store; the document opens all the same.
    EXPECT_EQ(messages, QStringList{commun::Texte_Dossier_Refuse(QLatin1String(Nom_Page_Store))});
    const QString prive = w.Page_Store();
    EXPECT_TRUE(prive.startsWith(temp + "/tav-cerfa-")) << prive.toStdString();
    EXPECT_EQ(Page_Store_Nombre(prive), 3);
    w.Page2Click();
    EXPECT_EQ(Etat().Page_Courante, 2);
    victimeIntacte();
    w.close();
    // The private folder must be gone once the window object has been destroyed, so it is checked
    // only after this.
    f.reset();
    EXPECT_FALSE(QFileInfo::exists(prive));
    // The link in the program folder is left as it was found: refused, but not removed.
    EXPECT_TRUE(QFileInfo(store).isSymLink());
    victimeIntacte();

    // A real store with links put in it, before the start and while the
    // window is open: each emptying removes the links alone.
    QFile::remove(store);
    QDir().mkpath(store);
    // Two links, one to a whole folder and one under the name of a page, as an emptying may treat
    // folders and files differently.
    const auto plante = [&] {
        ASSERT_TRUE(QFile::link(victime, store + "/Documents"));
        ASSERT_TRUE(QFile::link(victime + "lettre.txt", store + "/CERFA-Temp-01.crf"));
    };
    // QDir::System is needed for broken links to be listed as well; without it, such a link would
    // pass for an empty store.
    const auto videSaufLiens = [&] {
        EXPECT_TRUE(QDir(store).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
        victimeIntacte();
    };
    plante();
    demandes.clear();
    TForm1& w2 = ouvre({exemple});
    EXPECT_TRUE(demandes.isEmpty());
    // A real folder that merely holds links is accepted and emptied, so the store is the usual one
    // and no message appears.
    EXPECT_EQ(w2.Page_Store(), store + "/");
    videSaufLiens();
    // Planted anew while the window is open, to check the emptying done at the close too.
    plante();
    w2.close();
    videSaufLiens();
    qunsetenv("TMPDIR");
}

// Links planted at pages' names in the store while a document is open,
// each to a page of the user's elsewhere: no write reaches it, no read
// takes it into the document, and the pages whose files the links took
// come back from what the editor last wrote.
TEST_F(MultiPage, LienPlanteAuNomDUnePageNeDetourneRien)
{
    fabrique();
    Section_Champs s;
    // The text "victime" and the red page mark the user's document: either one in the editor or in
    // a saved file means that a link was followed.
    s.Champs.push_back(Champ_Lu{100, 100, 300, QStringLiteral("Libre"), QStringLiteral("victime")});
    const QString victime = tmp.filePath("Documents/victime.crf");
    const QByteArray aLui = Page_Code(Forme::Donnees, uni(900, 300, Qt::red), s);
    tavtest::Ecrit(victime, aLui);
    TForm1& w = ouvre({prog + "doc.crf"});
    // Takes the page's file away and puts a link in its place, as someone might do between two
    // actions.
    const auto plante = [&](int n) {
        QFile::remove(w.Page_Fichier(n));
        ASSERT_TRUE(QFile::link(victime, w.Page_Fichier(n)));
    };
    const auto texteDe = [](const QByteArray& page) { return QString::fromLatin1(Page_Decode(page).texte); };

    // The page shown and the next: leaving writes the one, reads the other.
    plante(1);
    plante(2);
    w.PEdit(1)->setText(QStringLiteral("tapé"));
    w.Page2Click();
    EXPECT_EQ(Etat().Page_Courante, 2);
    // Light grey is the colour of the document's own page 2; red would mean the link was read.
    EXPECT_EQ(w.Image1->Picture.pixel(0, 0), QColor(Qt::lightGray).rgb());
    plante(3);
    w.Page2Click();
    ASSERT_EQ(Etat().Page_Courante, 3);
    // Page 3 comes back with its text although its file was replaced by the link before it was
    // read.
    EXPECT_EQ(w.PEdit(1)->text(), QStringLiteral("trois"));

    // Joined: three pages, the fourth name a link and no page.
    plante(1);
    plante(2);
    // A walk that took this name for a page would join a fourth one, the user's.
    ASSERT_TRUE(QFile::link(victime, w.Page_Fichier(4)));
    reponses = {prog + QStringLiteral("joint.crf")};
    w.Action([&] { w.EnregistrerCERFADonnes2Click(); });
    const QList<QByteArray> pages = Multi_Decoupe(tavtest::Lit(prog + "joint.crf"));
    ASSERT_EQ(pages.size(), 3);
    // What was typed before the first page change is kept, though the page's file has been
    // replaced twice.
    EXPECT_TRUE(texteDe(pages[0]).contains(QStringLiteral("#Libre#tap\u00e9#"))) << texteDe(pages[0]).toStdString();
    EXPECT_EQ(Page_Decode(pages[1]).image.pixel(0, 0), QColor(Qt::lightGray).rgb());
    EXPECT_TRUE(texteDe(pages[2]).contains(QStringLiteral("#Libre#trois#")));

    // Flattened, every page planted over but the shown one.
    plante(1);
    plante(2);
    w.Action([&] { w.InscrirelesDonnes1Click(); });
    for (int n = 1; n <= 3; ++n) {
        // Writing a page replaces the link by a regular file and does not write through it.
        EXPECT_FALSE(QFileInfo(w.Page_Fichier(n)).isSymLink()) << n;
        EXPECT_EQ(Page_Charge(w.Page_Fichier(n)).forme, Forme::Bmp) << n;
    }
    EXPECT_TRUE(erreurs().isEmpty()) << erreurs().value(0).texte.toStdString();
    // The user's document is the same byte for byte, and the next check finds no new file beside
    // it.
    EXPECT_EQ(tavtest::Lit(victime), aLui);
    EXPECT_EQ(QDir(tmp.filePath("Documents")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"victime.crf"});
}

TEST_F(MultiPage, SansPage01NiPagesNiStockTouche)
{
    fabrique();
    TForm1& w = ouvre({exemple});
    // Page 02 of 02 alone: refused, the page items stay hidden.
    QByteArray doc = Entete_Page(2, 2) + tavtest::Lit(prog + "p1.crf");
    tavtest::Ecrit(prog + "sans01.crf", doc);
    reponses = {prog + QStringLiteral("sans01.crf")};
    w.Action([&] { w.ChargerCERFA2Click(); });
    EXPECT_EQ(erreurs().size(), 1);
    // The window stays in single-page mode.
    EXPECT_FALSE(w.Page1->isVisible());
    EXPECT_TRUE(w.Panel1->isVisible());
    // The refusal comes before anything is written to the store.
    EXPECT_EQ(Page_Store_Nombre(w.Page_Store()), 0);
}

TEST_F(MultiPage, InscrireSauveDAbordLaPageMontree)
{
    fabrique();
    TForm1& w = ouvre({prog + "doc.crf"});
    // Not in the store yet: the command must save the page shown before it flattens the stored
    // pages, or this text would be lost.
    w.PEdit(1)->setText(QStringLiteral("WWWWWWWW"));
    w.Action([&] { w.InscrirelesDonnes1Click(); });
    EXPECT_TRUE(erreurs().isEmpty());
    EXPECT_FALSE(w.Panel2->isVisible());
    // Every page is flat now, and page 1 carries what was typed.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Page_Charge(w.Page_Fichier(n)).forme, Forme::Bmp) << n;
    const QImage p1 = Page_Charge(w.Page_Fichier(1)).image.convertToFormat(QImage::Format_RGB888);
    QRect b;
    EXPECT_GT(pixelsNoirs(p1, &b), 100);
    EXPECT_GT(b.width(), 8 * 7);  // eight wide letters, not the two of "un"
}

TEST_F(MultiPage, DonneesRefuseesSeulementSansAucunChamp)
{
    fabrique();
    TForm1& w = ouvre({prog + "doc.crf"});
    w.Page2Click();
    ASSERT_EQ(Etat().Nb_Champs, 0);
    // The page shown has no field, pages 1 and 3 have: the document is saved.
    reponses = {prog + QStringLiteral("joint.crf")};
    w.Action([&] { w.EnregistrerCERFADonnes2Click(); });
    EXPECT_TRUE(erreurs().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(prog + "joint.crf"));
    EXPECT_EQ(Multi_Decoupe(tavtest::Lit(prog + "joint.crf")).size(), 3);
    // In a multi-page document the data file is that of the page shown, inside the store, and not
    // the joined document.
    EXPECT_EQ(Etat().Fichier_Donnees, w.Page_Fichier(2));

    // A walk stops at the first missing page: 01, 02 then 04 is left out.
    QFile::remove(w.Page_Fichier(3));
    tavtest::Ecrit(w.Page_Fichier(4), tavtest::Lit(prog + "p1.crf"));
    QList<int> vues;
    // An empty caption walks the pages without progress text; the callback gets each page's number
    // in order.
    w.Page_Parcours(QString(), 3, [&](int n, const QString&) { vues << n; });
    EXPECT_EQ(vues, (QList<int>{1, 2}));
    // Without arguments the same walk returns the paths of the pages it met.
    EXPECT_EQ(w.Page_Parcours(), (QStringList{w.Page_Fichier(1), w.Page_Fichier(2)}));
}

TEST_F(MultiPage, ParcoursAvecLegendeEtDiviseurCacheLePanneauSurErreur)
{
    fabrique();
    TForm1& w = ouvre({prog + "doc.crf"});
    QPoint place;
    QString texte;
    // Runs once per page with the panel showing, notes its place and text, and fails at page 2 to
    // break off the walk.
    auto etape = [&](int n, const QString&) {
        place = w.Panel2->mapToGlobal(QPoint()) - w.Client->mapToGlobal(QPoint());
        texte = w.Panel2->text();
        if (n == 2)
            throw commun::Erreur(QStringLiteral("page illisible"));
    };
    // The exception must reach the caller, and the panel must be hidden on the way out.
    EXPECT_THROW(w.Page_Parcours(QStringLiteral("Impression de la page N°"), 2, etape), commun::Erreur);
    const QSize cadre = w.frameGeometry().size();
    // The second argument, 2, divides the free height: (height - 113) / 2. The width is always
    // divided by 2.
    EXPECT_EQ(place, QPoint((cadre.width() - 377) / 2, (cadre.height() - 113) / 2));
    // The page number is added right after the caption, and 2 is the page at which the walk broke
    // off.
    EXPECT_EQ(texte, QStringLiteral("Impression de la page N°2"));
    EXPECT_FALSE(w.Panel2->isVisible());
}

TEST_F(MultiPage, EnregistrerCerfaAplatitEtJoint)
{
    fabrique();
    TForm1& w = ouvre({prog + "doc.crf"});
    w.PEdit(1)->setText(QStringLiteral("tapé"));
    reponses = {prog + QStringLiteral("plat.crf")};
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    EXPECT_TRUE(erreurs().isEmpty());
    EXPECT_TRUE(w.Panel1->isVisible());
    const QList<QByteArray> pages = Multi_Decoupe(tavtest::Lit(prog + "plat.crf"));
    ASSERT_EQ(pages.size(), 3);
    // No page of the saved document has fields any more, and the file still has its three pages.
    for (const QByteArray& p : pages)
        EXPECT_EQ(Page_Decode(p).forme, Forme::Bmp);
    // After the walk the window shows the page it was on before, now without fields.
    EXPECT_EQ(Etat().Page_Courante, 1);
    EXPECT_EQ(Etat().Nb_Champs, 0);
}

TEST_F(MultiPage, ProgressionDialoguesEtMessagesDuDocument)
{
    fabrique();
    // Seen from inside each page load: the status panel during the walk.
    struct Vu {
        bool visible;
        QString texte;
        QPoint place;
    };
    QList<Vu> vus;
    TForm1* fenetre = nullptr;
    // The hook is called as pages load, which lets the test look at the panel in the middle of a
    // walk that would otherwise be over before it could check.
    Extensions_Editeur().CerfaIn_Traite = [&](TForm1& f) {
        fenetre = &f;
        // Where it stands in the client area, below the menu bar.
        vus.append({f.Panel2->isVisible(), f.Panel2->text(),
                    f.Panel2->mapToGlobal(QPoint()) - f.Client->mapToGlobal(QPoint())});
    };
    TForm1& w = ouvre({prog + "doc.crf"});
    ASSERT_EQ(fenetre, &w);
    ASSERT_EQ(vus.size(), 1);
    EXPECT_FALSE(vus[0].visible);  // opening the document shows no progress

    // "Charger CERFA" cancelled: its dialog, and nothing changes.
    w.Action([&] { w.ChargerCERFA2Click(); });
    ASSERT_EQ(demandes.size(), 1);
    EXPECT_EQ(demandes[0].genre, commun::Demande::Ouvrir);
    EXPECT_EQ(demandes[0].texte, QStringLiteral("Chargement Fichier CERFA ..."));
    EXPECT_EQ(demandes[0].dossier, w.Dossier_Cerfa());
    EXPECT_TRUE(demandes[0].filtre.contains(QStringLiteral("*.crf")));
    EXPECT_TRUE(w.Page1->isVisible());
    EXPECT_EQ(Page_Store_Nombre(w.Page_Store()), 3);
    EXPECT_EQ(Etat().Nb_Champs, 1);

    // The flattening walk: "Traitement de la page N°n" over the window,
    // (width - 377) div 2 across and (height - 113) div 3 down; pages 1
    // and 3 hold fields (page 2 is flat and runs no input file).
    reponses = {QString()};
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    EXPECT_TRUE(erreurs().isEmpty());
    const QSize cadre = w.frameGeometry().size();
    // Here the free height is divided by 3, so the panel stands higher than halfway.
    const QPoint place((cadre.width() - 377) / 2, (cadre.height() - 113) / 3);
    // One call from the opening and two from the walk, for pages 1 and 3.
    ASSERT_EQ(vus.size(), 3);
    EXPECT_TRUE(vus[1].visible);
    EXPECT_EQ(vus[1].texte, QStringLiteral("Traitement de la page N°1"));
    EXPECT_EQ(vus[1].place, place);
    EXPECT_EQ(vus[2].texte, QStringLiteral("Traitement de la page N°3"));
    EXPECT_FALSE(w.Panel2->isVisible());
    // The joiner's own dialog, cancelled: nothing written, the store flat.
    ASSERT_EQ(demandes.size(), 2);
    EXPECT_EQ(demandes[1].genre, commun::Demande::Enregistrer);
    EXPECT_EQ(demandes[1].texte, QStringLiteral("Sauvegarde Fichier CERFA Multi-Pages..."));
    EXPECT_EQ(demandes[1].dossier, w.Dossier_Cerfa());
    EXPECT_TRUE(demandes[1].filtre.contains(QStringLiteral("*.crf")));
    // Cancelling the name dialog does not undo the flattening, which was done before it opened.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Page_Charge(w.Page_Fichier(n)).forme, Forme::Bmp) << n;

    // One page left in the store: the joiner's message, and no dialog.
    QFile::remove(w.Page_Fichier(2));
    // With 02 gone the walk ends after 01, although 03 is still in the store, and one page is too
    // few to join.
    w.Action([&] { w.EnregistrerCERFA2Click(); });
    ASSERT_EQ(demandes.size(), 3);
    EXPECT_EQ(demandes[2].genre, commun::Demande::Message);
    EXPECT_EQ(demandes[2].texte,
              QStringLiteral("    Nombre de CERFA insuffisant pour la création d'un CERFA Multi-page    "));
    EXPECT_TRUE(erreurs().isEmpty());
}

// ------------------------------------------------------------ drops

TEST_F(Fenetre, DeposerDesFichiers)
{
    Section_Champs s;
    s.Champs.push_back(Champ_Lu{10, 10, 100, QStringLiteral("Libre"), QStringLiteral("a")});
    tavtest::Ecrit(prog + "a.crf", Page_Code(Forme::Donnees, uni(900, 100, Qt::red), s));
    // The second document has one field more than the first, so the number of fields tells which
    // one is shown.
    s.Champs.push_back(Champ_Lu{10, 40, 100, QStringLiteral("Libre"), QStringLiteral("b")});
    tavtest::Ecrit(prog + "b.CRF", Page_Code(Forme::Donnees, uni(900, 120, Qt::blue), s));
    tavtest::Ecrit(prog + "note.txt", "texte");
    TForm1& w = ouvre();
    // Plays a whole drop: the enter event, which must be accepted, then the drop itself.
    auto depose = [&](const QList<QUrl>& urls) {
        QMimeData m;
        m.setUrls(urls);
        const QPoint p(50, 50);
        QDragEnterEvent entre(p, Qt::CopyAction, &m, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Panel1, &entre);
        EXPECT_TRUE(entre.isAccepted());
        QDropEvent depot(QPointF(p), Qt::CopyAction, &m, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Panel1, &depot);
        QCoreApplication::sendPostedEvents();  // the drop is handled once it is over: now
    };
    // The web address is passed over and both local files are opened in order, so the last one,
    // blue with two fields, stays on the screen. Its extension in capitals is accepted.
    depose({QUrl(QStringLiteral("http://exemple.fr/x.crf")), QUrl::fromLocalFile(prog + "a.crf"),
            QUrl::fromLocalFile(prog + "b.CRF")});
    EXPECT_TRUE(erreurs().isEmpty());
    EXPECT_EQ(Etat().Nb_Champs, 2);
    EXPECT_EQ(w.Image1->Picture.pixel(0, 0), QColor(Qt::blue).rgb());
    // A text file: fields removed, picture kept, single-page mode.
    depose({QUrl::fromLocalFile(prog + "note.txt")});
    EXPECT_EQ(Etat().Nb_Champs, 0);
    EXPECT_EQ(w.Image1->Picture.pixel(0, 0), QColor(Qt::blue).rgb());
    // A name longer than 255 characters is opened as it stands.
    QString loin = prog;
    for (int i = 0; i < 6; ++i)
        loin += QString(50, QLatin1Char('d')) + QLatin1Char('/');
    // Six folders of 50 letters, each with a slash, add 306 characters to the path, past the 255
    // named above.
    QDir().mkpath(loin);
    ASSERT_GT(loin.size(), 300);
    tavtest::Ecrit(loin + "long.crf", tavtest::Lit(prog + "a.crf"));
    depose({QUrl::fromLocalFile(loin + "long.crf")});
    EXPECT_TRUE(erreurs().isEmpty());
    EXPECT_EQ(w.Image1->Picture.pixel(0, 0), QColor(Qt::red).rgb());
    // Brings the blue page back, so that the next check can tell whether the red a.crf was opened
    // after the error.
    depose({QUrl::fromLocalFile(prog + "b.CRF")});
    // An unreadable first name: its error, and the second is not opened.
    depose({QUrl::fromLocalFile(prog + "absent.crf"), QUrl::fromLocalFile(prog + "a.crf")});
    EXPECT_EQ(erreurs().size(), 1);
    EXPECT_EQ(w.Image1->Picture.pixel(0, 0), QColor(Qt::blue).rgb());
}

// ------------------------------------------------------------ start-up and close

TEST_F(Fenetre, LigneDeCommande)
{
    tavtest::Ecrit(prog + "a b.crf", Page_Code(Forme::Bmp, uni(900, 1500, Qt::blue)));
    tavtest::Ecrit(prog + "scan.Bmp", Bmp_Ecrit(uni(1240, 1754, Qt::red)));
    // A path cut at its blank is joined again: "a" and "b.crf" open "a b.crf". The extension may
    // mix capitals. An empty first argument or another extension opens nothing and leaves a white
    // page.
    const struct { QStringList args; QRgb coin; int hauteur; } cas[] = {
        {{prog + "a", "b.crf"}, QColor(Qt::blue).rgb(), 1500},
        {{prog + "scan.Bmp"}, QColor(Qt::red).rgb(), 1273},
        {{"", prog + "a b.crf"}, qRgb(255, 255, 255), 0},
        {{prog + "a b.jpg"}, qRgb(255, 255, 255), 0},
    };
    for (const auto& c : cas) {
        TForm1& w = ouvre(c.args);
        EXPECT_EQ(w.Image1->Picture.pixel(0, 0), c.coin) << c.args.join(' ').toStdString();
        // With no document the picture is as high as its widget; a scan of 1240 by 1754 becomes
        // 900 wide and 1754 × 900 / 1240, that is 1273, high.
        const int h = c.hauteur ? c.hauteur : w.Image1->height();
        EXPECT_EQ(w.Image1->Picture.height(), h);
        EXPECT_EQ(w.ScrollBar1->maximum(), h);
        if (c.hauteur == 1273) {
            EXPECT_EQ(w.Image1->Picture.width(), 900);
        }
        w.close();
    }
    EXPECT_TRUE(erreurs().isEmpty());
}

TEST_F(Fenetre, FermetureEcritLaSortieEtVideLeStockDePages)
{
    // An input file left in the program folder, which must be gone by the end of this run.
    tavtest::Ecrit(prog + "CERFA-In.txt", "[Fichier]#x#\r\n");
    TForm1& w = ouvre({exemple});
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Puts a page in the store, so that the emptying at the close has something to remove.
    tavtest::Ecrit(w.Page_Fichier(1), "x");
    champ(QStringLiteral("Adresse"))->setText(QStringLiteral("ici"));
    Etat().Fichier_Sortie = QFileInfo(prog).canonicalFilePath() + QStringLiteral("/sortie.crf");  // as checked
    w.close();
    // The close writes the page with its fields, including the text just typed.
    EXPECT_TRUE(payloadDe(prog + "sortie.crf").contains("#Adresse#ici#\r\n"));
    EXPECT_EQ(Etat().Fichier_Sortie, QString());
    EXPECT_TRUE(QDir(w.Page_Store()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(prog + "CERFA-In.txt"));

    // An output document that cannot be written: the error naming it, and
    // the window stays open once with its page and store, so that the page
    // can be saved by hand; the next close ends.
    TForm1& w2 = ouvre({exemple});
    tavtest::Ecrit(w2.Page_Fichier(1), "x");
    Etat().Fichier_Sortie = prog + QStringLiteral("absent/sortie.crf");
    // The close is refused because the output could not be written; close() returns false when the
    // window does not accept it.
    EXPECT_FALSE(w2.close());
    ASSERT_EQ(erreurs().size(), 1);
    EXPECT_TRUE(erreurs()[0].texte.contains(prog + QStringLiteral("absent/sortie.crf"))) << erreurs()[0].texte.toStdString();
    EXPECT_TRUE(w2.isVisible());
    // The store is not emptied by a refused close, or the pages could no longer be saved.
    EXPECT_TRUE(QFileInfo::exists(w2.Page_Fichier(1)));
    EXPECT_FALSE(champ(QStringLiteral("Adresse")) == nullptr);
    // The second close goes through without trying the output again: the number of errors stays at
    // one.
    EXPECT_TRUE(w2.close());
    EXPECT_EQ(erreurs().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(w2.Page_Fichier(1)));
}

TEST_F(Fenetre, SecondEditeurNeVidePasLesPagesDuPremier)
{
    TForm1& w = ouvre();
    const QString store = w.Page_Store();
    tavtest::Ecrit(w.Page_Fichier(1), "page");
    // A second window while the first is open, as when the editor is started twice. It must take
    // another store, or its emptying at the start would delete the first one's pages.
    TForm1 second({});
    EXPECT_NE(second.Page_Store(), store);
    EXPECT_TRUE(QFileInfo::exists(store + "CERFA-Temp-01.crf"));
}

TEST(Enregistrement, TextesDuBureau)
{
    QTemporaryDir tmp;
    // Both folders are moved to a temporary place before any path is worked out, so the user's own
    // desktop settings are not touched.
    qputenv("XDG_DATA_HOME", tmp.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8());
    // Two layers of escaping apply in a desktop entry: the quoted Exec argument puts a backslash
    // before "$" and before a backslash, and the string value then doubles each one. So "$" gets
    // two backslashes in front, and one backslash becomes four.
    EXPECT_EQ(Exec_Cite(QStringLiteral("/opt/Mes Programmes/$x/TAV\\Cerfa")),
              QStringLiteral("\"/opt/Mes Programmes/\\\\$x/TAV\\\\\\\\Cerfa\""));
    // A percent sign starts a field code in Exec, as "%f" does below, so one that belongs to the
    // path is doubled.
    EXPECT_EQ(Exec_Cite(QStringLiteral("/a/100%")), QStringLiteral("\"/a/100%%\""));
    const Enregistrement e = Enregistrement_Textes(QStringLiteral("/opt/Mes Programmes/TAVCerfa"),
                                                   QStringLiteral("/opt/Mes Programmes/Cerfa.ico"));
    EXPECT_EQ(e.desktopFichier, tmp.filePath("data") + "/applications/tavcerfa.desktop");
    EXPECT_TRUE(e.desktopTexte.contains("\nExec=\"/opt/Mes Programmes/TAVCerfa\" %f\n"));
    EXPECT_TRUE(e.desktopTexte.contains("\nMimeType=application/x-tav-crf;\n"));
    EXPECT_TRUE(e.desktopTexte.contains("\nIcon=/opt/Mes Programmes/Cerfa.ico\n"));
    EXPECT_TRUE(e.mimeTexte.contains("<glob pattern=\"*.crf\"/>"));

    // The default is added beside the user's own lines, once.
    const QByteArray avant = "[Default Applications]\ntext/plain=editeur.desktop\n\n[Added Associations]\nx/y=z;\n";
    const QByteArray apres = Defaut_Applique(avant);
    // The new line goes right below its section's heading, and the other lines keep their text and
    // order.
    EXPECT_EQ(apres, "[Default Applications]\napplication/x-tav-crf=tavcerfa.desktop\ntext/plain=editeur.desktop\n\n"
                     "[Added Associations]\nx/y=z;\n");
    // Applied again, it changes nothing, so a registration at each start does not pile up lines.
    EXPECT_EQ(Defaut_Applique(apres), apres);
    // With no file yet, the section's heading is written too.
    EXPECT_EQ(Defaut_Applique(QByteArray()), "[Default Applications]\napplication/x-tav-crf=tavcerfa.desktop\n");

    Enregistrement_Ecrit(e);
    // Noted after the first writing, to be compared once the same texts have been written again.
    const QDateTime t = QFileInfo(e.desktopFichier).lastModified();
    EXPECT_TRUE(tavtest::Lit(e.defautFichier).contains("application/x-tav-crf=tavcerfa.desktop"));
    QTest::qWait(20);  // a file rewritten now would get a later time
    Enregistrement_Ecrit(e);  // nothing changed: nothing rewritten
    EXPECT_EQ(QFileInfo(e.desktopFichier).lastModified(), t);

    // A folder that cannot be written: the creation error.
    Enregistrement refuse = e;
    // /dev/null is no folder, so nothing can be created below it, whatever the user's rights.
    refuse.mimeFichier = QStringLiteral("/dev/null/mime/tav-crf.xml");
    EXPECT_THROW(Enregistrement_Ecrit(refuse), commun::Erreur);
}

} // namespace
