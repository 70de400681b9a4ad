#include "UserPrompts.h"

#include <QAbstractButton>

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace {

// A message box is only as wide as its text, and a window manager cuts a longer title to fit the
// frame ("Communi… ort invalid"), so the box is made wide enough for the whole title. The title
// bar's font is the window manager's: measured bold, as title bars draw it.
void make_room_for_title(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont title_font = box.font();
    title_font.setBold(true);
    const int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle())
                      + CWidgetPrompts::TITLE_BAR_ALLOWANCE;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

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
    return show_box(parent, icon, title, text, details, buttons, {}, QMessageBox::NoButton);
}

QMessageBox::StandardButton CWidgetPrompts::choice(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                   const QString &text, QMessageBox::StandardButtons buttons,
                                                   const QMap<QMessageBox::StandardButton, QString> &labels,
                                                   QMessageBox::StandardButton default_button)
{
    return show_box(parent, icon, title, text, QString(), buttons, labels, default_button);
}

QMessageBox::StandardButton CWidgetPrompts::show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                     const QString &text, const QString &details,
                                                     QMessageBox::StandardButtons buttons,
                                                     const QMap<QMessageBox::StandardButton, QString> &labels,
                                                     QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    // Texts carry names from projects and files (a drive's name): never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
    for (auto label = labels.cbegin(); label != labels.cend(); ++label)
        if (QAbstractButton *button = box.button(label.key()))
            button->setText(label.value());
    make_room_for_title(box);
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
