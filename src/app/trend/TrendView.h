#pragma once

#include "TrendChartView.h"
#include "TrendRecorder.h"

#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CUserPrompts;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class CTrendView;
}

// The trend: the recorder's live ring or one of its captures as a chart against time, one axis
// per unit, the state codes as markers where they change, the value under the cursor, and the
// list of captures. It only shows and exports what the recorder holds; the window feeds it.
class CTrendView : public QWidget
{
    Q_OBJECT

public:
    // The time the live view shows until the user zooms.
    static constexpr double LIVE_SPAN_SECONDS = 60.0;
    // Points per pixel of plot width beyond which a span is thinned to its minimum and maximum.
    static constexpr int POINTS_PER_PIXEL = 1;
    // The live view is redrawn at most this often, whatever the sampling rate: each redraw
    // strokes every line again, and ten a second would cost more than the rest of the program.
    static constexpr int LIVE_REDRAW_MS = 500;

    CTrendView(CTrendRecorder &recorder, CUserPrompts &prompts, std::function<QString(int)> fault_text,
               QWidget *parent = nullptr);
    ~CTrendView() override;

    bool paused() const;
    // The capture shown instead of the live ring, if any.
    std::optional<int> shown_capture() const { return shown; }
    // Draws the newest samples unless paused or a capture is shown; the window calls it after
    // each sample, and the chart follows the series the recorder has.
    void refresh();
    // The same at once, whenever the last redraw was.
    void redraw_live();
    // Shows the time from `from` to `to` seconds (the live view's end or a capture's trip is 0),
    // drawing each line once.
    void show_span(double from, double to);
    // The text of the value read-out for the time `seconds` of the shown axis.
    QString values_at(double seconds) const;
    CTrendChartView *chart_view() const;
    // The series drawing the line of the column `caption`, one for each stretch between gaps
    // (some of them may be empty).
    std::vector<QXYSeries *> line_pieces(const QString &caption) const;
    QListWidget *capture_list() const;

    void open_capture(int id);
    void show_live();
    void export_csv();
    void export_png();
    void delete_capture(int id);
    void edit_settings();

protected:
    // A hidden view is not redrawn on the ticks; it catches up when it is shown.
    void showEvent(QShowEvent *event) override;

signals:
    // The user changed the buffer length or trip windows: the window stores them.
    void settings_changed();

private:
    // What is drawn: the live ring or a capture, with its columns and time zero.
    struct Source
    {
        std::vector<CTrendColumn> columns;
        std::size_t count = 0;
        std::function<const CTrendSample &(std::size_t)> at;
        std::function<std::size_t(TrendClock::time_point)> first_at_or_after;
        TrendClock::time_point origin;
        std::optional<TrendClock::time_point> trip;
    };
    Source source() const;
    void rebuild(const Source &s);
    void fill(const Source &s, double from, double to);
    // Gives the line of `column` one series per stretch, each with the column's pen.
    void show_pieces(std::size_t column, const std::vector<QVector<QPointF>> &stretches);
    // Empties every series: an axis change then redraws nothing, and the new points are drawn once.
    void clear_series();
    // The read-out shows the newest sample while live and the mouse is off the chart.
    void show_newest_in_read_out();
    // The drive, and the span of the time axis in wall-clock time, for an exported picture.
    QString picture_title() const;
    void on_user_zoomed();
    void on_time_range_changed();
    void add_capture_item(int id);
    std::optional<int> selected_capture() const;
    QString capture_text(const CFaultCapture &c, const QString &separator = QStringLiteral("  ")) const;
    // Runs a command of the view; an error of the file system goes to a critical box.
    void run_reported(const QString &title, const std::function<void()> &body);

    CTrendRecorder &recorder;
    CUserPrompts &prompts;
    std::function<QString(int)> fault_text;
    std::unique_ptr<Ui::CTrendView> ui;

    QChart *chart = nullptr;
    QValueAxis *time_axis = nullptr;
    QValueAxis *code_axis = nullptr;
    QMap<QString, QValueAxis *> unit_axes;
    // One per column of the source, in its order; lines for values, scatter for codes.
    std::vector<QXYSeries *> lines;
    // Per column, the further series of a line broken by gaps; kept for the next redraw.
    std::vector<std::vector<QLineSeries *>> pieces;
    QLineSeries *trip_line = nullptr;
    std::optional<int> shown;
    // The number of columns the chart was built for, to rebuild when a series joins.
    std::size_t built_columns = 0;
    bool built_for_capture = false;
    std::optional<TrendClock::time_point> last_redraw;
    // Set while the view itself moves the time axis, so that only the user's moves stop the scroll.
    bool moving_axis = false;
    bool read_out_follows_newest = true;
};
