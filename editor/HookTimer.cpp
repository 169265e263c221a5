#include "HookTimer.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>

namespace cerfa {

namespace {

// The codes a tick looks at when no key handler is set: the buttons, and
// the modifiers that a move's shift state is made of.
constexpr int Codes_Souris[] = {vk::LButton, vk::RButton, vk::MButton, vk::Shift, vk::Control, vk::Menu};

bool estBouton(int code)
{
    return code == vk::LButton || code == vk::RButton || code == vk::MButton;
}

Qt::MouseButton bouton(int code)
{
    return code == vk::LButton ? Qt::LeftButton : code == vk::RButton ? Qt::RightButton : Qt::MiddleButton;
}

// ------------------------------------------------------------------ X11

// The virtual-key code of an X keysym (0: none). Shift, Control and Alt
// give their left and right codes here; their generic codes come from the
// pointer's modifier mask.
int codeKeysym(quint32 s)
{
    if (s >= 'a' && s <= 'z')
        return int(s - 'a' + 'A');
    if ((s >= 'A' && s <= 'Z') || (s >= '0' && s <= '9') || s == ' ')
        return int(s);
    if (s >= 0xffbe && s <= 0xffd5)  // F1 .. F24
        return 112 + int(s - 0xffbe);
    if (s >= 0xffb0 && s <= 0xffb9)  // KP_0 .. KP_9
        return 96 + int(s - 0xffb0);
    switch (s) {
    case 0xff08: return 8;    // BackSpace
    case 0xff09: return 9;    // Tab
    case 0xff0d: return 13;   // Return
    case 0xff8d: return 13;   // KP_Enter
    case 0xff13: return 19;   // Pause
    case 0xffe5: return 20;   // Caps_Lock
    case 0xff1b: return 27;   // Escape
    case 0xff55: return 33;   // Prior
    case 0xff56: return 34;   // Next
    case 0xff57: return 35;   // End
    case 0xff50: return 36;   // Home
    case 0xff51: return 37;   // Left
    case 0xff52: return 38;   // Up
    case 0xff53: return 39;   // Right
    case 0xff54: return 40;   // Down
    case 0xff61: return 44;   // Print
    case 0xff63: return 45;   // Insert
    case 0xffff: return 46;   // Delete
    case 0xffeb: return 91;   // Super_L
    case 0xffec: return 92;   // Super_R
    case 0xff67: return 93;   // Menu
    case 0xffaa: return 106;  // KP_Multiply
    case 0xffab: return 107;  // KP_Add
    case 0xffac: return 108;  // KP_Separator
    case 0xffad: return 109;  // KP_Subtract
    case 0xffae: return 110;  // KP_Decimal
    case 0xffaf: return 111;  // KP_Divide
    case 0xff7f: return 144;  // Num_Lock
    case 0xff14: return 145;  // Scroll_Lock
    case 0xffe1: return vk::LShift;
    case 0xffe2: return vk::RShift;
    case 0xffe3: return vk::LControl;
    case 0xffe4: return vk::RControl;
    case 0xffe9: return vk::LMenu;
    case 0xffea: return vk::RMenu;
    case 0xfe03: return vk::RMenu;  // ISO_Level3_Shift (AltGr)
    case ';': return 186;
    case '=': case '+': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    case '<': return 226;
    default: return 0;
    }
}

// The X server's pointer and keymap, on a connection of its own: on Qt's,
// the replies queue behind Qt's traffic and a tick costs about twice as
// much.
class Entrees_X11 final : public Etat_Entrees {
public:
    explicit Entrees_X11(xcb_connection_t* connexionQt)
    {
        m_propre = xcb_connect(nullptr, nullptr);
        if (m_propre && !xcb_connection_has_error(m_propre)) {
            m_c = m_propre;
        } else {
            if (m_propre)
                xcb_disconnect(m_propre);
            m_propre = nullptr;
            m_c = connexionQt;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        m_racine = it.rem ? it.data->root : 0;
        carte(setup);
    }
    ~Entrees_X11() override
    {
        if (m_propre)
            xcb_disconnect(m_propre);
    }

    void Releve(bool clavier) override
    {
        const xcb_query_pointer_cookie_t p = xcb_query_pointer(m_c, m_racine);
        xcb_query_keymap_cookie_t k{};
        if (clavier)
            k = xcb_query_keymap(m_c);
        if (xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(m_c, p, nullptr)) {
            m_x = r->root_x;
            m_y = r->root_y;
            m_masque = r->mask;
            std::free(r);
        }
        m_clavier = false;
        if (clavier) {
            if (xcb_query_keymap_reply_t* r = xcb_query_keymap_reply(m_c, k, nullptr)) {
                for (int i = 0; i < 32; ++i)
                    m_touches[i] = r->keys[i];
                m_clavier = true;
                std::free(r);
            }
        }
    }

    QPoint Curseur() const override
    {
        // Qt's own mapping of server pixels: a screen's origin stays, the
        // offset from it is divided by the screen's ratio, then rounded.
        const QPoint natif(m_x, m_y);
        QScreen* ecran = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            const QRect n(g.topLeft(), g.size() * s->devicePixelRatio());
            if (n.contains(natif)) {
                ecran = s;
                break;
            }
        }
        if (!ecran)
            return natif;
        const QPointF o = ecran->geometry().topLeft();
        return (QPointF(natif - o.toPoint()) / ecran->devicePixelRatio() + o).toPoint();
    }

