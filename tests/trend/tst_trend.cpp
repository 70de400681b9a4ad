#include "BackupTarget.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "Menu.h"
#include "ParamDbFixture.h"
#include "Parameter.h"
#include "ServerTestSupport.h"
#include "SimParameter.h"
#include "TrendCsv.h"
#include "TrendRecorder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

ParamPtr record(int dp, const char *unit)
{
    auto r = std::make_shared<CParameter>(nullptr);
    r->dp = dp;
    r->sz_unit = QString::fromUtf8(unit);
    return r;
}

const TrendClock::time_point T0 = TrendClock::time_point() + 1000s;
// A sample without a new reading of the fault code, and a gap sample, in trip_edges.
constexpr int NO_READ = -1;
constexpr int GAP = -2;
const qint64 WALL0 = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)).toMSecsSinceEpoch();

// The time the communication thread read an answer taken by the n-th sample: half an interval before it.
TrendClock::time_point read_time(int n)
{
    return T0 + n * 100ms - 50ms;
}

// As the communication thread stores an answer of the drive, read before the n-th sample.
void answer(const ParamPtr &r, int raw, int n)
{
    r->value = raw;
    r->store_reading(raw, read_time(n));
}

// A sample every 100 ms from T0: the n-th.
void sample_at(CTrendRecorder &recorder, int n)
{
    recorder.sample(T0 + n * 100ms, WALL0 + n * 100);
}

} // namespace

class TestTrend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Against the virtual drive.
    void ramp_recorded_in_order_with_monotonic_times();
    void trip_captured_with_samples_before_and_after();
    void pinned_parameter_of_another_menu_polled_and_recorded();
    void only_answers_recorded_silence_and_transfer_left_empty();

    // The recorder on its own, fed with chosen times.
    void ring_keeps_its_bound();
    void trip_edges_data();
    void trip_edges();
    void manual_freeze_and_disconnect_mid_window();
    void only_new_readings_are_recorded();
    void csv_content();
    void capture_file_holds_the_capture();
    void capture_files_data();
    void capture_files();
    void unreadable_capture_files_are_named_and_left_alone();

private:
    // Polls `poll_list` from node 1 and samples once after each complete pass, until `done`
    // holds or `limit` samples were taken.
    template<class Done>
    void sample_passes(CTrendRecorder &recorder, const ParamList &poll_list, Done done, int limit = 400);
    CTrendRecorder::Settings short_windows() const;
    // A capture of a trip read before the 25th sample, 2 s before and 1 s after, with the output
    // read before every second sample and a gap at the 27th; written into `folder` when given.
    CFaultCapture tripped_capture(const QString &drive, const QString &folder);

    std::unique_ptr<QTemporaryDir> work;
    QString db_path;
    std::unique_ptr<CDrive> drive;
    CServerRig<> rig;
};

void TestTrend::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    db_path = write_param_db(work->filePath(QStringLiteral("params.db")));
    drive = std::make_unique<CDrive>();
    QStringList errors;
    load_drive_from_database(*drive, db_path, QStringLiteral("En"), [&errors](const QString &e) { errors << e; });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    drive->activate();
    rig.set_up(load_sim_parameters(db_path), work->filePath(QStringLiteral("ttyTREND")));
}

void TestTrend::cleanup()
{
    rig.tear_down();
    drive.reset();
    work.reset();
}

CTrendRecorder::Settings TestTrend::short_windows() const
{
    CTrendRecorder::Settings s;
    s.pre_trip_seconds = 2;
    s.post_trip_seconds = 1;
    return s;
}

template<class Done>
void TestTrend::sample_passes(CTrendRecorder &recorder, const ParamList &poll_list, Done done, int limit)
{
    rig.server->on_start_list_poll(1, poll_list);
    for (int n = 0; n < limit && !done(); ++n) {
        // A pass is answered once the drive has been asked for every record of the list again
        // and then for the next: the thread asks only after it has stored the answer before.
        const std::size_t target = rig.frames() + poll_list.size();
        QTRY_VERIFY_WITH_TIMEOUT(rig.frames() > target, 20000);
        drive->update_status();
        recorder.sample();
    }
    QVERIFY2(done(), "the awaited state was not recorded");
}

