#include "TableKeyRouter.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>

namespace {

// Keys that belong to the window or the desktop, not to a value being typed.
bool has_command_modifier(const QKeyEvent &key)
{
    return key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

void enter(QWidget *editor)
{
    editor->setFocus(Qt::OtherFocusReason);
    // What is typed next replaces the shown value instead of being appended to it.
    if (auto *box = qobject_cast<QAbstractSpinBox *>(editor))
        box->selectAll();
}

} // namespace

CTableKeyRouter::CTableKeyRouter(QAbstractItemView *table, std::function<QWidget *()> editor_of_current_row)
    : QObject(table)
    , editor_of_current_row(std::move(editor_of_current_row))
{
    table->installEventFilter(this);
}

bool CTableKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (has_command_modifier(key))
        return false;
    QWidget *editor = editor_of_current_row();
    if (key.key() == Qt::Key_F2 || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (!editor)
            return false;
        enter(editor);
        return true;
    }
    const QString text = key.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    // Dropped on a row of digit lists: a list takes a typed digit as its choice, which commits.
    if (qobject_cast<QAbstractSpinBox *>(editor)) {
        if (!editor->hasFocus())
            enter(editor);
        QKeyEvent typed(QEvent::KeyPress, key.key(), key.modifiers(), text, key.isAutoRepeat(), key.count());
        QApplication::sendEvent(editor, &typed);
    }
    return true;
}
