#include "TrendView.h"
#include "ui_TrendView.h"

#include "TrendCsv.h"
#include "UserPrompts.h"
#include "WholeFile.h"
#include "trend/TrendSettingsDialog.h"

#include <QtCharts/QLegendMarker>

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double seconds_between(TrendClock::time_point origin, TrendClock::time_point t)
{
    return std::chrono::duration<double>(t - origin).count();
}

TrendClock::time_point at_seconds(TrendClock::time_point origin, double seconds)
{
    return origin + std::chrono::duration_cast<TrendClock::duration>(std::chrono::duration<double>(seconds));
}

// Lower and upper bound of a unit's values, widened so that a flat line sits inside the axis.
struct Bounds
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void take(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
    // Widened to whole steps of 1, 2 or 5 times a power of ten, about five of them, so that the
    // labels are round numbers; computed here because the axis' own rounding is a second change.
    std::pair<double, double> range() const
    {
        const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
        const double span = (high - low) + 2 * margin;
        const double magnitude = std::pow(10.0, std::floor(std::log10(span / 5)));
        double step = magnitude;
        for (double factor : {2.0, 5.0, 10.0})
            if (span / step > 5)
                step = magnitude * factor;
        return {std::floor((low - margin) / step) * step, std::ceil((high + margin) / step) * step};
    }
};

// The chart theme has five colours and gives the sixth series the first one again; a trend of
// eight series then shows four pairs nobody can tell apart. No red: the trip line is red.
QColor series_colour(std::size_t index)
{
    static const QRgb palette[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0x9467bd, 0x8c564b, 0xe377c2,
                                   0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0x637939, 0x7b4173};
    constexpr std::size_t known = sizeof palette / sizeof palette[0];
    if (index < known)
        return QColor(palette[index]);
    // Beyond the palette, hues a golden angle apart stay apart from their neighbours.
    return QColor::fromHsvF(std::fmod(0.1 + double(index - known) * 0.618034, 1.0), 0.7, 0.7);
}

} // namespace

CTrendView::CTrendView(CTrendRecorder &source_recorder, CUserPrompts &window_prompts,
                       std::function<QString(int)> fault_texts, QWidget *parent)
    : QWidget(parent)
    , recorder(source_recorder)
    , prompts(window_prompts)
    , fault_text(std::move(fault_texts))
    , ui(std::make_unique<Ui::CTrendView>())
{
    ui->setupUi(this);
    chart = ui->trendChart->chart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Long captions are cut to fit the dock; the whole name shows under the mouse.
    chart->legend()->setShowToolTips(true);
    chart->setMargins(QMargins(4, 4, 4, 4));
    time_axis = new QValueAxis;
    time_axis->setTitleText(tr("Time [s]"));
    chart->addAxis(time_axis, Qt::AlignBottom);
    code_axis = new QValueAxis;
    code_axis->setTitleText(tr("State / code"));
    code_axis->setLabelFormat(QStringLiteral("%.0f"));
    code_axis->setTickType(QValueAxis::TicksDynamic);
    code_axis->setTickAnchor(0.0);
    // Dynamic ticks at an interval of 0 never end: the axis is drawn before the first sample.
    code_axis->setTickInterval(1.0);
    chart->addAxis(code_axis, Qt::AlignRight);

    // Designer gives tool bars to main windows only: the form's actions get theirs here, straight
    // into the chart's column. Inside a nested layout its width came too late for the splitter,
    // which then gave the capture list half the dock.
    auto *tools = new QToolBar;
    tools->addActions({ui->actionTrendPause, ui->actionTrendResetZoom, ui->actionTrendLive, ui->actionTrendFreeze,
                       ui->actionTrendExportCsv, ui->actionTrendExportPng, ui->actionTrendSettings});
    ui->layout_chart->insertWidget(0, tools);
    connect(ui->actionTrendPause, &QAction::triggered, this, [this] { refresh(); });
    connect(ui->actionTrendResetZoom, &QAction::triggered, this, [this] {
        if (shown)
            open_capture(*shown);
        else
            show_live();
    });
    connect(ui->actionTrendLive, &QAction::triggered, this, [this] { show_live(); });
    connect(ui->actionTrendFreeze, &QAction::triggered, this, [this] {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        run_reported(tr("Freeze capture"), [this] { recorder.freeze_now(); });
    });
    connect(ui->actionTrendExportCsv, &QAction::triggered, this, [this] { export_csv(); });
    connect(ui->actionTrendExportPng, &QAction::triggered, this, [this] { export_png(); });
    connect(ui->actionTrendSettings, &QAction::triggered, this, [this] { edit_settings(); });

    connect(ui->pbCaptureOpen, &QPushButton::clicked, this, [this] {
        if (const auto id = selected_capture())
            open_capture(*id);
    });
    connect(ui->lwCaptures, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { open_capture(item->data(Qt::UserRole).toInt()); });
    connect(ui->pbCaptureExport, &QPushButton::clicked, this, [this] {
        if (const auto id = selected_capture()) {
            open_capture(*id);
            export_csv();
        }
    });
    connect(ui->pbCaptureDelete, &QPushButton::clicked, this, [this] {
        if (const auto id = selected_capture())
            delete_capture(*id);
    });

    connect(ui->trendChart, &CTrendChartView::user_zoomed, this, [this] { on_user_zoomed(); });
    connect(ui->trendChart, &CTrendChartView::span_about_to_change, this, [this] { clear_series(); });
    connect(ui->trendChart, &CTrendChartView::cursor_moved, this, [this](double seconds) {
        read_out_follows_newest = false;
        ui->lbTrendValue->setText(values_at(seconds));
    });
    connect(ui->trendChart, &CTrendChartView::cursor_left, this, [this] {
        read_out_follows_newest = true;
        show_newest_in_read_out();
    });
    connect(time_axis, &QValueAxis::rangeChanged, this, [this] { on_time_range_changed(); });
    connect(&recorder, &CTrendRecorder::capture_added, this, [this](int id) { add_capture_item(id); });
    for (const CFaultCapture &c : recorder.captures().all())
        add_capture_item(c.id);
}

