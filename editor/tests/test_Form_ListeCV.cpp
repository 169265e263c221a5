// "Liste des Ayants Droits": the pick by each route (Valider, double-click,
// Enter, Esc, the close box) on one row, three rows and none, and the rows'
// colours read from the pixels.
#include "Apparence.h"
#include "Form_ListeCV.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace cerfa;

namespace {

// Hands back the first n rows, each built of two 20-character columns padded with spaces. Zero
// gives an empty list, and more than 3 still gives three rows.
QStringList lignes(int n)
{
    const QStringList toutes = {QStringLiteral("MARTIN              JEAN-PIERRE         "),
                                QStringLiteral("MARTIN              SOPHIE              "),
                                QStringLiteral("MARTIN              ÉLODIE              ")};
    return toutes.mid(0, n);
}

// One way out of the dialog with the result it must leave. The gesture has to end with the dialog
// hidden, since the test waits for that before it reads Choix.
struct Route {
    const char* nom;
    std::function<void(TForm_ListeCV&)> geste;
    // Indexed by the position in tailles, not by the row count: choix[2] is for 3 rows. Values
    // count rows from 1, and 0 means nobody was picked.
    int choix[3];  // Choix on 0, 1 and 3 rows
};

// With no current row at first, the first Down lands on row 0, so n presses reach row n - 1.
// Further presses stay on the last row: three on a one-row list still leave row 0 current.
void bas(TForm_ListeCV& d, int n)
{
    for (int i = 0; i < n; ++i)
        QTest::keyClick(d.ListBox_CV, Qt::Key_Down);
}

void fin(TForm_ListeCV& d)
{
    QTest::keyClick(d.ListBox_CV, Qt::Key_End);
}

void doubleClic(TForm_ListeCV& d, int rang)
{
    QListWidgetItem* item = d.ListBox_CV->item(rang);
    if (!item) {  // no such row: the user closes the dialog instead
        d.close();
        return;
    }
    // visualItemRect is in viewport coordinates, so the mouse events go to the viewport and not to
    // the list widget.
    const QPoint p = d.ListBox_CV->visualItemRect(item).center();
    QTest::mouseClick(d.ListBox_CV->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(d.ListBox_CV->viewport(), Qt::LeftButton, {}, p);
}

TEST(Form_ListeCV, ChaqueRouteDonneSonChoix)
{
    tavtest::Application_Essai();
    // Valider and Enter differ on the first row: after one Down, Enter gives 1 but Valider gives
    // 0. On three rows, three Downs give 3 by both. Both the Return and the keypad Enter keys are
    // tried.
    const QList<Route> routes = {
        {"Valider sans rien choisir", [](TForm_ListeCV& d) { d.Button1->click(); }, {0, 0, 0}},
        {"Bas, Valider", [](TForm_ListeCV& d) { bas(d, 1); d.Button1->click(); }, {0, 0, 0}},
        {"Bas x3, Valider", [](TForm_ListeCV& d) { bas(d, 3); d.Button1->click(); }, {0, 0, 3}},
        {"Bas, Entree", [](TForm_ListeCV& d) { bas(d, 1); QTest::keyClick(d.ListBox_CV, Qt::Key_Return); }, {0, 1, 1}},
        {"Bas x3, Entree", [](TForm_ListeCV& d) { bas(d, 3); QTest::keyClick(d.ListBox_CV, Qt::Key_Enter); }, {0, 1, 3}},
        {"Fin, Valider", [](TForm_ListeCV& d) { fin(d); d.Button1->click(); }, {0, 0, 3}},
        {"Fin, Entree", [](TForm_ListeCV& d) { fin(d); QTest::keyClick(d.ListBox_CV, Qt::Key_Return); }, {0, 1, 3}},
        {"Bas, Fin, Entree", [](TForm_ListeCV& d) { bas(d, 1); fin(d); QTest::keyClick(d.ListBox_CV, Qt::Key_Return); }, {0, 1, 3}},
        {"Entree sans rien choisir", [](TForm_ListeCV& d) { QTest::keyClick(d.ListBox_CV, Qt::Key_Return); }, {0, 0, 0}},
        {"double-clic sur la 1re", [](TForm_ListeCV& d) { doubleClic(d, 0); }, {0, 1, 1}},
        {"double-clic sur la 3e", [](TForm_ListeCV& d) { doubleClic(d, 2); }, {0, 0, 3}},
        {"Bas x3, Echap", [](TForm_ListeCV& d) { bas(d, 3); QTest::keyClick(d.ListBox_CV, Qt::Key_Escape); }, {0, 0, 0}},
        {"Bas x3, case de fermeture", [](TForm_ListeCV& d) { bas(d, 3); d.close(); }, {0, 0, 0}},
    };
    // Same order as Route::choix; change the two together.
    const int tailles[3] = {0, 1, 3};
    for (const Route& r : routes) {
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE(std::string(r.nom) + ", lignes " + std::to_string(tailles[t]));
            TForm_ListeCV d;
            // A value no route can give, so the check for 0 below proves that filling or showing
            // the dialog resets Choix.
            d.Choix = 77;
            d.Lignes_Fixe(lignes(tailles[t]));
            d.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 20000));
            EXPECT_EQ(d.Choix, 0);
            EXPECT_EQ(QApplication::focusWidget(), d.ListBox_CV);
            // The list has the focus but no current row, which is what makes Enter alone give 0.
            EXPECT_FALSE(d.ListBox_CV->currentIndex().isValid());
            r.geste(d);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 20000));
            EXPECT_EQ(d.Choix, r.choix[t]);
        }
    }
}

