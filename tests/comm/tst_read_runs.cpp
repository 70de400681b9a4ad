/*
 * Checks which consecutive registers the server joins into one Modbus read, by comparing the
 * virtual drive's request log with lists written as register and count. The simulated drive and
 * the CDrive used for planning come from the same small database, whose numbering has gaps on
 * purpose. A typical test sets what the drive accepts, lets the server learn its limits, notes the
 * frame count, then polls or backs up and looks at the requests from that count on. The last test
 * calls the planner directly, without the line.
 */
#include "BackupTarget.h"
#include "CommServer.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "ModbusRTUComm.h"
#include "ParamDbFixture.h"
#include "Parameter.h"
#include "RunPlanner.h"
#include "ServerTestSupport.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <set>

namespace {

// Menu 0: parameters 0..11 (0.05 signed, 0.07 read only); menu 1: 0, 1, 2, 4, 5, 9 (missing
// numbers, as the hidden rows of a database leave them); menu 2: 0 and the modifiers 27, 28.
std::vector<FixtureParameter> run_parameters()
{
    std::vector<FixtureParameter> list;
    // The returned reference is good until the next call, since push_back may move the list; the
    // callers set a field through it at once.
    const auto add = [&list](int menu, int param) -> FixtureParameter & {
        FixtureParameter p;
        p.menu = menu;
        p.param = param;
        p.en_name = QStringLiteral("Parameter %1.%2").arg(menu).arg(param);
        p.cn_name = p.en_name;
        // Neighbouring registers get different values (1.04 holds 104, 1.05 holds 105), so a value
        // taken from the wrong place in a run's reply shows up.
        p.default_value = 100 * menu + param;
        p.minimum = -1000;
        p.maximum = 1000;
        list.push_back(p);
        return list.back();
    };
    for (int param = 0; param < 12; ++param)
        add(0, param);
    list[5].is_signed = true;
    list[7].access = 2;
    for (int param : {0, 1, 2, 4, 5, 9})
        add(1, param);
    add(2, 0);
    add(2, 27).access = 1;
    add(2, 28).access = 1;
    return list;
}

// Reads as "0100x12": register and count of each read request the drive received, from `from` on.
QStringList reads_of(const std::vector<CVirtualDrive::Request> &requests, std::size_t from = 0)
{
    QStringList reads;
    for (std::size_t i = from; i < requests.size(); ++i) {
        // Other functions are left out, so a list alone does not prove that nothing was written.
        // The register is in hex and the count in decimal: 010ax1 is one register at 0x10a,
        // 0100x12 is twelve.
        if (requests[i].function == 3)
            reads << QStringLiteral("%1x%2").arg(requests[i].reg, 4, 16, QLatin1Char('0')).arg(requests[i].value);
    }
    return reads;
}

QStringList reads_from_text(const char *text)
{
    return QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts);
}

} // namespace

// Reads of consecutive registers against the virtual drive with each kind of limit: what is
// learned at connect, the runs of a poll pass and of a backup, and a run the drive refuses later.
class TestReadRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void learning_at_connect_data();
    void learning_at_connect();
    void poll_pass_reads_by_runs_data();
    void poll_pass_reads_by_runs();
    void single_read_drive_gets_todays_frames();
    void backup_by_runs_is_the_same_file_data();
    void backup_by_runs_is_the_same_file();
    void run_refused_mid_session_is_split_and_remembered();
    void failed_run_leaves_no_value_fresh();
    void planner_keeps_other_widths_alone();

private:
    void set_drive_kind(int max_read, bool gaps_zero);
    ReadLimits learn();
    std::set<int> database_registers() const;
    ParamList menu_poll_list() const;
    // Polls `list` until the drive has received `frames` more frames, then holds; returns the
    // frame count at the start.
    std::size_t poll_for(const ParamList &list, std::size_t frames);
    QByteArray back_up(const QString &name);

    QTemporaryDir dir;
    QString db_path;
    std::vector<SimParameter> parameters;
    CServerRig<> rig;
    std::unique_ptr<CDrive> drive;
};