void TestTrend::ramp_recorded_in_order_with_monotonic_times()
{
    CTrendRecorder recorder;
    const std::size_t output = recorder.add_series(CTrendSeries(drive->freq_feedback_param, QStringLiteral("Output")));
    recorder.add_series(CTrendSeries(drive->status_param, QStringLiteral("State"), CTrendSeries::RUN_STATE));

    // 0 to 50 Hz in two seconds: many passes see the output on its way.
    rig.drive->set_ramp_rate(2500);
    rig.drive->set_reference(5000);
    rig.drive->set_run_state(CVirtualDrive::RunState::Forward);
    const auto reached = [&] {
        return !recorder.buffer().empty() && recorder.buffer().newest().value(output) == 50.0;
    };
    sample_passes(recorder, drive->status_poll_list, reached);

    const CTrendBuffer &b = recorder.buffer();
    QSet<double> on_the_way;
    for (std::size_t k = 1; k < b.size(); ++k) {
        QVERIFY(b.at(k).time > b.at(k - 1).time);
        QVERIFY(b.at(k).wall_ms >= b.at(k - 1).wall_ms);
        const double before = b.at(k - 1).value(output), now = b.at(k).value(output);
        if (std::isnan(before) || std::isnan(now))
            continue;
        QVERIFY2(now >= before, qPrintable(QStringLiteral("%1 Hz after %2 Hz").arg(now).arg(before)));
        if (now > 0 && now < 50)
            on_the_way.insert(now);
    }
    QVERIFY2(on_the_way.size() >= 3, qPrintable(QStringLiteral("%1 values on the ramp").arg(on_the_way.size())));
    QCOMPARE(recorder.series()[output].places(), 2);
    QCOMPARE(recorder.series()[output].caption(), QStringLiteral("Output [Hz]"));
}

