/*
 * Runs whole backups and restores of the communication server against a virtual drive and checks
 * what reached the drive, the file, the log and the user. One database file defines both the
 * drive's registers and the records that the backup plan is made from. Each test gets a new rig
 * and a new record model, while the temporary folder and the database are shared. Request
 * observers on the virtual drive inject trouble at a chosen frame: silence, cancelling, a folder
 * moved away or a closed line. Frame counts stand in for time throughout.
 */
#include "BackupFile.h"
#include "BackupTarget.h"
#include "CommServer.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "Menu.h"
#include "ParamDbFixture.h"
#include "Parameter.h"
#include "ServerTestSupport.h"
#include "SimParameter.h"
#include "TransferTexts.h"
#include "VirtualDrive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The transfers' pauses, each with the number of frames the drive had received by then: that
// tells after which record the pause came without measuring any time.
class CPauseRecordingServer : public CCommServer
{
public:
    using CCommServer::CCommServer;

    // Must be set before a transfer starts: calling an empty std::function throws. init() sets it
    // for each new server.
    std::function<std::size_t()> frames;
    std::vector<std::pair<unsigned long, std::size_t>> pauses;

protected:
    void transfer_pause(unsigned long ms) override
    {
        // The count is taken before the wait, so it tells how many frames had come when the pause
        // began. The base class then still pauses for real.
        pauses.emplace_back(ms, frames());
        CCommServer::transfer_pause(ms);
    }
};

// Seventeen menus like a shipped database (ID 16 the factory menu, "P" in log labels):
//   0.05 0..60000            0.06 signed -100..100      0.07 read only (access 2)
//   1.00 access 1            2.07, 2.27, 2.28           3..9, 11..15: parameter 0 holding ID x 10
//   10.04, 10.05, 10.06      16.01
std::vector<FixtureMenu> seventeen_menus()
{
    std::vector<FixtureMenu> menus;
    // The map text is the ID as an upper-case hexadecimal digit, so menu 10 is "A" and its
    // parameter 5 appears in the log as FA.05. ID 16 would give "10" and gets "P" instead.
    for (int id = 0; id < 17; ++id)
        menus.push_back({id, id == 16 ? QStringLiteral("P") : QString::number(id, 16).toUpper(),
                         QStringLiteral("Menu %1").arg(id), QStringLiteral("菜单%1").arg(id)});
    return menus;
}

std::vector<FixtureParameter> backup_parameters()
{
    std::vector<FixtureParameter> list;
    // Takes default, minimum and maximum in that order. The returned reference is used at once to
    // set one more field, before the next add() can move the vector's elements.
    auto add = [&list](int menu, int param, int def, int min, int max) -> FixtureParameter & {
        FixtureParameter p;
        p.menu = menu;
        p.param = param;
        p.en_name = QStringLiteral("Parameter %1.%2").arg(menu).arg(param);
        p.cn_name = p.en_name;
        p.default_value = def;
        p.minimum = min;
        p.maximum = max;
        list.push_back(p);
        return list.back();
    };
    add(0, 5, 5000, 0, 60000);
    add(0, 6, 0, -100, 100).is_signed = true;
    add(0, 7, 75, 0, 5000).access = 2;
    add(1, 0, 1, 0, 3).access = 1;
    add(2, 7, 10, 0, 100);
    add(2, 27, 0, 0, 1).access = 1;
    add(2, 28, 0, 0, 1).access = 1;
    // Menu 10 gets three consecutive parameters, the other menus one each. That makes the number
    // of reads differ between menus, which the pause test relies on.
    for (int menu = 3; menu < 16; ++menu) {
        if (menu == 10) {
            for (int param = 4; param <= 6; ++param)
                add(10, param, param, 0, 1000);
        } else {
            // The default differs from menu to menu, so a value saved under the wrong menu shows
            // up. Menu 3 holds 30, which the file gives as 4.0:0x1e, since its menu numbers are
            // one higher than the database IDs.
            add(menu, 0, menu * 10, 0, 1000);
        }
    }
    add(16, 1, 16, 0, 100);
    return list;
}

// The backup of the fixture drive with 0.05 at 500 and 0.06 at -5, written out by hand.
const QByteArray EXPECTED_BACKUP = "1.5:0x1f4\r\n"
                                   "1.6:0xfffb\r\n"
                                   "2.0:0x1\r\n"
                                   "3.7:0xa\r\n"
                                   "3.27:0x0\r\n"
                                   "3.28:0x0\r\n"
                                   "4.0:0x1e\r\n"
                                   "5.0:0x28\r\n"
                                   "6.0:0x32\r\n"
                                   "7.0:0x3c\r\n"
                                   "8.0:0x46\r\n"
                                   "9.0:0x50\r\n"
                                   "10.0:0x5a\r\n"
                                   "11.4:0x4\r\n"
                                   "11.5:0x5\r\n"
                                   "11.6:0x6\r\n"
                                   "12.0:0x6e\r\n"
                                   "13.0:0x78\r\n"
                                   "14.0:0x82\r\n"
                                   "15.0:0x8c\r\n"
                                   "16.0:0x96\r\n"
                                   "17.1:0x10\r\n";