CTrendView::~CTrendView() = default;

CTrendChartView *CTrendView::chart_view() const
{
    return ui->trendChart;
}

QListWidget *CTrendView::capture_list() const
{
    return ui->lwCaptures;
}

bool CTrendView::paused() const
{
    return ui->actionTrendPause->isChecked();
}

CTrendView::Source CTrendView::source() const
{
    Source s;
    if (shown) {
        const CFaultCapture *c = recorder.captures().find(*shown);
        if (!c)
            return s;
        s.columns = c->columns;
        s.count = c->samples.size();
        s.at = [c](std::size_t k) -> const CTrendSample & { return c->samples[k]; };
        s.first_at_or_after = [c](TrendClock::time_point t) {
            return std::size_t(std::lower_bound(c->samples.begin(), c->samples.end(), t,
                                                [](const CTrendSample &x, TrendClock::time_point v) { return x.time < v; })
                               - c->samples.begin());
        };
        s.origin = c->trip;
        s.trip = c->trip;
        return s;
    }
    const CTrendBuffer &b = recorder.buffer();
    s.columns = recorder.columns();
    s.count = b.size();
    s.at = [&b](std::size_t k) -> const CTrendSample & { return b.at(k); };
    s.first_at_or_after = [&b](TrendClock::time_point t) { return b.first_at_or_after(t); };
    s.origin = recorder.origin().value_or(TrendClock::time_point());
    return s;
}