void TestTrend::trip_captured_with_samples_before_and_after()
{
    CTrendRecorder recorder(short_windows());
    recorder.set_drive_name(QStringLiteral("Pump@1"));
    recorder.captures().set_folder(work->filePath(QStringLiteral("captures")));
    const std::size_t output = recorder.add_series(CTrendSeries(drive->freq_feedback_param, QStringLiteral("Output")));
    const std::size_t fault = recorder.add_series(CTrendSeries(drive->falut_code_param, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    QSignalSpy added(&recorder, &CTrendRecorder::capture_added);

    rig.drive->set_run_state(CVirtualDrive::RunState::Forward);
    // Running for longer than the pre-trip window, so that the capture can start at its edge.
    const TrendClock::time_point started = TrendClock::now();
    sample_passes(recorder, drive->status_poll_list, [&] { return TrendClock::now() > started + 3s; });
    QVERIFY(recorder.captures().all().empty());

    const TrendClock::time_point injected = TrendClock::now();
    rig.drive->set_fault(7);
    sample_passes(recorder, drive->status_poll_list, [&] { return added.count() == 1; });

    const CFaultCapture &c = recorder.captures().all().front();
    QCOMPARE(added.front().front().toInt(), c.id);
    QCOMPARE(c.fault_code, 7);
    QVERIFY(!c.manual);
    QCOMPARE(c.drive, QStringLiteral("Pump@1"));
    QVERIFY(c.trip > injected);
    QVERIFY(!c.samples.empty());
    QVERIFY(c.samples.front().time >= c.trip - 2s);
    QVERIFY(c.samples.back().time >= c.trip + 1s);
    int before = 0, after = 0;
    for (const CTrendSample &s : c.samples) {
        if (s.time < c.trip) {
            ++before;
            QCOMPARE(s.value(fault), 0.0);
            QCOMPARE(s.value(output), 50.0);
        } else {
            ++after;
            QCOMPARE(s.value(fault), 7.0);
        }
    }
    QVERIFY2(before >= 3 && after >= 3, qPrintable(QStringLiteral("%1 before, %2 after").arg(before).arg(after)));
    // The trip is the time the fault was read: after the sample before it, not later than the
    // first sample that holds it.
    const auto first_after = std::find_if(c.samples.begin(), c.samples.end(), [&](const CTrendSample &s) { return s.time >= c.trip; });
    QVERIFY(first_after != c.samples.begin() && first_after != c.samples.end());
    QVERIFY(std::prev(first_after)->time < c.trip);
    QCOMPARE(first_after->value(fault), 7.0);

    // Still tripped: no second capture for the same trip.
    sample_passes(recorder, drive->status_poll_list, [&] { return TrendClock::now() > c.trip + 2s; });
    QCOMPARE(recorder.captures().all().size(), std::size_t(1));
    QVERIFY(QFile::exists(c.file));
}

void TestTrend::pinned_parameter_of_another_menu_polled_and_recorded()
{
    // 1.03 of the second menu, while the list is made for the first.
    const ParamList &second_menu = drive->menu_at(1)->param_list;
    const auto found = std::find_if(second_menu.begin(), second_menu.end(), [](const ParamPtr &p) { return p->param == 3; });
    QVERIFY(found != second_menu.end());
    const ParamPtr pinned = *found;
    CTrendRecorder recorder;
    const std::size_t index = recorder.add_series(CTrendSeries(pinned, pinned->name));
    ParamList first_menu = drive->menu_at(0)->param_list;
    first_menu.insert(first_menu.end(), drive->status_poll_list.begin(), drive->status_poll_list.end());
    const ParamList poll_list = recorder.with_recorded(first_menu);
    QCOMPARE(poll_list.size(), first_menu.size() + 1);
    QCOMPARE(recorder.with_recorded(poll_list).size(), poll_list.size());

    rig.drive->set_register(1, register_of(1, 3), 4321);
    sample_passes(recorder, poll_list, [&] {
        return !recorder.buffer().empty() && recorder.buffer().newest().value(index) == 4321.0;
    });
    const auto log = rig.requests();
    QVERIFY(std::any_of(log.begin(), log.end(), [](const CVirtualDrive::Request &r) { return r.reg == register_of(1, 3); }));

    // Unpinned: no longer added to a list, and recorded as a gap.
    recorder.set_series_active(index, false);
    QCOMPARE(recorder.with_recorded(first_menu).size(), first_menu.size());
    recorder.sample();
    QVERIFY(std::isnan(recorder.buffer().newest().value(index)));
}

void TestTrend::only_answers_recorded_silence_and_transfer_left_empty()
{
    CTrendRecorder recorder;
    const ParamList &status = drive->status_poll_list;
    for (const ParamPtr &r : status)
        recorder.add_series(CTrendSeries(r, r->name));
    const auto reads_of = [&](const ParamPtr &r, std::size_t from) {
        const auto log = rig.requests();
        return std::count_if(log.begin() + long(from), log.end(),
                             [&](const CVirtualDrive::Request &q) { return q.reg == r->register_address(); });
    };
    const auto cells = [&](std::size_t series, std::size_t from) {
        int n = 0;
        for (std::size_t k = from; k < recorder.buffer().size(); ++k)
            n += !std::isnan(recorder.buffer().at(k).value(series));
        return n;
    };
    const auto empty = [](const CTrendSample &s) {
        return std::all_of(s.values.begin(), s.values.end(), [](double v) { return std::isnan(v); });
    };
    rig.drive->set_run_state(CVirtualDrive::RunState::Forward);
    rig.server->on_start_list_poll(1, status);

    // A sample after every frame: each register is read once in eight, and recorded as often.
    for (int n = 0; n < 48; ++n) {
        const std::size_t target = rig.frames() + 1;
        QTRY_VERIFY_WITH_TIMEOUT(rig.frames() >= target, 20000);
        recorder.sample();
    }
    for (std::size_t k = 0; k < status.size(); ++k) {
        const int recorded = cells(k, 0);
        const long read = reads_of(status[k], 0);
        QVERIFY2(recorded >= 1 && recorded <= read,
                 qPrintable(QStringLiteral("%1: %2 samples of %3 reads").arg(status[k]->name).arg(recorded).arg(read)));
    }

    // Silent: once the thread has asked in vain, nothing it held before is recorded.
    rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(true);
    const std::size_t silent_from = rig.frames();
    QTRY_VERIFY_WITH_TIMEOUT(rig.frames() > silent_from, 20000);
    recorder.sample();
    const std::size_t unanswered = recorder.buffer().size();
    for (int n = 0; n < 12; ++n) {
        const std::size_t target = rig.frames() + 1;
        QTRY_VERIFY_WITH_TIMEOUT(rig.frames() >= target, 20000);
        recorder.sample();
    }
    for (std::size_t k = unanswered; k < recorder.buffer().size(); ++k)
        QVERIFY2(empty(recorder.buffer().at(k)), qPrintable(QStringLiteral("sample %1 of the silence").arg(k - unanswered)));

    rig.drive->set_silent(false);
    rig.port->set_timeout(rig.TIMEOUT);
    const std::size_t answered_again = recorder.buffer().size();
    sample_passes(recorder, status, [&] { return cells(1, answered_again) > 0; });

    // A backup holds the line: the drive answers each of its first reads only once a sample has
    // been taken while it was under way, and none of those samples holds a value.
    QSemaphore arrived, sampled;
    std::atomic<int> held{0};
    constexpr int HELD_READS = 4;
    // The status list holds the decimal-place modifiers too: only registers it does not hold are the backup's.
    QSet<int> polled;
    for (const ParamPtr &r : status)
        polled.insert(r->register_address());
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &q) {
        if (polled.contains(q.reg) || held >= HELD_READS)
            return;
        ++held;
        arrived.release();
        sampled.tryAcquire(1, 20000);
    });
    CBackupTarget backup(work->filePath(QStringLiteral("backup.par")));
    const CCommServer::BackupPlan plan = CCommServer::backup_plan(*drive);
    std::thread transfer([&] { rig.server->save_params(backup, plan); });
    const std::size_t during = recorder.buffer().size();
    bool all_arrived = true;
    for (int n = 0; n < HELD_READS; ++n) {
        all_arrived = all_arrived && arrived.tryAcquire(1, 20000);
        recorder.sample();
        sampled.release();
    }
    transfer.join();
    rig.drive->set_request_observer(nullptr);
    QVERIFY(all_arrived);
    // The first sample may hold what was read before the backup took the line.
    for (std::size_t k = during + 1; k < during + HELD_READS; ++k)
        QVERIFY2(empty(recorder.buffer().at(k)), qPrintable(QStringLiteral("sample %1 of the backup").arg(k - during)));
}