// Menus 0, 1 and 2 give 2 + 1 + 3 writable parameters, menus 3 to 15 give 12 + 3, and menu 16
// gives one: 22. A change to backup_parameters() must be carried over here and into
// EXPECTED_BACKUP.
constexpr int WRITABLE = 22;
// Parameter 0.07, which is read only, and the eight status registers 32 to 39.
constexpr int SKIPPED = 9;

} // namespace

// The backup and restore transfers of the communication server against the virtual drive: the
// file they write and read, the log lines, progress, pauses, summaries and unexpected errors.
class TestBackupTransfer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test and each of its
    // data rows.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with the slot of the same name ending in _data, which fills the table
    // of rows. Renaming one without the other leaves the test without its data.
    void backup_writes_every_writable_parameter_data();
    void backup_writes_every_writable_parameter();
    void backup_that_misses_records_keeps_the_old_file_data();
    void backup_that_misses_records_keeps_the_old_file();
    void backup_that_cannot_write_keeps_the_old_file();
    void transfer_talks_to_the_newest_lists_node();
    void transfer_answers_count_as_answers_data();
    void transfer_answers_count_as_answers();

    void restore_writes_with_the_store_flag();
    void restore_lines_data();
    void restore_lines();
    void restore_of_an_empty_file();
    void restore_pauses_data();
    void restore_pauses();
    void file_with_a_bad_line_is_refused_whole_data();
    void file_with_a_bad_line_is_refused_whole();
    void restore_stops_at_a_line_error();
    void round_trip_while_polling();

private:
    CCommServer::TransferOutcome back_up(const QString &path, const std::atomic<bool> *cancel = nullptr);
    // The records of `content`, read as every restore reads a file; throws BackupFile::BadFile.
    static std::vector<BackupFile::Entry> records_of(QByteArray content);
    // Reads `content` into records first, so a bad line throws before the server is asked for
    // anything.
    CCommServer::TransferOutcome restore(const QByteArray &content);
    static QByteArray bytes_of(const QString &path);
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    std::vector<SeenNote> notes_of_type(int type) const;

    // Shared by all tests, so a file left by one test or row is still there for the next. Tests
    // that check for a file's absence remove it first.
    QTemporaryDir dir;
    QString db_path;
    std::vector<SimParameter> parameters;
    // Holds the simulated drive in rig.drive, while `drive` below is the program's own model of
    // the parameters. Registers are set on the first, backup plans are made from the second.
    CServerRig<CPauseRecordingServer> rig;
    std::unique_ptr<CDrive> drive;
};

void TestBackupTransfer::initTestCase()
{
    QVERIFY(dir.isValid());
    db_path = write_param_db(path("backup.db"), seventeen_menus(), backup_parameters());
    // Loaded from the file that init() also fills the records from, so registers and records
    // cannot disagree about numbers, limits or access.
    parameters = load_sim_parameters(db_path);
}

void TestBackupTransfer::init()
{
    rig.set_up(parameters, path("ttyTOVO"));
    // set_up() has just created a new server, so the counter has to be connected again for each
    // test.
    rig.server->frames = [this] { return rig.frames(); };
    drive = std::make_unique<CDrive>(QStringLiteral("Tovo200"), 1, 1, QStringLiteral("Pump"));
    QStringList db_errors;
    load_drive_from_database(*drive, db_path, QStringLiteral("En"),
                             [&db_errors](const QString &error) { db_errors.append(error); });
    QVERIFY2(db_errors.isEmpty(), qPrintable(db_errors.join('\n')));
    // The seventeen menus of the database and the status menu.
    QCOMPARE(drive->rowCount(), 18);
    // Differs from the default 5000, as -5 below differs from 0: a backup that wrote defaults
    // instead of reading the drive would fail. The register is ((0 + 1) << 8) | 5 = 0x0105.
    rig.drive->set_register(1, register_of(0, 5), 500);
    rig.drive->set_register(1, register_of(0, 6), -5);
}

void TestBackupTransfer::cleanup()
{
    // The server's thread stops here, before the records made for the test are destroyed.
    rig.tear_down();
    drive.reset();
}

CCommServer::TransferOutcome TestBackupTransfer::back_up(const QString &file_path, const std::atomic<bool> *cancel)
{
    CBackupTarget target(file_path);
    // Returns when the transfer is over, so callers can look at the file, the log and the frames
    // straight away.
    return rig.server->save_params(target, CCommServer::backup_plan(*drive), cancel);
}

