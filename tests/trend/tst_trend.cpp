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
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A record with a value as polling leaves it: read, with `value` raw.
ParamPtr read_record(int value, int dp, const char *unit)
{
    auto r = std::make_shared<CParameter>(nullptr);
    r->dp = dp;
    r->sz_unit = QString::fromUtf8(unit);
    r->value = value;
    r->access_status = 0;
    return r;
}

const TrendClock::time_point T0 = TrendClock::time_point() + 1000s;
const qint64 WALL0 = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)).toMSecsSinceEpoch();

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

    // The recorder on its own, fed with chosen times.
    void ring_keeps_its_bound();
    void trip_edges_data();
    void trip_edges();
    void manual_freeze_and_disconnect_mid_window();
    void unread_or_switched_off_series_leave_gaps();
    void csv_content();
    void capture_csv_marks_the_trip_and_its_file_goes_with_it();

private:
    // Polls `poll_list` from node 1 and samples once after each complete pass, until `done`
    // holds or `limit` samples were taken.
    template<class Done>
    void sample_passes(CTrendRecorder &recorder, const ParamList &poll_list, Done done, int limit = 400);
    CTrendRecorder::Settings short_windows() const;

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
        // A pass is complete once the drive has been asked for every record of the list again.
        const std::size_t target = rig.frames() + poll_list.size();
        QTRY_VERIFY_WITH_TIMEOUT(rig.frames() >= target, 20000);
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
    // The first sample with the fault is the trip itself.
    QVERIFY(std::any_of(c.samples.begin(), c.samples.end(), [&](const CTrendSample &s) { return s.time == c.trip; }));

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

void TestTrend::ring_keeps_its_bound()
{
    CTrendRecorder::Settings s;
    s.buffer_seconds = 2;
    s.sample_interval_ms = 100;
    CTrendRecorder recorder(s);
    QCOMPARE(recorder.buffer().capacity(), std::size_t(20));
    const ParamPtr r = read_record(0, 0, "V");
    recorder.add_series(CTrendSeries(r, QStringLiteral("Bus")));
    for (int n = 0; n < 57; ++n) {
        r->value = n;
        sample_at(recorder, n);
        QCOMPARE(recorder.buffer().size(), std::size_t(std::min(n + 1, 20)));
    }
    for (std::size_t k = 0; k < 20; ++k) {
        QCOMPARE(recorder.buffer().at(k).value(0), double(37 + k));
        QCOMPARE(recorder.buffer().at(k).time, T0 + int(37 + k) * 100ms);
    }
    QVERIFY_EXCEPTION_THROWN(recorder.buffer().at(20), std::out_of_range);

    // A new length starts a ring of its size.
    s.buffer_seconds = 1;
    recorder.set_settings(s);
    QCOMPARE(recorder.buffer().capacity(), std::size_t(10));
    QVERIFY(recorder.buffer().empty());
}

void TestTrend::trip_edges_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("captures");
    QTest::addColumn<int>("trip_sample");

    QTest::newRow("rise from 0") << QList<int>{0, 0, 0, 4, 4, 4} << 1 << 3;
    QTest::newRow("tripped from the first sample") << QList<int>{4, 4, 4, 0, 0} << 0 << -1;
    QTest::newRow("cleared and tripped again") << QList<int>{0, 3, 0, 0, 5} << 2 << 1;
    QTest::newRow("code changes while tripped") << QList<int>{0, 3, 6, 6} << 1 << 1;
    QTest::newRow("never tripped") << QList<int>{0, 0, 0} << 0 << -1;
}

