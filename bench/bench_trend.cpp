#include "Parameter.h"
#include "TrendRecorder.h"
#include "UserPrompts.h"
#include "trend/TrendView.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int SERIES = 8;
const TrendClock::time_point T0 = TrendClock::time_point() + 1000s;

// Eight records as polling leaves them: five values in four units and three state codes.
struct CEightRecords
{
    std::vector<ParamPtr> records;

    CEightRecords()
    {
        const char *units[SERIES] = {"Hz", "Hz", "V", "V", "A", "", "", ""};
        for (int k = 0; k < SERIES; ++k) {
            auto r = std::make_shared<CParameter>(nullptr);
            r->dp = k < 2 ? 2 : k == 4 ? 1 : 0;
            r->sz_unit = QString::fromLatin1(units[k]);
            records.push_back(r);
        }
    }

    void add_to(CTrendRecorder &recorder) const
    {
        for (int k = 0; k < SERIES; ++k)
            recorder.add_series(CTrendSeries(records[std::size_t(k)], QStringLiteral("Series %1").arg(k),
                                             k < 5 ? CTrendSeries::VALUE : CTrendSeries::RUN_STATE));
    }

    // Values that move like a drive's: ramps and ripple, codes that change now and then; each
    // answered by the drive just before the n-th sample.
    void set(int n) const
    {
        const auto at = T0 + n * 100ms - 50ms;
        for (int k = 0; k < 5; ++k)
            records[std::size_t(k)]->store_reading((n * (k + 3)) % 5000 + (n % 7) * k, at);
        for (int k = 5; k < SERIES; ++k)
            records[std::size_t(k)]->store_reading((n / 600) % 3, at);
    }
};

// Fills the recorder's ring to its capacity at the poll rate.
void fill(CTrendRecorder &recorder, const CEightRecords &records)
{
    const std::size_t capacity = recorder.buffer().capacity();
    for (std::size_t n = 0; n < capacity; ++n) {
        records.set(int(n));
        recorder.sample(T0 + int(n) * 100ms, qint64(n) * 100);
    }
}

// One sample of 8 series into a full 1-hour ring (36 000 samples at 100 ms): what the refresh tick
// adds for the recording. `cpu_percent_at_10_hz` is its share of a core at the poll rate.
void BM_RecordIntoFullBuffer(benchmark::State &state)
{
    CTrendRecorder recorder;
    CEightRecords records;
    records.add_to(recorder);
    fill(recorder, records);
    int n = int(recorder.buffer().capacity());
    for (auto _ : state) {
        records.set(n);
        recorder.sample(T0 + n * 100ms, qint64(n) * 100);
        ++n;
    }
    state.counters["samples_held"] = double(recorder.buffer().size());
    // Seconds per sample × 10 samples/s × 100 %: an inverted rate of 1e-3 per iteration.
    state.counters["cpu_percent_at_10_hz"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordIntoFullBuffer);

// The heap a full 1-hour ring of 8 series takes, from glibc's own count of allocated bytes.
void BM_FullBufferMemory(benchmark::State &state)
{
    double bytes = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        CEightRecords records;
        const std::size_t before = mallinfo2().uordblks;
        auto recorder = std::make_unique<CTrendRecorder>();
        records.add_to(*recorder);
        fill(*recorder, records);
        bytes = double(mallinfo2().uordblks - before);
        held = recorder->buffer().size();
    }
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
    state.counters["bytes_per_sample"] = bytes / double(held);
    state.counters["samples_held"] = double(held);
}
BENCHMARK(BM_FullBufferMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

class CNoPrompts : public CUserPrompts
{
public:
    QMessageBox::StandardButton message(QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                        QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QString save_file_name(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString open_file_name(QWidget *, const QString &, const QString &) override { return QString(); }
};

// One redraw of the trend view over a full 1-hour ring of 8 series: the series refilled for the
// shown span (thinned to two points per pixel) and the chart painted. Argument: the span in
// seconds, 60 (the live view) or 3600 (zoomed out to the whole hour).
void BM_RedrawFullView(benchmark::State &state)
{
    CTrendRecorder recorder;
    CEightRecords records;
    records.add_to(recorder);
    fill(recorder, records);
    CNoPrompts prompts;
    CTrendView view(recorder, prompts, [](int code) { return QString::number(code); });
    view.resize(1200, 500);
    view.show();
    QApplication::processEvents();
    view.redraw_live();
    const double end = std::chrono::duration<double>(recorder.buffer().newest().time - *recorder.origin()).count();
    const double span = double(state.range(0));
    int flip = 0;
    for (auto _ : state) {
        // A new range each time, so that nothing is skipped as unchanged.
        view.show_span(end - span - (flip++ % 2) * 0.1, end);
        view.chart_view()->viewport()->repaint();
    }
    std::size_t points = 0;
    for (QAbstractSeries *s : view.chart_view()->chart()->series())
        if (auto *xy = qobject_cast<QXYSeries *>(s))
            points += std::size_t(xy->count());
    state.counters["points_drawn"] = double(points);
}
BENCHMARK(BM_RedrawFullView)->ArgName("span_s")->Arg(60)->Arg(3600)->Unit(benchmark::kMillisecond);

} // namespace