void TestReadRuns::initTestCase()
{
    QVERIFY(dir.isValid());
    db_path = write_param_db(dir.filePath(QStringLiteral("runs.db")), fixture_menus(), run_parameters());
    parameters = load_sim_parameters(db_path);
}

void TestReadRuns::init()
{
    rig.set_up(parameters, dir.filePath(QStringLiteral("ttyRUNS")));
    drive = std::make_unique<CDrive>(QStringLiteral("Tovo200"), 1, 1, QStringLiteral("Pump"));
    QStringList db_errors;
    load_drive_from_database(*drive, db_path, QStringLiteral("En"),
                             [&db_errors](const QString &error) { db_errors.append(error); });
    QVERIFY2(db_errors.isEmpty(), qPrintable(db_errors.join('\n')));
    // Two values that test the sign handling: -5 is held as the pattern 0xfffb in a signed
    // register, and 60000 is above the signed 16-bit maximum of 32767 in an unsigned one, where it
    // must not turn negative.
    rig.drive->set_register(1, register_of(0, 5), -5);
    rig.drive->set_register(1, register_of(0, 11), 60000);
}

void TestReadRuns::cleanup()
{
    rig.tear_down();
    drive.reset();
}

void TestReadRuns::set_drive_kind(int max_read, bool gaps_zero)
{
    // This changes what the drive accepts, not what the server believes; the server finds out
    // through learn() or through a refused run.
    rig.drive->set_max_read(max_read);
    rig.drive->set_gap_rule(gaps_zero ? CVirtualDrive::GapRule::Zero : CVirtualDrive::GapRule::Refuse);
}

std::set<int> TestReadRuns::database_registers() const
{
    return CCommServer::database_registers(*drive);
}

ReadLimits TestReadRuns::learn()
{
    return rig.server->learn_read_limits(1, database_registers());
}

ParamList TestReadRuns::menu_poll_list() const
{
    // The first menu as shown, then the status list, as the window polls them.
    ParamList list;
    // Menu 0 goes in first and without a break, so a record's index equals its parameter number;
    // the tests rely on this when they use list[3] or list[11].
    for (int param = 0; param < 12; ++param)
        list.push_back(make_record(0, param, param == 5));
    for (int reg = CVirtualDrive::STATUS_WORD; reg <= CVirtualDrive::OUTPUT_CURRENT; ++reg)
        list.push_back(make_record(-1, reg));
    return list;
}

std::size_t TestReadRuns::poll_for(const ParamList &list, std::size_t frames)
{
    const std::size_t start = rig.frames();
    rig.server->on_start_list_poll(1, list);
    // On failure the QTRY macro executes a plain return, which does not compile in a function with
    // a result, hence the lambda. A timeout is recorded as a test failure but leaves just the
    // lambda, so the hold below is still sent.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(rig.frames() >= start + frames, 20000); }();
    rig.server->on_hold_list_poll();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(rig.server->pollHeld(), 20000); }();
    return start;
}

QByteArray TestReadRuns::back_up(const QString &name)
{
    const QString file = dir.filePath(name);
    QFile::remove(file);
    CBackupTarget target(file);
    // A marker text stands in for a missing or partial file, so that it differs from real contents
    // when two backups are compared.
    if (!rig.server->save_params(target, CCommServer::backup_plan(*drive)).complete())
        return QByteArray("(incomplete)");
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("(missing)");
}

