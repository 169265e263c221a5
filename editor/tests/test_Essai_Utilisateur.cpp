// TAVCerfa tried as a new user would, in a real window under Xvfb: the
// sample template opens with its fields, two fields are typed into with
// the keyboard, "Enregistrer CERFA + Données" then "Charger CERFA" give the
// same page and texts back, and "Enregistrer CERFA" writes the page with
// the texts burnt in. The screenshots of each step stay in
// build/test-artifacts/cerfa/.
#include "Ecran.h"
#include "Plateforme.h"
#include "TAVBitmap.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char nom[] = "test_Essai_Utilisateur";
    static char* argv[] = {nom, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Where the editor's menus stand on the screen: the same menus laid out by
// the same Qt, style and fonts in a window at the same place.
struct Plan {
    int barre = 0;  // menu bar height
    QPoint fichiers;
    QPoint enregistrer, enregistrerDonnees, charger;
};

Plan plan()
{
    QMainWindow m;
    m.menuBar()->setNativeMenuBar(false);
    QMenu* f = m.menuBar()->addMenu(QStringLiteral("Fichiers"));
    QAction* charger = f->addAction(QStringLiteral("Charger CERFA"));
    f->addAction(QStringLiteral("--------------------"));
    QAction* enr = f->addAction(QStringLiteral("Enregistrer CERFA"));
    QAction* enrD = f->addAction(QStringLiteral("Enregistrer CERFA + Données"));
    f->addAction(QStringLiteral("--------------------"));
    f->addAction(QStringLiteral("Imprimer CERFA"));
    m.menuBar()->addMenu(QStringLiteral("Création"))->addAction(QStringLiteral("Créer CERFA Editeur"));
    m.menuBar()->addMenu(QStringLiteral("Sécurisation"))->addAction(QStringLiteral("Signature"));
    m.setCentralWidget(new QWidget);
    m.move(0, 0);
    m.resize(1280, 1024);
    m.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m));
    Plan p;
    p.barre = m.menuBar()->height();
    const QRect titre = m.menuBar()->actionGeometry(f->menuAction());
    p.fichiers = titre.center();
    const QPoint menu(titre.left(), titre.bottom() + 1);
    p.charger = menu + f->actionGeometry(charger).center();
    p.enregistrer = menu + f->actionGeometry(enr).center();
    p.enregistrerDonnees = menu + f->actionGeometry(enrD).center();
    m.hide();
    QTest::qWait(50);
    return p;
}

class EssaiUtilisateur : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(tmp.isValid());
        prog = tavtest::Copie_Dossier_Programme(tmp.filePath(QStringLiteral("TAV")));
        dialogues = tmp.filePath(QStringLiteral("dialogues"));
        QDir().mkpath(dialogues);
        artefacts = qEnvironmentVariable("TAV_BUILD_DIR") + QStringLiteral("/test-artifacts/cerfa/");
        QDir(artefacts).removeRecursively();
        QDir().mkpath(artefacts);
    }
    void TearDown() override
    {
        if (editeur.state() != QProcess::NotRunning) {
            editeur.kill();
            editeur.waitForFinished(5000);
        }
    }

    void lance(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TAV_DIALOGUES"), dialogues);
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        editeur.setProcessEnvironment(env);
        editeur.setProgram(prog + QStringLiteral("TAVCerfa"));
        editeur.setArguments(arguments);
        editeur.setWorkingDirectory(prog);
        editeur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editeur.start();
        ASSERT_TRUE(editeur.waitForStarted(10000));
        // The window, then the page once the start-up work has run.
        ASSERT_FALSE(tavtest::Fenetre_Attendue(QStringLiteral("TAV-Cerfa - Ver 3.0")).isEmpty());
    }
    QImage capture(const QString& nom)
    {
        const QString chemin = artefacts + nom;
        const tavtest::Resultat r = tavtest::Lance(QStringLiteral("/usr/bin/import"),
                                                   {QStringLiteral("-window"), QStringLiteral("root"), chemin});
        EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
        return QImage(chemin);
    }
    QString journal() const
    {
        return QString::fromUtf8(tavtest::Lit(dialogues + QStringLiteral("/journal.txt")));
    }
    void reponds(const QStringList& reponses)
    {
        tavtest::Ecrit(dialogues + QStringLiteral("/reponses.txt"), reponses.join('\n').toUtf8() + '\n');
    }
    void clique(const QPoint& p)
    {
        tavtest::Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                          QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(300);
    }
    void menu(const Plan& pl, const QPoint& item)
    {
        clique(pl.fichiers);
        clique(item);
    }
    // Waits until the screen shows what is asked (or the time is up), and
    // returns that screen.
    QImage ecranQuand(const std::function<bool(const QImage&)>& condition, int ms = 20000)
    {
        QImage im;
        [[maybe_unused]] const bool vu = QTest::qWaitFor([&] {
            const tavtest::Resultat r = tavtest::Lance(QStringLiteral("/usr/bin/import"),
                                                       {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
            im = QImage::fromData(r.sortie, "PNG");
            return !im.isNull() && condition(im);
        }, ms);
        return im;
    }
    // A field's middle on the screen: the page area stands 5 pixels inside
    // the client area, below the menu bar.
    QPoint champ(const Plan& pl, int left, int top) const { return QPoint(5 + left + 40, pl.barre + 5 + top + 9); }

    QTemporaryDir tmp;
    QString prog, dialogues, artefacts;
    QProcess editeur;
};

// Red pixels of the overlays' text inside a rectangle of the screen.
int rouges(const QImage& im, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = im.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++n;
        }
    return n;
}

