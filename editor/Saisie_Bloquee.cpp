#include "Saisie_Bloquee.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace cerfa {

Saisie_Bloquee::Saisie_Bloquee(QWidget* fenetre) : m_fenetre(fenetre)
{
    qApp->installEventFilter(this);
}

Saisie_Bloquee::~Saisie_Bloquee()
{
    qApp->removeEventFilter(this);
}

bool Saisie_Bloquee::eventFilter(QObject* objet, QEvent* ev)
{
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* w = qobject_cast<QWidget*>(objet);
        if (!w) {
            if (auto* fen = qobject_cast<QWindow*>(objet))
                return m_fenetre->windowHandle() == fen;
            return false;
        }
        return w->window() == m_fenetre;
    }
    default:
        return false;
    }
}

} // namespace cerfa