// Probe lengths double from 2 up to the longest stretch of existing registers, and after a refusal
// the range between the last good and the refused length is halved. The gap probe comes next and
// needs three registers, so a drive limited to one does not get it. Where gaps are allowed and no
// length was refused, the doubling goes on over the widest menu: 12, 24, then 29.
void TestReadRuns::learning_at_connect_data()
{
    QTest::addColumn<int>("max_read");
    QTest::addColumn<bool>("gaps_zero");
    QTest::addColumn<int>("largest");
    QTest::addColumn<bool>("gaps_allowed");
    QTest::addColumn<QStringList>("probes");
    // The longest stretch is menu 0's twelve registers; the shortest gap 1.02 to 1.04.
    QTest::newRow("single reads only") << 1 << false << 1 << false << reads_from_text("0100x2");
    // 8 is accepted and 12 refused, so 10 is tried, then 9; both are refused and 8 stands. The
    // last probe covers 1.02 to 1.04, with 1.03 missing.
    QTest::newRow("8, gaps refused") << 8 << false << 8 << false
                                     << reads_from_text("0100x2 0100x4 0100x8 0100x12 0100x10 0100x9 0202x3");
    QTest::newRow("8, gaps read as 0") << 8 << true << 8 << true
                                       << reads_from_text("0100x2 0100x4 0100x8 0100x12 0100x10 0100x9 0202x3");
    // The drive would take 125, but no unbroken stretch is longer than 12, so that is the largest
    // run learned.
    QTest::newRow("125, gaps refused") << 125 << false << 12 << false
                                       << reads_from_text("0100x2 0100x4 0100x8 0100x12 0202x3");
    // Over gaps the widest menu (2.00 to 2.28) shows more.
    QTest::newRow("125, gaps read as 0") << 125 << true << 29 << true
                                         << reads_from_text("0100x2 0100x4 0100x8 0100x12 0202x3 0300x24 0300x29");
}

void TestReadRuns::learning_at_connect()
{
    QFETCH(int, max_read);
    QFETCH(bool, gaps_zero);
    QFETCH(int, largest);
    QFETCH(bool, gaps_allowed);
    QFETCH(QStringList, probes);
    set_drive_kind(max_read, gaps_zero);
    const ReadLimits limits = learn();
    QCOMPARE(limits.largest_run, largest);
    QCOMPARE(limits.gaps_allowed, gaps_allowed);
    QCOMPARE(rig.server->read_limits(), limits);
    // Reads only, each probe once: every answer was whole.
    QCOMPARE(reads_of(rig.requests()), probes);
    // The list above holds reads alone; an equal frame count shows that no other request and no
    // retry was sent.
    QCOMPARE(rig.frames(), std::size_t(probes.size()));
    QVERIFY(rig.recorder->log().contains(QStringLiteral("Read limits of the drive: ") + limits.summary()));
}

void TestReadRuns::poll_pass_reads_by_runs_data()
{
    QTest::addColumn<int>("max_read");
    QTest::addColumn<bool>("gaps_zero");
    QTest::addColumn<QStringList>("pass");
    // Twelve registers at most eight at a time make 8 + 4, and the eight status registers fit one
    // run. Neither stretch has a gap, so the gap rule makes no difference to these rows.
    QTest::newRow("8, gaps refused") << 8 << false << reads_from_text("0100x8 0108x4 0020x8");
    QTest::newRow("8, gaps read as 0") << 8 << true << reads_from_text("0100x8 0108x4 0020x8");
    QTest::newRow("125, gaps refused") << 125 << false << reads_from_text("0100x12 0020x8");
    QTest::newRow("125, gaps read as 0") << 125 << true << reads_from_text("0100x12 0020x8");
}

void TestReadRuns::poll_pass_reads_by_runs()
{
    QFETCH(int, max_read);
    QFETCH(bool, gaps_zero);
    QFETCH(QStringList, pass);
    set_drive_kind(max_read, gaps_zero);
    learn();
    const ParamList list = menu_poll_list();
    const std::size_t start = poll_for(list, std::size_t(2 * pass.size()));
    // Polling goes on until the hold takes effect, so the log may hold more than two passes; the
    // surplus is cut off.
    QCOMPARE(reads_of(rig.requests(), start).mid(0, 2 * pass.size()), pass + pass);
    for (const ParamPtr &record : list) {
        QCOMPARE(record->access_status.load(), CCommInterface::STATUS_OK);
        const int pattern = rig.drive->register_value(1, record->register_address());
        const int expected = record->is_signed ? int(qint16(quint16(pattern))) : pattern;
        QCOMPARE(record->value.load(), expected);
        QVERIFY(record->last_reading());
    }
    QCOMPARE(list[5]->value.load(), -5);
    QCOMPARE(list[11]->value.load(), 60000);
}