void TestTrend::ring_keeps_its_bound()
{
    CTrendRecorder::Settings s;
    s.buffer_seconds = 2;
    s.sample_interval_ms = 100;
    CTrendRecorder recorder(s);
    QCOMPARE(recorder.buffer().capacity(), std::size_t(20));
    const ParamPtr r = record(0, "V");
    recorder.add_series(CTrendSeries(r, QStringLiteral("Bus")));
    for (int n = 0; n < 57; ++n) {
        answer(r, n, n);
        sample_at(recorder, n);
        QCOMPARE(recorder.buffer().size(), std::size_t(std::min(n + 1, 20)));
    }
    for (std::size_t k = 0; k < 20; ++k) {
        QCOMPARE(recorder.buffer().at(k).value(0), double(37 + k));
        QCOMPARE(recorder.buffer().at(k).time, T0 + int(37 + k) * 100ms);
    }
    QVERIFY_EXCEPTION_THROWN(recorder.buffer().at(20), std::out_of_range);

    // A new length starts a ring of its size, with a new time zero.
    s.buffer_seconds = 1;
    recorder.set_settings(s);
    QCOMPARE(recorder.buffer().capacity(), std::size_t(10));
    QVERIFY(recorder.buffer().empty());
    QVERIFY(!recorder.origin());
}

void TestTrend::trip_edges_data()
{
    // The fault code's reading before each sample: NO_READ where none came, GAP for a gap sample.
    QTest::addColumn<QList<int>>("codes");
    // Per capture: the sample whose reading was the trip.
    QTest::addColumn<QList<int>>("trips");

    QTest::newRow("rise from 0") << QList<int>{0, 0, 0, 4, 4, 4} << QList<int>{3};
    QTest::newRow("tripped from the first sample") << QList<int>{4, 4, 4, 0, 0} << QList<int>{};
    QTest::newRow("second trip within the first's after-window") << QList<int>{0, 3, 0, 0, 5} << QList<int>{1, 4};
    QTest::newRow("three trips in a row") << QList<int>{0, 3, 0, 5, 0, 7, 7} << QList<int>{1, 3, 5};
    QTest::newRow("code changes while tripped") << QList<int>{0, 3, 6, 6} << QList<int>{1};
    QTest::newRow("never tripped") << QList<int>{0, 0, 0} << QList<int>{};
    QTest::newRow("not read again between") << QList<int>{0, NO_READ, NO_READ, 4, NO_READ} << QList<int>{3};
    QTest::newRow("tripped during a gap") << QList<int>{0, GAP, GAP, 4, 4} << QList<int>{3};
}