void TestTrend::trip_edges()
{
    QFETCH(QList<int>, codes);
    QFETCH(int, captures);
    QFETCH(int, trip_sample);

    CTrendRecorder::Settings s;
    s.pre_trip_seconds = 1;
    s.post_trip_seconds = 0;
    CTrendRecorder recorder(s);
    const ParamPtr fault = read_record(0, 0, "");
    recorder.add_series(CTrendSeries(fault, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    for (int n = 0; n < codes.size(); ++n) {
        fault->value = codes[n];
        sample_at(recorder, n);
    }
    recorder.finish_pending();
    QCOMPARE(int(recorder.captures().all().size()), captures);
    if (captures > 0) {
        const CFaultCapture &c = recorder.captures().all().front();
        QCOMPARE(c.trip, T0 + trip_sample * 100ms);
        QCOMPARE(c.trip_wall_ms, WALL0 + trip_sample * 100);
        QCOMPARE(c.fault_code, codes[trip_sample]);
    }
}

void TestTrend::manual_freeze_and_disconnect_mid_window()
{
    CTrendRecorder recorder(short_windows());
    const ParamPtr fault = read_record(0, 0, "");
    recorder.add_series(CTrendSeries(fault, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    for (int n = 0; n < 50; ++n)
        sample_at(recorder, n);

    // By hand: the pre-trip window up to the newest sample, at once. A copy: the list's next
    // capture may move it.
    const CFaultCapture manual = recorder.freeze_now();
    QVERIFY(manual.manual);
    QCOMPARE(manual.fault_code, 0);
    QCOMPARE(manual.trip, T0 + 49 * 100ms);
    QCOMPARE(manual.samples.size(), std::size_t(21));
    QCOMPARE(manual.samples.front().time, T0 + 29 * 100ms);

    // A trip whose post-trip window the connection did not live to see.
    fault->value = 9;
    sample_at(recorder, 50);
    sample_at(recorder, 51);
    QVERIFY(recorder.capture_pending());
    QCOMPARE(recorder.captures().all().size(), std::size_t(1));
    recorder.finish_pending();
    QVERIFY(!recorder.capture_pending());
    const CFaultCapture &cut = recorder.captures().all().back();
    QCOMPARE(cut.fault_code, 9);
    QCOMPARE(cut.samples.back().time, T0 + 51 * 100ms);
    QCOMPARE(cut.samples.front().time, T0 + 30 * 100ms);
    QVERIFY(cut.id != manual.id);
}

void TestTrend::unread_or_switched_off_series_leave_gaps()
{
    CTrendRecorder recorder;
    const ParamPtr a = read_record(10, 1, "A");
    a->access_status = CParameter::NOT_READ_YET;
    recorder.add_series(CTrendSeries(a, QStringLiteral("Current")));
    sample_at(recorder, 0);
    a->access_status = CCommInterface::STATUS_TIMEOUT;
    sample_at(recorder, 1);
    a->access_status = 0;
    sample_at(recorder, 2);
    // Added later: the earlier samples have no entry for it.
    const ParamPtr v = read_record(400, 0, "V");
    recorder.add_series(CTrendSeries(v, QStringLiteral("Bus")));
    sample_at(recorder, 3);

    const CTrendBuffer &b = recorder.buffer();
    QVERIFY(std::isnan(b.at(0).value(0)));
    QVERIFY(std::isnan(b.at(1).value(0)));
    QCOMPARE(b.at(2).value(0), 1.0);
    QVERIFY(std::isnan(b.at(2).value(1)));
    QCOMPARE(b.at(3).value(1), 400.0);
}

void TestTrend::csv_content()
{
    // The numbers never take the locale's comma.
    QLocale::setDefault(QLocale(QLocale::German));
    CTrendRecorder recorder;
    const ParamPtr freq = read_record(1234, 2, "Hz");
    const ParamPtr torque = read_record(-57, 1, "%");
    const ParamPtr word = read_record(0x1234, 0, "");
    word->hex_limit = true;
    recorder.add_series(CTrendSeries(freq, QStringLiteral("Output, \"fast\"")));
    recorder.add_series(CTrendSeries(torque, QString::fromUtf8("转矩")));
    recorder.add_series(CTrendSeries(word, QStringLiteral("Word")));
    sample_at(recorder, 0);
    freq->value = 1300;
    torque->access_status = CCommInterface::STATUS_TIMEOUT;
    sample_at(recorder, 15);

    std::vector<CTrendSample> samples{recorder.buffer().at(0), recorder.buffer().at(1)};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    CTrendCsv::write(out, recorder.columns(), samples, samples.front().time);
    const QString local0 = QDateTime::fromMSecsSinceEpoch(WALL0).toString(Qt::ISODateWithMs);
    const QString local1 = QDateTime::fromMSecsSinceEpoch(WALL0 + 1500).toString(Qt::ISODateWithMs);
    QVERIFY(local0.endsWith(QStringLiteral("08:00:00.000")));
    const QString expected = QString::fromUtf8("time_s,local_time,\"Output, \"\"fast\"\" [Hz]\",\"转矩 [%]\",\"Word\"\n"
                                               "0.000,%1,12.34,-5.7,4660\n"
                                               "1.500,%2,13.00,,4660\n")
                                 .arg(local0, local1);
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

void TestTrend::capture_csv_marks_the_trip_and_its_file_goes_with_it()
{
    CTrendRecorder recorder(short_windows());
    recorder.set_drive_name(QStringLiteral("Fan/2"));
    const QString folder = work->filePath(QStringLiteral("captures"));
    recorder.captures().set_folder(folder);
    const ParamPtr fault = read_record(0, 0, "");
    recorder.add_series(CTrendSeries(fault, QStringLiteral("Fault"), CTrendSeries::FAULT_CODE));
    for (int n = 0; n < 30; ++n) {
        fault->value = n < 25 ? 0 : 2;
        sample_at(recorder, n);
    }
    QCOMPARE(recorder.captures().all().size(), std::size_t(0));
    for (int n = 30; n <= 35; ++n)
        sample_at(recorder, n);
    QCOMPARE(recorder.captures().all().size(), std::size_t(1));
    const CFaultCapture &c = recorder.captures().all().front();
    // 2 s before the trip at sample 25, 1 s after.
    QCOMPARE(c.samples.size(), std::size_t(31));
    QCOMPARE(QFileInfo(c.file).dir().absolutePath(), QDir(folder).absolutePath());
    QVERIFY2(QFileInfo(c.file).fileName().startsWith(QStringLiteral("Fan_2_")), qPrintable(c.file));

    QFile file(c.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    QCOMPARE(lines.size(), 32);
    QCOMPARE(lines.front(), QStringLiteral("time_s,local_time,\"Fault\",trip"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("-2.000,")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(",0,")));
    QVERIFY(lines.at(21).startsWith(QStringLiteral("0.000,")));
    QVERIFY(lines.at(21).endsWith(QStringLiteral(",2,1")));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(",1$"))).size(), 1);
    QVERIFY(lines.last().startsWith(QStringLiteral("1.000,")));

    const QString path = c.file;
    recorder.captures().remove(c.id);
    QVERIFY(recorder.captures().all().empty());
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