void TestReadRuns::single_read_drive_gets_todays_frames()
{
    // Today's frames: a server that never learned reads one register per request.
    const ParamList list = menu_poll_list();
    // The list has 12 + 8 = 20 records, so two passes of single reads are 40 frames. Both polls
    // must begin at the first record for the frames to match one by one.
    const std::size_t today_start = poll_for(list, 2 * list.size());
    std::vector<QByteArray> today;
    const auto requests = rig.requests();
    for (std::size_t i = today_start; i < today_start + 2 * list.size(); ++i)
        today.push_back(requests[i].frame);

    set_drive_kind(1, false);
    learn();
    QCOMPARE(rig.server->read_limits(), ReadLimits());
    const std::size_t start = poll_for(list, 2 * list.size());
    const auto after = rig.requests();
    for (std::size_t i = 0; i < today.size(); ++i)
        QCOMPARE(after[start + i].frame.toHex(' '), today[i].toHex(' '));
    // The one refused probe of the learning is all that differs.
    QCOMPARE(rig.drive->counters().exceptions, std::uint64_t(1));
}

void TestReadRuns::backup_by_runs_is_the_same_file_data()
{
    QTest::addColumn<int>("max_read");
    QTest::addColumn<bool>("gaps_zero");
    QTest::addColumn<QStringList>("backup");
    // 0.07 is read only: a run may cover it (the drive has it) but the file leaves it out.
    QTest::newRow("single reads only") << 1 << false
        << reads_from_text("0100x1 0101x1 0102x1 0103x1 0104x1 0105x1 0106x1 0108x1 0109x1 010ax1 010bx1 "
                           "0200x1 0201x1 0202x1 0204x1 0205x1 0209x1 0300x1 031bx1 031cx1");
    // The first run stops at 0.06: 0.07 is not wanted, and reaching 0.08 would take nine
    // registers. With a limit of twelve the same stretch is read whole, 0.07 included.
    QTest::newRow("8, gaps refused") << 8 << false
        << reads_from_text("0100x7 0108x4 0200x3 0204x2 0209x1 0300x1 031bx2");
    // 1.00 to 1.05 is six registers with the missing 1.03 read over; going on to 1.09 would make
    // ten.
    QTest::newRow("8, gaps read as 0") << 8 << true
        << reads_from_text("0100x7 0108x4 0200x6 0209x1 0300x1 031bx2");
    QTest::newRow("125, gaps refused") << 125 << false
        << reads_from_text("0100x12 0200x3 0204x2 0209x1 0300x1 031bx2");
    // The missing 1.06 to 1.08 are read over, giving ten registers. 2.00 to 2.28 would just fit
    // the learned 29, yet 2.00 stays apart from 2.27: the 26 unwanted registers between them are
    // not bridged.
    QTest::newRow("125, gaps read as 0") << 125 << true << reads_from_text("0100x12 0200x10 0300x1 031bx2");
}

void TestReadRuns::backup_by_runs_is_the_same_file()
{
    QFETCH(int, max_read);
    QFETCH(bool, gaps_zero);
    QFETCH(QStringList, backup);
    set_drive_kind(max_read, gaps_zero);
    // Taken before learn(), while the server still reads one register per request, so it is the
    // reference for the backup by runs.
    const QByteArray single = back_up(QStringLiteral("single.par"));
    QVERIFY(single.startsWith("1.0:0x0\r\n"));
    // The file counts menus from 1, so 0.05 is written as 1.5, and its value -5 as the 16-bit
    // pattern 0xfffb.
    QVERIFY(single.contains("1.5:0xfffb\r\n"));
    QVERIFY(!single.contains("1.7:"));
    learn();
    const std::size_t start = rig.frames();
    QCOMPARE(back_up(QStringLiteral("runs.par")), single);
    QCOMPARE(reads_of(rig.requests(), start), backup);

    // A compare read asks in the same runs and gets the same values.
    const std::size_t compare_start = rig.frames();
    const CCommServer::ReadOutcome read = rig.server->read_params(CCommServer::backup_plan(*drive));
    QVERIFY(read.failed.empty());
    QCOMPARE(reads_of(rig.requests(), compare_start), backup);
    QCOMPARE(int(read.values.size()), int(single.count('\n')));
}