TEST(Form_ListeCV, LesLignesAlternentEtLaChoisieEstOrange)
{
    tavtest::Application_Essai();
    TForm_ListeCV d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Liste des Ayants Droits"));
    EXPECT_EQ(d.size(), QSize(370, 346));
    // A default button would take Enter as a click on Valider, whose result on the first row is
    // not the one Enter must give.
    EXPECT_FALSE(d.Button1->autoDefault());
    EXPECT_FALSE(d.Button1->isDefault());
    d.Lignes_Fixe(lignes(3));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 20000));
    bas(d, 2);
    QApplication::processEvents();
    const QImage image = d.ListBox_CV->viewport()->grab().toImage();
    // A pixel on each row's right, away from its text.
    auto couleur = [&](int rang) {
        // Reads the first grab only; the colours after the next Down are taken from the second one
        // directly.
        const QRect r = d.ListBox_CV->visualItemRect(d.ListBox_CV->item(rang));
        EXPECT_EQ(r.height(), 16);
        return QColor(image.pixel(r.right() - 3, r.center().y()));
    };
    EXPECT_EQ(couleur(0), QColor(Qt::white));
    EXPECT_EQ(couleur(1), commun::Orange());  // selected
    EXPECT_EQ(couleur(2), QColor(Qt::white));
    // The selection moves from row 1 to row 2, so row 1 shows its own alternate colour again while
    // row 2 trades white for orange.
    bas(d, 1);
    QApplication::processEvents();
    const QImage apres = d.ListBox_CV->viewport()->grab().toImage();
    const QRect r1 = d.ListBox_CV->visualItemRect(d.ListBox_CV->item(1));
    EXPECT_EQ(QColor(apres.pixel(r1.right() - 3, r1.center().y())), commun::Orange_Clair());
    const QRect r2 = d.ListBox_CV->visualItemRect(d.ListBox_CV->item(2));
    EXPECT_EQ(QColor(apres.pixel(r2.right() - 3, r2.center().y())), commun::Orange());
    // The selected row's text is black, on the orange.
    bool noir = false;
    // Scans the first 60 pixels of the row, where the text starts, and stops at the first pure
    // black pixel.
    for (int x = r2.left(); x < r2.left() + 60 && !noir; ++x)
        for (int y = r2.top(); y <= r2.bottom() && !noir; ++y)
            noir = apres.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(noir);
}

} // namespace
