#pragma once

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QString>
#include <QValidator>

#include <optional>
#include <utility>

// A spin box that hands a value on only when the user commits it (Enter, leaving the box after a
// change, a step), never per keystroke: a half-typed "4" of "45" must not reach a running drive.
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
        QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this] { typing = true; });
        QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this] { typing = false; });
    }

    // True from the user's first keystroke until the text is committed or given up: a shown value
    // may then not be replaced from outside.
    bool is_typing() const { return typing; }
    // Shows a value that does not count as the user's: no change signal, and typing ends.
    void show_value(decltype(std::declval<const Box &>().value()) value)
    {
        const QSignalBlocker blocker(this);
        typing = false;
        this->setValue(value);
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

private:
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
};

using CParamSpinBox = CCommitSpinBox<QSpinBox>;
using CParamDoubleSpinBox = CCommitSpinBox<QDoubleSpinBox>;