std::vector<BackupFile::Entry> TestBackupTransfer::records_of(QByteArray content)
{
    // QBuffer needs a QByteArray it may modify, which is why `content` is taken by value. The copy
    // outlives the reading, and the returned entries are all that leaves.
    QBuffer file(&content);
    file.open(QIODevice::ReadOnly);
    return BackupFile::read(file);
}

CCommServer::TransferOutcome TestBackupTransfer::restore(const QByteArray &content)
{
    return rig.server->on_load_all_params_requested(records_of(content));
}

QByteArray TestBackupTransfer::bytes_of(const QString &file_path)
{
    QFile file(file_path);
    // The marker keeps a missing file apart from an empty one and shows up readably in a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

std::vector<SeenNote> TestBackupTransfer::notes_of_type(int type) const
{
    std::vector<SeenNote> found;
    for (const SeenNote &note : rig.recorder->notes()) {
        if (note.type == type)
            found.push_back(note);
    }
    return found;
}

void TestBackupTransfer::backup_writes_every_writable_parameter_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("by_runs");
    QTest::newRow("stopped drive") << false << false;
    // Reading a stop-only parameter does not need a stopped drive: the backup holds it all the same.
    QTest::newRow("running drive") << true << false;
    // Each menu in a read or two: the same file, without the pauses that spaced out single reads.
    QTest::newRow("drive read by runs") << false << true;
}

void TestBackupTransfer::backup_writes_every_writable_parameter()
{
    QFETCH(bool, running);
    QFETCH(bool, by_runs);
    drive->run_state = running ? 1 : 0;
    // Learning takes place only for the row that reads by runs, as the left operand is tested
    // first. A transport limited to one register per read has no runs to check, so the row is
    // skipped.
    if (by_runs && rig.server->learn_read_limits(1, CCommServer::database_registers(*drive)).largest_run == 1)
        QSKIP("the Modbus TCP transport reads one register at a time");
    // Taken after the learning, whose own frames must not count towards the backup.
    const std::size_t frames_before = rig.frames();
    // The rows share one path. A file from the row before would let a backup that wrote nothing
    // pass.
    QFile::remove(path("backup.par"));
    QVERIFY(back_up(path("backup.par")).complete());
    QCOMPARE(bytes_of(path("backup.par")), EXPECTED_BACKUP);
    QVERIFY(!QFile::exists(CBackupTarget::incomplete_path(path("backup.par"))));

    // Skipped parameters are logged in the order of the menus, with the status menu last: one line
    // for F0.07 and eight for registers 32 to 39, which makes SKIPPED.
    QStringList skipped{QStringLiteral("Skipped param F0.07 as it is read only")};
    for (int reg = 32; reg <= 39; ++reg)
        skipped << QStringLiteral("Skipped param FS.%1 as it is read only").arg(reg);
    QStringList logged = rig.recorder->log();
    // What the learning found comes first.
    if (by_runs)
        QVERIFY2(logged.takeFirst().startsWith(QStringLiteral("Read limits of the drive: ")), qPrintable(logged.join('\n')));
    QCOMPARE(logged, skipped);
    // One value after each of the 18 menus, rounded down: the first is 100 / 18 = 5, the second
    // 200 / 18 = 11, the last 100. Menus count here, not records.
    QCOMPARE(rig.recorder->progress(),
             (std::vector<int>{5, 11, 16, 22, 27, 33, 38, 44, 50, 55, 61, 66, 72, 77, 83, 88, 94, 100}));
    if (by_runs) {
        QVERIFY(rig.server->pauses.empty());
        // Single reads would take 22 frames, one for each writable parameter.
        QVERIFY(rig.frames() - frames_before < 22);
    } else {
        // A pause after each menu, the status menu included: after the records of that menu.
        const std::vector<std::size_t> reads_by_then{2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 22};
        // Menu 0 accounts for two reads, as 0.07 is skipped; menu 1 brings the count to 3 and menu
        // 2 to 6. Menu 10 lifts it from 13 to 16. The status menu reads nothing, hence 22 twice.
        QCOMPARE(rig.server->pauses.size(), reads_by_then.size());
        for (std::size_t i = 0; i < reads_by_then.size(); ++i) {
            QCOMPARE(rig.server->pauses[i].first, 50ul);
            QCOMPARE(rig.server->pauses[i].second, reads_by_then[i]);
        }
    }
    const auto notes = rig.recorder->notes();
    QCOMPARE(int(notes.size()), 1);
    QCOMPARE(notes[0].type, int(CCommServer::NOTIFY_INFORMATION));
    QCOMPARE(notes[0].text, saved_summary(WRITABLE, 0, SKIPPED));
    // Values read for the backup are not stored in the records.
    QCOMPARE(drive->menu_at(0)->param_list.front()->value.load(), 5000);
    // Function 3 is the Modbus read of holding registers. Any other function would mean that the
    // backup had written to the drive.
    for (const auto &request : rig.requests())
        QCOMPARE(request.function, 3);
}

