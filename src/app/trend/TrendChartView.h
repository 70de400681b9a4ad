#pragma once

#include <QtCharts/QChartView>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
QT_CHARTS_USE_NAMESPACE
#endif

// The chart's view with the trend's mouse: the wheel zooms the time axis around the cursor
// (with Shift it pans), a drag zooms into the dragged span, and the cursor's time is reported
// for the value read-out. Any zoom or pan is the user's: the owner stops the live scroll.
class CTrendChartView : public QChartView
{
    Q_OBJECT

public:
    // The view comes with an empty chart of its own, which the owner fills.
    explicit CTrendChartView(QWidget *parent = nullptr);

    // The time under a point of the view, in the time axis' seconds.
    double time_at(const QPointF &view_point) const;

signals:
    void cursor_moved(double seconds);
    void cursor_left();
    void user_zoomed();
    // Before the wheel moves the time axis: the owner empties the lines, which are then drawn
    // once for the new span instead of once more for the old points.
    void span_about_to_change();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
