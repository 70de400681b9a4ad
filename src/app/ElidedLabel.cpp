/*
 * Keeps the whole text in the label and shortens it only while painting, so the cut follows the
 * current width.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace {

// Enough to tell what the label is about when the window is narrow.
constexpr int MINIMUM_CHARACTERS = 12;

} // namespace

CElidedLabel::CElidedLabel(QWidget *parent) : QLabel(parent)
{
}

void CElidedLabel::show_text(const QString &text, const QString &more)
{
    if (text != this->text())
        setText(text);
    const QString tip = more.isEmpty() ? text : text + QLatin1Char('\n') + more;
    if (tip != toolTip())
        setToolTip(tip);
}

QSize CElidedLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // The width taken by frame and margins, which the character estimate leaves out.
    const int frame = width() - contentsRect().width();
    // The smaller width wins: a text shorter than twelve average characters asks for no more than
    // it needs.
    hint.setWidth(std::min(hint.width(), fontMetrics().averageCharWidth() * MINIMUM_CHARACTERS + frame));
    return hint;
}

void CElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