void TestBackupTransfer::backup_that_misses_records_keeps_the_old_file_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("read");
    QTest::addColumn<QByteArray>("kept");
    // The drive is silent for the four attempts of FA.05 (database ID 10, parameter 5).
    QTest::newRow("a read times out") << "timeout" << WRITABLE - 1 << QByteArray(EXPECTED_BACKUP).replace("11.5:0x5\r\n", "");
    // The text before "3.28" is the first five records: 1.5, 1.6, 2.0, 3.7 and 3.27.
    QTest::newRow("cancelled after five reads") << "cancel" << 5 << EXPECTED_BACKUP.left(EXPECTED_BACKUP.indexOf("3.28"));
    QTest::newRow("cancelled before the first read") << "cancel" << 0 << QByteArray();
}

void TestBackupTransfer::backup_that_misses_records_keeps_the_old_file()
{
    QFETCH(QString, how);
    QFETCH(int, read);
    QFETCH(QByteArray, kept);
    const QByteArray old = "1.5:0x64\\r\\n";
    const QString target = path("good.par");
    const QString incomplete = path("good-incomplete.par");
    // An earlier row leaves its incomplete file behind, and the row without any reads checks that
    // there is none.
    QFile::remove(incomplete);
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(old);
    }
    // Only the row with no reads starts out cancelled. In the other cancel row the observer sets
    // the flag.
    std::atomic<bool> cancel{read == 0};
    std::atomic<int> attempts{0};
    // Four unanswered attempts then take about 0.08 s instead of 20 s with the rig's normal
    // timeout.
    rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &r) {
        // The request being observed is already counted. The flag goes up during the fifth read,
        // which still completes, so five records are done.
        if (how == QLatin1String("cancel") && int(rig.frames()) >= read)
            cancel = true;
        if (how != QLatin1String("timeout"))
            return;
        // Silence applies from the next request on: FA.04 still gets its answer, and FA.05 is the
        // first to go without.
        if (r.reg == register_of(10, 4))
            rig.drive->set_silent(true);
        // The fourth attempt itself stays unanswered, and the drive answers again from FA.06 on.
        // Only one record is therefore missing from the file.
        if (r.reg == register_of(10, 5) && ++attempts == 4)
            rig.drive->set_silent(false);
    });
    const CCommServer::TransferOutcome outcome = back_up(target, &cancel);
    QVERIFY(!outcome.complete());
    QCOMPARE(outcome.done, read);
    QCOMPARE(bytes_of(target), old);
    const QString summary = rig.recorder->notes().back().text;
    QVERIFY2(summary.contains(QStringLiteral("good.par was left as it was.")), qPrintable(summary));
    // With nothing read there is nothing worth keeping, so no incomplete file may appear and the
    // summary must say so.
    if (read == 0) {
        QVERIFY(!QFile::exists(incomplete));
        QVERIFY2(summary.contains(QStringLiteral("nothing was saved")), qPrintable(summary));
        return;
    }
    QCOMPARE(bytes_of(incomplete), kept);
    QVERIFY2(summary.contains(QStringLiteral("were saved to ") + QDir::toNativeSeparators(incomplete)), qPrintable(summary));
    if (how == QLatin1String("timeout")) {
        QCOMPARE(attempts.load(), 4);
        QVERIFY(rig.recorder->log().contains(QStringLiteral("Failed to read param FA.05: Timeout")));
        // Counts records, not attempts: the four tries for FA.05 make one.
        QCOMPARE(outcome.unanswered, 1);
        // Only the beginning is compared, because the text about where the records went follows
        // the counts.
        QVERIFY(summary.startsWith(saved_summary(WRITABLE - 1, 1, SKIPPED)));
    }
}

void TestBackupTransfer::backup_that_cannot_write_keeps_the_old_file()
{
    // The folder goes away during the backup: the records cannot be written where they should go.
    QDir(dir.path()).mkdir(QStringLiteral("site"));
    const QString target = path("site/good.par");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("old");
    }
    bool moved = false;
    // The first request proves that the backup has begun. Renaming the folder then makes `target`
    // a path that no longer leads anywhere, while the old file lives on under "moved".
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &) {
        if (!moved)
            moved = QDir(dir.path()).rename(QStringLiteral("site"), QStringLiteral("moved"));
    });
    const CCommServer::TransferOutcome outcome = back_up(target);
    QVERIFY(moved);
    QVERIFY(!outcome.complete());
    QVERIFY2(outcome.error.contains(QStringLiteral("cannot write ") + QDir::toNativeSeparators(target)),
             qPrintable(outcome.error));
    VERIFY_UNEXPECTED_ERROR_NOTE(rig.recorder->notes(), "Parameter Saving exception:");
    QCOMPARE(bytes_of(path("moved/good.par")), QByteArray("old"));
    // No partly written or incomplete file may be left beside the old one.
    QCOMPARE(QDir(path("moved")).entryList(QDir::Files), QStringList{QStringLiteral("good.par")});
}

