// The screen of the editor's tests in real windows (under Xvfb): taken
// whole and waited for, the editor's menus and its status panel found on
// it (the red of the overlays' text is counted by FenetreCerfa.h).
#pragma once

#include "Ecran.h"
#include "FenetreCerfa.h"
#include "TestOutils.h"

#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <functional>
#include <utility>

namespace cerfatest {

// The whole X screen (null when it cannot be taken).
inline QImage Ecran()
{
    const tavtest::Resultat r = tavtest::Lance(QStringLiteral("/usr/bin/import"),
                                               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    return QImage::fromData(r.sortie, "PNG");
}

// The pixels of the zone (those inside the picture) darker than seuil.
inline int Sombres(const QImage& im, const QRect& r, int seuil = 100)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (im.rect().contains(x, y) && qGray(im.pixel(x, y)) < seuil)
                ++n;
    return n;
}

// Waits until the screen shows what is asked (or the time is up), and
// returns that screen.
inline QImage Ecran_Quand(const std::function<bool(const QImage&)>& condition, int ms = 20000)
{
    QImage im;
    [[maybe_unused]] const bool vu = QTest::qWaitFor([&] {
        im = Ecran();
        return !im.isNull() && condition(im);
    }, ms);
    return im;
}

// Waits until the screen shows what is asked and the zone has stayed the
// same over two screens in a row (the picture has settled), and returns
// that screen.
inline QImage Ecran_Stable(const QRect& zone, const std::function<bool(const QImage&)>& condition, int ms = 20000)
{
    QImage precedent;
    return Ecran_Quand([&](const QImage& im) {
        QImage z = im.copy(zone);
        const bool stable = z == precedent;
        precedent = std::move(z);
        return stable && condition(im);
    }, ms);
}

// Starts the editor of a program folder's copy as a real process on the
// test's X server, its dialogs answered through the folder dialogues
// ($TAV_DIALOGUES); returns its main window's id once it shows (empty
// when none showed).
inline QString Editeur_Lance(QProcess& editeur, const tavtest::Programme_Copie& copie, const QString& dialogues,
                             const QStringList& arguments = {})
{
    QProcessEnvironment env = copie.env();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TAV_DIALOGUES"), dialogues);
    editeur.setProcessEnvironment(env);
    editeur.setProgram(copie.P + QStringLiteral("TAVCerfa"));
    editeur.setArguments(arguments);
    editeur.setWorkingDirectory(copie.P);
    editeur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    editeur.start();
    if (!editeur.waitForStarted(10000))
        return QString();
    return tavtest::Fenetre_Attendue(QStringLiteral("TAV-Cerfa - Ver 3.0"));
}

// Where the editor's menus stand on the screen: the same menus laid out by
// the same Qt, style and fonts in a window at the same place.
struct Menus {
    int barre = 0;                 // the menu bar's height
    QMap<QString, QPoint> points;  // "Fichiers", "Fichiers/Charger CERFA", "Page +"
    // The middle of a menu's title (or of a bar item), or of one of its items.
    QPoint operator()(const QString& menu, const QString& item = QString()) const
    {
        const QString cle = item.isEmpty() ? menu : menu + QLatin1Char('/') + item;
        EXPECT_TRUE(points.contains(cle)) << cle.toStdString();
        return points.value(cle);
    }
};

inline Menus Menus_Editeur()
{
    const QString separateur = QStringLiteral("--------------------");
    const QList<std::pair<QString, QStringList>> barre = {
        {QStringLiteral("Fichiers"),
         {QStringLiteral("Charger CERFA"), separateur, QStringLiteral("Enregistrer CERFA"),
          QStringLiteral("Enregistrer CERFA + Données"), separateur, QStringLiteral("Imprimer CERFA")}},
        {QStringLiteral("Création"),
         {QStringLiteral("Créer CERFA Editeur"), QStringLiteral("Créer CERFA Fichier"), QStringLiteral("Créer CERFA Multi-Pages")}},
        {QStringLiteral("Sécurisation"),
         {QStringLiteral("Signature"), QStringLiteral("Envoi Crypté"), QStringLiteral("Envoi Signé et Crypté")}},
        {QStringLiteral("    #    "), {}},
        {QStringLiteral("Page -"), {}},
        {QStringLiteral("Page +"), {}},
    };
    QMainWindow m;
    const QString titre = QStringLiteral("Menus de l'essai");
    m.setWindowTitle(titre);
    m.menuBar()->setNativeMenuBar(false);
    QList<std::pair<QString, QAction*>> titres;
    for (const auto& [titre, items] : barre) {
        if (items.isEmpty()) {
            titres.append({titre, m.menuBar()->addAction(titre)});
            continue;
        }
        QMenu* menu = m.menuBar()->addMenu(titre);
        for (const QString& item : items)
            menu->addAction(item);
        titres.append({titre, menu->menuAction()});
    }
    m.setCentralWidget(new QWidget);
    m.move(0, 0);
    m.resize(1280, 1024);
    m.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m, 20000));
    Menus p;
    p.barre = m.menuBar()->height();
    for (const auto& [titre, action] : titres) {
        const QRect r = m.menuBar()->actionGeometry(action);
        p.points.insert(titre, r.center());
        if (QMenu* menu = action->menu())
            for (QAction* a : menu->actions())
                p.points.insert(titre + QLatin1Char('/') + a->text(),
                                QPoint(r.left(), r.bottom() + 1) + menu->actionGeometry(a).center());
    }
    m.hide();
    // Gone from the screen before the editor's window is looked at.
    EXPECT_TRUE(tavtest::Fenetre_Disparue(titre, 20000));
    return p;
}

