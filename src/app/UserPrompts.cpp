#include "UserPrompts.h"

#include <QFileDialog>

QMessageBox::StandardButton CWidgetPrompts::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString CWidgetPrompts::save_file_name(QWidget *parent, const QString &caption, const QString &proposed,
                                       const QString &filter)
{
    // The save dialogs open with their filter chosen, not merely offered.
    QString selected_filter = filter;
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter, &selected_filter);
}

QString CWidgetPrompts::open_file_name(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}
