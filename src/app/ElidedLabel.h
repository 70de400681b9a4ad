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

    // The text, and as its tool tip the whole text with `more` below it; nothing is done when both
    // are the same.
    void show_text(const QString &text, const QString &more = QString());

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
