// Template creation tried as a new user would, in a real TAVCerfa under
// Xvfb: the page picture and the Oui/Non answers come through the dialog
// seam, the sizes and names are typed into the editor's own question
// dialog, and the red box is dragged, widened and double-clicked with
// xdotool. The screenshots of each step stay in
// build/test-artifacts/cerfa-creation/.
#include "EcranCerfa.h"
#include "Plateforme.h"
#include "TAVBitmap.h"
#include "TAVStream.h"
#include "Ecran.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <zlib.h>

namespace {

QStringList n(std::initializer_list<int> v)
{
    QStringList l;
    for (int i : v)
        l << QString::number(i);
    return l;
}

// The placement box on a screenshot: the solid red rectangle (the
// overlays' text is red too, but never solid over 5 by 5 pixels).
QRect boite(const QImage& im)
{
    auto rouge = [&](int x, int y) { return im.pixel(x, y) == qRgb(255, 0, 0); };
    QRect b;
    for (int y = 2; y < im.height() - 2; ++y)
        for (int x = 2; x < im.width() - 2; ++x) {
            if (!rouge(x, y))
                continue;
            bool plein = true;
            for (int dy = -2; dy <= 2 && plein; ++dy)
                for (int dx = -2; dx <= 2 && plein; ++dx)
                    plein = rouge(x + dx, y + dy);
            if (plein)
                b |= QRect(x - 2, y - 2, 5, 5);
        }
    return b;
}

class EssaiCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavtest::Application_Essai();
        ASSERT_TRUE(tmp.isValid());
        prog = tavtest::Copie_Dossier_Programme(tmp.filePath(QStringLiteral("TAV")));
        dialogues = tmp.filePath(QStringLiteral("dialogues"));
        QDir().mkpath(dialogues);
        artefacts = qEnvironmentVariable("TAV_BUILD_DIR") + QStringLiteral("/test-artifacts/cerfa-creation/");
        QDir().mkpath(artefacts);
    }
    void TearDown() override
    {
        if (editeur.state() != QProcess::NotRunning) {
            editeur.kill();
            editeur.waitForFinished(5000);
        }
    }
    void lance()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TAV_DIALOGUES"), dialogues);
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        editeur.setProcessEnvironment(env);
        editeur.setProgram(prog + QStringLiteral("TAVCerfa"));
        editeur.setWorkingDirectory(prog);
        editeur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editeur.start();
        ASSERT_TRUE(editeur.waitForStarted(10000));
        principale = tavtest::Fenetre_Attendue(QStringLiteral("TAV-Cerfa - Ver 3.0"));
        ASSERT_FALSE(principale.isEmpty());
        // The start-up work has run once the logo shows.
        ecranQuand([](const QImage& im) { return im.pixel(640, 500) != qRgb(240, 240, 240); });
    }
    QString journal() const { return QString::fromUtf8(tavtest::Lit(dialogues + QStringLiteral("/journal.txt"))); }
    void reponds(const QStringList& r)
    {
        tavtest::Ecrit(dialogues + QStringLiteral("/reponses.txt"), r.join('\n').toUtf8() + '\n');
    }
    void clique(const QPoint& p)
    {
        tavtest::Xdotool(QStringList{"mousemove"} + n({p.x(), p.y()}) + QStringList{"click", "1"});
        // A click activates the window if it is not: the keys that follow
        // go where the X server's focus is.
        EXPECT_TRUE(tavtest::Fenetre_Clavier(principale, 20000));
    }
    void menu(const cerfatest::Menus& pl, const QString& titre, const QString& item)
    {
        cerfatest::Menu_Choisit(pl, titre, item);
    }
    QImage ecranQuand(const std::function<bool(const QImage&)>& condition, int ms = 20000)
    {
        return cerfatest::Ecran_Quand(condition, ms);
    }
    QImage garde(const QImage& im, const QString& nom)
    {
        im.save(artefacts + nom);
        return im;
    }
    // The question dialog: its text replaced by what is typed, then Enter;
    // the screen kept as vue first when it is named.
    void repondQuestion(const QString& texte, const QString& vue = QString())
    {
        const QString question = tavtest::Fenetre_Attendue(QStringLiteral(" Question"));
        ASSERT_FALSE(question.isEmpty()) << journal().toStdString();
        ASSERT_TRUE(tavtest::Fenetre_Clavier(question, 20000));
        if (!vue.isEmpty())
            garde(ecranQuand([](const QImage&) { return true; }), vue);
        tavtest::Xdotool({"key", "ctrl+a", "BackSpace"});
        tavtest::Xdotool({"type", "--delay", "30", texte});
        tavtest::Xdotool({"key", "Return"});
        ASSERT_TRUE(tavtest::Fenetre_Disparue(QStringLiteral(" Question")));
    }
    // The times the editor's main thread has gone to sleep: its event
    // loop, which runs the input poller's 1 ms timer, goes round between
    // two of them.
    qint64 sommeils() const
    {
        const QByteArray s = tavtest::Lit(QStringLiteral("/proc/%1/status").arg(editeur.processId()));
        const qsizetype i = s.indexOf("\nvoluntary_ctxt_switches:");
        return i < 0 ? -1 : s.mid(i + 25, s.indexOf('\n', i + 1) - i - 25).trimmed().toLongLong();
    }
    // Waits until the editor's poller has read the pointer and the buttons
    // since now: the box follows only what a tick of it saw.
    void sonde()
    {
        const qint64 avant = sommeils();
        ASSERT_GE(avant, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sommeils() >= avant + 10; }, 20000));
    }
    // Drags with the left button: down, moves a step at a time, up; after
    // each move, waits until the box stands as attendu gives it for the
    // pointer there.
    void glisse(QPoint de, QPoint a, const std::function<QRect(QPoint)>& attendu)
    {
        tavtest::Xdotool(QStringList{"mousemove"} + n({de.x(), de.y()}));
        tavtest::Xdotool({"mousedown", "1"});
        sonde();
        for (int i = 1; i <= 5; ++i) {
            const QPoint p = de + (a - de) * i / 5;
            tavtest::Xdotool(QStringList{"mousemove"} + n({p.x(), p.y()}));
            EXPECT_FALSE(ecranQuand([&](const QImage& im) { return boite(im) == attendu(p); }).isNull())
                << "the box never followed the pointer to " << p.x() << "," << p.y();
        }
        tavtest::Xdotool({"mouseup", "1"});
        sonde();
    }
    QPoint page(const cerfatest::Menus& pl) const { return QPoint(5, pl.barre + 5); }  // the page area's corner

    QTemporaryDir tmp;
    QString prog, dialogues, artefacts;
    QString principale;  // the editor's window
    QProcess editeur;
};

