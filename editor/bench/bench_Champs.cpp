// How long a page of many fields takes: opened and painted with 4,000,
// 16,000 and 65,535 field overlays (the format's most), freed, scrolled by
// one step; how soon a close asked while the 65,535 are made closes the
// window; the input file's walk of a three-page document of 16,000 fields
// a page. Then the program's start-up in a real window: from its start to
// the window's first paint, to the page painted, and to the end of the CPS
// lookup on the test card. Run by hand under an X server of its own:
// cmake/xvfb-test env QT_QPA_PLATFORM=xcb bench_Champs [demarrage] (the
// start-up alone; offscreen, the start-up is left out). One line per step, times in milliseconds.
#include "Banc.h"
#include "Ecran.h"
#include "Extensions.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

using namespace cerfa;

namespace {

// A white page, with a band of colour near its top.
QImage image(const QColor& bande = Qt::white)
{
    QImage im(900, 1273, QImage::Format_RGB888);
    im.fill(Qt::white);
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 800; ++x)
            im.setPixelColor(x, y, bande);
    return im;
}

// A page of n fields, 30 a row, rows one pixel apart: the page area is
// full of overlapping overlays, as a hostile document makes them.
QByteArray page(int n)
{
    const QImage im = image();
    Section_Champs s;
    for (int k = 0; k < n; ++k)
        s.Champs.push_back(Champ_Lu{10 + (k % 30) * 29, (k / 30) % 1273, 28, QStringLiteral("Champ %1").arg(k % 100),
                                    QString()});
    return Page_Code(Forme::Donnees, im, s);
}

// The window shown and its start-up work done.
void montre(TForm1& w)
{
    w.resize(1100, 900);
    w.show();
    QElapsedTimer t;
    t.start();
    while ((!w.Active_Fait() || t.elapsed() < 300) && t.elapsed() < 20000)
        QCoreApplication::processEvents();
}

void champs(const QString& dossier)
{
    for (int n : {4000, 16000, 65535}) {
        const QString doc = dossier + QStringLiteral("/champs%1.crf").arg(n);
        banc::Ecrit(doc, page(n));
        TForm1 w({});
        montre(w);
        // The repaints the opening posted, as the event loop makes them,
        // then the whole window.
        auto peinte = [&] {
            QCoreApplication::processEvents();
            w.repaint();
        };
        const double ouvre = banc::Mesure([&] {
            w.Action([&] { w.Document_Ouvre(doc); });
            peinte();
        });
        banc::Ligne(QStringLiteral("%1 champs : ouverture et page peinte").arg(n), ouvre,
                    QStringLiteral("%1 ms pour 1000 champs, %2 champs")
                        .arg(ouvre * 1000 / n, 0, 'f', 1)
                        .arg(Etat().Nb_Champs));
        banc::Ligne(QStringLiteral("%1 champs : défilement d'un pas, page peinte").arg(n), banc::Mesure([&] {
                        w.ScrollBar1->setValue(10);
                        peinte();
                    }));
        banc::Ligne(QStringLiteral("%1 champs : effacement (PEdit_Erase)").arg(n), banc::Mesure([&] {
                        w.PEdit_Erase();
                        peinte();
                    }));
    }
}

// A close due 300 ms after the start of the opening, as a window manager
// would ask it: counted from then, since a window that handles no events
// meanwhile takes the request only once it is free.
void fermeture(const QString& dossier)
{
    const QString doc = dossier + QStringLiteral("/champs65535.crf");
    TForm1 w({});
    montre(w);
    QElapsedTimer t;
    const qint64 due = 300;
    qint64 demande = -1, fermee = -1;
    QTimer::singleShot(due, &w, [&] {
        demande = t.elapsed();
        w.close();
    });
    QTimer sonde;
    QObject::connect(&sonde, &QTimer::timeout, &w, [&] {
        if (fermee < 0 && !w.isVisible())
            fermee = t.elapsed();
    });
    sonde.start(1);
    t.start();
    w.Action([&] { w.Document_Ouvre(doc); });
    while (fermee < 0 && t.elapsed() < 600000)
        QCoreApplication::processEvents();
    banc::Ligne(QStringLiteral("fermeture demandée pendant les 65535 champs : fenêtre fermée après"), double(fermee - due),
                QStringLiteral("demande prise à %1 ms, %2 champs faits").arg(demande).arg(Etat().Nb_Champs));
}