void TestBackupTransfer::transfer_talks_to_the_newest_lists_node()
{
    // A backup right after a start, before the thread has taken the list up: the list's node is
    // the active drive's, and the previous list's node (here the first, 1) is another drive.
    rig.server->on_start_list_poll(2, {make_record(-1, 32)});
    QVERIFY(back_up(path("backup.par")).complete());
    const auto log = rig.requests();
    QVERIFY(!log.empty());
    for (const auto &request : log) {
        // Register 32 is polled by the thread and skipped by the backup as read only, so such a
        // frame says nothing about the transfer's node.
        if (request.reg != 32)
            QCOMPARE(request.node, 2);
    }
    QCOMPARE(rig.recorder->notes().back().text, saved_summary(WRITABLE, 0, SKIPPED));
}

void TestBackupTransfer::transfer_answers_count_as_answers_data()
{
    // The strings choose the branch in the test: any text other than "backup" or "restore" runs
    // the plain read.
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<bool>("silent");
    QTest::newRow("backup") << "backup" << false;
    QTest::newRow("restore") << "restore" << false;
    QTest::newRow("compare read") << "compare read" << false;
    QTest::newRow("restore to a silent drive") << "restore" << true;
}

// A transfer holds the line, so no poll read comes meanwhile: without its own answers the
// window would say the drive had not answered for as long as the transfer took.
void TestBackupTransfer::transfer_answers_count_as_answers()
{
    QFETCH(QString, transfer);
    QFETCH(bool, silent);
    // Nothing polls here: any answer the link's health knows of is the transfer's.
    QVERIFY(!rig.server->link_health().last_answer);
    // Requests still arrive at a silent drive, but none is answered, so the link's health must
    // stay without an answer.
    if (silent) {
        rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
        rig.drive->set_silent(true);
    }
    // Two readings of the same clock bracket the transfer. The recorded answer must lie between
    // them, which proves that it belongs to this transfer.
    const auto before = std::chrono::steady_clock::now();
    if (transfer == QLatin1String("backup"))
        back_up(path("answers.par"));
    else if (transfer == QLatin1String("restore"))
        restore("3.7:0x1A\r\n");
    else
        rig.server->read_params(CCommServer::backup_plan(*drive));
    const auto after = std::chrono::steady_clock::now();
    // Guards the silent row: without frames, a missing answer would prove nothing.
    QVERIFY(rig.frames() > 0);
    const CCommServer::LinkHealth health = rig.server->link_health();
    if (silent) {
        QVERIFY(!health.last_answer);
    } else {
        QVERIFY(health.last_answer);
        QVERIFY(*health.last_answer >= before && *health.last_answer <= after);
    }
}

void TestBackupTransfer::restore_writes_with_the_store_flag()
{
    restore("3.7:0x1A\r\n");
    // One record costs one write and nothing else: no read before it and none to verify it.
    QCOMPARE(int(rig.frames()), 1);
    const auto request = rig.requests().front();
    // Wire menu 3 with the store flag, parameter 7: register 0x8307, value 26.
    QCOMPARE(request.frame.left(6), QByteArray::fromHex("01068307001a"));
    // The value is found under 0x0307, the register without the store flag's bit 0x8000.
    QCOMPARE(rig.drive->register_value(1, register_of(2, 7)), 26);
    QCOMPARE(rig.drive->stored(1, register_of(2, 7)), 1);
    QCOMPARE(rig.recorder->progress(), std::vector<int>{100});
    QCOMPARE(rig.recorder->notes().back().text, loaded_summary(1, 0, 0));
    QCOMPARE(rig.recorder->log(), QStringList());
}

