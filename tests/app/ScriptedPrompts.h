#pragma once

#include "UserPrompts.h"

#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

// The prompt seam for GUI tests: every box and file dialog is recorded, and each one is answered
// from a queue the test fills beforehand. A prompt that finds its queue empty is recorded in
// `unexpected` and gets a neutral answer (QMessageBox::NoButton, or an empty path, i.e. cancel);
// end a test with VERIFY_NO_UNEXPECTED_PROMPTS(prompts) so that it fails loudly.
//
//     auto prompts = std::make_shared<CScriptedPrompts>();
//     prompts->answer_next_box(QMessageBox::Yes);
//     CTovoSoftMainWindow window({prompts, "en_US"});
//     ... trigger a command ...
//     QCOMPARE(prompts->boxes.last().title, QString("..."));
//     VERIFY_NO_UNEXPECTED_PROMPTS(*prompts);
class CScriptedPrompts : public CUserPrompts
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        // The text behind the details button; empty for a box without one.
        QString details;
        // What the buttons were renamed to, and the one Enter gives, for a choice.
        QMap<QMessageBox::StandardButton, QString> labels;
        QMessageBox::StandardButton default_button;
    };
    struct FileDialog
    {
        bool save;
        QString caption;
        QString proposed;  // empty for open dialogs
        QString filter;
        QString default_suffix;  // empty for open dialogs
    };
    using BoxAnswer = std::function<QMessageBox::StandardButton(const Box &)>;

    // Answers the next box with this button.
    void answer_next_box(QMessageBox::StandardButton button)
    {
        box_answers.enqueue([button](const Box &) { return button; });
    }
    // Answers the next box by running `answer` while the box would be up (e.g. to look at the
    // window's state at that moment); its result is the button that closes the box.
    void answer_next_box(BoxAnswer answer) { box_answers.enqueue(std::move(answer)); }
    // The path the next file dialog returns; an empty text means the user cancelled.
    void answer_next_file(const QString &path) { file_answers.enqueue(path); }

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons) override
    {
        return message_with_details(parent, icon, title, text, QString(), buttons);
    }

    QMessageBox::StandardButton message_with_details(QWidget *, QMessageBox::Icon icon, const QString &title,
                                                     const QString &text, const QString &details,
                                                     QMessageBox::StandardButtons buttons) override
    {
        return record_and_answer({icon, title, text, buttons, details, {}, QMessageBox::NoButton});
    }

    QMessageBox::StandardButton choice(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                                       QMessageBox::StandardButtons buttons,
                                       const QMap<QMessageBox::StandardButton, QString> &labels,
                                       QMessageBox::StandardButton default_button) override
    {
        return record_and_answer({icon, title, text, buttons, QString(), labels, default_button});
    }

    QMessageBox::StandardButton record_and_answer(const Box &box)
    {
        boxes.append(box);
        if (box_answers.isEmpty()) {
            unexpected.append(QStringLiteral("message box \"%1\": %2").arg(box.title, box.text));
            return QMessageBox::NoButton;
        }
        return box_answers.dequeue()(box);
    }

    QString save_file_name(QWidget *, const QString &caption, const QString &proposed, const QString &filter,
                           const QString &default_suffix) override
    {
        return file_dialog({true, caption, proposed, filter, default_suffix});
    }

    QString open_file_name(QWidget *, const QString &caption, const QString &filter) override
    {
        return file_dialog({false, caption, QString(), filter, QString()});
    }

    QString describe_unexpected() const
    {
        return QStringLiteral("prompts that the test did not script:\n  ") + unexpected.join(QStringLiteral("\n  "));
    }
    // Answers queued but never asked for.
    int unused_answers() const { return box_answers.size() + file_answers.size(); }

    QList<Box> boxes;
    QList<FileDialog> file_dialogs;
    QStringList unexpected;

private:
    QString file_dialog(const FileDialog &dialog)
    {
        file_dialogs.append(dialog);
        if (file_answers.isEmpty()) {
            unexpected.append(QStringLiteral("%1 dialog \"%2\"").arg(dialog.save ? "save" : "open", dialog.caption));
            return QString();
        }
        return file_answers.dequeue();
    }

    QQueue<BoxAnswer> box_answers;
    QQueue<QString> file_answers;
};

#define VERIFY_NO_UNEXPECTED_PROMPTS(prompts)                                                     \
    do {                                                                                          \
        QVERIFY2((prompts).unexpected.isEmpty(), qPrintable((prompts).describe_unexpected()));    \
        QVERIFY2((prompts).unused_answers() == 0, "the test scripted answers that nobody asked for"); \
    } while (false)