// The input file's walk over three pages of 16,000 fields, as the opening
// of the document runs it (page 01 shown again at its end).
void parcours(const QString& dossier)
{
    const QByteArray une = page(16000);
    const QStringList pages = banc::Pages_Ecrites(dossier, une, 3);
    const QString doc = dossier + QStringLiteral("/trois.crf");
    Stream_FileSauve(doc, Multi_Joint(pages));
    TForm1 w({});
    montre(w);
    Extensions_Installe();
    QByteArray entree;
    for (int k = 0; k < 100; ++k)
        entree += QStringLiteral("Champ %1#valeur %1\r\n").arg(k).toLatin1();
    banc::Ecrit(w.CerfaIn_Chemin(), entree);
    const double t = banc::Mesure([&] {
        w.Action([&] { w.Document_Ouvre(doc); });
        w.repaint();
    });
    banc::Ligne("3 pages de 16000 champs : ouverture avec le fichier d'entrée", t,
                QStringLiteral("fichier d'entrée %1").arg(QFile::exists(w.CerfaIn_Chemin()) ? "resté" : "traité"));
    w.Page_Store_Vide();
    Extensions_Editeur() = Extensions();
}

// One pixel of the screen.
QColor pixel(const QPoint& p)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

// The pure red pixels of a zone of the screen.
int rouges(const QRect& zone)
{
    const QImage im = QGuiApplication::primaryScreen()
                          ->grabWindow(0, zone.x(), zone.y(), zone.width(), zone.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            n += im.pixel(x, y) == qRgb(255, 0, 0);
    return n;
}

// The real program on the test card, with a page whose band is blue and
// whose one field is a CPS one: times from its start, by screen grabs.
void demarrage(const QString& dossier)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        banc::Ligne("démarrage", 0, QStringLiteral("laissé de côté sans écran X"));
        return;
    }
    const tavtest::Programme_Copie copie(dossier + QStringLiteral("/demarrage"));
    const tavtest::Carte carte = tavtest::Fabrique_Carte(dossier + QStringLiteral("/carte"));
    Section_Champs s;
    s.Champs.push_back(Champ_Lu{100, 400, 300, QStringLiteral("Médecin CPS : Nom"), QString()});
    const QString doc = copie.chemin(QStringLiteral("cps.crf"));
    banc::Ecrit(doc, Page_Code(Forme::Donnees, image(Qt::blue), s));
    QProcessEnvironment env = copie.env();
    env.insert(QStringLiteral("SOFTHSM2_CONF"), carte.softhsm2Conf);
    env.insert(QStringLiteral("TAV_WINDOWS_DIR"), copie.P);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const int barre = 30;  // below any menu bar: the client area's left margin
    const QPoint marge(2, 600), bande(5 + 1 + 450, barre + 5 + 1 + 200);
    // The status panel: its red caption.
    const QRect panneau((1280 - 377) / 2, barre + (1024 - 113) / 3, 377, 113);
    QProcess editeur;
    editeur.setProcessEnvironment(env);
    editeur.setWorkingDirectory(copie.P);
    editeur.setProgram(copie.P + QStringLiteral("TAVCerfa"));
    editeur.setArguments({doc});
    QElapsedTimer t;
    t.start();
    editeur.start();
    qint64 fenetre = -1, peinte = -1, panneauVu = -1, fin = -1;
    const QColor orange(255, 128, 0);
    while (t.elapsed() < 30000 && fin < 0) {
        if (fenetre < 0 && pixel(marge) == orange)
            fenetre = t.elapsed();
        if (peinte < 0 && pixel(bande) == QColor(Qt::blue))
            peinte = t.elapsed();
        const bool vu = rouges(panneau) > 50;
        if (panneauVu < 0 && vu)
            panneauVu = t.elapsed();
        if (panneauVu >= 0 && !vu)
            fin = t.elapsed();
    }
    banc::Ligne("démarrage : première peinture de la fenêtre", double(fenetre));
    banc::Ligne("démarrage : page peinte", double(peinte),
                QStringLiteral("panneau CPS vu à %1 ms").arg(panneauVu));
    banc::Ligne("démarrage : fin de la recherche CPS (panneau caché)", double(fin));
    editeur.kill();
    editeur.waitForFinished(5000);
}

int lance()
{
    if (qEnvironmentVariableIsEmpty("TAV_DIR"))
        qputenv("TAV_DIR", TAV_DIR_BANC);
    if (qEnvironmentVariableIsEmpty("TAV_SOURCE_DIR"))
        qputenv("TAV_SOURCE_DIR", TAV_SOURCE_DIR_BANC);
    QTemporaryDir temporaire;
    const QString dossier = temporaire.path();
    const tavtest::Programme_Copie copie(dossier + QStringLiteral("/champs"));
    commun::Repondeur_Fixe([](const commun::Demande&) { return QString(); });
    // "demarrage" as the argument: the start-up alone.
    if (QCoreApplication::arguments().value(1) != QLatin1String("demarrage")) {
        champs(dossier);
        fermeture(dossier);
        parcours(dossier);
    }
    demarrage(dossier);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return banc::Principal(argc, argv, lance);
}
