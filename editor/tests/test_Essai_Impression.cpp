// Printing as a new user would, in real windows under Xvfb, on a print
// server of the test's own, with Qt's real print dialog: TAVCerfa opens the
// sample, two fields are typed, "Imprimer CERFA" shows them in the preview,
// whose slider redraws it at once; "Impression" opens the French dialog
// with the test queue chosen, Return prints; the sheet carries the typed
// texts in their fields and ends inside the printable area; the main
// window shows the page burnt. Screenshots stay in
// build/test-artifacts/impression/.
#include "Ecran.h"
#include "EcranCerfa.h"
#include "FenetreCerfa.h"
#include "Plateforme.h"
#include "TAVStream.h"
#include "TestOutils.h"
#include "Unit3.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// A window's id and top-left corner, once it is shown.
struct Fenetre {
    QString id;
    QPoint coin;
};
Fenetre fenetre(const QString& titre)
{
    Fenetre f;
    f.id = tavtest::Fenetre_Attendue(titre, 20000);
    if (f.id.isEmpty())
        return f;
    for (const QString& l : tavtest::Xdotool({"getwindowgeometry", "--shell", f.id}).split('\n')) {
        if (l.startsWith("X="))
            f.coin.setX(l.mid(2).toInt());
        if (l.startsWith("Y="))
            f.coin.setY(l.mid(2).toInt());
    }
    return f;
}

