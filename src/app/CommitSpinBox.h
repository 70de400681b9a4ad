#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QString>
#include <QValidator>

#include <optional>
#include <utility>

// A spin box that hands a value on only when the user commits it (Enter, a step, and leaving the
// box only where set_leaving_commits allows it), never per keystroke: a half-typed "4" of "45" must
// not reach a running drive. Escape, and leaving the box where it does not commit, put back the
// value shown before the typing. Typed text not yet handed on is drawn on a coloured ground.
// A number outside the limits, or with more places than shown, stays in the box as typed instead
// of being cut or refused keystroke by keystroke; committing it brings back the last value, so it
// is never rounded into a different value that then gets written.
template<class Box>
class CCommitSpinBox : public Box
{
public:
    explicit CCommitSpinBox(QWidget *parent = nullptr)
        : Box(parent)
    {
        this->setKeyboardTracking(false);
        this->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this] { set_typing(true); });
        QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this] { set_typing(false); });
    }

    // Whether leaving the box (another widget, a menu, a box coming up) hands the typed value on;
    // when not, the value shown before the typing comes back and nothing is handed on.
    void set_leaving_commits(bool commits) { leaving_commits = commits; }

    // True from the user's first keystroke until the text is committed or given up: a shown value
    // may then not be replaced from outside.
    bool is_typing() const { return typing; }
    // Shows a value that does not count as the user's: no change signal, and typing ends.
    void show_value(decltype(std::declval<const Box &>().value()) value)
    {
        const QSignalBlocker blocker(this);
        set_typing(false);
        this->setValue(value);
    }
    // Gives up the typed text: the value shown before it comes back, and nothing is handed on.
    void revert_typing()
    {
        if (typing)
            show_value(this->value());
    }
    // The number in the box as typed, whatever the limits; nothing while it is no number yet.
    std::optional<double> typed_number() const { return number_in(this->lineEdit()->text()); }
    // Where the typed text is seen by the user as it is, so that refusals can be explained there.
    QLineEdit *line() const { return this->lineEdit(); }

    QValidator::State validate(QString &text, int &pos) const override
    {
        const QValidator::State state = Box::validate(text, pos);
        if (state == QValidator::Invalid && number_in(text))
            return QValidator::Intermediate;
        return state;
    }

    // A step hands its value on at once: nothing typed is pending after it.
    void stepBy(int steps) override
    {
        Box::stepBy(steps);
        set_typing(false);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && typing) {
            revert_typing();
            event->accept();
            return;
        }
        Box::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        if (!leaving_commits && !(event->reason() == Qt::PopupFocusReason && own_popup_open()))
            revert_typing();
        Box::focusOutEvent(event);
    }

private:
    // The box's own context menu (copy, paste) is still part of the typing. It is a window of its
    // own, which QWidget::isAncestorOf does not look through.
    bool own_popup_open() const
    {
        for (const QWidget *w = QApplication::activePopupWidget(); w; w = w->parentWidget())
            if (w == this)
                return true;
        return false;
    }

    void set_typing(bool now)
    {
        if (typing == now)
            return;
        typing = now;
        // The palette, not a style sheet: the box keeps the style's look, and only the ground changes.
        QPalette shown = this->palette();
        shown.setColor(QPalette::Base, now ? QColor(255, 236, 153) : QApplication::palette(this).color(QPalette::Base));
        this->setPalette(shown);
    }

    std::optional<double> number_in(QString text) const
    {
        if (!this->prefix().isEmpty() && text.startsWith(this->prefix()))
            text.remove(0, this->prefix().size());
        if (!this->suffix().isEmpty() && text.endsWith(this->suffix()))
            text.chop(this->suffix().size());
        bool ok = false;
        const double number = this->locale().toDouble(text.trimmed(), &ok);
        if (!ok)
            return std::nullopt;
        return number;
    }

    bool typing = false;
    bool leaving_commits = true;
};

using CParamSpinBox = CCommitSpinBox<QSpinBox>;
using CParamDoubleSpinBox = CCommitSpinBox<QDoubleSpinBox>;