void CTrendView::rebuild(const Source &s)
{
    chart->removeAllSeries();
    lines.clear();
    pieces.assign(s.columns.size(), {});
    for (QValueAxis *axis : unit_axes) {
        chart->removeAxis(axis);
        delete axis;
    }
    unit_axes.clear();
    // Added first, so that it runs beneath the lines and the code labels instead of across them.
    trip_line = new QLineSeries;
    const CFaultCapture *capture = shown ? recorder.captures().find(*shown) : nullptr;
    trip_line->setName(capture && capture->manual ? tr("Manual freeze") : tr("Trip"));
    trip_line->setPen(QPen(Qt::red, 2, Qt::DashLine));
    chart->addSeries(trip_line);
    trip_line->attachAxis(time_axis);
    trip_line->attachAxis(code_axis);
    // The trip line belongs to a capture; the live legend has no use for it.
    for (QLegendMarker *marker : chart->legend()->markers(trip_line))
        marker->setVisible(capture != nullptr);
    for (const CTrendColumn &c : s.columns) {
        QXYSeries *series = nullptr;
        QValueAxis *y = code_axis;
        const QColor colour = series_colour(lines.size());
        if (c.marker) {
            auto *markers = new QScatterSeries;
            markers->setMarkerSize(9);
            markers->setPointLabelsVisible(true);
            markers->setPointLabelsFormat(QStringLiteral("@yPoint"));
            // A code at the left edge of the span would lose its label to the plot's edge.
            markers->setPointLabelsClipping(false);
            markers->setColor(colour);
            series = markers;
        } else {
            series = new QLineSeries;
            y = unit_axes.value(c.unit);
            if (!y) {
                y = new QValueAxis;
                y->setTitleText(c.unit.isEmpty() ? tr("(no unit)") : c.unit);
                chart->addAxis(y, unit_axes.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
                unit_axes.insert(c.unit, y);
            }
        }
        series->setName(c.caption);
        chart->addSeries(series);
        if (!c.marker) {
            // A hairline: the chart strokes every line's outline on each change, and a wider pen
            // costs more there than thousands of points do.
            QPen pen(colour);
            pen.setWidthF(1.0);
            series->setPen(pen);
        }
        series->attachAxis(time_axis);
        series->attachAxis(y);
        lines.push_back(series);
    }
    built_columns = s.columns.size();
    built_for_capture = shown.has_value();
}

void CTrendView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!shown && !paused())
        redraw_live();
}

void CTrendView::refresh()
{
    if (shown || paused() || !isVisible())
        return;
    const TrendClock::time_point now = TrendClock::now();
    if (last_redraw && now < *last_redraw + std::chrono::milliseconds(LIVE_REDRAW_MS))
        return;
    redraw_live();
}

void CTrendView::redraw_live()
{
    last_redraw = TrendClock::now();
    const Source s = source();
    if (s.columns.size() != built_columns || built_for_capture)
        rebuild(s);
    if (s.count == 0)
        return;
    const double end = seconds_between(s.origin, s.at(s.count - 1).time);
    const double start = std::max(0.0, end - LIVE_SPAN_SECONDS);
    show_span(start, std::max(start + LIVE_SPAN_SECONDS, end));
    show_newest_in_read_out();
}

void CTrendView::show_newest_in_read_out()
{
    if (!read_out_follows_newest || shown || paused())
        return;
    const Source s = source();
    if (s.count > 0)
        ui->lbTrendValue->setText(values_at(seconds_between(s.origin, s.at(s.count - 1).time)));
}

void CTrendView::show_span(double from, double to)
{
    clear_series();
    moving_axis = true;
    time_axis->setRange(from, to);
    moving_axis = false;
    fill(source(), from, to);
}