void TestBackupTransfer::restore_lines_data()
{
    QTest::addColumn<QByteArray>("line");
    // "written" expects the value in `reg`, "failed" expects the line in `logged`, and "none"
    // expects no traffic. The register is -1 where it is not looked at.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("logged");
    const int MENU3_7 = register_of(2, 7);
    const int TRIM = register_of(0, 6);
    QTest::newRow("as written") << QByteArray("3.7:0x1a\r\n") << "written" << MENU3_7 << 26 << QString();
    QTest::newRow("no line end") << QByteArray("3.7:0x1a") << "written" << MENU3_7 << 26 << QString();
    QTest::newRow("LF only") << QByteArray("3.7:0x1a\n") << "written" << MENU3_7 << 26 << QString();
    QTest::newRow("upper-case prefix and digits") << QByteArray("3.7:0X1A\r\n") << "written" << MENU3_7 << 26 << QString();
    QTest::newRow("no prefix") << QByteArray("3.7:1a\r\n") << "written" << MENU3_7 << 26 << QString();
    QTest::newRow("signs and white space") << QByteArray(" +3 .\t7 : +0x1a \r\n") << "written" << MENU3_7 << 26 << QString();
    // Only the first two parts around the dots and the first two around the colons count: neither
    // the 9 nor the old value has any effect.
    QTest::newRow("further fields ignored") << QByteArray("3.7.9:0x1a:old value 0x20\r\n") << "written" << MENU3_7 << 26 << QString();
    // Written as its 16-bit pattern, which the drive takes as -5.
    QTest::newRow("negative signed value") << QByteArray("1.6:0xfffb\r\n") << "written" << TRIM << 0xFFFB << QString();

    // A blank line is no record: nothing to write, and nothing skipped.
    QTest::newRow("blank line") << QByteArray("\r\n") << "none" << -1 << 0 << QString();
    QTest::newRow("white space only") << QByteArray("  \r\n") << "none" << -1 << 0 << QString();

    // 0xffff is 65535, above the maximum of 60000. The value fits 16 bits, so the file is accepted
    // and the refusal concerns this record alone.
    QTest::newRow("outside the limits") << QByteArray("1.5:0xffff\r\n") << "failed" << -1 << 0
                                        << "Failed to write parameter F0.05: Out of Range";
    QTest::newRow("read only") << QByteArray("1.7:0x1\r\n") << "failed" << -1 << 0
                               << "Failed to write parameter F0.07: Security";
    QTest::newRow("no such register") << QByteArray("1.8:0x1\r\n") << "failed" << -1 << 0
                                      << "Failed to write parameter F0.08: Not Exist";
}

void TestBackupTransfer::restore_lines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, outcome);
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(QString, logged);
    restore(line);
    // At most one of the two is 1. Both stay 0 for a line that holds no record, and the summary
    // then shows zeros.
    const int written = outcome == QLatin1String("written") ? 1 : 0;
    const int failed = outcome == QLatin1String("failed") ? 1 : 0;
    QCOMPARE(rig.recorder->notes().back().text, loaded_summary(written, failed, 0));
    if (outcome == QLatin1String("none")) {
        QCOMPARE(rig.frames(), std::size_t(0));
        QVERIFY(rig.recorder->progress().empty());
        return;
    }
    // A single record takes the progress straight to 100, whether it was written or refused.
    QCOMPARE(rig.recorder->progress(), std::vector<int>{100});
    if (written) {
        QCOMPARE(rig.drive->register_value(1, reg), value);
        QCOMPARE(rig.drive->stored(1, reg), 1);
        QCOMPARE(rig.recorder->log(), QStringList());
        return;
    }
    QCOMPARE(rig.recorder->log(), QStringList{logged});
}

void TestBackupTransfer::restore_of_an_empty_file()
{
    // Nothing to restore is not an error: the usual summary comes with all counts at zero, and no
    // progress is reported.
    restore(QByteArray());
    QVERIFY(rig.recorder->progress().empty());
    QCOMPARE(rig.frames(), std::size_t(0));
    QCOMPARE(rig.recorder->notes().back().text, loaded_summary(0, 0, 0));
    QVERIFY(rig.server->pauses.empty());
}

void TestBackupTransfer::restore_pauses_data()
{
    // The number of the record to change, counted from 1; with 0 the content stays as it is.
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<QByteArray>("replaced");
    QTest::addColumn<std::vector<std::size_t>>("frames_at_pauses");
    // A pause follows the 20th record. The two records left do not reach the next multiple of 20,
    // so there is just one.
    QTest::newRow("22 good records") << 0 << QByteArray() << QByteArray() << std::vector<std::size_t>{20};
    // A blank line is no record: the pause comes after the 20th record, not the 20th line.
    QTest::newRow("blank line before record 20") << 20 << QByteArray("\r\n") << QByteArray() << std::vector<std::size_t>{20};
    // A refused record still counts: one frame (a refusal is definite), then the pause.
    QTest::newRow("record 20 refused") << 20 << QByteArray() << QByteArray("1.7:0x1\r\n") << std::vector<std::size_t>{20};
}

void TestBackupTransfer::restore_pauses()
{
    QFETCH(int, line);
    QFETCH(QByteArray, inserted);
    QFETCH(QByteArray, replaced);
    QFETCH(std::vector<std::size_t>, frames_at_pauses);
    QByteArray content;
    int k = 0;
    for (const QByteArray &record : EXPECTED_BACKUP.split('\n')) {
        // The backup ends in a line feed, so the last piece of the split is empty and must not be
        // counted as a record.
        if (record.isEmpty())
            continue;
        ++k;
        // `inserted` goes in front of record `line`, and `replaced`, when given, takes the place
        // of that record including its line end. The split removed only the line feed, so adding
        // it back restores the original "\r\n".
        content += k == line ? inserted + (replaced.isEmpty() ? record + '\n' : replaced) : record + '\n';
    }
    restore(content);
    QCOMPARE(rig.server->pauses.size(), frames_at_pauses.size());
    for (std::size_t i = 0; i < frames_at_pauses.size(); ++i) {
        QCOMPARE(rig.server->pauses[i].first, 50ul);
        QCOMPARE(rig.server->pauses[i].second, frames_at_pauses[i]);
    }
    // One progress value for each record in all rows: a refused record gives one too, a blank line
    // none.
    QCOMPARE(int(rig.recorder->progress().size()), WRITABLE);
}

