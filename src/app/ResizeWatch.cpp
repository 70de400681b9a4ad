/*
 * Installs itself as an event filter on its parent widget and runs the callback before the widget
 * handles each resize.
 */
#include "ResizeWatch.h"

#include <QEvent>
#include <QWidget>

CResizeWatch::CResizeWatch(QWidget *widget, std::function<void()> resized)
    : QObject(widget)
    , resized(std::move(resized))
{
    widget->installEventFilter(this);
}

bool CResizeWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        resized();
    return QObject::eventFilter(watched, event);
}
