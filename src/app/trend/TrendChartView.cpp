/*
 * Turns wheel, move, leave and release events into changes of the time axis and signals for the
 * owner. A wheel step announces itself, sets the new range, then reports the zoom. Moves and
 * cursor zooms share one conversion from view point to time.
 */
#include "TrendChartView.h"

#include <QtCharts/QValueAxis>

#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <QWheelEvent>

CTrendChartView::CTrendChartView(QWidget *parent)
    : QChartView(parent)
{
    setRubberBand(QChartView::HorizontalRubberBand);
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
}

double CTrendChartView::time_at(const QPointF &view_point) const
{
    // Linear across the plot and not clamped: with 0 to 60 s over 600 pixels, 200 pixels from the
    // left edge is 20 s.
    const auto axes = chart()->axes(Qt::Horizontal);
    const auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.front());
    const QRectF plot = chart()->plotArea();
    if (!axis || plot.width() <= 0)
        return 0.0;
    const QPointF in_scene = mapToScene(view_point.toPoint());
    return axis->min() + (in_scene.x() - plot.left()) / plot.width() * (axis->max() - axis->min());
}

void CTrendChartView::wheelEvent(QWheelEvent *event)
{
    const auto axes = chart()->axes(Qt::Horizontal);
    auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.front());
    // One wheel notch is 120; smaller deltas give 0 and go to the base class.
    const int steps = event->angleDelta().y() / 120;
    if (!axis || steps == 0) {
        QChartView::wheelEvent(event);
        return;
    }
    const double span = axis->max() - axis->min();
    emit span_about_to_change();
    if (event->modifiers() & Qt::ShiftModifier) {
        const double shift = -steps * span / 10;
        axis->setRange(axis->min() + shift, axis->max() + shift);
    } else {
        // The time under the cursor keeps its place: 0 to 60 s with the cursor at 20 becomes 4 to
        // 52 after one notch in.
        const double at = time_at(event->position());
        const double factor = std::pow(steps > 0 ? 0.8 : 1.25, std::abs(steps));
        axis->setRange(at - (at - axis->min()) * factor, at + (axis->max() - at) * factor);
    }
    event->accept();
    emit user_zoomed();
}

void CTrendChartView::mouseMoveEvent(QMouseEvent *event)
{
    emit cursor_moved(time_at(event->pos()));
    QChartView::mouseMoveEvent(event);
}

void CTrendChartView::leaveEvent(QEvent *event)
{
    emit cursor_left();
    QChartView::leaveEvent(event);
}

void CTrendChartView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool zoomed = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    // The base class applies the rubber band first, so listeners to the signal find the new range.
    QChartView::mouseReleaseEvent(event);
    if (zoomed)
        emit user_zoomed();
}
