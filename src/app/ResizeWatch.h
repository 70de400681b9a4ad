#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Calls back each time a widget has been resized: for layouts that depend on the room a view has,
// which a splitter, a dock or the window may change at any time.
class CResizeWatch : public QObject
{
    Q_OBJECT

public:
    // Owned by `widget`.
    CResizeWatch(QWidget *widget, std::function<void()> resized);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> resized;
};