    bool Enfoncee(int code) const override
    {
        switch (code) {
        case vk::LButton: return m_masque & XCB_BUTTON_MASK_1;
        case vk::RButton: return m_masque & XCB_BUTTON_MASK_3;  // X's button 3 is the right one
        case vk::MButton: return m_masque & XCB_BUTTON_MASK_2;
        case vk::Shift: return m_masque & XCB_MOD_MASK_SHIFT;
        case vk::Control: return m_masque & XCB_MOD_MASK_CONTROL;
        case vk::Menu: return m_masque & XCB_MOD_MASK_1;
        default: break;
        }
        if (!m_clavier || code < 0 || code > 255)
            return false;
        for (int kc : m_keycodes[code])
            if (kc && (m_touches[kc / 8] >> (kc % 8) & 1))
                return true;
        return false;
    }

private:
    // Which keycodes give each virtual-key code, from the server's
    // keyboard mapping (the first of a key's two first keysyms that has a
    // code: a keypad key gives its digit).
    void carte(const xcb_setup_t* setup)
    {
        const int min = setup->min_keycode, max = setup->max_keycode;
        const xcb_get_keyboard_mapping_cookie_t c =
            xcb_get_keyboard_mapping(m_c, xcb_keycode_t(min), quint8(max - min + 1));
        xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(m_c, c, nullptr);
        if (!r)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        const int par = r->keysyms_per_keycode;
        for (int kc = min; kc <= max && par > 0; ++kc) {
            int code = 0;
            for (int i = 0; i < std::min(par, 2) && !code; ++i)
                code = codeKeysym(syms[(kc - min) * par + i]);
            if (!code)
                continue;
            for (int& place : m_keycodes[code])
                if (!place) {
                    place = kc;
                    break;
                }
        }
        std::free(r);
    }

    xcb_connection_t* m_propre = nullptr;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_racine = 0;
    qint32 m_x = 0, m_y = 0;
    quint16 m_masque = 0;
    bool m_clavier = false;
    quint8 m_touches[32] = {};
    int m_keycodes[256][4] = {};  // up to four keys per code
};

} // namespace

std::unique_ptr<Etat_Entrees> Entrees_Plateforme()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<Entrees_X11>(x11->connection());
}

// ------------------------------------------------------------ the poller

THookTimer::THookTimer(std::unique_ptr<Etat_Entrees> entrees, QObject* parent)
    : QTimer(parent), m_entrees(std::move(entrees))
{
    setTimerType(Qt::PreciseTimer);
    setInterval(1);
    connect(this, &QTimer::timeout, this, &THookTimer::Poll);
    Reset(false);
}

void THookTimer::Reset(bool capture)
{
    m_touches.fill(false);
    m_x = m_y = 0;
    if (!capture || !m_entrees)
        return;
    m_entrees->Releve(true);
    for (int k = 0; k < 256; ++k)
        m_touches[k] = m_entrees->Enfoncee(k);
    const QPoint p = m_entrees->Curseur();
    m_x = p.x();
    m_y = p.y();
}

QPoint THookTimer::Curseur_Lu()
{
    if (!m_entrees)
        return QPoint();
    m_entrees->Releve(false);
    return m_entrees->Curseur();
}

void THookTimer::Poll()
{
    if (!m_entrees)
        return;
    Etat_Entrees& e = *m_entrees;
    // Without a key handler the keyboard is never read: only the buttons
    // and the modifiers of the shift state are asked.
    const bool clavier = bool(OnKeyDown) || bool(OnKeyUp);
    e.Releve(clavier);
    const QPoint p = e.Curseur();
    if (p.x() != m_x || p.y() != m_y) {
        TShiftState s = 0;
        if (m_touches[vk::Shift]) s |= ssShift;
        if (m_touches[vk::Control]) s |= ssCtrl;
        if (m_touches[vk::Menu]) s |= ssAlt;
        if (m_touches[vk::LButton]) s |= ssLeft;
        if (m_touches[vk::RButton]) s |= ssRight;
        if (m_touches[vk::MButton]) s |= ssMiddle;
        if (OnMouseMove)
            OnMouseMove(*this, s, m_x, m_y, p.x(), p.y());
        m_x = p.x();
        m_y = p.y();
    }
    auto code = [&](int k) {
        const bool bas = e.Enfoncee(k);
        if (bas == m_touches[k])
            return;
        const bool monte = m_touches[k];
        if (estBouton(k)) {
            if (k != vk::LButton) {
                e.Releve(clavier);
                const QPoint q = e.Curseur();
                m_x = q.x();
                m_y = q.y();
            }
            const auto& f = monte ? OnMouseUp : OnMouseDown;
            if (f)
                f(*this, bouton(k), m_x, m_y);
        } else {
            const auto& f = monte ? OnKeyUp : OnKeyDown;
            if (f)
                f(*this, quint16(k));
        }
        // The state after the event is a new reading, as a second query
        // of the key would be.
        e.Releve(clavier);
        m_touches[k] = e.Enfoncee(k);
    };
    if (clavier) {
        for (int k = 0; k < 256; ++k)
            code(k);
    } else {
        for (int k : Codes_Souris)
            code(k);
    }
}

} // namespace cerfa
