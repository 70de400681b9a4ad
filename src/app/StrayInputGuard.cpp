/*
 * Filters the key and wheel events of the editors passed to guard(), of which one object can serve
 * several. Events it stops do not reach the editor; the others pass unchanged. No state is kept
 * between events.
 */
#include "StrayInputGuard.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace {

bool is_stepping_key(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

CStrayInputGuard::CStrayInputGuard(QObject *parent)
    : QObject(parent)
{
}

void CStrayInputGuard::guard(QWidget *editor)
{
    editor->installEventFilter(this);
}

bool CStrayInputGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers combination = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        // True swallows the key, and both conditions must hold: Ctrl+Up is stopped, while plain
        // Up, Shift+Up and Ctrl+C still reach the editor.
        return is_stepping_key(key->key()) && (key->modifiers() & combination);
    }
    if (event->type() == QEvent::Wheel) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && !widget->hasFocus()) {
            // Ignored, it goes on to the parent, which scrolls as if the editor were not there.
            event->ignore();
            return true;
        }
    }
    return false;
}