void TestTrend::trip_edges()
{
    QFETCH(QList<int>, codes);
    QFETCH(QList<int>, trips);

    CTrendRecorder::Settings s;
    s.pre_trip_seconds = 1;
    s.post_trip_seconds = 2;
    CTrendRecorder recorder(s);
    const ParamPtr fault = record(0, "");
    recorder.add_series(CTrendSeries(fault, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    for (int n = 0; n < codes.size(); ++n) {
        if (codes[n] == GAP) {
            recorder.gap(T0 + n * 100ms, WALL0 + n * 100);
            continue;
        }
        if (codes[n] != NO_READ)
            answer(fault, codes[n], n);
        sample_at(recorder, n);
    }
    // Every trip came within the post-trip window of the first: nothing is frozen before the end.
    QVERIFY(recorder.captures().all().empty());
    recorder.finish_pending();
    const std::vector<CFaultCapture> &captures = recorder.captures().all();
    QCOMPARE(int(captures.size()), trips.size());
    for (int k = 0; k < trips.size(); ++k) {
        const CFaultCapture &c = captures[std::size_t(k)];
        // The time the trip was read, not the sample's.
        QCOMPARE(c.trip, read_time(trips[k]));
        QCOMPARE(c.trip_wall_ms, WALL0 + trips[k] * 100 - 50);
        QCOMPARE(c.fault_code, codes[trips[k]]);
        // Overlapping captures share their samples: each holds every sample of its window.
        QCOMPARE(c.samples.front().time, T0);
        QCOMPARE(c.samples.back().time, T0 + (codes.size() - 1) * 100ms);
    }
}

void TestTrend::manual_freeze_and_disconnect_mid_window()
{
    CTrendRecorder recorder(short_windows());
    const ParamPtr fault = record(0, "");
    recorder.add_series(CTrendSeries(fault, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    for (int n = 0; n < 50; ++n) {
        answer(fault, 0, n);
        sample_at(recorder, n);
    }

    // By hand: the pre-trip window up to the newest sample, at once. A copy: the list's next
    // capture may move it.
    const CFaultCapture manual = recorder.freeze_now();
    QVERIFY(manual.manual);
    QCOMPARE(manual.fault_code, 0);
    QCOMPARE(manual.trip, T0 + 49 * 100ms);
    QCOMPARE(manual.samples.size(), std::size_t(21));
    QCOMPARE(manual.samples.front().time, T0 + 29 * 100ms);

    // A trip whose post-trip window the connection did not live to see, read twice before the
    // sample: the trip is the first answer with the fault.
    answer(fault, 9, 50);
    fault->store_reading(9, read_time(50) + 20ms);
    sample_at(recorder, 50);
    sample_at(recorder, 51);
    QVERIFY(recorder.capture_pending());
    QCOMPARE(recorder.captures().all().size(), std::size_t(1));
    recorder.finish_pending();
    QVERIFY(!recorder.capture_pending());
    const CFaultCapture &cut = recorder.captures().all().back();
    QCOMPARE(cut.fault_code, 9);
    QCOMPARE(cut.trip, read_time(50));
    QCOMPARE(cut.samples.back().time, T0 + 51 * 100ms);
    QCOMPARE(cut.samples.front().time, T0 + 30 * 100ms);
    QVERIFY(cut.id != manual.id);
}

void TestTrend::only_new_readings_are_recorded()
{
    CTrendRecorder recorder;
    const ParamPtr a = record(1, "A");
    recorder.add_series(CTrendSeries(a, QStringLiteral("Current")));
    // Never read: nothing, whatever `value` holds (an edit, a project's value).
    a->value = 10;
    sample_at(recorder, 0);
    answer(a, 11, 1);
    sample_at(recorder, 1);
    // Not read again: the same answer is not a new sample.
    sample_at(recorder, 2);
    // An answer read before the previous sample is not new either, even when the sample is late.
    a->store_reading(12, T0 + 150ms);
    sample_at(recorder, 3);
    // A gap at a disconnect takes nothing, even an answer that came.
    answer(a, 13, 4);
    recorder.gap(T0 + 400ms, WALL0 + 400);
    // While the line is taken, an answer that still came (or came again) is recorded...
    answer(a, 17, 5);
    recorder.sample(T0 + 500ms, WALL0 + 500, false);
    // ... and a sample without any is a gap.
    recorder.sample(T0 + 600ms, WALL0 + 600, false);
    // After a long pause of the samples, an answer older than the bound is history.
    a->store_reading(14, T0 + 700ms);
    recorder.sample(T0 + 700ms + CTrendRecorder::MAX_READING_AGE + 1ms, WALL0 + 1800);
    // Switched off: nothing, though read.
    recorder.set_series_active(0, false);
    a->store_reading(15, T0 + 1850ms);
    recorder.sample(T0 + 1900ms, WALL0 + 1900);
    recorder.set_series_active(0, true);
    // Added later: the earlier samples have no entry for it.
    const ParamPtr v = record(0, "V");
    recorder.add_series(CTrendSeries(v, QStringLiteral("Bus")));
    a->store_reading(16, T0 + 1950ms);
    v->store_reading(400, T0 + 1950ms);
    recorder.sample(T0 + 2000ms, WALL0 + 2000);

    const CTrendBuffer &b = recorder.buffer();
    const QList<double> expected{qQNaN(), 1.1, qQNaN(), qQNaN(), qQNaN(), 1.7, qQNaN(), qQNaN(), qQNaN(), 1.6};
    const QList<bool> gaps{false, false, false, false, true, false, true, false, false, false};
    QCOMPARE(int(b.size()), expected.size());
    for (std::size_t k = 0; k < b.size(); ++k) {
        const double got = b.at(k).value(0);
        QVERIFY2(std::isnan(expected[int(k)]) ? std::isnan(got) : got == expected[int(k)],
                 qPrintable(QStringLiteral("sample %1: %2").arg(k).arg(got)));
        QCOMPARE(b.at(k).gap, gaps[int(k)]);
    }
    QVERIFY(std::isnan(b.at(8).value(1)));
    QCOMPARE(b.at(9).value(1), 400.0);
}

void TestTrend::csv_content()
{
    // The numbers never take the locale's comma.
    QLocale::setDefault(QLocale(QLocale::German));
    CTrendRecorder recorder;
    const ParamPtr freq = record(2, "Hz");
    const ParamPtr torque = record(1, "%");
    const ParamPtr word = record(0, "");
    word->hex_limit = true;
    recorder.add_series(CTrendSeries(freq, QStringLiteral("Output, \"fast\"")));
    recorder.add_series(CTrendSeries(torque, QString::fromUtf8("转矩")));
    recorder.add_series(CTrendSeries(word, QStringLiteral("Word")));
    answer(freq, 1234, 0);
    answer(torque, -57, 0);
    answer(word, 0x1234, 0);
    sample_at(recorder, 0);
    answer(freq, 1300, 15);
    sample_at(recorder, 15);
    recorder.gap(T0 + 1600ms, WALL0 + 1600);

    std::vector<CTrendSample> samples{recorder.buffer().at(0), recorder.buffer().at(1), recorder.buffer().at(2)};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    CTrendCsv::write(out, recorder.columns(), samples, samples.front().time);
    const auto local = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(WALL0 + ms).toString(Qt::ISODateWithMs); };
    QVERIFY(local(0).endsWith(QStringLiteral("08:00:00.000")));
    const QString expected = QString::fromUtf8("time_s,local_time,\"Output, \"\"fast\"\" [Hz]\",\"转矩 [%]\",\"Word\",gap\n"
                                               "0.000,%1,12.34,-5.7,4660,\n"
                                               "1.500,%2,13.00,,,\n"
                                               "1.600,%3,,,,1\n")
                                 .arg(local(0), local(1500), local(1600));
    QCOMPARE(QString::fromUtf8(out.data()), expected);
    QLocale::setDefault(QLocale::c());

    // The live buffer to a file: the same text, whole, or an error naming the path.
    const QString path = work->filePath(QStringLiteral("live.csv"));
    CTrendCsv::save(path, recorder.columns(), samples);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), expected);
    QVERIFY_EXCEPTION_THROWN(CTrendCsv::save(work->filePath(QStringLiteral("no/such/folder.csv")), recorder.columns(), samples),
                             std::runtime_error);
}

CFaultCapture TestTrend::tripped_capture(const QString &drive, const QString &folder)
{
    CTrendRecorder recorder(short_windows());
    recorder.set_drive_name(drive);
    recorder.captures().set_folder(folder);
    const ParamPtr freq = record(2, "Hz");
    const ParamPtr fault = record(0, "");
    recorder.add_series(CTrendSeries(freq, QStringLiteral("Output")));
    recorder.add_series(CTrendSeries(fault, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    for (int n = 0; n <= 35; ++n) {
        if (n == 27) {
            recorder.gap(T0 + n * 100ms, WALL0 + n * 100);
            continue;
        }
        if (n % 2 == 0)
            answer(freq, 5000 - n, n);
        answer(fault, n < 25 ? 0 : 2, n);
        sample_at(recorder, n);
    }
    if (recorder.captures().all().size() != 1)
        return CFaultCapture();
    return recorder.captures().all().front();
}

void TestTrend::capture_file_holds_the_capture()
{
    const QString folder = work->filePath(QStringLiteral("captures"));
    const CFaultCapture c = tripped_capture(QStringLiteral("Fan/2"), folder);
    // 2 s before the trip read before sample 25, 1 s after.
    QCOMPARE(c.samples.size(), std::size_t(31));
    QCOMPARE(QFileInfo(c.file).dir().absolutePath(), QDir(folder).absolutePath());
    QVERIFY2(QFileInfo(c.file).fileName().startsWith(QStringLiteral("Fan_2_")), qPrintable(c.file));

    QFile file(c.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    QCOMPARE(lines.mid(0, 6), (QStringList{QStringLiteral("# TovoSoft capture"), QStringLiteral("# drive,\"Fan/2\""),
                                           QStringLiteral("# fault,2"), QStringLiteral("# manual,0"),
                                           QStringLiteral("# trip_ms,%1").arg(WALL0 + 2450),
                                           QStringLiteral("# code_columns,\"Fault\"")}));
    QCOMPARE(lines.size(), 6 + 1 + 31);
    QCOMPARE(lines.at(6), QStringLiteral("time_s,local_time,\"Output [Hz]\",\"Fault\",gap,trip"));
    // Times from the trip, read 50 ms before sample 25; a value not read again is an empty cell.
    QVERIFY2(lines.at(7).startsWith(QStringLiteral("-1.950,")) && lines.at(7).endsWith(QStringLiteral(",,0,,")),
             qPrintable(lines.at(7)));
    QVERIFY2(lines.at(26).startsWith(QStringLiteral("-0.050,")) && lines.at(26).endsWith(QStringLiteral(",49.76,0,,")),
             qPrintable(lines.at(26)));
    QVERIFY2(lines.at(27).startsWith(QStringLiteral("0.050,")) && lines.at(27).endsWith(QStringLiteral(",,2,,1")),
             qPrintable(lines.at(27)));
    QVERIFY2(lines.at(29).startsWith(QStringLiteral("0.250,")) && lines.at(29).endsWith(QStringLiteral(",,,1,")),
             qPrintable(lines.at(29)));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(",1$"))).size(), 1);

    // Read back as the capture it was.
    const CFaultCapture back = CTrendCsv::read_capture(CTrendCsv::capture_text(c));
    QCOMPARE(back.drive, c.drive);
    QCOMPARE(back.fault_code, 2);
    QVERIFY(!back.manual);
    QCOMPARE(back.trip_wall_ms, c.trip_wall_ms);
    QCOMPARE(back.columns.size(), c.columns.size());
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        QCOMPARE(back.columns[k].caption, c.columns[k].caption);
        QCOMPARE(back.columns[k].unit, c.columns[k].unit);
        QCOMPARE(back.columns[k].places, c.columns[k].places);
        QCOMPARE(back.columns[k].marker, c.columns[k].marker);
    }
    QCOMPARE(back.samples.size(), c.samples.size());
    for (std::size_t k = 0; k < c.samples.size(); ++k) {
        QCOMPARE(back.samples[k].time - back.trip, std::chrono::duration_cast<TrendClock::duration>(
                                                       std::chrono::milliseconds(std::lround(
                                                           std::chrono::duration<double, std::milli>(c.samples[k].time - c.trip).count()))));
        QCOMPARE(back.samples[k].wall_ms, c.samples[k].wall_ms);
        QCOMPARE(back.samples[k].gap, c.samples[k].gap);
        for (std::size_t v = 0; v < c.columns.size(); ++v) {
            const double want = c.samples[k].value(v), got = back.samples[k].value(v);
            QVERIFY(std::isnan(want) ? std::isnan(got) : std::abs(got - want) < 1e-9);
        }
    }
    QVERIFY_EXCEPTION_THROWN(CTrendCsv::read_capture("time_s,local_time,gap\n"), std::runtime_error);
}