// Whether one of the editor's menus is open: its popup is the editor's
// one window without a title of its own, which the toolkit names after the
// program (xdotool finds it by its class, not by that name).
inline bool Menu_Visible()
{
    const tavtest::Resultat r = tavtest::Lance(QStringLiteral("/usr/bin/xdotool"),
                                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--class"), QStringLiteral("^TAV-Cerfa$")});
    for (const QByteArray& id : r.sortie.split('\n'))
        if (!id.trimmed().isEmpty()
            && tavtest::Lance(QStringLiteral("/usr/bin/xdotool"), {QStringLiteral("getwindowname"), QString::fromLatin1(id.trimmed())})
                       .sortie.trimmed() == "TAV-Cerfa")
            return true;
    return false;
}

// Clicks a menu's title and waits until its popup shows. The popup of the
// menu opened before has gone first.
inline void Menu_Ouvre(const Menus& menus, const QString& titre)
{
    EXPECT_TRUE(QTest::qWaitFor([] { return !Menu_Visible(); }, 20000)) << "a menu stays open";
    const QPoint p = menus(titre);
    tavtest::Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor(Menu_Visible, 20000)) << "the menu " << titre.toStdString() << " never opened";
}

// Opens the menu and clicks one of its items; returns once the menu has
// closed.
inline void Menu_Choisit(const Menus& menus, const QString& titre, const QString& item)
{
    Menu_Ouvre(menus, titre);
    const QPoint p = menus(titre, item);
    tavtest::Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([] { return !Menu_Visible(); }, 20000)) << "the menu stays open";
}

// Types a text into the field whose middle is at ou, until its red ink
// shows in zone (more than encre pixels): the card lookups that a page's
// loading starts keep the window shut to input for a while, and what is
// typed meanwhile is lost. The field is emptied before each try.
inline bool Champ_Tape(const QPoint& ou, const QRect& zone, const QString& texte, int encre)
{
    for (int essai = 0; essai < 20; ++essai) {
        tavtest::Xdotool({QStringLiteral("mousemove"), QString::number(ou.x()), QString::number(ou.y()),
                          QStringLiteral("click"), QStringLiteral("1")});
        tavtest::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        tavtest::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), texte});
        if (Rouges(Ecran_Quand([&](const QImage& im) { return Rouges(im, zone) > encre; }, 2000), zone) > encre)
            return true;
    }
    ADD_FAILURE() << "the field never showed " << texte.toStdString();
    return false;
}

// Whether the editor's status panel stands over the page: its orange
// ground, at its place ((width - 377) div 2, (height - 113) div 3 of the
// window, in the client area below the menu bar).
inline bool Panneau_Visible(const QImage& im, int barre)
{
    const QColor c = im.pixelColor((1280 - 377) / 2 + 12, barre + (1024 - 113) / 3 + 12);
    return c.red() > 230 && c.green() > 100 && c.green() < 160 && c.blue() < 40;
}

} // namespace cerfatest
