// The global input poller: a 1 ms timer that reports mouse and keyboard
// activity anywhere on the desktop, whatever window has the focus or lies
// under the cursor. It installs nothing: at each tick it reads the cursor
// position and the state of the virtual-key codes (Windows numbering, 0 to
// 255), compares them with the previous tick's and fires an event for each
// change. Template creation drives the red placement box with it.
//
// The platform is read through Etat_Entrees: on X11 the server's pointer
// and keymap (Entrees_Plateforme); in tests a fake. No widget code here.
#pragma once

#include <QPoint>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

namespace cerfa {

// Virtual-key codes the poller gives a meaning of its own.
namespace vk {
inline constexpr int LButton = 1, RButton = 2, MButton = 4;
inline constexpr int XButton1 = 5, XButton2 = 6;
inline constexpr int Shift = 16, Control = 17, Menu = 18;
inline constexpr int LShift = 160, RShift = 161, LControl = 162, RControl = 163, LMenu = 164,
                     RMenu = 165;
} // namespace vk

// The platform's cursor and key states. Releve() asks the platform once;
// Curseur() and Enfoncee() answer from that reading. A reading made with
// clavier false need not look at the keyboard: only the codes of the
// mouse buttons and of Shift, Control and Alt (1, 2, 4, 16, 17, 18) are
// then answered, every other code is up.
class Etat_Entrees {
public:
    virtual ~Etat_Entrees() = default;
    virtual void Releve(bool clavier) = 0;
    // The cursor in Qt's global coordinates (as QCursor::pos() gives them).
    virtual QPoint Curseur() const = 0;
    virtual bool Enfoncee(int code) const = 0;
};

// The reader of the platform the program runs on: the X server's pointer
// and keymap on X11 (platform "xcb" with a live connection); nullptr
// elsewhere (Wayland, offscreen), where no global state can be read.
std::unique_ptr<Etat_Entrees> Entrees_Plateforme();

// The shift state of a move: the modifiers and buttons held at the end of
// the previous tick. ssDouble is never set.
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;

class THookTimer : public QTimer {
    Q_OBJECT
public:
    // The reader may be null: the timer then never ticks (Poll does
    // nothing). Created stopped, interval 1 ms, precise.
    explicit THookTimer(std::unique_ptr<Etat_Entrees> entrees, QObject* parent = nullptr);

    // Empty = no handler. Sender is the component; positions are global.
    std::function<void(THookTimer& Sender, Qt::MouseButton Button, qint32 X, qint32 Y)> OnMouseDown;
    std::function<void(THookTimer& Sender, TShiftState Shift, qint32 PrevX, qint32 PrevY, qint32 X,
                       qint32 Y)>
        OnMouseMove;
    std::function<void(THookTimer& Sender, Qt::MouseButton Button, qint32 X, qint32 Y)> OnMouseUp;
    std::function<void(THookTimer& Sender, quint16 Key)> OnKeyDown;
    std::function<void(THookTimer& Sender, quint16 Key)> OnKeyUp;

    // One tick.
    virtual void Poll();
    // false: every flag up and the position (0, 0); true: the current
    // states and cursor.
    virtual void Reset(bool capture);

    // The reader (null off X11), for handlers that read the cursor
    // themselves, so that one source drives the ticks and the handlers.
    Etat_Entrees* Entrees() const { return m_entrees.get(); }
    // Another source (a test's fake); the stored state stays.
    void Entrees_Fixe(std::unique_ptr<Etat_Entrees> entrees) { m_entrees = std::move(entrees); }
    // A fresh reading of the cursor ((0, 0) without a reader).
    QPoint Curseur_Lu();

private:
    std::unique_ptr<Etat_Entrees> m_entrees;
    qint32 m_x = 0, m_y = 0;
    std::array<bool, 256> m_touches{};
};

} // namespace cerfa