void clique(const QPoint& p)
{
    tavtest::Xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

int differents(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y)
        for (int x = 0; x < qMin(a.width(), b.width()); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(EssaiImpression, NouvelUtilisateurImprimeLeModeleRempli)
{
    tavtest::Application_Essai();
    QTemporaryDir tmp, cups(QStringLiteral("/tmp/tav-cups-XXXXXX"));
    tavtest::Imprimante imprimante(cups.path());
    ASSERT_TRUE(imprimante.Prete());
    imprimante.Applique();
    const QString prog = tavtest::Copie_Dossier_Programme(tmp.filePath(QStringLiteral("TAV")));
    const QString artefacts = qEnvironmentVariable("TAV_BUILD_DIR") + QStringLiteral("/test-artifacts/impression/");
    QDir(artefacts).removeRecursively();
    QDir().mkpath(artefacts);
    const cerfatest::Menus pl = cerfatest::Menus_Editeur();

    // The printable area of the test queue, as the editor will see it.
    QPrinter etalon(QPrinter::HighResolution);
    etalon.setPrinterName(imprimante.File());
    const QSize zone = etalon.pageLayout().paintRectPixels(600).size();
    const QRectF zonePt = etalon.pageLayout().paintRect(QPageLayout::Point);

    QProcess editeur;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    editeur.setProcessEnvironment(env);
    editeur.setProgram(prog + QStringLiteral("TAVCerfa"));
    const QString exemple = prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf");
    editeur.setArguments({exemple});
    editeur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    editeur.start();
    ASSERT_TRUE(editeur.waitForStarted(10000));
    auto fin = qScopeGuard([&] {
        editeur.kill();
        editeur.waitForFinished(5000);
    });

    // 1. The sample with its fields, once its heading is steady; two
    // fields typed ("Assuré : Nom" at 60,418 and "Adresse" at 60,678).
    const QRect entete(6, pl.barre + 5, 900, 160);
    cerfatest::Ecran_Stable(entete, [&](const QImage& im) { return qGray(im.pixel(6 + 400, pl.barre + 5 + 30)) < 100; });
    auto champ = [&](int left, int top) { return QPoint(5 + left + 40, pl.barre + 5 + top + 9); };
    const QRect nom(5 + 60, pl.barre + 5 + 418, 380, 18), adresse(5 + 60, pl.barre + 5 + 678, 780, 18);
    cerfatest::Champ_Tape(champ(60, 418), nom, QStringLiteral("DUPONT"), 40);
    cerfatest::Champ_Tape(champ(60, 678), adresse, QStringLiteral("12 rue de la Paix"), 80);
    cerfatest::Ecran().save(artefacts + "01-champs-remplis.png");

    // 2. The preview: the page with the typed texts, redrawn at once when
    // the margin moves, and back when it returns.
    cerfatest::Menu_Choisit(pl, QStringLiteral("Fichiers"), QStringLiteral("Imprimer CERFA"));
    const Fenetre apercu = fenetre(QStringLiteral("Aperçu avant Impression"));
    ASSERT_FALSE(apercu.id.isEmpty());
    const cerfa::Boite b = cerfa::Boite_Apercu(zone.width(), zone.height());
    const QRect boite(apercu.coin + QPoint(b.gauche, 57 + b.haut), QSize(b.largeur, b.hauteur));
    QImage sansTexte = cerfa::Apercu_Image(cerfa::Page_Charge(exemple).image, zone.width(), zone.height(), 0);
    const QImage vu = cerfatest::Ecran_Quand([&](const QImage& im) { return differents(im.copy(boite), sansTexte) > 0; });
    vu.save(artefacts + "02-apercu.png");
    const QImage boiteVue = vu.copy(boite);
    // The texts differ from the bare page only where the fields are.
    const cerfa::Cadre c = cerfa::Cadre_Impression(900, 1273, zone.width(), zone.height(), 0);
    auto versBoite = [&](const QRect& champPage) {
        const double k = double(b.largeur) / zone.width();
        const double kx = double(c.droite - c.gauche) / 900, ky = double(c.bas - c.haut) / 1273;
        return QRect(int((c.gauche + champPage.x() * kx) * k), int(champPage.y() * ky * k),
                     int(champPage.width() * kx * k) + 2, int(champPage.height() * ky * k) + 3);
    };
    EXPECT_GT(differents(boiteVue.copy(versBoite(QRect(60, 418, 380, 18))),
                         sansTexte.convertToFormat(QImage::Format_RGB32).copy(versBoite(QRect(60, 418, 380, 18)))), 3);
    clique(apercu.coin + QPoint(144 + 20, 16 + 10));
    ASSERT_TRUE(tavtest::Fenetre_Clavier(apercu.id, 20000));  // the keys go where the X server's focus is
    tavtest::Xdotool({"key", "End"});
    const QImage large = cerfatest::Ecran_Quand([&](const QImage& im) { return differents(im.copy(boite), boiteVue) > 500; });
    large.save(artefacts + "03-apercu-marge-50.png");
    EXPECT_GT(differents(large.copy(boite), boiteVue), 500);
    tavtest::Xdotool({"key", "Home"});
    const QImage retour = cerfatest::Ecran_Quand([&](const QImage& im) { return differents(im.copy(boite), boiteVue) == 0; });
    EXPECT_EQ(differents(retour.copy(boite), boiteVue), 0);

    // 3. "Impression": the French dialog, the test queue chosen; Return.
    clique(apercu.coin + QPoint(16 + 52, 16 + 12));
    const Fenetre dialogue = fenetre(QStringLiteral("Imprimer"));
    ASSERT_FALSE(dialogue.id.isEmpty()) << "no French print dialog";
    tavtest::Xdotool({"windowfocus", "--sync", dialogue.id});
    cerfatest::Ecran_Stable(QRect(0, 0, 1280, 1024), [](const QImage&) { return true; }).save(artefacts + "04-dialogue.png");
    tavtest::Xdotool({"key", "Return"});

    // 4. One sheet: the texts where their fields are, nothing below the
    // printable area.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(imprimante.Sortie()).size() > 0; }, 30000));
    ASSERT_TRUE(imprimante.Attend_Travaux());
    const tavtest::Resultat info = tavtest::Lance("/usr/bin/pdfinfo", {imprimante.Sortie()});
    EXPECT_TRUE(info.sortie.contains(QByteArray("Pages:           1"))) << info.sortie.toStdString();
    tavtest::Lance("/usr/bin/pdftoppm", {"-r", "60", "-png", "-singlefile", imprimante.Sortie(), artefacts + "05-feuille"});
    const QImage feuille = QImage(artefacts + "05-feuille.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(feuille.isNull());
    auto versFeuille = [&](const QRect& champPage) {
        const double k = 60.0 / 600, kx = double(c.droite - c.gauche) / 900, ky = double(c.bas - c.haut) / 1273;
        const QPointF o(zonePt.x() * 60 / 72, zonePt.y() * 60 / 72);
        return QRect(int(o.x() + (c.gauche + champPage.x() * kx) * k), int(o.y() + champPage.y() * ky * k),
                     int(champPage.width() * kx * k) + 2, int(champPage.height() * ky * k) + 3);
    };
    const QImage modele = cerfa::Page_Charge(exemple).image.convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(cerfatest::Sombres(modele, QRect(60, 418, 380, 18)), 5);  // the fields are blank on the sample
    EXPECT_GT(cerfatest::Sombres(feuille, versFeuille(QRect(60, 418, 380, 18))), 10);
    EXPECT_GT(cerfatest::Sombres(feuille, versFeuille(QRect(60, 678, 780, 18))), 20);
    int derniere = -1;
    for (int y = 0; y < feuille.height(); ++y)
        if (cerfatest::Sombres(feuille, QRect(0, y, feuille.width(), 1), 200) > 0)
            derniere = y;
    EXPECT_LE(derniere, int((zonePt.bottom()) * 60 / 72) + 1);

    // 5. The main window shows the page burnt: black texts, no overlays.
    const QImage brule = cerfatest::Ecran_Quand([&](const QImage& im) { return cerfatest::Rouges(im, adresse) == 0 && cerfatest::Sombres(im, adresse) > 80; });
    brule.save(artefacts + "06-page-brulee.png");
    EXPECT_EQ(cerfatest::Rouges(brule, nom), 0);
    EXPECT_GT(cerfatest::Sombres(brule, nom), 40);
    EXPECT_EQ(editeur.state(), QProcess::Running);
}
