// The global input poller against a scripted source: what one tick
// reports, in which order, and what it asks of the platform.
#include "EntreesFausses.h"
#include "HookTimer.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

using namespace cerfa;
using tavtest::Entrees_Fausses;

namespace {

struct Poller {
    Entrees_Fausses* f;
    std::unique_ptr<THookTimer> t;
    QStringList journal;

    explicit Poller(bool clavier = true)
    {
        auto e = std::make_unique<Entrees_Fausses>();
        f = e.get();
        t = std::make_unique<THookTimer>(std::move(e));
        auto nom = [](Qt::MouseButton b) {
            return b == Qt::LeftButton ? "L" : b == Qt::RightButton ? "R" : "M";
        };
        t->OnMouseDown = [this, nom](THookTimer&, Qt::MouseButton b, qint32 x, qint32 y) {
            journal << QStringLiteral("Down %1 %2,%3").arg(nom(b)).arg(x).arg(y);
        };
        t->OnMouseUp = [this, nom](THookTimer&, Qt::MouseButton b, qint32 x, qint32 y) {
            journal << QStringLiteral("Up %1 %2,%3").arg(nom(b)).arg(x).arg(y);
        };
        t->OnMouseMove = [this](THookTimer&, TShiftState s, qint32 px, qint32 py, qint32 x, qint32 y) {
            journal << QStringLiteral("Move %1 %2,%3>%4,%5").arg(s).arg(px).arg(py).arg(x).arg(y);
        };
        if (clavier) {
            t->OnKeyDown = [this](THookTimer&, quint16 k) { journal << QStringLiteral("KeyDown %1").arg(k); };
            t->OnKeyUp = [this](THookTimer&, quint16 k) { journal << QStringLiteral("KeyUp %1").arg(k); };
        }
    }
    QStringList tick()
    {
        journal.clear();
        t->Poll();
        return journal;
    }
};

struct Pas {
    std::function<void(Entrees_Fausses&)> etat;
    QStringList attendu;
};
struct Cas {
    const char* nom;
    std::vector<Pas> pas;
};

auto a = [](int x, int y, std::vector<int> bas = {}) {
    return [=](Entrees_Fausses& f) {
        f.curseur = QPoint(x, y);
        f.bas.fill(false);
        for (int k : bas)
            f.bas[k] = true;
    };
};

} // namespace

TEST(HookTimer, CreatedStoppedAtOneMillisecondPrecise)
{
    tavtest::Application_Essai();
    THookTimer t(std::make_unique<Entrees_Fausses>());
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(t.interval(), 1);
    EXPECT_EQ(t.timerType(), Qt::PreciseTimer);
}