void CTrendView::fill(const Source &s, double from, double to)
{
    if (s.count == 0 || lines.size() != s.columns.size())
        return;
    const std::size_t first = s.first_at_or_after(at_seconds(s.origin, from));
    std::size_t end = s.first_at_or_after(at_seconds(s.origin, to));
    end = std::min(s.count, end + 1);
    const std::size_t n = end > first ? end - first : 0;
    const std::size_t room = std::size_t(std::max(100.0, POINTS_PER_PIXEL * chart->plotArea().width()));
    const std::size_t bucket = n <= room ? 1 : (n + room / 2 - 1) / (room / 2);

    // The shown samples once, so that the loops below index a plain array.
    std::vector<const CTrendSample *> shown_samples(n);
    std::vector<double> seconds(n);
    for (std::size_t i = 0; i < n; ++i) {
        shown_samples[i] = &s.at(first + i);
        seconds[i] = seconds_between(s.origin, shown_samples[i]->time);
    }
    // Stretches without a gap sample: a line is drawn within each, never across a gap.
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    for (std::size_t i = 0; i < n;) {
        while (i < n && shown_samples[i]->gap)
            ++i;
        const std::size_t begin = i;
        while (i < n && !shown_samples[i]->gap)
            ++i;
        if (i > begin)
            stretches.emplace_back(begin, i);
    }
    QMap<QString, Bounds> unit_bounds;
    Bounds codes;
    // Per column, the points of each stretch; a column of codes has one list of markers.
    std::vector<std::vector<QVector<QPointF>>> all_points(s.columns.size());
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
        const CTrendColumn &c = s.columns[k];
        if (c.marker) {
            QVector<QPointF> points;
            // A marker where the code changes, and at the first reading after a gap.
            double previous = std::numeric_limits<double>::quiet_NaN();
            for (std::size_t i = 0; i < n; ++i) {
                const double v = shown_samples[i]->value(k);
                if (shown_samples[i]->gap)
                    previous = std::numeric_limits<double>::quiet_NaN();
                if (std::isnan(v))
                    continue;
                if (v != previous) {
                    points.append({seconds[i], v});
                    codes.take(v);
                }
                previous = v;
            }
            all_points[k].push_back(points);
            continue;
        }
        Bounds &bounds = unit_bounds[c.unit];
        for (const auto &[begin, stop_at] : stretches) {
            QVector<QPointF> points;
            // Thinned to the lowest and highest value of each bucket, so that no peak is lost.
            for (std::size_t b = begin; b < stop_at; b += bucket) {
                const std::size_t stop = std::min(stop_at, b + bucket);
                std::size_t low = stop, high = stop;
                double low_value = 0, high_value = 0;
                for (std::size_t i = b; i < stop; ++i) {
                    const double v = shown_samples[i]->value(k);
                    if (std::isnan(v))
                        continue;
                    if (low == stop || v < low_value) {
                        low = i;
                        low_value = v;
                    }
                    if (high == stop || v > high_value) {
                        high = i;
                        high_value = v;
                    }
                }
                if (low == stop)
                    continue;
                bounds.take(low_value);
                bounds.take(high_value);
                if (low > high)
                    std::swap(low, high);
                points.append({seconds[low], shown_samples[low]->value(k)});
                if (high != low)
                    points.append({seconds[high], shown_samples[high]->value(k)});
            }
            if (!points.isEmpty())
                all_points[k].push_back(points);
        }
    }
    // The axes first, with the series empty, so that each line is stroked once, with its new points.
    clear_series();
    for (auto it = unit_bounds.cbegin(); it != unit_bounds.cend(); ++it)
        if (QValueAxis *axis = unit_axes.value(it.key()); axis && !it->empty()) {
            const auto [low, high] = it->range();
            if (axis->min() != low || axis->max() != high)
                axis->setRange(low, high);
        }
    // Codes are whole numbers: ticks on whole numbers only, about five of them.
    const double highest_code = std::max(1.0, codes.high);
    if (code_axis->max() != highest_code + 1) {
        code_axis->setRange(0.0, highest_code + 1);
        code_axis->setTickInterval(std::ceil((highest_code + 1) / 5));
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        show_pieces(k, all_points[k]);
    if (s.trip)
        trip_line->replace(QVector<QPointF>{QPointF(0, code_axis->min()), QPointF(0, code_axis->max())});
}

void CTrendView::show_pieces(std::size_t column, const std::vector<QVector<QPointF>> &stretches)
{
    std::vector<QLineSeries *> &more = pieces[column];
    while (more.size() + 1 < stretches.size()) {
        // The same line, so the same name and pen, and one entry in the legend.
        auto *piece = new QLineSeries;
        piece->setName(lines[column]->name());
        chart->addSeries(piece);
        piece->setPen(lines[column]->pen());
        piece->attachAxis(time_axis);
        piece->attachAxis(lines[column]->attachedAxes().back());
        for (QLegendMarker *marker : chart->legend()->markers(piece))
            marker->setVisible(false);
        more.push_back(piece);
    }
    for (std::size_t k = 0; k <= more.size(); ++k) {
        QXYSeries *series = k == 0 ? lines[column] : more[k - 1];
        if (k < stretches.size())
            series->replace(stretches[k]);
        else if (series->count() > 0)
            series->clear();
    }
}

std::vector<QXYSeries *> CTrendView::line_pieces(const QString &caption) const
{
    std::vector<QXYSeries *> found;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k]->name() != caption)
            continue;
        found.push_back(lines[k]);
        found.insert(found.end(), pieces[k].begin(), pieces[k].end());
    }
    return found;
}

