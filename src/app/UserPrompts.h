#pragma once

#include <QMap>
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
    // The same with a long text that the box holds behind its details button. Prompts without
    // such a button show the box without the details.
    virtual QMessageBox::StandardButton message_with_details(QWidget *parent, QMessageBox::Icon icon,
                                                             const QString &title, const QString &text,
                                                             const QString &details,
                                                             QMessageBox::StandardButtons buttons)
    {
        Q_UNUSED(details);
        return message(parent, icon, title, text, buttons);
    }
    // A question whose answers are named for what they do: `labels` renames the standard buttons
    // (the one returned still says which was chosen), and Enter gives `default_button`. Prompts
    // that cannot rename show the box as it is.
    virtual QMessageBox::StandardButton choice(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                               const QString &text, QMessageBox::StandardButtons buttons,
                                               const QMap<QMessageBox::StandardButton, QString> &labels,
                                               QMessageBox::StandardButton default_button)
    {
        Q_UNUSED(labels);
        Q_UNUSED(default_button);
        return message(parent, icon, title, text, buttons);
    }
    // Return an empty string when the user cancels. `filter` may hold several filters separated by
    // ";;". A save dialog adds `default_suffix` (no dot) to a chosen name that has no suffix.
    virtual QString save_file_name(QWidget *parent, const QString &caption, const QString &proposed,
                                   const QString &filter, const QString &default_suffix) = 0;
    virtual QString open_file_name(QWidget *parent, const QString &caption, const QString &filter) = 0;

    // A critical box for a failure the system reports (a file that cannot be opened or written):
    // `text` says in the user's language what failed and what to do; the system's own words, which
    // come in its language, wait behind the details button.
    QMessageBox::StandardButton system_failure(QWidget *parent, const QString &title, const QString &text,
                                               const QString &system_words,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok)
    {
        return message_with_details(parent, QMessageBox::Critical, title, text, system_words, buttons);
    }
};

// The real dialogs.
class CWidgetPrompts : public CUserPrompts
{
public:
    // What a window frame needs beside a message box's title: its icon, its buttons and margins.
    static constexpr int TITLE_BAR_ALLOWANCE = 160;

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton message_with_details(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                     const QString &text, const QString &details,
                                                     QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton choice(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text, QMessageBox::StandardButtons buttons,
                                       const QMap<QMessageBox::StandardButton, QString> &labels,
                                       QMessageBox::StandardButton default_button) override;
    QString save_file_name(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                           const QString &default_suffix) override;
    QString open_file_name(QWidget *parent, const QString &caption, const QString &filter) override;

private:
    static QMessageBox::StandardButton show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text, const QString &details,
                                                QMessageBox::StandardButtons buttons,
                                                const QMap<QMessageBox::StandardButton, QString> &labels,
                                                QMessageBox::StandardButton default_button);
};