int noirs(const QImage& im, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (im.pixel(x, y) == qRgb(0, 0, 0))
                ++n;
    return n;
}

TEST_F(EssaiUtilisateur, ModeleRempliEnregistreRechargeEtAplati)
{
    const Plan pl = plan();
    ASSERT_GT(pl.barre, 10);
    const QString rempli = prog + QStringLiteral("@Cerfa/rempli.crf");
    const QString plat = prog + QStringLiteral("@Cerfa/plat.crf");
    reponds({rempli, rempli, plat});
    lance({prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf")});

    // The sample page with its fields ("Assuré : Nom" at 60,418 and
    // "Adresse" at 60,678 in the page), once its heading's frame shows.
    const QPoint cadre(6 + 400, pl.barre + 5 + 30);
    // The logo shows first and may be dark there too: the page counts once
    // its heading stays the same over two screens in a row.
    const QRect entete(6, pl.barre + 5, 900, 160);
    QImage precedent;
    ecranQuand([&](const QImage& im) {
        const QImage haut = im.copy(entete);
        const bool stable = haut == precedent;
        precedent = haut;
        return stable && qGray(im.pixel(cadre)) < 100;
    });
    QTest::qWait(300);
    const QImage debut = capture(QStringLiteral("01-modele.png"));
    ASSERT_FALSE(debut.isNull());
    ASSERT_LT(qGray(debut.pixel(cadre)), 100);
    const QRect nom(5 + 60, pl.barre + 5 + 418, 380, 18);
    const QRect adresse(5 + 60, pl.barre + 5 + 678, 780, 18);
    EXPECT_EQ(rouges(debut, nom), 0);

    clique(champ(pl, 60, 418));
    tavtest::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("DUPONT#")});
    clique(champ(pl, 60, 678));
    tavtest::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("12 rue de la Paix")});
    ecranQuand([&](const QImage& im) { return rouges(im, adresse) > 80; });
    QTest::qWait(300);
    const QImage tape = capture(QStringLiteral("02-champs-remplis.png"));
    EXPECT_GT(rouges(tape, nom), 40);
    EXPECT_GT(rouges(tape, adresse), 80);

    menu(pl, pl.enregistrerDonnees);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(rempli); }, 20000)) << journal().toStdString();
    QTest::qWait(300);
    capture(QStringLiteral("03-enregistre-avec-donnees.png"));
    const cerfa::Page_Lue lu = cerfa::Page_Charge(rempli);
    ASSERT_EQ(lu.forme, cerfa::Forme::Donnees);
    bool nomVu = false, adresseVue = false;
    for (const cerfa::Champ_Lu& c : lu.section.Champs) {
        nomVu |= c.Kind == QStringLiteral("Assuré : Nom") && c.Text == QStringLiteral("DUPONT");  // "#" never got in
        adresseVue |= c.Kind == QStringLiteral("Adresse") && c.Text == QStringLiteral("12 rue de la Paix");
    }
    EXPECT_TRUE(nomVu);
    EXPECT_TRUE(adresseVue);

    // Typed after the save, and gone once the saved document is loaded.
    tavtest::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(" (modifié)")});
    const QRect page(6, pl.barre + 5, 900, 1024 - pl.barre - 15);
    auto differents = [&](const QImage& im) {
        int n = 0;
        for (int y = page.top(); y <= page.bottom(); ++y)
            for (int x = page.left(); x <= page.right(); ++x)
                if (tape.pixel(x, y) != im.pixel(x, y))
                    ++n;
        return n;
    };
    ecranQuand([&](const QImage& im) { return differents(im) > 200; });
    menu(pl, pl.charger);
    // The same page and texts as before the save (the text cursor aside).
    ecranQuand([&](const QImage& im) { return differents(im) < 60; });
    const QImage recharge = capture(QStringLiteral("04-recharge.png"));
    EXPECT_GT(rouges(recharge, nom), 40);
    EXPECT_GT(rouges(recharge, adresse), 80);
    EXPECT_LT(differents(recharge), 60);

    menu(pl, pl.enregistrer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(plat); }, 20000)) << journal().toStdString();
    QTest::qWait(300);
    const QImage fin = capture(QStringLiteral("05-enregistre-aplati.png"));
    const cerfa::Page_Lue p = cerfa::Page_Charge(plat);
    EXPECT_EQ(p.forme, cerfa::Forme::Bmp);
    const QImage image = p.image.convertToFormat(QImage::Format_RGB888);
    image.save(artefacts + QStringLiteral("06-page-du-document-aplati.png"));
    // The texts are in the picture, in black, where the fields stood; on
    // screen the overlays are gone and the black text shows.
    EXPECT_GT(noirs(image, QRect(60, 418, 380, 24)), 40);
    EXPECT_GT(noirs(image, QRect(60, 678, 780, 24)), 80);
    EXPECT_EQ(rouges(fin, nom), 0);

    const QString j = journal();
    EXPECT_FALSE(j.contains(QStringLiteral("ERREUR"))) << j.toStdString();
    EXPECT_EQ(j.count(QStringLiteral("ENREGISTRER\tSauvegarde Fichier CERFA ...")), 2) << j.toStdString();
    EXPECT_EQ(j.count(QStringLiteral("OUVRIR\tChargement Fichier CERFA ...")), 1) << j.toStdString();
    EXPECT_EQ(editeur.state(), QProcess::Running);
}

} // namespace