void TestTrend::capture_files_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("stem");

    QTest::newRow("plain") << QStringLiteral("Pump@1") << QStringLiteral("Pump@1_");
    QTest::newRow("Chinese kept") << QString::fromUtf8("一号泵@1") << QString::fromUtf8("一号泵@1_");
    QTest::newRow("reserved characters") << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j") << QStringLiteral("a_b_c_d_e_f_g_h_i_j_");
    QTest::newRow("dots and blanks at the ends") << QStringLiteral(" ..x.. ") << QStringLiteral("x_");
}

void TestTrend::capture_files()
{
    QFETCH(QString, drive);
    QFETCH(QString, stem);

    // Two recorders of the same drive name (two windows of one user) capture the same trip.
    const QString folder = work->filePath(QStringLiteral("captures"));
    CCaptureList a, b;
    a.set_folder(folder);
    b.set_folder(folder);
    CFaultCapture capture = tripped_capture(drive, QString());
    QVERIFY(!capture.samples.empty());
    QVERIFY(capture.file.isEmpty());
    const int in_a = a.add(capture).id;
    a.store(in_a);
    capture.samples.pop_back();
    const int in_b = b.add(capture).id;
    b.store(in_b);
    const QString file_a = a.find(in_a)->file, file_b = b.find(in_b)->file;
    QVERIFY2(QFileInfo(file_a).fileName().startsWith(stem), qPrintable(file_a));
    QVERIFY2(QFileInfo(file_b).fileName().startsWith(stem), qPrintable(file_b));
    QVERIFY(file_a != file_b);
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(bytes(file_a), CTrendCsv::capture_text(*a.find(in_a)));
    QCOMPARE(bytes(file_b), CTrendCsv::capture_text(*b.find(in_b)));

    // The list of a later session reads both back, oldest trip first.
    CCaptureList later;
    later.set_folder(folder);
    QVERIFY(later.load().isEmpty());
    QCOMPARE(later.all().size(), std::size_t(2));
    QCOMPARE(later.all().front().drive, drive);
    QCOMPARE(later.all().front().samples.size() + later.all().back().samples.size(), std::size_t(61));

    // Deleting in A removes A's file only.
    QCOMPARE(a.remove(in_a), CCaptureList::Removal::REMOVED);
    QVERIFY(!QFile::exists(file_a));
    QVERIFY(QFile::exists(file_b));
    // B's file, changed since B wrote it, is someone else's now: kept.
    QFile changed(file_b);
    QVERIFY(changed.open(QIODevice::Append));
    changed.write("# noted by hand\n");
    changed.close();
    QCOMPARE(b.remove(in_b), CCaptureList::Removal::FILE_KEPT);
    QVERIFY(b.all().empty());
    QVERIFY(QFile::exists(file_b));
}

void TestTrend::unreadable_capture_files_are_named_and_left_alone()
{
    const QString folder = work->filePath(QStringLiteral("captures"));
    QVERIFY(QDir().mkpath(folder));
    QFile other(QDir(folder).filePath(QStringLiteral("notes.csv")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("a,b\n1,2\n");
    other.close();
    // Reserved by another window that has not written it yet.
    QFile reserved(QDir(folder).filePath(QStringLiteral("x_20260301-080000_fault1.csv")));
    QVERIFY(reserved.open(QIODevice::WriteOnly));
    reserved.close();
    CCaptureList list;
    list.set_folder(folder);
    const QStringList unread = list.load();
    QCOMPARE(unread.size(), 1);
    QVERIFY2(unread.front().contains(QStringLiteral("notes.csv")), qPrintable(unread.front()));
    QVERIFY(list.all().empty());
    QVERIFY(QFile::exists(other.fileName()));
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