TEST(HookTimer, TicksAsTable)
{
    tavtest::Application_Essai();
    const std::vector<Cas> cas = {
        {"first tick from (0,0), button held; then still",
         {{a(5, 7, {1}), {"Move 0 0,0>5,7", "Down L 5,7"}}, {a(5, 7, {1}), {}}}},
        {"cursor at (0,0) with nothing held: nothing", {{a(0, 0), {}}}},
        {"Left shows in the shift state only a tick after its press",
         {{a(5, 7, {1}), {"Move 0 0,0>5,7", "Down L 5,7"}},
          {a(6, 7, {1}), {QStringLiteral("Move %1 5,7>6,7").arg(ssLeft)}},
          {a(8, 7), {QStringLiteral("Move %1 6,7>8,7").arg(ssLeft), "Up L 8,7"}},
          {a(9, 7), {"Move 0 8,7>9,7"}}}},
        {"modifiers and buttons in the shift state",
         {{a(0, 0, {2, 4, 16, 17, 18}), {"Down R 0,0", "Down M 0,0", "KeyDown 16", "KeyDown 17", "KeyDown 18"}},
          {a(1, 0, {2, 4, 16, 17, 18}),
           {QStringLiteral("Move %1 0,0>1,0").arg(ssRight | ssMiddle | ssShift | ssCtrl | ssAlt)}}}},
        {"left Shift: 16 then 160; released in the same order",
         {{a(0, 0, {16, 160}), {"KeyDown 16", "KeyDown 160"}}, {a(0, 0), {"KeyUp 16", "KeyUp 160"}}}},
        {"codes 5 and 6 are keys", {{a(0, 0, {5, 6}), {"KeyDown 5", "KeyDown 6"}}}},
        {"every code 0..255 is looked at", {{a(0, 0, {0, 65, 255}), {"KeyDown 0", "KeyDown 65", "KeyDown 255"}}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Poller p;
        for (size_t i = 0; i < c.pas.size(); ++i) {
            SCOPED_TRACE(i);
            c.pas[i].etat(*p.f);
            EXPECT_EQ(p.tick(), c.pas[i].attendu);
        }
    }
}

TEST(HookTimer, RightAndMiddleRefreshThePositionLeftDoesNot)
{
    tavtest::Application_Essai();
    for (int bouton : {1, 2, 4}) {
        SCOPED_TRACE(bouton);
        Poller p;
        // The cursor moves between the tick's reading and any later one.
        p.f->bas[bouton] = true;
        p.f->avantReleve = [n = 0](Entrees_Fausses& f) mutable {
            f.curseur = ++n == 1 ? QPoint(10, 10) : QPoint(20, 20);
        };
        const QString b = bouton == 1 ? "L" : bouton == 2 ? "R" : "M";
        if (bouton == 1) {
            EXPECT_EQ(p.tick(), QStringList({"Move 0 0,0>10,10", "Down L 10,10"}));
            EXPECT_EQ(p.tick(), QStringList({QStringLiteral("Move %1 10,10>20,20").arg(ssLeft)}));
        } else {
            // No move for the refresh: the next tick starts from there.
            EXPECT_EQ(p.tick(), QStringList({"Move 0 0,0>10,10", QStringLiteral("Down %1 20,20").arg(b)}));
            EXPECT_EQ(p.tick(), QStringList());
        }
    }
}

TEST(HookTimer, TheStateAfterAnEventIsANewReading)
{
    tavtest::Application_Essai();
    Poller p;
    // The handler lets the key go: the flag stores what the second look
    // saw, so no up event follows.
    p.t->OnKeyDown = [&](THookTimer&, quint16 k) {
        p.journal << QStringLiteral("KeyDown %1").arg(k);
        p.f->bas[k] = false;
    };
    p.f->bas['A'] = true;
    EXPECT_EQ(p.tick(), QStringList({"KeyDown 65"}));
    EXPECT_EQ(p.tick(), QStringList());
    // Held again through the handler: reported once, up when let go.
    p.t->OnKeyDown = [&](THookTimer&, quint16 k) { p.journal << QStringLiteral("KeyDown %1").arg(k); };
    p.f->bas['A'] = true;
    EXPECT_EQ(p.tick(), QStringList({"KeyDown 65"}));
    p.f->bas['A'] = false;
    EXPECT_EQ(p.tick(), QStringList({"KeyUp 65"}));
}

TEST(HookTimer, WithoutAKeyHandlerTheKeyboardIsNeverAsked)
{
    tavtest::Application_Essai();
    Poller p(false);
    a(3, 4, {1, 16, 65, 160})(*p.f);
    EXPECT_EQ(p.tick(), QStringList({"Move 0 0,0>3,4", "Down L 3,4"}));
    EXPECT_EQ(p.f->relevesClavier, 0);
    EXPECT_EQ(p.f->demandes, (std::set<int>{1, 2, 4, 16, 17, 18}));
    // The modifiers still make the shift state.
    a(4, 4, {1, 16})(*p.f);
    EXPECT_EQ(p.tick(), QStringList({QStringLiteral("Move %1 3,4>4,4").arg(ssLeft | ssShift)}));

    // With one, all 256 are read, through a reading of the keyboard.
    Poller q;
    q.tick();
    EXPECT_EQ(q.f->demandes.size(), 256u);
    EXPECT_GT(q.f->relevesClavier, 0);
}

TEST(HookTimer, ResetCapturesOrClearsAndStoppingKeepsTheState)
{
    tavtest::Application_Essai();
    Poller p;
    a(30, 40, {1, 65})(*p.f);
    p.t->Reset(true);
    EXPECT_EQ(p.tick(), QStringList());
    p.t->Reset(false);
    EXPECT_EQ(p.tick(), QStringList({"Move 0 0,0>30,40", "Down L 30,40", "KeyDown 65"}));

    // Enabled again after a while: one move and every key that changed.
    p.t->start();
    QTRY_VERIFY(p.f->releves > 5);
    p.t->stop();
    a(50, 60, {2})(*p.f);
    p.journal.clear();
    p.t->start();
    QTRY_VERIFY(!p.journal.isEmpty());
    p.t->stop();
    EXPECT_EQ(p.journal, QStringList({QStringLiteral("Move %1 30,40>50,60").arg(ssLeft), "Up L 50,60",
                                      "Down R 50,60", "KeyUp 65"}));
}

TEST(HookTimer, WithoutASourceNothingHappens)
{
    tavtest::Application_Essai();
    THookTimer t(nullptr);
    bool appele = false;
    t.OnMouseMove = [&](THookTimer&, TShiftState, qint32, qint32, qint32, qint32) { appele = true; };
    t.Poll();
    t.Reset(true);
    EXPECT_FALSE(appele);
    EXPECT_EQ(t.Curseur_Lu(), QPoint());
}