TEST_F(EssaiCreation, UnModeleCreeALEcranPuisRempli)
{
    const cerfatest::Menus pl = cerfatest::Menus_Editeur();
    ASSERT_GT(pl.barre, 10);
    // A page of ours, scanned at 150 dpi: resampled to 900 × 1273.
    QImage scan(1240, 1754, QImage::Format_RGB888);
    scan.fill(Qt::white);
    for (int y = 100; y < 1754; y += 200)
        for (int x = 0; x < 1240; ++x)
            scan.setPixelColor(x, y, Qt::black);
    const QString image = tmp.filePath(QStringLiteral("scan.bmp"));
    tavtest::Ecrit(image, cerfa::Bmp_Ecrit(scan));
    const QString docs = tmp.filePath(QStringLiteral("docs"));
    QDir().mkpath(docs);
    const QString modele = docs + QStringLiteral("/modele.crf");
    reponds({image, "Oui", "Non", modele, modele});
    lance();

    menu(pl, QStringLiteral("Création"), QStringLiteral("Créer CERFA Editeur"));
    repondQuestion(QStringLiteral("14"), QStringLiteral("00-question-taille.png"));
    const QPoint o = page(pl);
    QImage im = garde(ecranQuand([&](const QImage& i) { return boite(i).isValid(); }), "01-boite.png");
    ASSERT_EQ(boite(im), QRect(o + QPoint(10, 10), QSize(81, 32)));

    // Dragged by its middle.
    const QPoint prise = o + QPoint(50, 26);
    glisse(prise, prise + QPoint(130, 200), [&](QPoint p) { return QRect(o + QPoint(10, 10) + (p - prise), QSize(81, 32)); });
    im = garde(ecranQuand([&](const QImage& i) { return boite(i).topLeft() == o + QPoint(140, 210); }),
               "02-boite-deplacee.png");
    const QRect r1 = boite(im);
    ASSERT_EQ(r1, QRect(o + QPoint(140, 210), QSize(81, 32)));
    tavtest::Xdotool(QStringList{"mousemove"} + n({r1.center().x(), r1.center().y()}) +
            QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
    repondQuestion(QStringLiteral("Date"));
    // Yes: the box back at its start.
    im = garde(ecranQuand([&](const QImage& i) { return boite(i).topLeft() == o + QPoint(10, 10); }),
               "03-premier-champ.png");
    EXPECT_GT(cerfatest::Rouges(im, QRect(r1.topLeft(), QSize(200, 18))), 30);  // today's date

    // Five notches of the wheel: 50 pixels down the page.
    tavtest::Xdotool(QStringList{"mousemove"} + n({o.x() + 450, o.y() + 600}));
    for (int i = 0; i < 5; ++i)
        tavtest::Xdotool({"click", "5"});
    im = ecranQuand([&](const QImage& i) { return cerfatest::Rouges(i, QRect(r1.topLeft() - QPoint(0, 50), QSize(200, 18))) > 30; });
    const int defile = 50;

    // Widened by its right edge, then "+" three times and "m" once.
    const QRect b = boite(im);
    const QPoint bord(b.right() - 1, b.center().y());
    glisse(bord, bord + QPoint(60, 40), [&](QPoint p) { return QRect(b.topLeft(), QSize(b.width() + p.x() - bord.x(), b.height())); });
    ASSERT_TRUE(tavtest::Fenetre_Clavier(principale, 20000));  // the keyboard back from the question
    tavtest::Xdotool({"key", "--delay", "50", "plus", "plus", "plus", "m"});
    im = garde(ecranQuand([&](const QImage& i) { return boite(i).width() == 81 + 60 + 2; }), "04-boite-elargie.png");
    const QRect r2 = boite(im);
    EXPECT_EQ(r2, QRect(o + QPoint(10, 10), QSize(81 + 60 + 2, 32)));
    tavtest::Xdotool(QStringList{"mousemove"} + n({r2.center().x(), r2.center().y()}) +
            QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
    repondQuestion(QStringLiteral("Cachet"));

    const QString coordonnees = prog + QStringLiteral("@Cerfa/modele.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(coordonnees); }, 20000)) << journal().toStdString();
    garde(ecranQuand([](const QImage&) { return true; }), "05-enregistre.png");
    const cerfa::Page_Lue lu = cerfa::Page_Charge(modele);
    const QByteArray txt = tavtest::Lit(coordonnees);
    EXPECT_EQ(txt, lu.texte);
    auto ligne = [&](const QRect& r, int scroll, const char* kind) {
        const QPoint p = r.topLeft() - o;
        return QByteArray::number(p.x()) + '#' + QByteArray::number(p.y() + scroll) + '#'
            + QByteArray::number(r.width()) + '#' + kind + "##\r\n";
    };
    EXPECT_EQ(txt, "14#\r\n" + ligne(r1, 0, "Date") + ligne(r2, defile, "Cachet"));
    EXPECT_EQ(lu.image.size(), QSize(900, 1273));

    // Reopened: the date fills itself, and the second field takes typing.
    menu(pl, QStringLiteral("Fichiers"), QStringLiteral("Charger CERFA"));
    tavtest::Xdotool(QStringList{"mousemove"} + n({o.x() + 450, o.y() + 600}));
    for (int i = 0; i < 10; ++i)
        tavtest::Xdotool({"click", "4"});
    const QRect date(r1.topLeft(), QSize(200, 18));
    im = garde(ecranQuand([&](const QImage& i) { return cerfatest::Rouges(i, date) > 30; }), "06-rouvert.png");
    EXPECT_GT(cerfatest::Rouges(im, date), 30);
    const QRect cachet(r2.topLeft() + QPoint(0, defile), QSize(r2.width(), 18));
    EXPECT_EQ(cerfatest::Rouges(im, cachet), 0);
    clique(cachet.center());
    tavtest::Xdotool({"type", "--delay", "30", "Dr X"});
    im = garde(ecranQuand([&](const QImage& i) { return cerfatest::Rouges(i, cachet) > 30; }), "07-cachet-tape.png");
    EXPECT_GT(cerfatest::Rouges(im, cachet), 30);

    const QString j = journal();
    EXPECT_FALSE(j.contains(QStringLiteral("ERREUR"))) << j.toStdString();
    EXPECT_FALSE(j.contains(QStringLiteral("MESSAGE"))) << j.toStdString();
    EXPECT_EQ(editeur.state(), QProcess::Running);
}

TEST_F(EssaiCreation, UnDocumentDeFichiersPuisDesPagesJointes)
{
    const cerfatest::Menus pl = cerfatest::Menus_Editeur();
    const QPoint o = page(pl);
    QImage im(900, 1273, QImage::Format_RGB888);
    im.fill(Qt::white);
    const QByteArray bmp = cerfa::Bmp_Ecrit(im);
    const QString image = tmp.filePath(QStringLiteral("page1.bmp"));
    tavtest::Ecrit(image, bmp);
    const QString txt = tmp.filePath(QStringLiteral("page1.txt"));
    tavtest::Ecrit(txt, "14#\n100#200#300#Nom#DUPONT#\n");
    // Three pages of three colours, chosen out of order.
    const QColor couleurs[] = {QColor(0, 0, 255), QColor(0, 160, 0), QColor(255, 200, 0)};
    QStringList pages;
    for (int i = 0; i < 3; ++i) {
        QImage p(900, 1273, QImage::Format_RGB888);
        p.fill(couleurs[i]);
        pages << tmp.filePath(QStringLiteral("p%1.crf").arg(i + 1));
        cerfa::CRF_Ecrit(pages.last(), cerfa::Forme::Bmp, p);
    }
    const QString multi = tmp.filePath(QStringLiteral("multi.crf"));
    reponds({image, txt, pages[2] + '\t' + pages[0] + '\t' + pages[1], multi, multi});
    lance();

    menu(pl, QStringLiteral("Création"), QStringLiteral("Créer CERFA Fichier"));
    const QString cible = prog + QStringLiteral("@Cerfa/page1.crf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(cible); }, 20000)) << journal().toStdString();
    // The document as zlib makes it from the picture and the lines.
    const QByteArray charge = QByteArray("####TAV-BMP-Ver001####") + bmp + "####TAV-PEdit-Ver001####"
        + "14#\r\n100#200#300#Nom#DUPONT#\r\n";
    QByteArray attendu(qsizetype(compressBound(uLong(charge.size()))), '\0');
    uLongf n = uLongf(attendu.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(attendu.data()), &n,
                        reinterpret_cast<const Bytef*>(charge.constData()), uLong(charge.size()), 1),
              Z_OK);
    attendu.resize(qsizetype(n));
    EXPECT_EQ(tavtest::Lit(cible), attendu);
    const QRect nom(o + QPoint(100, 200), QSize(300, 18));
    EXPECT_GT(cerfatest::Rouges(garde(ecranQuand([&](const QImage& i) { return cerfatest::Rouges(i, nom) > 30; }), "11-cree-de-fichiers.png"), nom),
              30);

    menu(pl, QStringLiteral("Création"), QStringLiteral("Créer CERFA Multi-Pages"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(multi); }, 20000)) << journal().toStdString();
    const QList<QByteArray> jointes = cerfa::Multi_Decoupe(tavtest::Lit(multi));
    ASSERT_EQ(jointes.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(jointes[i], tavtest::Lit(pages[i])) << i;

    menu(pl, QStringLiteral("Fichiers"), QStringLiteral("Charger CERFA"));
    const QPoint milieu = o + QPoint(450, 600);
    auto couleur = [&](const QColor& c) { return [&, c](const QImage& i) { return i.pixelColor(milieu) == c; }; };
    garde(ecranQuand(couleur(couleurs[0])), "12-multi-page1.png");
    clique(pl(QStringLiteral("Page +")));
    clique(pl(QStringLiteral("Page +")));
    const QImage troisieme = garde(ecranQuand(couleur(couleurs[2])), "13-multi-page3.png");
    EXPECT_EQ(troisieme.pixelColor(milieu), couleurs[2]);
    EXPECT_FALSE(journal().contains(QStringLiteral("ERREUR"))) << journal().toStdString();
}

} // namespace
