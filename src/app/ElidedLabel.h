#pragma once

#include <QLabel>

// A label of the status bar: a long text (a drive's long name, a lost link's reason) never widens
// the window beyond the screen. What does not fit ends in "…", and the whole text is the tool tip.
// text() stays the whole text.
class CElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CElidedLabel(QWidget *parent = nullptr);

    // The text and its tool tip; nothing is done when it is the same text.
    void show_text(const QString &text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