void CTrendView::clear_series()
{
    for (QXYSeries *series : lines)
        if (series->count() > 0)
            series->clear();
    for (const std::vector<QLineSeries *> &more : pieces)
        for (QLineSeries *series : more)
            if (series->count() > 0)
                series->clear();
    if (trip_line && trip_line->count() > 0)
        trip_line->clear();
}

void CTrendView::on_user_zoomed()
{
    ui->actionTrendPause->setChecked(true);
}

void CTrendView::on_time_range_changed()
{
    if (!moving_axis)
        fill(source(), time_axis->min(), time_axis->max());
}

QString CTrendView::values_at(double seconds) const
{
    const Source s = source();
    if (s.count == 0)
        return QString();
    std::size_t i = std::min(s.count - 1, s.first_at_or_after(at_seconds(s.origin, seconds)));
    if (i > 0 && std::abs(seconds_between(s.origin, s.at(i - 1).time) - seconds)
                     < std::abs(seconds_between(s.origin, s.at(i).time) - seconds))
        --i;
    const CTrendSample &sample = s.at(i);
    QStringList parts{tr("%1 s (%2)")
                          .arg(seconds_between(s.origin, sample.time), 0, 'f', 1)
                          .arg(QDateTime::fromMSecsSinceEpoch(sample.wall_ms).toString(QStringLiteral("HH:mm:ss.zzz")))};
    if (sample.gap)
        parts << tr("nothing could be read");
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
        // The newest reading up to the cursor, where the line runs; none across a gap.
        double v = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t j = i + 1; j-- > 0 && !s.at(j).gap && std::isnan(v);)
            v = s.at(j).value(k);
        parts << QStringLiteral("%1: %2").arg(s.columns[k].caption, std::isnan(v) ? tr("none") : s.columns[k].value_text(v));
    }
    return parts.join(QStringLiteral("   "));
}

void CTrendView::open_capture(int id)
{
    const CFaultCapture *c = recorder.captures().find(id);
    if (!c)
        return;
    shown = id;
    const Source s = source();
    rebuild(s);
    const double from = s.count ? seconds_between(s.origin, s.at(0).time) : 0.0;
    const double to = s.count ? seconds_between(s.origin, s.at(s.count - 1).time) : 1.0;
    show_span(from, std::max(to, from + 1.0));
    // A chart title is read as markup; the capture's text holds the drive's name.
    chart->setTitle(capture_text(*c).toHtmlEscaped());
}

void CTrendView::show_live()
{
    shown.reset();
    chart->setTitle(QString());
    ui->actionTrendPause->setChecked(false);
    read_out_follows_newest = true;
    if (isVisible())
        redraw_live();
}

void CTrendView::export_csv()
{
    //: Title of an error box; the user guide's troubleshooting lists every one.
    run_reported(tr("Export CSV"), [this] {
        const CFaultCapture *c = shown ? recorder.captures().find(*shown) : nullptr;
        const QString proposed = c ? CCaptureList::file_name(*c) : QStringLiteral("trend.csv");
        const QString path = prompts.save_file_name(this, tr("Export CSV"), proposed, tr("CSV files (*.csv)"),
                                                    QStringLiteral("csv"));
        if (path.isEmpty())
            return;
        if (c) {
            CTrendCsv::save(path, *c);
            return;
        }
        const CTrendBuffer &b = recorder.buffer();
        std::vector<CTrendSample> samples;
        samples.reserve(b.size());
        for (std::size_t k = 0; k < b.size(); ++k)
            samples.push_back(b.at(k));
        CTrendCsv::save(path, recorder.columns(), samples);
    });
}

