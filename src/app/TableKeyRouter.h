#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;
class QWidget;

// Sends what the user types on a table row to that row's value editor. A digit (any printable key)
// goes into the editor as the first keystroke of a new value, F2 and Enter move into it; nothing
// typed on the table starts its search by first letters, which would move the current row, and
// with it the parameter an edit is meant for, away from the one the user picked.
class CTableKeyRouter : public QObject
{
    Q_OBJECT

public:
    // `editor_of_current_row` gives the editor that belongs to the table's current row, or null.
    CTableKeyRouter(QAbstractItemView *table, std::function<QWidget *()> editor_of_current_row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<QWidget *()> editor_of_current_row;
};
