#pragma once

#include <QObject>

class QWidget;

// Keeps input that was not aimed at a value editor from changing a drive's value. An arrow or page
// key held together with Ctrl, Alt or Meta is a window manager's combination (switching desktops,
// moving windows) that reached the window, never a step; a wheel turned over an editor that the
// user has not clicked into belongs to what lies beneath. A plain arrow press in the focused
// editor is a deliberate step and passes.
class CStrayInputGuard : public QObject
{
    Q_OBJECT

public:
    explicit CStrayInputGuard(QObject *parent);

    void guard(QWidget *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
