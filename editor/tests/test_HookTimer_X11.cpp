// The poller on a real X server (Xvfb): the pointer, the buttons and the
// keys that xdotool sets on the server, as the poller reports them, also
// on a screen scaled by Qt.
#include "Ecran.h"
#include "HookTimer.h"
#include "Ecran.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>

using namespace cerfa;

namespace {

struct Poller {
    std::unique_ptr<THookTimer> t;
    QStringList journal;

    Poller()
    {
        t = std::make_unique<THookTimer>(Entrees_Plateforme());
        auto nom = [](Qt::MouseButton b) {
            return b == Qt::LeftButton ? "Left" : b == Qt::RightButton ? "Right" : "Middle";
        };
        t->OnMouseDown = [this, nom](THookTimer&, Qt::MouseButton b, qint32, qint32) {
            journal << QStringLiteral("Down %1").arg(nom(b));
        };
        t->OnMouseUp = [this, nom](THookTimer&, Qt::MouseButton b, qint32, qint32) {
            journal << QStringLiteral("Up %1").arg(nom(b));
        };
        t->OnMouseMove = [this](THookTimer&, TShiftState, qint32, qint32, qint32 x, qint32 y) {
            journal << QStringLiteral("Move %1,%2").arg(x).arg(y);
        };
        t->OnKeyDown = [this](THookTimer&, quint16 k) { journal << QStringLiteral("KeyDown %1").arg(k); };
        t->OnKeyUp = [this](THookTimer&, quint16 k) { journal << QStringLiteral("KeyUp %1").arg(k); };
    }
    // Waits until the journal holds every one of these.
    void attend(const QStringList& evenements)
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(evenements.begin(), evenements.end(), [&](const QString& e) { return journal.contains(e); }),
            10000);
    }
};

} // namespace

TEST(HookTimerX11, ServerPointerButtonsAndKeys)
{
    tavtest::Application_Essai();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Poller p;
    ASSERT_NE(p.t->Entrees(), nullptr);
    tavtest::Xdotool({"mousemove", "100", "200"});
    p.t->start();
    p.attend({"Move 100,200"});
    tavtest::Xdotool({"mousemove", "300", "250"});
    p.attend({"Move 300,250"});
    EXPECT_EQ(p.t->Curseur_Lu(), QCursor::pos());

    // X's buttons 1, 3, 2 are the left, right and middle ones.
    const struct {
        const char* x;
        const char* nom;
    } boutons[] = {{"1", "Left"}, {"3", "Right"}, {"2", "Middle"}};
    for (const auto& b : boutons) {
        SCOPED_TRACE(b.nom);
        p.journal.clear();
        tavtest::Xdotool({"mousedown", b.x});
        p.attend({QStringLiteral("Down %1").arg(b.nom)});
        tavtest::Xdotool({"mouseup", b.x});
        p.attend({QStringLiteral("Up %1").arg(b.nom)});
        EXPECT_EQ(p.journal, QStringList({QStringLiteral("Down %1").arg(b.nom), QStringLiteral("Up %1").arg(b.nom)}));
    }

    // Left Shift: its generic code, then its left one.
    p.journal.clear();
    tavtest::Xdotool({"keydown", "Shift_L"});
    p.attend({"KeyDown 16", "KeyDown 160"});
    tavtest::Xdotool({"keyup", "Shift_L"});
    p.attend({"KeyUp 16", "KeyUp 160"});
    EXPECT_EQ(p.journal, QStringList({"KeyDown 16", "KeyDown 160", "KeyUp 16", "KeyUp 160"}));

    p.journal.clear();
    tavtest::Xdotool({"keydown", "a"});
    p.attend({"KeyDown 65"});
    tavtest::Xdotool({"keyup", "a"});
    p.attend({"KeyUp 65"});
}

// Run by the case below in a process of its own, since Qt reads the scale
// when the application starts.
TEST(HookTimerX11, DISABLED_EcranDouble)
{
    tavtest::Application_Essai();
    Poller p;
    tavtest::Xdotool({"mousemove", "1001", "777"});
    p.t->start();
    p.attend({"Move 501,389"});
    tavtest::Xdotool({"mousemove", "400", "300"});
    p.attend({"Move 200,150"});
    EXPECT_EQ(p.t->Curseur_Lu(), QCursor::pos());
}

TEST(HookTimerX11, AScaledScreenGivesQtsPixels)
{
    tavtest::Application_Essai();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    const tavtest::Resultat r =
        tavtest::Lance(QCoreApplication::applicationFilePath(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=HookTimerX11.DISABLED_EcranDouble"}, env);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString() << r.erreurs.toStdString();
    EXPECT_TRUE(r.sortie.contains("[  PASSED  ] 1 test")) << r.sortie.toStdString();
}