void CTrendView::export_png()
{
    //: Title of an error box; the user guide's troubleshooting lists every one.
    run_reported(tr("Export PNG"), [this] {
        const CFaultCapture *c = shown ? recorder.captures().find(*shown) : nullptr;
        const QString proposed = c ? QFileInfo(CCaptureList::file_name(*c)).completeBaseName() + QStringLiteral(".png")
                                   : QStringLiteral("trend.png");
        const QString path = prompts.save_file_name(this, tr("Export PNG"), proposed, tr("PNG images (*.png)"),
                                                    QStringLiteral("png"));
        if (path.isEmpty())
            return;
        // A picture passed on alone must say whose values it shows and when: drawn over the
        // chart, and as the file's title for programs that list pictures.
        const QString heading = picture_title();
        const QString title = chart->title();
        chart->setTitle(heading.toHtmlEscaped());
        QImage picture = ui->trendChart->grab().toImage();
        chart->setTitle(title);
        picture.setText(QStringLiteral("Title"), heading);
        QByteArray png;
        QBuffer encoded(&png);
        if (!encoded.open(QIODevice::WriteOnly) || !picture.save(&encoded, "PNG"))
            throw std::runtime_error(tr("Cannot write %1").arg(path).toStdString());
        // Whole or not at all: a picture of the same name is replaced only by a complete one.
        write_whole_file(path, png);
    });
}

QString CTrendView::picture_title() const
{
    const CFaultCapture *c = shown ? recorder.captures().find(*shown) : nullptr;
    QString heading = c ? capture_text(*c) : recorder.drive();
    const Source s = source();
    if (s.count == 0)
        return heading;
    const std::size_t first = std::min(s.count - 1, s.first_at_or_after(at_seconds(s.origin, time_axis->min())));
    std::size_t last = std::min(s.count, s.first_at_or_after(at_seconds(s.origin, time_axis->max())));
    last = last > first ? last - 1 : first;
    const auto wall = [&s](std::size_t k) { return QDateTime::fromMSecsSinceEpoch(s.at(k).wall_ms); };
    return tr("%1, %2 to %3")
        .arg(heading, wall(first).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             wall(last).toString(QStringLiteral("HH:mm:ss")));
}

void CTrendView::delete_capture(int id)
{
    const CFaultCapture *c = recorder.captures().find(id);
    if (!c)
        return;
    if (prompts.message(this, QMessageBox::Question, tr("Delete capture"),
                        tr("Delete the capture %1?").arg(capture_text(*c)), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    //: Title of an error box; the user guide's troubleshooting lists every one.
    run_reported(tr("Delete capture"), [&] {
        if (shown == id)
            show_live();
        const QString file = c->file;
        if (recorder.captures().remove(id) == CCaptureList::Removal::FILE_KEPT)
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts.message(this, QMessageBox::Warning, tr("Delete capture"),
                            tr("The capture is no longer listed, but its file %1 was changed since it was written "
                               "and is kept.")
                                .arg(QDir::toNativeSeparators(file)),
                            QMessageBox::Ok);
        for (int row = 0; row < ui->lwCaptures->count(); ++row)
            if (ui->lwCaptures->item(row)->data(Qt::UserRole).toInt() == id)
                delete ui->lwCaptures->takeItem(row);
    });
}

void CTrendView::edit_settings()
{
    CTrendSettingsDialog dialog(recorder.settings(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    recorder.set_settings(dialog.settings());
    emit settings_changed();
    if (!shown && !paused())
        redraw_live();
}

void CTrendView::add_capture_item(int id)
{
    const CFaultCapture *c = recorder.captures().find(id);
    if (!c)
        return;
    // The list is narrow: time, drive and fault each on a line of their own.
    auto *item = new QListWidgetItem(capture_text(*c, QStringLiteral("\n")));
    item->setData(Qt::UserRole, id);
    item->setToolTip(c->file);
    ui->lwCaptures->addItem(item);
}

std::optional<int> CTrendView::selected_capture() const
{
    const QListWidgetItem *item = ui->lwCaptures->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toInt();
}

QString CTrendView::capture_text(const CFaultCapture &c, const QString &separator) const
{
    const QString when = QDateTime::fromMSecsSinceEpoch(c.trip_wall_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString what = c.manual ? tr("Manual freeze") : fault_text(c.fault_code);
    return QStringList{when, c.drive, what}.join(separator);
}

void CTrendView::run_reported(const QString &title, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        prompts.system_failure(this, title,
                               tr("%1 did not succeed.\n\nMake sure that the folder is there and that you may write "
                                  "there, then try again.")
                                   .arg(title),
                               QString::fromLocal8Bit(e.what()));
    }
}