void TestBackupTransfer::file_with_a_bad_line_is_refused_whole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");
    QTest::newRow("no colon") << QByteArray("3.7\r\n") << "line 2: no ':'";
    QTest::newRow("no dot") << QByteArray("37:0x1a\r\n") << "line 2: no '.'";
    QTest::newRow("menu not a number") << QByteArray("x.7:0x1a\r\n") << "line 2: the menu number \"x\" is not a number";
    QTest::newRow("value not hexadecimal") << QByteArray("3.7:0xzz\r\n") << "line 2: the value \"0xzz\" is not a number";
    QTest::newRow("empty value") << QByteArray("3.7:\r\n") << "line 2: the value is empty";
    QTest::newRow("last line, no line end") << QByteArray("junk") << "line 2: no ':'";
    // Negative numbers are refused even for 16-bit patterns: -5 is spelt 0xfffb in a file.
    QTest::newRow("negative value") << QByteArray("1.5:-1") << "line 2: the value does not fit 16 bits";
    QTest::newRow("value above 16 bits") << QByteArray("1.5:0x10000") << "line 2: the value does not fit 16 bits";
    // Far longer than any integer type holds. It must be refused and not wrap round to a value
    // that happens to fit.
    QTest::newRow("absurdly long value") << QByteArray("1.5:0x123456789abcdef0123456789") << "line 2: the value does not fit";
    // Bit 7 of the menu byte is the store flag: 129.4 would reach 1.4 (F0.04), or another register.
    QTest::newRow("menu with the store flag") << QByteArray("129.4:0x1388") << "line 2: the menu 129 is outside 1 to 127";
    QTest::newRow("negative menu") << QByteArray("-1.5:0x1") << "line 2: the menu -1 is outside";
    QTest::newRow("status menu") << QByteArray("0.32:0x1") << "line 2: menu 0 is the status menu";
    QTest::newRow("parameter above 255") << QByteArray("1.256:0x1") << "line 2: the parameter 256 is outside 0 to 255";
    QTest::newRow("negative parameter") << QByteArray("1.-1:0x1") << "line 2: the parameter -1 is outside";
    // Which of two values would the user have meant? Neither is sent.
    QTest::newRow("a parameter twice") << QByteArray("4.0:0xffff\r\n4.0:0x3") << "line 3: 4.0 is there a second time";
    QTest::newRow("the same parameter spelt differently") << QByteArray("+1.06:0x3") << "line 2: 1.6 is there a second time";
    // Seven bad lines: the message spells out the first five and gives the number of the others.
    QTest::newRow("many bad lines") << QByteArray("a\nb\nc\nd\ne\nf\ng\n")
                                    << "line 2: no ':' between index and value; line 3: no ':' between index and value; "
                                       "line 4: no ':' between index and value; line 5: no ':' between index and value; "
                                       "line 6: no ':' between index and value; and 2 more lines";
}

void TestBackupTransfer::file_with_a_bad_line_is_refused_whole()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    try {
        // Good records stand before and after the bad content. The exception leaves the caller
        // with no records at all, so the good ones cannot be restored on their own.
        records_of("1.6:0x2\r\n" + content + "\r\n3.7:0x3\r\n");
        QFAIL("a file with a bad line was taken");
    } catch (const BackupFile::BadFile &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(named), e.what());
    }
}

