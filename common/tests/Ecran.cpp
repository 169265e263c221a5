/*
 * Drives real X windows from a test through two channels: xdotool processes, run with Lance, to
 * find, focus and type into them, and a direct XCB connection for the close request. A window is
 * passed around as the decimal id text that xdotool prints, so what Fenetre_Attendue returns goes
 * straight into Fenetre_Clavier, Fenetre_Tape or Fermeture_Demandee. The waits poll through
 * QTest::qWaitFor, which runs the Qt event loop between tries. No state is kept between calls.
 */
#include "Ecran.h"

#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace tavtest {

namespace {
const QString kXdotool = QStringLiteral("/usr/bin/xdotool");

// xdotool reads titles as POSIX extended regular expressions.
QString titreExact(const QString& titre)
{
    // The anchors bind the pattern to the whole title and the backslashes make special characters
    // literal: "Lot (2)" becomes "^Lot \(2\)$", which does not match "Lot (2) bis".
    QString motif = QStringLiteral("^");
    for (const QChar c : titre) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            motif += QLatin1Char('\\');
        motif += c;
    }
    return motif + QLatin1Char('$');
}

// xdotool search exits with an error when nothing matches, so the exit code is not looked at and
// no match simply gives an empty text. Ids come one a line and the first is kept: "41\n42" gives
// "41".
QString premiereVisible(const QString& titre)
{
    const Resultat r = Lance(kXdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), titreExact(titre)});
    return QString::fromUtf8(r.sortie).trimmed().section(QLatin1Char('\n'), 0, 0);
}
} // namespace

QString Xdotool(const QStringList& arguments)
{
    const Resultat r = Lance(kXdotool, arguments);
    // EXPECT records the failure without leaving the function, so the caller still gets whatever
    // was printed.
    EXPECT_EQ(r.code, 0) << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                         << r.erreurs.toStdString();
    return QString::fromUtf8(r.sortie).trimmed();
}

QString Fenetre_Attendue(const QString& titre, int ms)
{
    // The predicate stores the id while testing it, so the last try's answer is what gets
    // returned, empty after a timeout.
    QString id;
    (void)QTest::qWaitFor([&] { return !(id = premiereVisible(titre)).isEmpty(); }, ms);
    return id;
}

bool Fenetre_Visible(const QString& titre)
{
    return !premiereVisible(titre).isEmpty();
}

bool Fenetre_Disparue(const QString& titre, int ms)
{
    return QTest::qWaitFor([&] { return premiereVisible(titre).isEmpty(); }, ms);
}

bool Fenetre_Clavier(const QString& fenetre, int ms)
{
    return QTest::qWaitFor([&] {
        // With -f xdotool reports the exact window that holds the focus, instead of climbing to a
        // parent window that looks like a top-level one.
        const Resultat r = Lance(kXdotool, {QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
        return r.code == 0 && QString::fromUtf8(r.sortie).trimmed() == fenetre;
    }, ms);
}

void Fenetre_Tape(const QString& fenetre, const QString& texte, const QString& touche)
{
    // Returns once the server has moved the focus: it sends the program the
    // focus change before the keys that follow, and the toolkit handles
    // them in that order.
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), fenetre});
    // The "--" ends the options, so a text that starts with "-" is typed and not parsed.
    if (!texte.isEmpty())
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--"), texte});
    Xdotool({QStringLiteral("key"), touche});
}

bool Fermeture_Demandee(const QString& fenetre)
{
    // The X connection library that the window system's platform plugin
    // loads anyway, reached without linking the tests to it.
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return false;
    // These structures and the function types below restate XCB's own declarations. Cookies travel
    // by value and replies are read in place, so sizes and field order must match the library
    // exactly.
    struct Cookie {
        unsigned int sequence;
    };
    struct ReponseAtome {
        quint8 type, pad;
        quint16 sequence;
        quint32 longueur, atome;
    };
    using Connecte = void* (*)(const char*, int*);
    using Atome = Cookie (*)(void*, quint8, quint16, const char*);
    using AtomeReponse = ReponseAtome* (*)(void*, Cookie, void**);
    using Envoie = Cookie (*)(void*, quint8, quint32, quint32, const char*);
    using Verifie = void* (*)(void*, Cookie);
    using Deconnecte = void (*)(void*);
    auto connecte = reinterpret_cast<Connecte>(::dlsym(xcb, "xcb_connect"));
    auto atome = reinterpret_cast<Atome>(::dlsym(xcb, "xcb_intern_atom"));
    auto atomeReponse = reinterpret_cast<AtomeReponse>(::dlsym(xcb, "xcb_intern_atom_reply"));
    auto envoie = reinterpret_cast<Envoie>(::dlsym(xcb, "xcb_send_event_checked"));
    auto verifie = reinterpret_cast<Verifie>(::dlsym(xcb, "xcb_request_check"));
    auto deconnecte = reinterpret_cast<Deconnecte>(::dlsym(xcb, "xcb_disconnect"));
    bool envoye = false;
    if (connecte && atome && atomeReponse && envoie && verifie && deconnecte) {
        void* c = connecte(nullptr, nullptr);
        // Asks the server for the number of a named atom, creating it if needed (the 0 argument).
        // The reply is allocated with malloc and belongs to the caller. A failed connection yields
        // no reply, hence 0, and the function then returns false.
        auto atomeDe = [&](const char* nom) -> quint32 {
            ReponseAtome* r = atomeReponse(c, atome(c, 0, quint16(std::strlen(nom)), nom), nullptr);
            const quint32 a = r ? r->atome : 0;
            std::free(r);
            return a;
        };
        const quint32 protocoles = atomeDe("WM_PROTOCOLS");
        const quint32 suppression = atomeDe("WM_DELETE_WINDOW");
        if (protocoles && suppression) {
            // A client message event, 32 bytes as the protocol lays it out.
            quint8 e[32] = {};
            e[0] = 33; // ClientMessage
            e[1] = 32; // format
            // Window, message type and first data word go in at offset 4, after the type, the
            // format and a two-byte sequence number; the other data words stay 0. The event is
            // sent with an empty mask, which delivers it to the client that created the window.
            const quint32 mots[3] = {fenetre.toUInt(), protocoles, suppression};
            std::memcpy(e + 4, mots, sizeof mots);
            // The check waits for the server's answer, so that the request
            // is handled before the connection closes.
            void* erreur = verifie(c, envoie(c, 0, mots[0], 0, reinterpret_cast<const char*>(e)));
            envoye = erreur == nullptr;
            std::free(erreur);
        }
        deconnecte(c);
    }
    ::dlclose(xcb);
    return envoye;
}

} // namespace tavtest
