// The window shut to user input while a long step of its own runs (a card
// lookup that waits, the overlays of a large page being made): what the
// user does to it meanwhile is dropped, never queued for later. Other
// windows (the list of the Vitale card, message boxes) are not touched,
// nor is a close request: the window decides what that does.
#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace cerfa {

class Saisie_Bloquee : public QObject {
public:
    explicit Saisie_Bloquee(QWidget* fenetre);
    ~Saisie_Bloquee() override;
    Saisie_Bloquee(const Saisie_Bloquee&) = delete;
    Saisie_Bloquee& operator=(const Saisie_Bloquee&) = delete;

    bool eventFilter(QObject* objet, QEvent* ev) override;

private:
    QWidget* m_fenetre;
};

} // namespace cerfa
