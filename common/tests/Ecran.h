// What the tests that drive real windows share: xdotool on the test's X
// display (cmake/xvfb-test), windows waited for by their titles, and the
// close request a window manager sends.
#pragma once

#include <QString>
#include <QStringList>

namespace tavtest {

// Runs xdotool with these arguments; returns its output, trimmed. A run
// that fails fails the calling test.
QString Xdotool(const QStringList& arguments);

// The id of the first visible window with exactly this title, as soon as
// one shows; empty when none showed within ms.
QString Fenetre_Attendue(const QString& titre, int ms = 15000);
// Whether a visible window has exactly this title now.
bool Fenetre_Visible(const QString& titre);
// Waits until no visible window has this title; false when one still
// shows after ms.
bool Fenetre_Disparue(const QString& titre, int ms = 15000);

// Waits until the window has the X keyboard focus (what the program gives
// a window it shows and activates); false when it has not after ms.
bool Fenetre_Clavier(const QString& fenetre, int ms = 15000);

// Gives the window the keyboard, types the text and presses the key.
void Fenetre_Tape(const QString& fenetre, const QString& texte, const QString& touche = QStringLiteral("Return"));

// Asks a window to close as a window manager does: a WM_DELETE_WINDOW
// message of the WM_PROTOCOLS kind. Returns once the X server has handled
// the request (a server may drop what a client sent just before leaving),
// true when it was delivered without an error.
bool Fermeture_Demandee(const QString& fenetre);

} // namespace tavtest