void TestBackupTransfer::restore_stops_at_a_line_error()
{
    // The adapter goes away while the third record is on the line: the records before stay
    // written, the fourth is never sent, and the outcome and the notification say so.
    // The drive closes its line on its own thread, where the observer runs: another thread asks.
    std::thread unplugging;
    // Guards `unplugging`, which is assigned on the drive's thread and joined on the test's.
    std::mutex unplug_lock;
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &) {
        if (rig.frames() != 3)
            return;
        // Comes before the closing, which takes a moment on the other thread: a further request
        // that arrives in between gets no answer and cannot count as done.
        rig.drive->set_silent(true);
        std::lock_guard<std::mutex> guard(unplug_lock);
        unplugging = std::thread([this] { rig.drive->close_line(); });
    });
    const CCommServer::TransferOutcome outcome = restore("1.5:0x1\r\n1.6:0x2\r\n3.7:0x3\r\n4.0:0x4\r\n");
    {
        std::lock_guard<std::mutex> guard(unplug_lock);
        // Joined before the checks, because a failing check returns from the function, and
        // destroying a std::thread that is still joinable ends the program.
        unplugging.join();
    }
    // Whether the third record got its answer before the line went depends on the threads; the
    // counts add up either way, and the fourth record never reached the drive.
    QVERIFY(outcome.done == 2 || outcome.done == 3);
    // A record lost with the line counts as not done; `failed` is for those the drive refused.
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.done + outcome.not_done, 4);
    QVERIFY(outcome.line_error);
    QVERIFY(!outcome.complete());
    VERIFY_UNEXPECTED_ERROR_NOTE(rig.recorder->notes(), "Parameter Loading exception:");
    QVERIFY2(rig.recorder->notes()[0].text.endsWith(
                 QStringLiteral("\n\n%1 of 4 records were written and stored before the error; the rest were not sent.")
                     .arg(outcome.done)),
             qPrintable(rig.recorder->notes()[0].text));
    // The second record arrived, while 3.00 below still has its default 30 and not the 4 from the
    // file.
    QCOMPARE(rig.drive->register_value(1, register_of(0, 6)), 2);
    QCOMPARE(rig.drive->register_value(1, register_of(3, 0)), 30);
}

void TestBackupTransfer::round_trip_while_polling()
{
    // The thread polls the status word meanwhile; the transfers hold the line from start to end.
    const int STATUS_WORD = CVirtualDrive::STATUS_WORD;
    rig.server->on_start_list_poll(1, {make_record(-1, STATUS_WORD)});
    // Two frames show that polling is under way before the backup asks for the line.
    QTRY_VERIFY(rig.frames() >= 2);
    QVERIFY(back_up(path("backup.par")).complete());
    const QByteArray backup = bytes_of(path("backup.par"));
    QCOMPARE(backup, EXPECTED_BACKUP);
    const std::size_t after_backup = rig.frames();
    // Polling must pick up again by itself after the backup. The frames seen here also separate
    // the two transfers in the log checked below.
    QTRY_VERIFY(rig.frames() >= after_backup + 2);

    // Change every backed-up register, then write the file back.
    std::vector<std::pair<int, int>> kept;
    for (const QByteArray &line : backup.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const int colon = line.indexOf(':');
        const QList<QByteArray> index = line.left(colon).split('.');
        // The menu in the file is already one above the database ID, so it goes into the high byte
        // unchanged: 3.27 is (3 << 8) | 27 = 0x031B.
        const int reg = (index[0].toInt() << 8) | index[1].toInt();
        kept.emplace_back(reg, rig.drive->register_value(1, reg));
        const SimParameter *definition = nullptr;
        for (const SimParameter &p : parameters) {
            if (p.register_address() == reg)
                definition = &p;
        }
        QVERIFY(definition);
        // Picks a legal value that differs from the one kept: the minimum, or the maximum if the
        // register already holds the minimum. 3.27 holds 0 and becomes 1. Without a real change
        // the restore would prove nothing.
        rig.drive->set_register(1, reg, definition->minimum == kept.back().second ? definition->maximum
                                                                                  : definition->minimum);
    }
    QCOMPARE(int(kept.size()), WRITABLE);
    restore(backup);
    for (const auto &[reg, value] : kept) {
        QCOMPARE(rig.drive->register_value(1, reg), value);
        QCOMPARE(rig.drive->stored(1, reg), 1);
    }
    QCOMPARE(rig.recorder->notes().back().text, loaded_summary(WRITABLE, 0, 0));

    // Between the first and the last exchange of each transfer, no poll read came in.
    const auto log = rig.requests();
    // Positions in the log of the frames that belong to a transfer. The polled list holds only the
    // status word, which neither transfer touches, so the register alone tells them apart.
    std::vector<std::size_t> transfer_frames;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].reg != STATUS_WORD)
            transfer_frames.push_back(i);
    }
    // One read and one write for each of the 22 records: 44 frames, and thus no repeated request.
    QCOMPARE(int(transfer_frames.size()), 2 * WRITABLE);
    const std::size_t backup_end = transfer_frames[WRITABLE - 1];
    const std::size_t restore_start = transfer_frames[WRITABLE];
    // The first and last of 22 frames lie 21 positions apart only when no other frame came between
    // them.
    QCOMPARE(backup_end - transfer_frames.front(), std::size_t(WRITABLE - 1));
    QCOMPARE(transfer_frames.back() - restore_start, std::size_t(WRITABLE - 1));
    // Polling went on between and after the transfers.
    QVERIFY(restore_start > backup_end + 1);
    // Waits for a frame beyond the copied log, which can only come from polling, as the transfers
    // are over.
    QTRY_VERIFY(rig.frames() > log.size());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBackupTransfer)
#include "tst_backup_transfer.moc"
