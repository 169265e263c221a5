// The overlays of a page of many fields: all 65,535 made and painted, the
// page below still taking the clicks beside them, and a close asked while
// they are made honoured without losing a field.
#include "FenetreCerfa.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace cerfa;
using cerfatest::Fenetre;

namespace {

// A white page of n fields, texts t0, t1, ...: 30 a row, rows one pixel
// apart, so that overlays overlap all over the top of the page area (the
// last row's texts show, the others covered but for a line).
QString pageDense(const QString& chemin, int n)
{
    Section_Champs s;
    for (int k = 0; k < n; ++k)
        s.Champs.push_back(Champ_Lu{10 + (k % 30) * 29, (k / 30) % 500, 28, QStringLiteral("Libre"),
                                    QStringLiteral("t%1").arg(k)});
    CRF_Ecrit(chemin, Forme::Donnees, cerfatest::uni(900, 1273), s);
    return chemin;
}

} // namespace

TEST_F(Fenetre, SoixanteCinqMilleChampsFaitsEtPeints)
{
    TForm1& w = ouvre();
    w.Action([&] { w.Document_Ouvre(pageDense(tmp.filePath(QStringLiteral("dense.crf")), Champs_Max)); });
    ASSERT_EQ(Etat().Nb_Champs, Champs_Max);
    EXPECT_EQ(w.PEdit(Champs_Max)->text(), QStringLiteral("t65534"));
    EXPECT_TRUE(w.PEdit(Champs_Max)->isVisible());
    // The whole page painted: a nesting level for each overlay painted
    // over another would pass the stack.
    const QImage im = w.grab().toImage();
    EXPECT_GT(cerfatest::Rouges(im, QRect(w.Panel1->mapTo(&w, QPoint(0, 0)), QSize(900, 600))), 1000);
    w.PEdit_Erase();
    EXPECT_TRUE(w.Panel1->findChildren<QLineEdit*>().isEmpty());
}

TEST_F(Fenetre, LaPageGardeLesClicsAcoteDesChamps)
{
    TForm1& w = ouvre();
    // 600 fields over three packets, in a column, 20 pixels apart, then a
    // last one over the first: the one made later is in front.
    Section_Champs s;
    for (int k = 0; k < 600; ++k)
        s.Champs.push_back(Champ_Lu{100 + (k / 60) * 70, 20 * (k % 60), 60, QStringLiteral("Libre"), QString()});
    s.Champs.push_back(Champ_Lu{100, 0, 60, QStringLiteral("Libre"), QString()});
    const QString doc = tmp.filePath(QStringLiteral("colonnes.crf"));
    CRF_Ecrit(doc, Forme::Donnees, cerfatest::uni(900, 1273), s);
    w.Action([&] { w.Document_Ouvre(doc); });
    ASSERT_EQ(Etat().Nb_Champs, 601);
    auto sous = [&](int x, int y) { return w.Panel1->childAt(x, y); };
    EXPECT_EQ(sous(110, 5), w.PEdit(601));
    EXPECT_EQ(sous(110 + 70, 20 * 3 + 5), w.PEdit(64));
    EXPECT_EQ(sous(110 + 5 * 70, 20 * 10 + 5), w.PEdit(311));
    // Beside and between the fields: the page picture (its menu).
    EXPECT_EQ(sous(50, 5), w.Image1);
    EXPECT_EQ(sous(110, 20 * 3 + 19), w.Image1);
    // Scrolled, the fields and the clicks move together.
    w.ScrollBar1->setValue(40);
    EXPECT_EQ(sous(110 + 70, 20 * 3 - 40 + 5), w.PEdit(64));
    EXPECT_EQ(sous(110 + 70, 20 * 3 + 5), w.PEdit(66));
    EXPECT_EQ(sous(110, 20 * 10 - 40 + 19), w.Image1);
}

// Asked as the window manager asks it, from the events handled between
// two slices: the making stops, the window closes, and the output document
// holds every field, made or not. What is typed meanwhile is dropped.
TEST_F(Fenetre, FermetureDemandeePendantLesChamps)
{
    TForm1& w = ouvre();
    const QString doc = pageDense(tmp.filePath(QStringLiteral("dense.crf")), Champs_Max);
    const QString sortie = tmp.filePath(QStringLiteral("sortie.crf"));
    Etat().Fichier_Sortie = sortie;  // as an input file names it
    QTimer guet;
    QObject::connect(&guet, &QTimer::timeout, &w, [&] {
        if (Etat().Nb_Champs > 0) {
            guet.stop();
            QTest::keyClicks(w.PEdit(1), QStringLiteral("x"));
            w.close();
        }
    });
    guet.start(1);
    w.Action([&] { w.Document_Ouvre(doc); });
    EXPECT_LT(Etat().Nb_Champs, Champs_Max);
    EXPECT_TRUE(w.isVisible());  // closed once the handler has ended
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
    const Page_Lue lu = Page_Charge(sortie);
    ASSERT_EQ(lu.section.Champs.size(), size_t(Champs_Max));
    int autres = 0;
    for (int k = 0; k < Champs_Max; ++k)
        autres += lu.section.Champs[size_t(k)].Text != QStringLiteral("t%1").arg(k);
    EXPECT_EQ(autres, 0);
    EXPECT_TRUE(erreurs().isEmpty());
}
