#include "UserPrompts.h"

#include <QFileDialog>

QMessageBox::StandardButton CWidgetPrompts::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons)
{
    return message_with_details(parent, icon, title, text, QString(), buttons);
}

QMessageBox::StandardButton CWidgetPrompts::message_with_details(QWidget *parent, QMessageBox::Icon icon,
                                                                 const QString &title, const QString &text,
                                                                 const QString &details,
                                                                 QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDetailedText(details);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString CWidgetPrompts::save_file_name(QWidget *parent, const QString &caption, const QString &proposed,
                                       const QString &filter, const QString &default_suffix)
{
    // An object rather than QFileDialog::getSaveFileName, which cannot add a suffix; native
    // dialogs are still used where the platform has them.
    QFileDialog dialog(parent, caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    // The save dialogs open with their first filter chosen, not merely offered.
    dialog.selectNameFilter(filter.section(QStringLiteral(";;"), 0, 0));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString CWidgetPrompts::open_file_name(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}
