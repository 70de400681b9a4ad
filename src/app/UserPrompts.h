#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box and file dialog of the main window goes through this seam, so that GUI tests
// can script the answers and read back what the user would have seen.
class CUserPrompts
{
public:
    virtual ~CUserPrompts() = default;

    // Shows a modal box and returns the button that closed it.
    virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text, QMessageBox::StandardButtons buttons) = 0;
    // Return an empty string when the user cancels.
    virtual QString save_file_name(QWidget *parent, const QString &caption, const QString &proposed,
                                   const QString &filter) = 0;
    virtual QString open_file_name(QWidget *parent, const QString &caption, const QString &filter) = 0;
};

// The real dialogs.
class CWidgetPrompts : public CUserPrompts
{
public:
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons) override;
    QString save_file_name(QWidget *parent, const QString &caption, const QString &proposed,
                           const QString &filter) override;
    QString open_file_name(QWidget *parent, const QString &caption, const QString &filter) override;
};