void TestReadRuns::run_refused_mid_session_is_split_and_remembered()
{
    set_drive_kind(125, false);
    learn();
    const ParamList list = menu_poll_list();
    poll_for(list, 2);
    // The register becomes unreadable after the limits were learned, so the server meets the
    // refusal in the middle of polling, in a run that worked a moment ago.
    rig.drive->set_readable(register_of(0, 3), false);
    // The refused run, each of its registers alone, the status run, then two passes split.
    const std::size_t start = poll_for(list, 1 + 12 + 1 + 8);
    const QStringList reads = reads_of(rig.requests(), start);
    const int refused = int(reads.indexOf(QStringLiteral("0100x12")));
    QVERIFY(refused >= 0);
    // 0.03 is now read by itself; before it lie three registers, after it the eight from 0.04 to
    // 0.11.
    const QStringList split = reads_from_text("0100x3 0103x1 0104x8 0020x8");
    QCOMPARE(reads.mid(refused + 1, 12),
             reads_from_text("0100x1 0101x1 0102x1 0103x1 0104x1 0105x1 0106x1 0107x1 0108x1 0109x1 010ax1 010bx1"));
    // The offset 14 skips the refused run, the 12 single reads and the status run of that pass.
    // Two passes of four reads follow, without another try of the full run.
    QCOMPARE(reads.mid(refused + 14, 8), split + split);
    QCOMPARE(rig.server->read_alone(), std::set<int>{register_of(0, 3)});
    QCOMPARE(list[3]->access_status.load(), CCommInterface::STATUS_NOT_EXIST);
    QCOMPARE(list[4]->access_status.load(), CCommInterface::STATUS_OK);
    const QStringList log = rig.recorder->log();
    QVERIFY(std::any_of(log.begin(), log.end(),
                        [](const QString &line) { return line.startsWith("The drive refused a read of 12 registers"); }));
}

void TestReadRuns::failed_run_leaves_no_value_fresh()
{
    set_drive_kind(125, false);
    learn();
    const ParamList list = menu_poll_list();
    poll_for(list, 2);
    for (const ParamPtr &record : list)
        QCOMPARE(record->access_status.load(), CCommInterface::STATUS_OK);
    rig.port->set_timeout(CServerRig<>::SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(true);
    // The new value cannot reach the server while the drive is silent. The record must keep the 2
    // it read earlier, the default of 0.02, and show by its status that the value is old.
    rig.drive->set_register(1, register_of(0, 2), 7);
    // A pass has two runs, and an unanswered one is sent ATTEMPTS times, so this many frames let
    // the first run use up its attempts.
    poll_for(list, 2 * CModbusRTUComm::ATTEMPTS);
    // Every value of the unanswered run is marked failed, none left looking like the drive's.
    for (int k = 0; k < 12; ++k)
        QCOMPARE(list[std::size_t(k)]->access_status.load(), CCommInterface::STATUS_TIMEOUT);
    QCOMPARE(list[2]->value.load(), 2);
}

void TestReadRuns::planner_keeps_other_widths_alone()
{
    CRunPlanner planner({8, false}, {0x100, 0x101, 0x102, 0x103});
    // A 32-bit register between 16-bit ones is read alone at its size and splits the run.
    const std::vector<ReadRun> runs =
        planner.plan({{0x100, true}, {0x101, true}, {0x102, false}, {0x103, true}, {0x100, true}});
    QCOMPARE(int(runs.size()), 3);
    QCOMPARE(runs[0].count, 2);
    // Members are positions in the list given to plan(), offsets the places of their values in the
    // run's reply. The repeated 0x100 at position 4 joins the first run at offset 0, so one read
    // serves both entries.
    QCOMPARE(runs[0].members, (std::vector<std::size_t>{0, 1, 4}));
    QCOMPARE(runs[0].offsets, (std::vector<int>{0, 1, 0}));
    QCOMPARE(runs[1].first_param, 2);
    QCOMPARE(runs[1].count, 1);
    QCOMPARE(runs[2].first_param, 3);
    QCOMPARE(runs[2].count, 1);
}

QTEST_GUILESS_MAIN(TestReadRuns)
#include "tst_read_runs.moc"
