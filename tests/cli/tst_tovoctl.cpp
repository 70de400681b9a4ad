/*
 * Runs the built tovoctl program as a child process against a simulated drive that lives in the
 * test process, then checks exit status, both output streams and the requests the drive recorded.
 * Most tests share one drive and one run folder: they set registers or faults, start the program
 * through ctl() or ctl_watched(), and read the drive's state afterwards. init() resets faults, run
 * state and the request list before each test or data row, but register values, store counts and
 * the line's rate carry over. Tests therefore set the registers they depend on and put a changed
 * rate or language back themselves.
 */
#include "ParamDbFixture.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/types.h>

namespace {

// The fixture database as the drive type "Fixture"; its parameters (see ParamDbFixture.h):
//   F0.05 0.00..50.00 Hz (frequency places)   F0.06 -10.0..10.0 % signed   F0.07 read only
//   F1.00 access level 1, 0..3                 F1.02 hexadecimal digits      F1.03 0..65535
// and here F0.00 0..3 with named values (choice_parameters()).
const QString TYPE = QStringLiteral("Fixture");
// What a command that checks the identity says with the fixture database, which names none.
const QString NO_IDENTITY =
    QStringLiteral("tovoctl: The database Fixture V1 names no identity registers: identity not checked.\n");
// The list as a refusal prints it, in order of number. Two of the names hold a comma themselves,
// so the text is compared as a whole and cannot be split at its commas.
const QString CHOICES = QStringLiteral("0: Keypad, 1: Terminal, two-wire, 2: Terminal, three-wire");

// F0.00 "Control source" as a choice of three names, two of them alike, and 3 without a name.
std::vector<FixtureParameter> choice_parameters()
{
    // Starts from the plain fixture list, so that the other parameters keep the limits and
    // properties the remaining tests count on; just the entry for menu 0, parameter 0 is changed.
    std::vector<FixtureParameter> list = fixture_parameters();
    for (FixtureParameter &p : list) {
        if (p.menu != 0 || p.param != 0)
            continue;
        // One more than the highest named value. This makes 3 a permitted number without a name,
        // shown as "3 (no name)", while 4 is refused as outside the limits.
        p.maximum = 3;
        // The names are chosen for their beginnings: "terminal" fits 1 and 2 and is ambiguous,
        // "terminal, th" fits 2 alone, and "端子" is ambiguous in Chinese in the same way. The
        // commas make the CSV test need quoting.
        p.choices = {{0, QStringLiteral("Keypad"), QStringLiteral("操作面板")},
                     {1, QStringLiteral("Terminal, two-wire"), QStringLiteral("端子两线式")},
                     {2, QStringLiteral("Terminal, three-wire"), QStringLiteral("端子三线式")}};
    }
    return list;
}
// Another line setting than the default 9600 8N1.
const QStringList LINE = {QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--parity"),
                          QStringLiteral("E"), QStringLiteral("--timeout"), QStringLiteral("0.3")};

// Gives the register address of a parameter as the drive records it, without the store bit 0x8000,
// which a request carries separately as `store`. The parameter number has to stay below 256, or it
// would run into the menu's byte.
int reg(int menu_id, int param)
{
    // The menu counts from 1 on the line: F0.05 is 0x0105 and F2.27 is 0x031B. The status
    // registers named FS use menu -1, which leaves the high byte 0, so FS.32 is register 32.
    return ((menu_id + 1) << 8) | param;
}

// How far a failing command may get before it gives up. NONE demands an empty request list, READS
// allows requests but no write, and WRITES leaves the traffic unchecked because the drive itself
// refuses the write.
enum class Frames { NONE, READS, WRITES };

// What one finished run left behind. Both streams are decoded as UTF-8, which the comparisons with
// Chinese text rely on.
struct Outcome
{
    // The statuses the tests expect are 0 for success, 2 for bad arguments or values, 3 for a port
    // that fails, 4 for missing replies, 5 for a refusal by the drive, 6 for a file or database
    // problem, 7 for differences found by compare and 130 for an interrupt. -1 stands for a
    // process that did not exit normally.
    int exit_code = -1;
    QString out;
    QString err;
};

} // namespace

// Lets QTest::addColumn<Frames>() and QFETCH carry the enum inside a QVariant. The macro has to
// stand at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(Frames)

class TestTovoCtl : public QObject
{
    Q_OBJECT

private:
    // Deleted with its content when the test object goes. It is declared before the drive, so that
    // it is destroyed after it: members are destroyed in reverse order.
    QTemporaryDir folder;
    // Created in initTestCase() and released in cleanupTestCase(). A value written by one test is
    // still there in the next, which is why store counts are compared with a count taken just
    // before the command.
    std::unique_ptr<CVirtualDrive> drive;

    QString path(const QString &name) const { return folder.filePath(name); }

    // Runs the built tovoctl in the test's run folder, which holds the fixture database.
    Outcome ctl(const QStringList &arguments, bool with_line = true) const
    {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        // The line's options go behind the command's own arguments. With `with_line` false the
        // arguments are passed exactly as given, for tests that name another port, take the line
        // from a project file or check the defaults.
        QStringList all = arguments;
        if (with_line)
            all << QStringLiteral("--port") << drive->port_name() << QStringLiteral("--type") << TYPE << LINE;
        // TOVO_RUN_DIR is a string literal set by the build and joined to the name at compile
        // time. The arguments are passed as a list without a shell, so a value with blanks, such
        // as "F0.00=TERMINAL, TWO-WIRE", stays one argument.
        process.start(QStringLiteral(TOVO_RUN_DIR "/tovoctl"), all);
        // This blocks the calling thread without running an event loop, so the drive's replies
        // cannot depend on this thread. A program that could not be started ends here as well,
        // since the wait then returns false. qFatal() is used because QVERIFY returns without a
        // value and cannot stand in a function that returns one.
        if (!process.waitForFinished(120000))
            qFatal("tovoctl did not finish");
        // A crash or a death by signal becomes -1, a status that no test expects, so it cannot be
        // mistaken for one of the program's own exit codes.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // The write requests the drive received since the list was last cleared, in order of arrival.
    // They add up over several commands of one test and include refused writes and their retries,
    // so the count equals the number of values just when every write was accepted at once.
    std::vector<CVirtualDrive::Request> writes() const
    {
        std::vector<CVirtualDrive::Request> found;
        // Function 6 is Modbus "write single register": one frame for each value sent. Reads use
        // function 3.
        for (const CVirtualDrive::Request &r : drive->requests())
            if (r.function == 6)
                found.push_back(r);
        return found;
    }

private:
    // Runs tovoctl like ctl(), calling `during` with each frame the drive receives meanwhile and
    // the process's id (to signal it).
    Outcome ctl_watched(const QStringList &arguments, const std::function<void(const CVirtualDrive::Request &, qint64)> &during)
    {
        // Atomic because the observer may read it while this thread sets it. It is 0 until the
        // process is known to have started, so an observer that signals the process has to wait
        // for a later frame: kill() with process id 0 would address the whole process group of the
        // test.
        std::atomic<qint64> pid{0};
        // Installed before the process starts, so that the first frame is seen too. The lambda
        // refers to `pid` and `during`, which live no longer than this call.
        drive->set_request_observer([&](const CVirtualDrive::Request &r) { during(r, pid.load()); });
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(TOVO_RUN_DIR "/tovoctl"),
                      arguments + QStringList{QStringLiteral("--port"), drive->port_name(), QStringLiteral("--type"), TYPE} + LINE);
        // The process id is valid once the process has started, hence this wait before it is read.
        if (!process.waitForStarted())
            qFatal("tovoctl did not start");
        pid = process.processId();
        if (!process.waitForFinished(120000))
            qFatal("tovoctl did not finish");
        // Removed before the return, because a request arriving later would otherwise call into
        // variables that no longer exist.
        drive->set_request_observer({});
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Writes a parameter file for a test into the run folder, replacing one of the same name, and
    // returns its path. The bytes go out as given, without text mode, so the "\r\n" in the tests'
    // strings reaches the file unchanged.
    QString par_file(const char *name, const QByteArray &content) const
    {
        QFile file(path(QLatin1String(name)));
        // Opening and writing share one check: a short write counts as a failure, since a
        // truncated file would make a restore test fail for a misleading reason.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write the test's parameter file");
        return file.fileName();
    }

    // Puts the settings file that chooses `language` ("En", "zh_CN"; empty: none) and the Chinese
    // catalogue into the run folder, as the window leaves them there.
    void choose_language(const QByteArray &language) const
    {
        // Callers remove config.xml again after their commands and before their checks. init()
        // does not do it, and a file left behind would turn the messages of later tests Chinese.
        const QString config = path(QStringLiteral("config.xml"));
        const QString catalogue = path(QStringLiteral("zh_CN.qm"));
        // Both files are removed first: the settings so that an empty `language` really means
        // none, the catalogue because QFile::copy() does not overwrite an existing file.
        QFile::remove(config);
        QFile::remove(catalogue);
        if (!QFile::copy(QStringLiteral(TOVO_RUN_DIR "/zh_CN.qm"), catalogue))
            qFatal("cannot copy the Chinese catalogue into the run folder");
        // With no language the catalogue still lies in the folder. The run then shows that the
        // catalogue's presence alone does not switch the messages to Chinese.
        if (language.isEmpty())
            return;
        QFile file(config);
        // A failed open and a failed write are caught together; write() returns a negative number
        // on error.
        if (!file.open(QIODevice::WriteOnly)
            || file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TovoSoft_Config>\r\n<language>" + language
                          + "</language>\r\n</TovoSoft_Config>\r\n")
                   < 0)
            qFatal("cannot write the run folder's settings file");
    }

    // The first document of standard output: a command that fails after its result prints the
    // error as a document of its own.
    static QJsonObject json_of(const Outcome &outcome)
    {
        const QByteArray out = outcome.out.toUtf8();
        // The documents are printed indented, so a closing brace at the start of a line ends the
        // outermost object; the braces of nested objects are indented and do not match. From
        // "{…\n}\n{…\n}\n" this finds the end of the first document, and `end + 2` keeps its line
        // break and brace.
        const int end = out.indexOf("\n}\n");
        QJsonParseError error{};
        const QJsonObject doc = QJsonDocument::fromJson(end < 0 ? out : out.left(end + 2), &error).object();
        // A warning alone does not fail the test. The object returned is then empty, the caller's
        // comparisons fail on it, and the log shows the output that could not be parsed.
        if (error.error != QJsonParseError::NoError)
            qWarning("not JSON: %s", qPrintable(outcome.out));
        return doc;
    }

    // A file that cannot be opened gives the text "(missing)" instead of an empty array, so that a
    // failed comparison tells an absent file from an empty one.
    static QByteArray bytes_of(const QString &file_path)
    {
        QFile file(file_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

private slots:
    // Called once by Qt Test before the first test. The database has to be written before the
    // drive is built from it, and the drive has to be started before ctl() can ask it for its port
    // name.
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // The folder and file names follow the type: DBFiles/<type>/<type>_Parameters_V0001.db is
        // what "--type Fixture" finds, and V0001 is the version that messages call V1 and
        // "--db-version 1" selects.
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("DBFiles/Fixture")));
        // One file serves both sides: tovoctl looks parameters up in it, and the simulated drive
        // takes its registers from it, so both agree on limits and read-only parameters.
        const QString db = write_param_db(path(QStringLiteral("DBFiles/Fixture/Fixture_Parameters_V0001.db")),
                                          fixture_menus(), choice_parameters());
        // The drive answers as the nodes 1, 5 and 17. Node 9 is used throughout as the address
        // where nobody answers, and the scan test expects exactly these three.
        drive = std::make_unique<CVirtualDrive>(load_sim_parameters(db), std::vector<int>{1, 5, 17});
        // Frames at any other rate are garbage to the drive: every command must set the line up.
        drive->set_line_baud(19200);
        drive->start(path(QStringLiteral("line")));
    }

    // Called by Qt Test before each test function and again before each row of a data table, after
    // the table itself was built. A _data function therefore cannot prepare the drive: its run
    // state and faults would be reset here.
    void init()
    {
        drive->set_request_observer({});
        // 0 lets the replies go out without delay; a rate makes each character take its time. This
        // is separate from set_line_baud(), the rate at which the drive understands frames, which
        // is left at 19200 here.
        drive->set_baud(0);
        drive->set_silent(false);
        drive->set_max_read(CVirtualDrive::MAX_READ_COUNT);
        drive->set_fault_injection({});
        // Without a node number the state applies to all nodes. Tests that need a running drive
        // then name the one node, and the others stay stopped.
        drive->set_run_state(CVirtualDrive::RunState::Stopped);
        // From here on the list holds the test's own traffic, which lets a test demand an empty
        // list or count its writes.
        drive->clear_requests();
    }

    void read_prints_values_in_the_table_units()
    {
        // The raw numbers behind the text below: 1234 with two decimal places is 12.34 Hz, -37
        // with one is -3.7 %, and 0x2031 is shown as its hexadecimal digits.
        drive->set_register(5, reg(0, 5), 1234);
        drive->set_register(5, reg(0, 6), -37);
        drive->set_register(5, reg(1, 2), 0x2031);
        // "f0.06" is typed in lower case on purpose. The output names the parameter F0.06, so
        // names are matched in any case and printed as in the table.
        const Outcome text = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.05"),
                                  QStringLiteral("f0.06"), QStringLiteral("F1.02")});
        QCOMPARE(text.exit_code, 0);
        QCOMPARE(text.out, QStringLiteral("F0.05  Preset frequency  12.34 Hz\n"
                                          "F0.06  Frequency trim  -3.7 %\n"
                                          "F1.02  Terminal function digits  0x2031\n"));
        // Only node 5 was asked.
        for (const CVirtualDrive::Request &r : drive->requests())
            QCOMPARE(r.node, 5);

        const Outcome json = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.05"),
                                  QStringLiteral("F0.06"), QStringLiteral("--json")});
        QCOMPARE(json.exit_code, 0);
        QJsonParseError error{};
        // The whole output is parsed here, not just its first document, so anything printed
        // besides the one object would fail the check after it.
        const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.value(QStringLiteral("node")).toInt(), 5);
        const QJsonArray values = doc.value(QStringLiteral("values")).toArray();
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0].toObject().value(QStringLiteral("param")).toString(), QStringLiteral("F0.05"));
        // The value is a string, so that its decimal places survive as displayed; the register's
        // number comes separately as `raw`.
        QCOMPARE(values[0].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("12.34"));
        QCOMPARE(values[0].toObject().value(QStringLiteral("unit")).toString(), QStringLiteral("Hz"));
        QCOMPARE(values[0].toObject().value(QStringLiteral("raw")).toInt(), 1234);
        QCOMPARE(values[1].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("-3.7"));
        // The raw number of a signed parameter keeps its sign: -37, not the pattern 65499.
        QCOMPARE(values[1].toObject().value(QStringLiteral("raw")).toInt(), -37);
    }

    // Neighbours asked together are read in one request where the drive allows it, and one by one
    // from a drive that allows single reads only.
    void neighbours_are_read_in_one_request_data()
    {
        QTest::addColumn<int>("max_read");
        // A flat list of pairs, register and count, for the read requests expected at the end of
        // the traffic.
        QTest::addColumn<QList<int>>("last_reads");
        // F0.05 and F0.06 are the registers 0x0105 and 0x0106, so one request for two registers
        // from 0x0105 covers both. With single reads the same values take two requests of one
        // register each.
        QTest::newRow("runs allowed") << int(CVirtualDrive::MAX_READ_COUNT) << QList<int>{reg(0, 5), 2};
        QTest::newRow("single reads only") << 1 << QList<int>{reg(0, 5), 1, reg(0, 6), 1};
    }
    void neighbours_are_read_in_one_request()
    {
        QFETCH(int, max_read);
        QFETCH(QList<int>, last_reads);
        drive->set_max_read(max_read);
        drive->set_register(5, reg(0, 5), 1234);
        drive->set_register(5, reg(0, 6), -37);
        const Outcome read = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.05"),
                                  QStringLiteral("F0.06")});
        QCOMPARE(read.exit_code, 0);
        QCOMPARE(read.out, QStringLiteral("F0.05  Preset frequency  12.34 Hz\n"
                                          "F0.06  Frequency trim  -3.7 %\n"));
        // The values' reads come last, after the modifiers and what the learning asked.
        QList<int> reads;
        // In a Modbus read request the bytes 2 and 3 are the first register and the bytes 4 and 5
        // the count, high byte first. The casts to quint8 keep a byte of 0x80 or more from being
        // taken as negative where char is signed.
        for (const CVirtualDrive::Request &r : drive->requests())
            if (r.function == 3)
                reads << r.reg << ((quint8(r.frame[4]) << 8) | quint8(r.frame[5]));
        // Checked first, so that the start position given to mid() cannot be negative. Just the
        // tail is compared, because the number of earlier reads depends on what the program has to
        // find out about the drive.
        QVERIFY(reads.size() >= last_reads.size());
        QCOMPARE(reads.mid(reads.size() - last_reads.size()), last_reads);
    }

    void write_sends_the_value_with_or_without_the_store_flag_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("store");
        QTest::newRow("stored by default") << QStringList() << true;
        QTest::newRow("--no-store") << QStringList{QStringLiteral("--no-store")} << false;
    }

    void write_sends_the_value_with_or_without_the_store_flag()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, store);
        // Taken before the command, because the counter is not reset between rows and the row that
        // stores raises it for good.
        const int stored_before = drive->stored(17, reg(0, 6));
        const Outcome outcome = ctl(QStringList{QStringLiteral("write"), QStringLiteral("17"), QStringLiteral("F0.06=-4.5"),
                                                QStringLiteral("F1.02=0x2101")}
                                    + options);
        QCOMPARE(outcome.exit_code, 0);
        const auto sent = writes();
        // Two values give exactly two frames in the order typed: no retry, and no extra write
        // around them.
        QCOMPARE(int(sent.size()), 2);
        QCOMPARE(sent[0].node, 17);
        QCOMPARE(sent[0].reg, reg(0, 6));
        QCOMPARE(sent[0].store, store);
        // The 16-bit pattern of -45 in the frame.
        QCOMPARE(sent[0].value, 0xFFD3);
        QVERIFY(sent[0].crc_ok);
        QCOMPARE(sent[1].reg, reg(1, 2));
        QCOMPARE(sent[1].value, 0x2101);
        QCOMPARE(sent[1].store, store);
        // The drive returns the 16-bit pattern without a sign: -4.5 % is -45 at one decimal place,
        // and 65536 - 45 = 65491 = 0xFFD3.
        QCOMPARE(drive->register_value(17, reg(0, 6)), 0xFFD3);
        // The value changes in both rows, but the store count rises by one just where the store
        // flag was sent. This tells a value that is merely in effect from one the drive keeps.
        QCOMPARE(drive->stored(17, reg(0, 6)), stored_before + (store ? 1 : 0));
        QVERIFY2(outcome.out.contains(store ? QStringLiteral("stored") : QStringLiteral("not stored")),
                 qPrintable(outcome.out));
    }

    // A named value is written as its number, in one stored frame, whether it was given by number
    // or by name (English or Chinese, any case, whole or the start of one name alone); read and
    // --json then show the number with its name, and the backup file keeps the number.
    void choice_written_by_name_or_number_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("shown");
        // A null QJsonValue stands for a number without a name: the member is expected to be
        // present and null. A member that is absent would read as undefined, which is not equal to
        // null.
        QTest::addColumn<QJsonValue>("choice");
        const QString two_wire = QStringLiteral("1: Terminal, two-wire");
        QTest::newRow("English name, other case") << "TERMINAL, TWO-WIRE" << 1 << two_wire << QJsonValue("Terminal, two-wire");
        // One letter more than "terminal, t", where the two names part: "terminal, th" fits
        // three-wire alone. The row unknown_or_ambiguous_choice_is_refused() uses "terminal" shows
        // the other side of this limit.
        QTest::newRow("English start of one name") << "terminal, th" << 2 << "2: Terminal, three-wire"
                                                   << QJsonValue("Terminal, three-wire");
        QTest::newRow("Chinese name") << "端子两线式" << 1 << two_wire << QJsonValue("Terminal, two-wire");
        QTest::newRow("Chinese start of one name") << "操作" << 0 << "0: Keypad" << QJsonValue("Keypad");
        QTest::newRow("number of a name") << "2" << 2 << "2: Terminal, three-wire" << QJsonValue("Terminal, three-wire");
        // 3 lies within the limits but has no name, so it can be given as a number and is then
        // shown with a remark in place of the name.
        QTest::newRow("number without a name") << "3" << 3 << "3 (no name)" << QJsonValue();
    }

    void choice_written_by_name_or_number()
    {
        QFETCH(QString, typed);
        QFETCH(int, raw);
        QFETCH(QString, shown);
        QFETCH(QJsonValue, choice);
        // Something else than every row's value, so that each write is seen to change it.
        drive->set_register(5, reg(0, 0), raw == 0 ? 3 : 0);
        // Earlier rows have stored this parameter too, so the check below looks for a rise by one
        // and not for a fixed count.
        const int stored_before = drive->stored(5, reg(0, 0));
        const Outcome write = ctl({QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.00=") + typed});
        QCOMPARE(write.exit_code, 0);
        const auto sent = writes();
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].reg, reg(0, 0));
        QCOMPARE(sent[0].value, raw);
        QVERIFY(sent[0].store);
        QCOMPARE(drive->stored(5, reg(0, 0)), stored_before + 1);
        // The name shown is the table's English one whatever was typed, including the rows typed
        // in Chinese, because the run folder has no settings file at this point.
        QCOMPARE(write.out, QStringLiteral("F0.00  Control source  %1 written and stored.\n").arg(shown));

        const Outcome text = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.00")});
        QCOMPARE(text.exit_code, 0);
        QCOMPARE(text.out, QStringLiteral("F0.00  Control source  %1\n").arg(shown));
        // F1.03 is read along with it as the counterpart: a parameter with plain numbers, for
        // which the member "choice" has to be missing altogether.
        const Outcome json = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.00"),
                                  QStringLiteral("F1.03"), QStringLiteral("--json")});
        QCOMPARE(json.exit_code, 0);
        const QJsonArray values = json_of(json).value(QStringLiteral("values")).toArray();
        QCOMPARE(values.size(), 2);
        const QJsonObject value = values[0].toObject();
        QCOMPARE(value.value(QStringLiteral("raw")).toInt(), raw);
        QCOMPARE(value.value(QStringLiteral("value")).toString(), QString::number(raw));
        QVERIFY(value.contains(QStringLiteral("choice")));
        QCOMPARE(value.value(QStringLiteral("choice")), choice);
        // A parameter without named values has no such member.
        QVERIFY(!values[1].toObject().contains(QStringLiteral("choice")));

        // What is stored stays the number.
        const QString file = path(QStringLiteral("choice.par"));
        QCOMPARE(ctl({QStringLiteral("backup"), QStringLiteral("5"), file}).exit_code, 0);
        const QByteArray content = bytes_of(file);
        // A record is the menu counted from 1, the parameter and the value in lower-case
        // hexadecimal: F0.00 with the value 2 becomes "1.0:0x2". It is the first record of the
        // file, which is why the content has to start with it.
        QVERIFY2(content.startsWith(QStringLiteral("1.0:0x%1\r\n").arg(raw, 0, 16).toLatin1()), content.constData());
    }

    // Nothing reaches the line for a name that fits no choice or more than one: the message lists
    // the choices.
    void unknown_or_ambiguous_choice_is_refused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << "pulse" << QStringLiteral("F0.00: \"pulse\" is neither a number nor the name of a "
                                                              "choice. The choices: %1.")
                                                   .arg(CHOICES);
        QTest::newRow("start of two names")
            << "terminal" << QStringLiteral("F0.00: \"terminal\" begins more than one name (1: Terminal, two-wire, "
                                            "2: Terminal, three-wire); give more of it or the number. The choices: %1.")
                                 .arg(CHOICES);
        // Just part of the message is compared here; the row before it covers the full wording
        // with the list of candidates.
        QTest::newRow("start of two Chinese names") << "端子" << QStringLiteral("begins more than one name");
        QTest::newRow("number outside the limits") << "4" << QStringLiteral("F0.00: 4 is outside the limits 0 … 3.");
    }

    void unknown_or_ambiguous_choice_is_refused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // F1.03=9 is a valid value and stands first. Since even that one is not sent, the test
        // shows that all the values are checked before the first frame goes out.
        const Outcome outcome = ctl({QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.03=9"),
                                     QStringLiteral("F0.00=") + typed});
        // Exit status 2, the same as for a wrong option: the fault lies in what was typed, not in
        // the drive.
        QCOMPARE(outcome.exit_code, 2);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QVERIFY(drive->requests().empty());
    }

    // The names in the language of the run folder; a name in the other language is taken all the same.
    void choices_in_chinese()
    {
        // The four commands run one after the other before any check, because a failed check
        // leaves the function at once and would skip the removal of the settings file.
        choose_language("zh_CN");
        const Outcome write = ctl({QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.00=keypad"),
                                   QStringLiteral("--no-store")});
        const Outcome read = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.00"), QStringLiteral("--json")});
        // Changed after the first read, so that the next one meets a number without a name and
        // shows the Chinese wording for that.
        drive->set_register(5, reg(0, 0), 3);
        const Outcome without_name = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.00")});
        const Outcome refused = ctl({QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.00=端子")});
        QFile::remove(path(QStringLiteral("config.xml")));
        QCOMPARE(write.exit_code, 0);
        // The first write on record comes from the command with "keypad": the English name gave
        // the number 0 although the language is Chinese. The refused command sent nothing.
        QCOMPARE(writes().front().value, 0);
        QVERIFY2(write.out.startsWith(QStringLiteral("F0.00  控制方式  0: 操作面板")), qPrintable(write.out));
        QCOMPARE(read.exit_code, 0);
        const QJsonObject value = json_of(read).value(QStringLiteral("values")).toArray().at(0).toObject();
        QCOMPARE(value.value(QStringLiteral("choice")).toString(), QStringLiteral("操作面板"));
        QCOMPARE(without_name.exit_code, 0);
        QCOMPARE(without_name.out, QStringLiteral("F0.00  控制方式  3（无名称）\n"));
        QCOMPARE(refused.exit_code, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("0: 操作面板, 1: 端子两线式, 2: 端子三线式")), qPrintable(refused.err));
    }

    // compare and monitor show the names beside the numbers, and carry both in --json.
    void compare_and_monitor_show_the_names()
    {
        // Node 5 is used for the comparison and node 17 for the monitor, so both get the value 1,
        // which differs from the default 0.
        for (const int node : {5, 17})
            drive->set_register(node, reg(0, 0), 1);
        // "defaults" compares the drive with the database's default values instead of a file. The
        // drive's value stands in the first column and the other side in the second; exit status 7
        // says that something differs.
        const Outcome text = ctl({QStringLiteral("compare"), QStringLiteral("5"), QStringLiteral("defaults")});
        QCOMPARE(text.exit_code, 7);
        QVERIFY2(text.out.contains(QStringLiteral("*  F0.00  Control source  1: Terminal, two-wire  0: Keypad\n")),
                 qPrintable(text.out));
        // --all also lists the parameters that agree, which supplies rows besides F0.00 for the
        // check that a plain number carries no name.
        const Outcome json = ctl({QStringLiteral("compare"), QStringLiteral("5"), QStringLiteral("defaults"),
                                  QStringLiteral("--all"), QStringLiteral("--json")});
        QCOMPARE(json.exit_code, 7);
        // One document: the result, with the error and the exit status in it.
        QJsonParseError whole{};
        const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8(), &whole).object();
        QVERIFY2(whole.error == QJsonParseError::NoError, qPrintable(json.out));
        QCOMPARE(document.value(QStringLiteral("exit")).toInt(), 7);
        QVERIFY(document.value(QStringLiteral("rows")).isArray());
        QJsonObject row;
        QJsonObject other_row;
        // Keeps the row of F0.00 and, as `other_row`, the last of the remaining ones; any
        // parameter without named values will do for that.
        for (const QJsonValue &r : json_of(json).value(QStringLiteral("rows")).toArray()) {
            if (r.toObject().value(QStringLiteral("param")).toString() == QStringLiteral("F0.00"))
                row = r.toObject();
            else
                other_row = r.toObject();
        }
        QCOMPARE(row.value(QStringLiteral("drive")).toString(), QStringLiteral("1"));
        QCOMPARE(row.value(QStringLiteral("other")).toString(), QStringLiteral("0"));
        QCOMPARE(row.value(QStringLiteral("drive_choice")).toString(), QStringLiteral("Terminal, two-wire"));
        QCOMPARE(row.value(QStringLiteral("other_choice")).toString(), QStringLiteral("Keypad"));
        QVERIFY(!other_row.isEmpty());
        // A row without names leaves the members out instead of giving them empty.
        QVERIFY(!other_row.contains(QStringLiteral("drive_choice")));

        const Outcome csv = ctl({QStringLiteral("monitor"), QStringLiteral("17"), QStringLiteral("F0.00"),
                                 QStringLiteral("F1.03"), QStringLiteral("--count"), QStringLiteral("1")});
        QCOMPARE(csv.exit_code, 0);
        const QStringList lines = csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header and the single sample asked for with --count 1.
        QCOMPARE(lines.size(), 2);
        // The name holds a comma: the field is quoted, the number column after it stays whole.
        QVERIFY2(lines[1].endsWith(QStringLiteral(",\"1: Terminal, two-wire\",%1").arg(drive->register_value(17, reg(1, 3)))),
                 qPrintable(lines[1]));
        const Outcome monitor_json = ctl({QStringLiteral("monitor"), QStringLiteral("17"), QStringLiteral("F0.00"),
                                          QStringLiteral("F1.03"), QStringLiteral("--count"), QStringLiteral("1"),
                                          QStringLiteral("--json")});
        QCOMPARE(monitor_json.exit_code, 0);
        // With one sample of one node the output is a single object, so it can be parsed whole.
        // The parameters are its members as text, and the names sit apart in "choices", which
        // lists just those parameters that have names: F1.03 is not in it.
        const QJsonObject sample = QJsonDocument::fromJson(monitor_json.out.toUtf8()).object();
        QCOMPARE(sample.value(QStringLiteral("F0.00")).toString(), QStringLiteral("1"));
        QCOMPARE(sample.value(QStringLiteral("choices")).toObject(),
                 (QJsonObject{{QStringLiteral("F0.00"), QStringLiteral("Terminal, two-wire")}}));
    }

    void backup_then_restore_to_another_node()
    {
        // The values cover a frequency, a negative number, a parameter that can be written just
        // while the drive is stopped, a plain word and a parameter of a third menu, so that a
        // mistake in sign, menu offset or order would show.
        drive->set_register(1, reg(0, 5), 4321);
        drive->set_register(1, reg(0, 6), -99);
        drive->set_register(1, reg(1, 0), 2);
        drive->set_register(1, reg(1, 3), 777);
        drive->set_register(1, reg(2, 10), 2500);
        const QString file = path(QStringLiteral("node1.par"));
        const Outcome backup = ctl({QStringLiteral("backup"), QStringLiteral("1"), file});
        QCOMPARE(backup.exit_code, 0);
        QVERIFY2(backup.out.contains(QStringLiteral("Parameters Saved!")), qPrintable(backup.out));
        // The read-only parameters it skips are named only with --verbose.
        QVERIFY2(!backup.err.contains(QStringLiteral("Skipped param")), qPrintable(backup.err));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        // F0.05 is written as menu 1, parameter 5. 4321 is 0x10e1, and -99 is 65536 - 99 = 65437 =
        // 0xff9d, so the file holds patterns without a sign.
        QVERIFY2(content.contains("1.5:0x10e1\r\n"), content.constData());
        QVERIFY2(content.contains("1.6:0xff9d\r\n"), content.constData());
        // F0.07 is read only and must not get into the file: a restore could not write it.
        QVERIFY(!content.contains("1.7:"));

        // Cleared so that the writes counted below belong to the restore.
        drive->clear_requests();
        const Outcome restore = ctl({QStringLiteral("restore"), QStringLiteral("17"), file, QStringLiteral("--json")});
        QCOMPARE(restore.exit_code, 0);
        const QJsonObject doc = QJsonDocument::fromJson(restore.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("node")).toInt(), 17);
        // Each record ends with one line break, so the number of line breaks is the number of
        // records.
        QCOMPARE(doc.value(QStringLiteral("records")).toInt(), int(content.count('\n')));
        for (const int r : {reg(0, 5), reg(0, 6), reg(1, 0), reg(1, 3), reg(2, 10)})
            QCOMPARE(drive->register_value(17, r), drive->register_value(1, r));
        for (const CVirtualDrive::Request &w : writes()) {
            QCOMPARE(w.node, 17);
            QVERIFY(w.store);
        }
        // As many write frames as records: each was sent once and accepted at the first attempt.
        QCOMPARE(int(writes().size()), int(content.count('\n')));

        // The drive now holds the file: compare finds nothing, until one value changes.
        const Outcome same = ctl({QStringLiteral("compare"), QStringLiteral("17"), file});
        QCOMPARE(same.exit_code, 0);
        // One value is moved from 777 to 778, behind the program's back. The comparison has to
        // name exactly this parameter, with the drive's 778 before the file's 777.
        drive->set_register(17, reg(1, 3), 778);
        const Outcome different = ctl({QStringLiteral("compare"), QStringLiteral("17"), file});
        QCOMPARE(different.exit_code, 7);
        QVERIFY2(different.out.contains(QStringLiteral("F1.03  Communication word  778  777")), qPrintable(different.out));
    }

    // A drive that answers every request long after the timeout: what is printed and what the
    // backup holds are each register's own values, never the reply to the request before.
    void late_replies_never_pass_for_another_registers_values()
    {
        // The values are all different. A Modbus read reply does not say which register it is for,
        // so a reply taken for the wrong request can be recognised here by its value alone.
        const std::vector<std::pair<int, int>> truth{
            {reg(0, 5), 4321}, {reg(0, 6), -99}, {reg(1, 0), 2}, {reg(1, 3), 777}, {reg(2, 10), 2500}};
        for (const auto &[r, value] : truth)
            drive->set_register(1, r, value);
        CVirtualDrive::FaultInjection late;
        late.kinds = CVirtualDrive::Delay;
        // A rate of 1.0 delays each reply, so no lucky exchange can hide a mix-up. A reply then
        // comes 450 - 300 = 150 ms after the program stopped waiting for it, when the next frame
        // may already be on the line.
        late.rate = 1.0;
        // Past the 0.3 s timeout of the test's line.
        late.delay_ms = 450;
        drive->set_fault_injection(late);

        const Outcome read = ctl({QStringLiteral("read"), QStringLiteral("1"), QStringLiteral("F0.05"),
                                  QStringLiteral("F0.06"), QStringLiteral("F1.00"), QStringLiteral("F1.03"),
                                  QStringLiteral("F2.10"), QStringLiteral("--json")});
        const QJsonArray values = QJsonDocument::fromJson(read.out.toUtf8()).object().value(QStringLiteral("values")).toArray();
        QCOMPARE(read.exit_code, 0);
        QCOMPARE(values.size(), int(truth.size()));
        // The results come in the order of the arguments, which is the order of `truth`, so both
        // can be walked with one index.
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(values[i].toObject().value(QStringLiteral("raw")).toInt(), truth[std::size_t(i)].second);

        const QString file = path(QStringLiteral("late.par"));
        const Outcome backup = ctl({QStringLiteral("backup"), QStringLiteral("1"), file});
        QCOMPARE(backup.exit_code, 0);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        // The same numbers as in hexadecimal: 4321 is 0x10e1, -99 is 0xff9d, 777 is 0x309 and 2500
        // is 0x9c4. The menus are counted from 1, so F2.10 is the record 3.10.
        QVERIFY2(content.contains("1.5:0x10e1\r\n") && content.contains("1.6:0xff9d\r\n")
                     && content.contains("2.3:0x309\r\n") && content.contains("3.10:0x9c4\r\n"),
                 content.constData());
        // Every record the drive's own: nothing differs.
        QCOMPARE(ctl({QStringLiteral("compare"), QStringLiteral("1"), file}).exit_code, 0);
    }

    void monitor_prints_csv_samples()
    {
        // Just node 5 is set running, so that the status word of the monitored drive has a bit to
        // show.
        drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        const Outcome outcome = ctl({QStringLiteral("monitor"), QStringLiteral("5"), QStringLiteral("F1.03"),
                                     QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--period"),
                                     QStringLiteral("10")});
        QCOMPARE(outcome.exit_code, 0);
        const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The eight status registers come first whatever is asked for, and the named parameter is
        // added behind them. Units stand in the header, which leaves the cells as bare numbers.
        QCOMPARE(lines[0], QStringLiteral("time,FS.32,FS.33,FS.34,FS.35 (Hz),FS.36 (Hz),FS.37 (V),FS.38 (V),FS.39 (A),F1.03"));
        for (const QString &line : lines.mid(1)) {
            const QStringList fields = line.split(QLatin1Char(','));
            // The time, eight status values and the one parameter. F1.03 is therefore field 9 and
            // FS.37 field 6.
            QCOMPARE(fields.size(), 10);
            // Running forward: bit 0 of the status word.
            QCOMPARE(fields[1].toInt() & 1, 1);
            QCOMPARE(fields[6], QStringLiteral("540"));
            QCOMPARE(fields[9], QString::number(drive->register_value(5, reg(1, 3))));
        }
    }

    void defaults_follow_the_drive_and_the_baud_rate_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("settings");
        // The three default timeouts fit a fixed share of about 83 ms plus the time of one
        // exchange: 8 characters of request and 7 of reply at 11 bits each. That is 165 bits:
        // about 17 ms at 9600 baud, 137 ms at 1200 and 1.4 ms at 115200, giving 0.100, 0.220 and
        // 0.084 s.
        QTest::newRow("defaults") << QStringList() << QStringLiteral("9600 baud, 8E1, timeout 0.100 s per attempt.");
        // One exchange takes about 137 ms on the wire at 1200 baud, 1.4 ms at 115200.
        QTest::newRow("1200 baud") << QStringList{QStringLiteral("-b"), QStringLiteral("1200")}
                                   << QStringLiteral("1200 baud, 8E1, timeout 0.220 s per attempt.");
        QTest::newRow("115200 baud") << QStringList{QStringLiteral("-b"), QStringLiteral("115200")}
                                     << QStringLiteral("115200 baud, 8E1, timeout 0.084 s per attempt.");
        // Options that are given replace the defaults entirely: at 1200 baud the timeout is the
        // 0.5 s asked for and not the computed 0.220 s.
        QTest::newRow("given") << QStringList{QStringLiteral("-b"), QStringLiteral("1200"), QStringLiteral("-P"), QStringLiteral("none"),
                                              QStringLiteral("-s"), QStringLiteral("2"), QStringLiteral("-t"), QStringLiteral("0.5")}
                               << QStringLiteral("1200 baud, 8N2, timeout 0.500 s per attempt.");
    }

    // Said with --verbose; the read itself runs at the drive's 1200 baud with the defaults.
    void defaults_follow_the_drive_and_the_baud_rate()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, settings);
        // With 0 the drive answers at whatever rate the program sets, which the rows at 9600 and
        // 115200 need.
        drive->set_line_baud(options.contains(QStringLiteral("1200")) ? 1200 : 0);
        // At 1200 the replies also take their real time. An exchange of about 137 ms would not fit
        // into the 0.100 s that holds at 9600 baud, so the read succeeds just if the timeout grew
        // with the slower rate.
        drive->set_baud(options.contains(QStringLiteral("1200")) ? 1200 : 0);
        drive->set_register(5, reg(1, 3), 4321);
        // The port and type are given here and not by ctl(), since its own line options would hide
        // the defaults under test.
        const Outcome outcome = ctl(QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F1.03"), QStringLiteral("-p"),
                                                drive->port_name(), QStringLiteral("--type"), TYPE, QStringLiteral("-v")}
                                        + options,
                                    false);
        // Put back before the checks, because a failed check returns at once and init() does not
        // restore the line's rate: the commands of later tests would go unanswered.
        drive->set_line_baud(19200);
        QCOMPARE(outcome.exit_code, 0);
        QCOMPARE(outcome.out, QStringLiteral("F1.03  Communication word  4321\n"));
        // The settings are the first line on standard error; the trace of the frames follows it.
        QVERIFY2(outcome.err.startsWith(QStringLiteral("tovoctl: %1: %2\n").arg(drive->port_name(), settings)),
                 qPrintable(outcome.err));
    }

    void short_options_and_parity_words_data()
    {
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("message");
        // Builds a complete set of short options from a rate and a parity word. It captures `this`
        // for the drive's port name.
        const auto line = [this](const char *baud, const char *parity) {
            return QStringList{QStringLiteral("-p"), drive->port_name(), QStringLiteral("-b"), QLatin1String(baud),
                               QStringLiteral("-P"), QLatin1String(parity), QStringLiteral("-s"), QStringLiteral("1"),
                               QStringLiteral("-t"), QStringLiteral("0.3")};
        };
        QTest::newRow("-P even") << line("19200", "even") << 0 << QString();
        QTest::newRow("-P none") << line("19200", "none") << 0 << QString();
        QTest::newRow("-P Odd") << line("19200", "Odd") << 0 << QString();
        QTest::newRow("-P e") << line("19200", "e") << 0 << QString();
        // A word that is none of the known ones is refused with the list of those accepted, as a
        // mistake in the arguments.
        QTest::newRow("-P bogus") << line("19200", "parity") << 2
                                  << QStringLiteral("The parity must be none, even or odd (N, E, O; also M, S), not \"parity\"");
        // The drive keeps to 19200 baud: -b reaches the port.
        QTest::newRow("-b 9600 is not the drive's rate") << line("9600", "E") << 4 << QStringLiteral("F1.03: node 5 does not answer on");
    }

    void short_options_and_parity_words()
    {
        QFETCH(QStringList, line);
        QFETCH(int, exit_code);
        QFETCH(QString, message);
        drive->set_register(5, reg(1, 3), 777);
        // ctl() adds nothing to the line, so the short options are the sole source of the port's
        // settings.
        const Outcome outcome =
            ctl(QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F1.03"), QStringLiteral("--type"), TYPE}
                    + line,
                false);
        QCOMPARE(outcome.exit_code, exit_code);
        if (exit_code == 0)
            QCOMPARE(outcome.out, QStringLiteral("F1.03  Communication word  777\n"));
        else
            QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    }

    void version_and_database_version_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("with_line");
        QTest::addColumn<int>("exit_code");
        // `out` is a regular expression, because the version number changes with the program.
        // `err` is a piece of text to be found; an empty one is found in any output and so checks
        // nothing.
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << false << 0
                                   << QStringLiteral("^tovoctl \\d+\\.\\d+\\.\\d+(\\.\\d+)?\\n$") << QString();
        QTest::newRow("--db-version of the database") << QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F1.03"),
                                                              QStringLiteral("--db-version"), QStringLiteral("1")}
                                                << true << 0 << QStringLiteral("^F1.03 ") << QString();
        // The folder holds version 1 alone. Asking for 7 has to end with status 6 and nothing on
        // standard output, instead of falling back to the version that is there.
        QTest::newRow("--db-version of none") << QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F1.03"),
                                                      QStringLiteral("--db-version"), QStringLiteral("7")}
                                        << true << 6 << QStringLiteral("^$") << QStringLiteral("version 7");
    }

    void version_and_database_version()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, with_line);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Outcome outcome = ctl(arguments, with_line);
        QCOMPARE(outcome.exit_code, exit_code);
        QVERIFY2(QRegularExpression(out).match(outcome.out).hasMatch(), qPrintable(outcome.out));
        QVERIFY2(outcome.err.contains(err), qPrintable(outcome.err));
    }

    void verbose_traces_every_frame_on_standard_error()
    {
        drive->set_register(5, reg(1, 3), 0x1234);
        const Outcome quiet = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F1.03")});
        // Removes the requests of the run without the trace, so that the list below can be matched
        // frame by frame with the traced run.
        drive->clear_requests();
        const Outcome traced = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F1.03"), QStringLiteral("-v")});
        QCOMPARE(traced.exit_code, 0);
        // Standard output is the same with or without the trace.
        QCOMPARE(traced.out, quiet.out);
        QCOMPARE(quiet.err, QString());
        // A time with milliseconds, an arrow for the direction ("->" sent, "<-" received) and the
        // bytes in upper-case hexadecimal. A line of another form fails the test, so nothing else
        // may be mixed into the trace.
        const QRegularExpression frame(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (->|<-) ([0-9A-F]{2}( [0-9A-F]{2})*)$"));
        QStringList sent;
        QStringList received;
        // After the line's settings.
        for (const QString &line : traced.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1)) {
            const QRegularExpressionMatch match = frame.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            (match.captured(1) == QLatin1String("->") ? sent : received) << match.captured(2);
        }
        // Each frame the drive received, as it received it; and its reply.
        const std::vector<CVirtualDrive::Request> requests = drive->requests();
        // As many traced frames as requests received: the trace leaves none out and invents none.
        QCOMPARE(sent.size(), int(requests.size()));
        for (std::size_t k = 0; k < requests.size(); ++k)
            QCOMPARE(sent[int(k)], QString::fromLatin1(requests[k].frame.toHex(' ').toUpper()));
        // The last request is the value's own: node 05, function 03, register 0x0203 for F1.03,
        // one register. The two checksum bytes that end the frame are left out of the comparison
        // by startsWith().
        QVERIFY2(sent.last().startsWith(QStringLiteral("05 03 02 03 00 01")), qPrintable(traced.err));
        // The reply repeats node and function, gives the number of data bytes, 02, and then the
        // value 0x1234 set above.
        QVERIFY2(received.last().startsWith(QStringLiteral("05 03 02 12 34")), qPrintable(traced.err));
    }

    void no_reply_says_what_arrived_data()
    {
        QTest::addColumn<unsigned>("fault");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("message");
        // No fault is injected here; node 9 is simply not on the line.
        QTest::newRow("nothing arrived") << 0u << 9 << QStringLiteral("F1.03: node 9 does not answer on ");
        QTest::newRow("garbled") << unsigned(CVirtualDrive::BadCrc) << 5
                                 << QStringLiteral("F1.03: node 5: replies were garbled: check baud rate and parity.");
        // A reply that breaks off and one with a wrong checksum lead to the same advice, since
        // both are signs of a wrong rate or parity.
        QTest::newRow("cut replies") << unsigned(CVirtualDrive::CutReply) << 5
                                     << QStringLiteral("F1.03: node 5: replies were garbled: check baud rate and parity.");
        // A well-formed reply that carries another address. The message names both nodes, because
        // the remedy is a different one: the node address and not the line's settings.
        QTest::newRow("another node") << unsigned(CVirtualDrive::WrongNode) << 5
                                      << QStringLiteral("F1.03: node 5 did not answer, node 6 did: check the node address.");
    }

    void no_reply_says_what_arrived()
    {
        QFETCH(unsigned, fault);
        QFETCH(int, node);
        QFETCH(QString, message);
        CVirtualDrive::FaultInjection injection;
        injection.kinds = fault;
        // 1.0 spoils the reply to each retry as well. At a lower rate a later attempt could
        // succeed and the command would end without an error.
        injection.rate = fault ? 1.0 : 0.0;
        drive->set_fault_injection(injection);
        const Outcome outcome = ctl({QStringLiteral("read"), QString::number(node), QStringLiteral("F1.03")});
        drive->set_fault_injection({});
        QCOMPARE(outcome.exit_code, 4);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        // Checked for the silent node alone: where nothing arrived, the message must not speak of
        // garbled replies.
        QVERIFY2(fault || !outcome.err.contains(QStringLiteral("garbled")), qPrintable(outcome.err));
    }

    void monitor_goes_on_after_a_missed_sample()
    {
        // F0.05 follows the frequency places: F2.27 is read once, not for every sample.
        bool silenced = false;
        // The observer changes the drive's behaviour at fixed points of the traffic instead of
        // after fixed times, so the gap falls into the second sample however fast the machine is.
        const Outcome outcome = ctl_watched(
            {QStringLiteral("monitor"), QStringLiteral("5"), QStringLiteral("F0.05"), QStringLiteral("--count"),
             QStringLiteral("3"), QStringLiteral("--period"), QStringLiteral("10")},
            [&](const CVirtualDrive::Request &r, qint64) {
                // Requests for anything but reads from node 5 do not count as progress of the
                // sampling.
                if (r.function != 3 || r.node != 5)
                    return;
                // The first status register of the second sample goes unanswered, every attempt:
                // the drive falls silent after answering the first sample's last read, and
                // answers again (from a retry) once another register is asked for.
                if (r.reg == reg(0, 5) && !silenced) {
                    silenced = true;
                    drive->set_silent(true);
                } else if (silenced && r.reg != reg(0, 5) && r.reg != reg(-1, 32)) {
                    drive->set_silent(false);
                }
            });
        drive->set_silent(false);
        // The missed reads do not stop the sampling, but they are remembered in the exit status:
        // 4, although all three samples were printed.
        QCOMPARE(outcome.exit_code, 4);
        const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header and three samples: a sample with a gap still gets its line.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("time,FS.32,FS.33,FS.34,FS.35 (Hz),FS.36 (Hz),FS.37 (V),FS.38 (V),FS.39 (A),F0.05 (Hz)"));
        // Collects the column after the time, FS.32, from each sample. The gap has to be in the
        // second one, with values before and after it.
        QStringList first_cells;
        for (const QString &line : lines.mid(1))
            first_cells << line.split(QLatin1Char(','))[1];
        QCOMPARE(first_cells[1], QString());
        QVERIFY(!first_cells[0].isEmpty() && !first_cells[2].isEmpty());
        QVERIFY2(outcome.err.contains(QStringLiteral("FS.32: node 5 does not answer on")), qPrintable(outcome.err));
        // The gap is reported twice: once at the time, with register and cause, and once at the
        // end as the number of samples that have empty cells.
        QVERIFY2(outcome.err.contains(QStringLiteral("Node 5 did not answer every read: 1 samples have empty cells.")),
                 qPrintable(outcome.err));
        const std::vector<CVirtualDrive::Request> requests = drive->requests();
        // Once at the start, once after the node answered again.
        QCOMPARE(std::count_if(requests.begin(), requests.end(), [](const CVirtualDrive::Request &r) {
                     return r.function == 3 && r.reg == reg(2, 27);
                 }),
                 2);
    }

    void monitor_reads_the_places_once()
    {
        // FS.35 is among the status columns already, where FS.36 follows it. Named by the user, in
        // lower case, it gets a further column directly before F0.05, which is what the check of
        // the header looks for.
        const Outcome outcome = ctl({QStringLiteral("monitor"), QStringLiteral("5"), QStringLiteral("fs.35"), QStringLiteral("F0.05"),
                                     QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--period"),
                                     QStringLiteral("10")});
        QCOMPARE(outcome.exit_code, 0);
        const std::vector<CVirtualDrive::Request> requests = drive->requests();
        // One read of F2.27 serves three samples. A second one is expected just after a loss of
        // contact, as monitor_goes_on_after_a_missed_sample() shows.
        QCOMPARE(std::count_if(requests.begin(), requests.end(), [](const CVirtualDrive::Request &r) {
                     return r.function == 3 && r.reg == reg(2, 27);
                 }),
                 1);
        // FS.35 named by the user is the status register of the window's name.
        QVERIFY2(outcome.out.startsWith(QStringLiteral("time,FS.32,")) && outcome.out.contains(QStringLiteral("FS.35 (Hz),F0.05 (Hz)\n")),
                 qPrintable(outcome.out));
    }

    void refused_decimal_place_modifiers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // A read can do without the modifiers: it falls back on the decimal places in the
        // database, says so once for each register and still succeeds.
        QTest::newRow("read: the database's places")
            << QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.05")} << 0
            << QStringLiteral("F0.05  Preset frequency  12.34 Hz\n")
            << QStringLiteral("tovoctl: F2.27: node 5 refused: exception 02, Not Exist. The values that follow it are "
                              "shown with the database's decimal places.\n"
                              "tovoctl: F2.28: node 5 refused: exception 02, Not Exist. The values that follow it are "
                              "shown with the database's decimal places.\n");
        // A write cannot fall back like this: with other decimal places the same text would mean
        // another number in the register. It ends with the refusal as its own error, status 5, and
        // prints no result.
        QTest::newRow("write: refused, nothing sent")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.05=12.34")} << 5 << QString()
            << NO_IDENTITY + QStringLiteral("tovoctl: F2.27: node 5 refused: exception 02, Not Exist.\n");
    }

    // A drive without the modifier registers F2.27 and F2.28: it refuses their reads.
    void refused_decimal_place_modifiers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Leaves F2.27 and F2.28 out of the simulated drive's parameters while the database that
        // tovoctl reads keeps them: the program expects registers that this drive refuses.
        std::vector<SimParameter> without;
        for (const SimParameter &p : load_sim_parameters(path(QStringLiteral("DBFiles/Fixture/Fixture_Parameters_V0001.db"))))
            if (p.menu_id != 2 || (p.param != 27 && p.param != 28))
                without.push_back(p);
        // A drive of its own on a second line, gone at the end of the function, so that the shared
        // one keeps its full set of registers.
        CVirtualDrive plain(without, {5});
        plain.start(path(QStringLiteral("plain-line")));
        plain.set_register(5, reg(0, 5), 1234);
        // No line options are given, so the program uses its defaults; this drive was not bound to
        // a rate.
        const Outcome outcome = ctl(arguments + QStringList{QStringLiteral("--port"), plain.port_name(),
                                                            QStringLiteral("--type"), TYPE},
                                    false);
        QCOMPARE(outcome.exit_code, exit_code);
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.err, err);
        // Function 3 throughout: in the row with the write, too, no value was sent.
        for (const CVirtualDrive::Request &r : plain.requests())
            QCOMPARE(r.function, 3);
    }

    void backup_names_skipped_parameters_only_when_verbose_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("named");
        QTest::newRow("quiet") << QStringList() << false;
        QTest::newRow("--verbose") << QStringList{QStringLiteral("--verbose")} << true;
    }

    void backup_names_skipped_parameters_only_when_verbose()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, named);
        const QString file = path(QStringLiteral("skipped.par"));
        const Outcome outcome = ctl(QStringList{QStringLiteral("backup"), QStringLiteral("5"), file} + options);
        QCOMPARE(outcome.exit_code, 0);
        // The option decides just whether the parameter is named on standard error. The count of
        // skipped ones is part of the result in both rows.
        QCOMPARE(outcome.err.contains(QStringLiteral("Skipped param F0.07 as it is read only")), named);
        QVERIFY2(outcome.out.contains(QStringLiteral("Skipped:")), qPrintable(outcome.out));
        // The log file keeps every line all the same.
        const QString log = path(QStringLiteral("skipped.log"));
        // Removed first, so that the line found below was written by this row and not left by the
        // one before.
        QFile::remove(log);
        QCOMPARE(ctl(QStringList{QStringLiteral("backup"), QStringLiteral("5"), file, QStringLiteral("--log"), log} + options)
                     .exit_code,
                 0);
        QVERIFY(bytes_of(log).contains("Skipped param F0.07 as it is read only"));
    }

    void raw_registers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // What reaches the drive: (register, value, store) of each write.
        QTest::addColumn<QList<QVariantList>>("written");
        // Turns a plain list of words into a QStringList, to keep the rows below readable.
        const auto args = [](std::initializer_list<const char *> list) {
            QStringList result;
            for (const char *a : list)
                result << QLatin1String(a);
            return result;
        };
        // Raw access gives up the names, limits and units of the database, and the program says so
        // on standard error. The rows compare that stream whole, so the note is part of each
        // expected text.
        const QString read_note = QStringLiteral("tovoctl: Raw registers: read as they are, bypassing the database (no "
                                                 "names, units or decimal places).\n");
        // The identity is checked before a raw write as before any other.
        const QString write_note = NO_IDENTITY + QStringLiteral("tovoctl: Raw registers: written as given, bypassing the "
                                                                "database's checks (limits, read-only, run state).\n");
        // 0x0203 is F1.03 by its address. The value is given in decimal and hexadecimal, with no
        // name or unit: 4500 is 0x1194.
        QTest::newRow("read one") << args({"read", "5", "0x0203"}) << 0 << QStringLiteral("0x0203  4500 (0x1194)\n")
                                  << read_note << QList<QVariantList>();
        // Three registers from 0x0105 on. The middle one is F0.06 holding -45, shown here as
        // 65491, because without the database nothing says that it is signed.
        QTest::newRow("read --count") << args({"read", "5", "0x0105", "--count", "3"}) << 0
                                      << QStringLiteral("0x0105  1234 (0x04D2)\n0x0106  65491 (0xFFD3)\n0x0107  7 (0x0007)\n")
                                      << read_note << QList<QVariantList>();
        // 515 is 0x0203 in decimal, and the output uses the hexadecimal form either way.
        QTest::newRow("read decimal") << args({"read", "5", "515"}) << 0 << QStringLiteral("0x0203  4500 (0x1194)\n")
                                      << read_note << QList<QVariantList>();
        QTest::newRow("read a register the drive lacks") << args({"read", "5", "0x0150"}) << 5 << QString()
                                                       << read_note + QStringLiteral("tovoctl: 0x0150: node 5 refused: exception 02, Not Exist.\n")
                                                       << QList<QVariantList>();
        // A raw write is not stored unless asked for, the reverse of a write by table number,
        // which stores by default.
        QTest::newRow("write, not stored") << args({"write", "5", "0x0203=0x1195"}) << 0
                                           << QStringLiteral("0x0203  4501 (0x1195) written, not stored.\n") << write_note
                                           << QList<QVariantList>{{reg(1, 3), 0x1195, false}};
        // 0x8203 is 0x0203 with the bit 0x8000 set. As it may be a slip with a lasting effect, it
        // is refused before anything is sent, and the message offers both ways on.
        QTest::newRow("the store bit refused") << args({"write", "5", "0x8203=7"}) << 2 << QString()
                                               << QStringLiteral("tovoctl: 0x8203 has the store bit (0x8000): the drive would "
                                                                 "keep the value after it is switched off. Give --store-bit "
                                                                 "to mean it, or write 0x0203. Nothing was sent.\n")
                                               << QList<QVariantList>();
        // With --store-bit the same address goes through. The drive records it as register 0x0203
        // with the store flag set, which is what `written` lists.
        QTest::newRow("the store bit asked for") << args({"write", "5", "0x8203=7", "--store-bit"}) << 0
                                                 << QStringLiteral("0x8203  7 (0x0007) written and stored.\n") << write_note
                                                 << QList<QVariantList>{{reg(1, 3), 7, true}};
        // The database's limits are not checked: the drive's own refusal says what is wrong.
        QTest::newRow("outside the limits: the drive refuses") << args({"write", "5", "0x0106=200"}) << 5 << QString()
                                                           << write_note + QStringLiteral("tovoctl: 0x0106: node 5 refused: exception 21, Out of Range.\n")
                                                           << QList<QVariantList>{{reg(0, 6), 200, false}};
        // The database knows F0.07 as read only, but raw access does not ask it. The write is
        // sent, and the drive answers with a refusal.
        QTest::newRow("read-only: the drive refuses") << args({"write", "5", "0x0107=1"}) << 5 << QString()
                                                  << write_note + QStringLiteral("tovoctl: 0x0107: node 5 refused: exception 22, Security.\n")
                                                  << QList<QVariantList>{{reg(0, 7), 1, false}};
        QTest::newRow("mixed with table numbers") << args({"write", "5", "0x0203=1", "F0.06=1"}) << 2 << QString()
                                                  << QStringLiteral("tovoctl: Give table numbers (F0.03) or registers (0x0103), not both.\n")
                                                  << QList<QVariantList>();
        // 0x10000 is 65536, one more than 16 bits can hold. It is refused and not cut down to 0.
        QTest::newRow("value wider than a register") << args({"write", "5", "0x0203=0x10000"}) << 2 << QString()
                                                     << QStringLiteral("tovoctl: 0x0203: \"0x10000\" is no register value (0 to 65535, or 0x0000 to 0xFFFF).\n")
                                                     << QList<QVariantList>();
    }

    void raw_registers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QList<QVariantList>, written);
        // Set anew for each row, since rows that write change the same registers for those after
        // them.
        drive->set_register(5, reg(1, 3), 4500);
        drive->set_register(5, reg(0, 5), 1234);
        drive->set_register(5, reg(0, 6), -45);
        drive->set_register(5, reg(0, 7), 7);
        const Outcome outcome = ctl(arguments);
        QCOMPARE(outcome.exit_code, exit_code);
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.err, err);
        const auto sent = writes();
        QList<QVariantList> seen;
        // A refused write is repeated by the program's retries. Equal requests that follow each
        // other are counted as one, so the table lists what was tried and not how often.
        for (const CVirtualDrive::Request &r : sent)
            if (seen.isEmpty() || seen.last() != QVariantList{r.reg, r.value, r.store})
                seen << QVariantList{r.reg, r.value, r.store};
        QCOMPARE(seen, written);
        // After a success the value has to be in the register. Rows that expect a refusal or no
        // write at all skip this check.
        if (exit_code == 0 && !written.isEmpty())
            QCOMPARE(drive->register_value(5, written.first()[0].toInt()), written.first()[1].toInt());
    }

    // Several nodes: one row per drive per sample, each with its node, in the order given.
    void monitor_takes_several_nodes()
    {
        // One of the three nodes runs, so each row of output can be checked to carry the status of
        // its own node and not that of a neighbour.
        drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        drive->set_run_state(CVirtualDrive::RunState::Stopped, 17);
        drive->clear_requests();
        const Outcome csv = ctl({QStringLiteral("monitor"), QStringLiteral("1,5,17"), QStringLiteral("--count"),
                                 QStringLiteral("2"), QStringLiteral("--period"), QStringLiteral("10")});
        QCOMPARE(csv.exit_code, 0);
        const QStringList lines = csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header and two samples of three nodes: 1 + 2 × 3 = 7 lines.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("time,node,FS.32,FS.33,FS.34,FS.35 (Hz),FS.36 (Hz),FS.37 (V),FS.38 (V),FS.39 (A)"));
        const QStringList order{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("17")};
        for (int row = 1; row < lines.size(); ++row) {
            const QStringList fields = lines[row].split(QLatin1Char(','));
            QCOMPARE(fields.size(), 10);
            QCOMPARE(fields[1], order[(row - 1) % 3]);
            QCOMPARE(fields[2].toInt() & 1, fields[1] == QLatin1String("5") ? 1 : 0);
        }
        QVERIFY(writes().empty());

        // The nodes are given in falling order: the output has to follow the order typed and not
        // sort them.
        const Outcome json = ctl({QStringLiteral("monitor"), QStringLiteral("17,5"), QStringLiteral("--count"),
                                  QStringLiteral("1"), QStringLiteral("--json")});
        QCOMPARE(json.exit_code, 0);
        // While sampling, each object is printed on a line of its own, so the output can be split
        // at line breaks and read piece by piece.
        const QStringList objects = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(objects.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(objects[0].toUtf8()).object().value(QStringLiteral("node")).toInt(), 17);
        QCOMPARE(QJsonDocument::fromJson(objects[1].toUtf8()).object().value(QStringLiteral("node")).toInt(), 5);

        // F0.00 takes the place where the node is expected. Without a project to supply nodes this
        // is a mistake in the arguments.
        const Outcome none = ctl({QStringLiteral("monitor"), QStringLiteral("F0.00"), QStringLiteral("--count"),
                                  QStringLiteral("1")});
        QCOMPARE(none.exit_code, 2);
        QVERIFY2(none.err.contains(QStringLiteral("monitor needs a node")), qPrintable(none.err));
    }

    // --project without a node: every drive of the project, in its order, on the project's line.
    void monitor_takes_the_projects_drives()
    {
        drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        // The two texts go in with a single arg() call, which replaces both at once, so a per cent
        // sign in a name could not be mistaken for a placeholder.
        const auto drive_element = [](const char *name, int node) {
            return QStringLiteral("<drive name=\"%1\"><type>%2</type><address>%3</address><db_version>1</db_version>"
                                  "<Menus/></drive>")
                .arg(QLatin1String(name), TYPE)
                .arg(node);
        };
        // The line's settings come from the project file: the port, the 19200 baud the drive
        // insists on, the parity and the timeout.
        const QString project =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><TovoSoftProject version=\"3\">"
                           "<comm_port type=\"serial\"><port>%1</port><baud>19200</baud><stopbits>1</stopbits>"
                           "<parity>E</parity><timeout>0.3</timeout></comm_port><drives>%2%3</drives></TovoSoftProject>")
                .arg(drive->port_name(), drive_element("Pump B", 5), drive_element("Pump A", 1));
        QFile file(path(QStringLiteral("line.dpj")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(project.toUtf8());
        // Closed before the command runs, so that the content has left the buffer and the program
        // reads the complete file.
        file.close();
        drive->clear_requests();
        // Neither port nor type is on the command line. If the program did not take them from the
        // project, it could not reach the drives at all.
        const Outcome json = ctl({QStringLiteral("monitor"), QStringLiteral("--project"), file.fileName(),
                                  QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--json")},
                                 false);
        QCOMPARE(json.exit_code, 0);
        const QStringList objects = json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(objects.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(objects[0].toUtf8()).object();
        // Node 5 comes first because its drive is first in the file. Sorting by name or by address
        // would put node 1 in front.
        QCOMPARE(first.value(QStringLiteral("node")).toInt(), 5);
        QCOMPARE(first.value(QStringLiteral("FS.32")).toString().toInt() & 1, 1);
        QCOMPARE(QJsonDocument::fromJson(objects[1].toUtf8()).object().value(QStringLiteral("node")).toInt(), 1);
        QVERIFY(writes().empty());
    }

    void failures_have_their_exit_code_and_message_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("with_line");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("message");
        // What may reach the line before the failure: nothing, reads, or the refused write too.
        QTest::addColumn<Frames>("frames");
        const QString bad_par = path(QStringLiteral("bad.par"));
        QFile file(bad_par);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1.5:0x100\r\n1.6 0x1\r\n");
        file.close();
        const QString outside_par = path(QStringLiteral("outside.par"));
        QFile outside(outside_par);
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // 0x65 is 101, which is 10.1 % at one decimal place and just beyond the limit of 10.0 %
        // for F0.06. The first record is valid and must not be sent either.
        outside.write("1.5:0x100\r\n1.6:0x65\r\n");
        outside.close();
        const QString unknown_par = path(QStringLiteral("unknown.par"));
        QFile unknown(unknown_par);
        QVERIFY(unknown.open(QIODevice::WriteOnly));
        // 2.1 stands for F1.01, which the fixture database does not have.
        unknown.write("1.5:0x100\r\n2.1:0x4\r\n");
        unknown.close();

        QTest::newRow("port missing") << QStringList{QStringLiteral("read"), QStringLiteral("1"), QStringLiteral("F0.05"),
                                                     QStringLiteral("--port"), path(QStringLiteral("no-such-port")),
                                                     QStringLiteral("--type"), TYPE}
                                      << false << 3 << QStringLiteral("Cannot open the port") << Frames::NONE;
        QTest::newRow("node silent") << QStringList{QStringLiteral("read"), QStringLiteral("9"), QStringLiteral("F0.06")}
                                     << true << 4 << QStringLiteral("F0.06: node 9 does not answer on ") << Frames::READS;
        // The decimal places of a frequency are read before its value, so the silence is noticed
        // before F0.05 itself is asked for. That is why the message names the node and not the
        // parameter.
        QTest::newRow("silent node, frequency parameter")
            << QStringList{QStringLiteral("read"), QStringLiteral("9"), QStringLiteral("F0.05")} << true << 4
            << QStringLiteral("Node 9 does not answer on ") << Frames::READS;
        QTest::newRow("backup of a silent node")
            << QStringList{QStringLiteral("backup"), QStringLiteral("9"), path(QStringLiteral("none.par"))} << true << 4
            << QStringLiteral("Node 9 does not answer") << Frames::READS;
        // The test sets node 5 running, and F1.00 may be written just while the drive is stopped.
        // This is the one row in which a write reaches the drive.
        QTest::newRow("refused write") << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.00=2")}
                                       << true << 5 << QStringLiteral("F1.00: node 5 refused: exception 23, Operation Not Allowed as Improper Status.") << Frames::WRITES;
        QTest::newRow("value out of range")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.06=10.1")} << true << 2
            << QStringLiteral("F0.06: 10.1 is outside the limits -10.0 % … 10.0 %.") << Frames::NONE;
        // 1.25 would need two decimal places where F0.06 has one. It is refused and not rounded,
        // so the drive cannot end up with a value nobody typed.
        QTest::newRow("too many decimal places")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.06=1.25")} << true << 2
            << QStringLiteral("F0.06: 1.25 has more than 1 decimal places.") << Frames::NONE;
        QTest::newRow("digit outside its limits")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.02=0x0200")} << true << 2
            << QStringLiteral("F1.02: 0x0200 is outside the limits") << Frames::NONE;
        // F1.00=1 is valid and stands first, yet nothing may be sent: the names are all looked up
        // before the first frame.
        QTest::newRow("unknown parameter")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.00=1"), QStringLiteral("F9.99=1")}
            << true << 2 << QStringLiteral("has no parameter F9.99") << Frames::NONE;
        QTest::newRow("read-only parameter")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.07=1")} << true << 2
            << QStringLiteral("F0.07 is read-only") << Frames::NONE;
        QTest::newRow("bad .par line") << QStringList{QStringLiteral("restore"), QStringLiteral("5"), bad_par} << true << 6
                                       << QStringLiteral("line 2") << Frames::NONE;
        QTest::newRow(".par value outside the limits")
            << QStringList{QStringLiteral("restore"), QStringLiteral("5"), outside_par} << true << 6
            << QStringLiteral("the record 1.6 holds 101 for F0.06, outside its limits -10.0 % … 10.0 %") << Frames::NONE;
        // The record is checked against the database before the port is used, so a file for
        // another type of drive is turned down as a whole.
        QTest::newRow(".par record of no parameter")
            << QStringList{QStringLiteral("restore"), QStringLiteral("5"), unknown_par} << true << 6
            << QStringLiteral("the record 2.1 names no parameter of Fixture V1") << Frames::NONE;
        // Each line is checked as it will be sent: a menu with the store flag, a value wider than a
        // register or a parameter given twice refuse the whole file.
        QTest::newRow(".par menu with the store flag")
            << QStringList{QStringLiteral("restore"), QStringLiteral("5"), par_file("store.par", "1.5:0x100\r\n129.5:0x1388\r\n")}
            << true << 6 << QStringLiteral("line 2: the menu 129 is outside 1 to 127") << Frames::NONE;
        // The second record for the same parameter would silently win over the first, so the file
        // is refused at the line that repeats it.
        QTest::newRow(".par parameter twice")
            << QStringList{QStringLiteral("restore"), QStringLiteral("5"), par_file("twice.par", "1.6:0xffff\r\n1.6:0x5\r\n")}
            << true << 6 << QStringLiteral("line 2: 1.6 is there a second time") << Frames::NONE;
        QTest::newRow(".par value wider than 16 bits")
            << QStringList{QStringLiteral("restore"), QStringLiteral("5"), par_file("wide.par", "1.3:0x1ffff\r\n")}
            << true << 6 << QStringLiteral("line 1: the value does not fit 16 bits") << Frames::NONE;
        // The order of the values matters here: 40.00 goes out as 4000, and after F2.27=1 the same
        // number reads as 400.0. Reads are allowed, because the places now in force have to be
        // asked for before this can be noticed.
        QTest::newRow("value before a change of its decimal places")
            << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F0.05=40.00"), QStringLiteral("F2.27=1")}
            << true << 2 << QStringLiteral("F0.05=40.00 comes before F2.27, which changes its decimal places: the drive would then show 400.0 Hz")
            << Frames::READS;
        QTest::newRow("missing .par") << QStringList{QStringLiteral("restore"), QStringLiteral("5"), path(QStringLiteral("gone.par"))}
                                      << true << 6 << QStringLiteral("Cannot read") << Frames::NONE;
        // Modbus gives single devices the addresses 1 to 247, so 248 is the first one too high.
        QTest::newRow("node outside 1..247") << QStringList{QStringLiteral("read"), QStringLiteral("248"), QStringLiteral("F0.05")}
                                             << true << 2 << QStringLiteral("The node address must be") << Frames::NONE;
        QTest::newRow("unknown command") << QStringList{QStringLiteral("erase"), QStringLiteral("5")} << true << 2
                                         << QStringLiteral("Unknown command \"erase\"") << Frames::NONE;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.05"),
                                                       QStringLiteral("--bogus")}
                                        << true << 2 << QStringLiteral("bogus") << Frames::NONE;
        // The port "x" does not exist either, but the status is 6 and not 3: the database is
        // looked for before the port is opened.
        QTest::newRow("no database") << QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.05"),
                                                    QStringLiteral("--port"), QStringLiteral("x"), QStringLiteral("--type"),
                                                    QStringLiteral("Tovo999")}
                                     << false << 6 << QStringLiteral("no parameter database for type Tovo999") << Frames::NONE;
    }

    void failures_have_their_exit_code_and_message()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, with_line);
        QFETCH(int, exit_code);
        QFETCH(QString, message);
        QFETCH(Frames, frames);
        // Needed for the refused write. The other rows end before a write or ask a node that is
        // not there, so the running drive makes no difference to them.
        drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        const Outcome outcome = ctl(arguments, with_line);
        QCOMPARE(outcome.exit_code, exit_code);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QVERIFY2(outcome.err.startsWith(QStringLiteral("tovoctl: ")), qPrintable(outcome.err));
        // These checks come before the second command below, because its requests would be added
        // to the same list.
        if (frames != Frames::WRITES)
            QVERIFY(writes().empty());
        if (frames == Frames::NONE)
            QCOMPARE(int(drive->requests().size()), 0);

        // The same failure for machines: an object naming it on standard output.
        const Outcome json = ctl(arguments + QStringList{QStringLiteral("--json")}, with_line);
        QCOMPARE(json.exit_code, exit_code);
        const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("exit")).toInt(), exit_code);
        QVERIFY2(doc.value(QStringLiteral("error")).toString().contains(message), qPrintable(json.out));
    }

    void a_refused_write_stops_before_the_next_value()
    {
        drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        // Three values of which the middle one is refused: the first shows that earlier values
        // stay written, the last that later ones are held back.
        const Outcome outcome =
            ctl({QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.03=5"), QStringLiteral("F1.00=1"),
                 QStringLiteral("F0.06=1")});
        QCOMPARE(outcome.exit_code, 5);
        QVERIFY2(outcome.err.contains(QStringLiteral("The values after it were not written.")), qPrintable(outcome.err));
        const auto sent = writes();
        // The refusal is one attempt and three retries of the same frame; F0.06 never went out.
        QVERIFY(std::none_of(sent.begin(), sent.end(), [](const CVirtualDrive::Request &r) { return r.reg == reg(0, 6); }));
        // The first value is in the drive although the command failed: a write of several values
        // is not undone.
        QCOMPARE(drive->register_value(5, reg(1, 3)), 5);
    }

    void write_reads_each_value_with_the_places_it_is_written_with()
    {
        // Sets a known start: with 0 in F2.27 the frequency has two decimal places, and 40.0 Hz
        // would be 4000.
        drive->set_register(5, reg(2, 27), 0);
        // The order is the reverse of the one refused in the table of failures. F2.27 is changed
        // first, and the value behind it is read with the new number of places.
        const Outcome outcome = ctl({QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F2.27=1"),
                                     QStringLiteral("F0.05=40.0")});
        QCOMPARE(outcome.exit_code, 0);
        // With one decimal place, 40.0 Hz is 400: what the drive shows is what was typed.
        QCOMPARE(drive->register_value(5, reg(0, 5)), 400);
        QVERIFY2(outcome.out.contains(QStringLiteral("F0.05  Preset frequency  40.0 Hz written and stored.")),
                 qPrintable(outcome.out));
        // Registers outlast the test, and later ones expect frequencies with two decimal places.
        drive->set_register(5, reg(2, 27), 0);
    }

    void a_partial_read_or_write_prints_what_was_done_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        // The parameter of the one value that was completed before the failure.
        QTest::addColumn<QString>("done");
        // The drive falls silent after answering the first value.
        QTest::newRow("read") << QStringList{QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F0.06"),
                                             QStringLiteral("F1.03")}
                              << 4 << "F0.06";
        // F1.00 is refused while the drive runs; F1.03 before it was written and stored.
        QTest::newRow("write") << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.03=5"),
                                              QStringLiteral("F1.00=1")}
                               << 5 << "F1.03";
    }

    void a_partial_read_or_write_prints_what_was_done()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, done);
        // Makes the drive refuse F1.00 in the row that writes. Reading is not affected by it.
        drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        int reads = 0;
        const bool reading = arguments.first() == QLatin1String("read");
        const Outcome outcome = ctl_watched(arguments + QStringList{QStringLiteral("--json")},
                                            [&](const CVirtualDrive::Request &r, qint64) {
                                                // Just the row that reads falls silent, at its first
                                                // read request, which is still answered. F0.06 and
                                                // F1.03 are not neighbours, so the second value
                                                // needs a request of its own and gets no reply.
                                                if (reading && r.function == 3 && ++reads == 1)
                                                    drive->set_silent(true);
                                            });
        QCOMPARE(outcome.exit_code, exit_code);
        // Parsed whole: the completed values, the error and the exit status share one object.
        const QJsonObject doc = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("exit")).toInt(), exit_code);
        QVERIFY(!doc.value(QStringLiteral("error")).toString().isEmpty());
        const QJsonArray values = doc.value(QStringLiteral("values")).toArray();
        QCOMPARE(values.size(), 1);
        QCOMPARE(values[0].toObject().value(QStringLiteral("param")).toString(), done);
    }

    void restore_reports_how_far_it_came_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("message");
        // A blank line is no record: four records, all written.
        QTest::newRow("all written") << "" << 0 << 4 << "Skipped:0";
        QTest::newRow("drive falls silent") << "silent" << 4 << 2 << "2 of 4 records written and stored, 2 failed, 0 not sent";
        // F1.00 may not be written while the drive runs; the restore goes on after it.
        QTest::newRow("one refused") << "running" << 5 << 3 << "3 of 4 records written and stored, 1 failed";
    }

    void restore_reports_how_far_it_came()
    {
        QFETCH(QString, how);
        QFETCH(int, exit_code);
        QFETCH(int, written);
        QFETCH(QString, message);
        // Four records and a blank line: F0.05, F0.06, F1.00 and F1.03. The order matters for the
        // observers below, which act on the second write, F0.06, just before F1.00 is due.
        const QString file = par_file("partial.par", "1.5:0x100\r\n1.6:0x5\r\n\r\n2.0:0x1\r\n2.3:0x7\r\n");
        if (how == QLatin1String("running"))
            drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
        int writes_seen = 0;
        const Outcome outcome =
            ctl_watched({QStringLiteral("restore"), QStringLiteral("5"), file, QStringLiteral("--json")},
                        [&](const CVirtualDrive::Request &r, qint64) {
                            // The counter rises for writes alone, since the test before it ends
                            // the condition for other requests. The action then takes place
                            // exactly once, at the second write.
                            if (r.function != 6 || ++writes_seen != 2)
                                return;
                            if (how == QLatin1String("silent"))
                                drive->set_silent(true);
                        });
        QCOMPARE(outcome.exit_code, exit_code);
        const QJsonObject doc = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
        // For the drive that falls silent this is 2, because the second write is still answered;
        // the two records behind it are tried and fail. For the running drive it is 3, with F1.00
        // alone refused.
        QCOMPARE(doc.value(QStringLiteral("done")).toInt(), written);
        QCOMPARE(doc.value(QStringLiteral("records")).toInt(), 4);
        const QString said = doc.value(QStringLiteral("summary")).toString();
        QVERIFY2(said.contains(message), qPrintable(said));
        QCOMPARE(drive->register_value(5, reg(0, 6)), 5);
        // As text: the summary on standard output, only the error on standard error.
        if (exit_code == 0)
            return;
        // The failing cases are run again as text. The drive has to answer and be stopped at
        // first, because the observer brings the trouble on anew.
        drive->set_silent(false);
        drive->set_run_state(CVirtualDrive::RunState::Stopped);
        writes_seen = 0;
        // Here the drive starts running at the second write and not before the command, as it did
        // above. F1.00 is the third record and meets a running drive in both cases, so the counts
        // agree.
        const Outcome text =
            ctl_watched({QStringLiteral("restore"), QStringLiteral("5"), file}, [&](const CVirtualDrive::Request &r, qint64) {
                if (r.function != 6 || ++writes_seen != 2)
                    return;
                if (how == QLatin1String("silent"))
                    drive->set_silent(true);
                else
                    drive->set_run_state(CVirtualDrive::RunState::Forward, 5);
            });
        QCOMPARE(text.exit_code, exit_code);
        QVERIFY2(text.out.contains(message), qPrintable(text.out));
        // The summary is a result and must not turn up among the errors, where a script would see
        // it twice.
        QVERIFY2(!text.err.contains(message), qPrintable(text.err));
        QVERIFY2(text.err.startsWith(QStringLiteral("tovoctl: ")), qPrintable(text.err));
    }

    void interrupt_stops_after_the_frame_in_flight_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("said");
        // Where it is said: the restore's counts are its result, the interrupted write's an error.
        QTest::addColumn<bool>("on_standard_output");
        // Six records, enough to leave some unsent after an interrupt at the second one.
        const QString file = par_file("interrupted.par", "1.0:0x0\r\n1.5:0x100\r\n1.6:0x5\r\n2.0:0x1\r\n2.2:0x101\r\n2.3:0x7\r\n");
        // %1 stands for the values written and %2 for those not sent; the test fills in both from
        // the traffic it saw.
        QTest::newRow("restore") << QStringList{QStringLiteral("restore"), QStringLiteral("5"), file} << 6
                                 << "%1 of 6 records written and stored, 0 failed, %2 not sent." << true;
        QTest::newRow("write") << QStringList{QStringLiteral("write"), QStringLiteral("5"), QStringLiteral("F1.03=11"),
                                              QStringLiteral("F0.06=1"), QStringLiteral("F1.00=1"), QStringLiteral("F0.00=0"),
                                              QStringLiteral("F1.02=0x0101"), QStringLiteral("F1.03=12")}
                               << 6 << "Interrupted: %1 of 6 values written, the rest not sent." << false;
    }

    // Ctrl+C while the second value is on the line: that exchange ends, nothing more is sent, and
    // the command says how far it came. Where exactly it stops depends on when the signal lands.
    void interrupt_stops_after_the_frame_in_flight()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, total);
        QFETCH(QString, said);
        QFETCH(bool, on_standard_output);
        // Each character takes its time on the line, so that the signal lands before the reply.
        drive->set_baud(19200);
        int writes_seen = 0;
        // The signal is sent from the observer when the second write arrives, so at least one
        // value is complete and one is under way. By then the process id is long known.
        const Outcome outcome = ctl_watched(arguments, [&](const CVirtualDrive::Request &r, qint64 pid) {
            if (r.function == 6 && ++writes_seen == 2)
                ::kill(pid_t(pid), SIGINT);
        });
        drive->set_baud(0);
        // 130 is the usual 128 plus 2, the number of SIGINT, returned by the program itself. If
        // the signal had simply killed it, ctl_watched() would give -1.
        QCOMPARE(outcome.exit_code, 130);
        // No write is refused or repeated here, so the number of frames is the number of values
        // written.
        const int sent = int(writes().size());
        // At least the two seen before the signal, and fewer than all of them, or the interrupt
        // would have had no effect.
        QVERIFY2(sent >= 2 && sent < total, qPrintable(QString::number(sent)));
        const QString where = on_standard_output ? outcome.out : outcome.err;
        // The write's message has no second placeholder. The second arg() then leaves the text as
        // it is and merely logs a warning.
        QVERIFY2(where.contains(said.arg(sent).arg(total - sent)), qPrintable(where));
        for (const CVirtualDrive::Request &w : writes())
            QVERIFY(w.store);
    }

    void backup_that_misses_records_keeps_the_old_file()
    {
        // A record with a value of its own, by which the file can be recognised as untouched after
        // the failed backup.
        const QByteArray old = "1.5:0x64\r\n";
        const QString file = par_file("good.par", old);
        // Removed first, so that the partial file found later comes from this run.
        QFile::remove(path(QStringLiteral("good-incomplete.par")));
        int reads = 0;
        // A drive that reads one register at a time: the probe read, the one refused read of the
        // learning and four records are answered; then the drive is silent.
        drive->set_max_read(1);
        const Outcome outcome = ctl_watched({QStringLiteral("backup"), QStringLiteral("5"), file},
                                            [&](const CVirtualDrive::Request &r, qint64) {
                                                // The sixth read is still answered: one probe, one
                                                // refused read and four records. From the seventh on
                                                // there is silence.
                                                if (r.function == 3 && ++reads == 6)
                                                    drive->set_silent(true);
                                            });
        // Every failure was a timeout: no reply, not refused.
        QCOMPARE(outcome.exit_code, 4);
        // The incomplete result goes into a file beside it, named good-incomplete.par, so an
        // earlier good backup is not replaced by one with gaps.
        QCOMPARE(bytes_of(file), old);
        const QByteArray partial = bytes_of(path(QStringLiteral("good-incomplete.par")));
        // One line for each of the four records read before the silence.
        QCOMPARE(partial.count('\n'), 4);
        QVERIFY2(outcome.err.contains(QStringLiteral("good.par was left as it was.")), qPrintable(outcome.err));
        // The counts are the result, on standard output; the error on standard error.
        QVERIFY2(outcome.out.contains(QStringLiteral("Backup of node 5: 4 parameters read")), qPrintable(outcome.out));
        QVERIFY2(!outcome.err.contains(QStringLiteral("Backup of node 5")), qPrintable(outcome.err));
    }

    void compare_on_a_line_that_hangs_up()
    {
        const QString file = par_file("compare.par", "1.5:0x100\r\n");
        std::thread unplugging;
        // Orders the start of the thread, which happens in the observer, and the join below, which
        // happens in the test's own thread.
        std::mutex unplug_lock;
        int reads = 0;
        const Outcome outcome = ctl_watched({QStringLiteral("compare"), QStringLiteral("5"), file},
                                            [&](const CVirtualDrive::Request &, qint64) {
                                                // Acts at the fourth request, whatever it is: the
                                                // command is then in the middle of its exchange and
                                                // past the opening of the port.
                                                if (++reads != 4)
                                                    return;
                                                drive->set_silent(true);
                                                std::lock_guard<std::mutex> guard(unplug_lock);
                                                // The line is closed from a thread of its own,
                                                // because the observer is called while the drive is
                                                // still busy with the request.
                                                unplugging = std::thread([this] { drive->close_line(); });
                                            });
        {
            std::lock_guard<std::mutex> guard(unplug_lock);
            // Waits until the line is really closed before it is opened again. join() needs a
            // thread that was started, so the command has to send at least four requests.
            unplugging.join();
        }
        // The drive is shared, and the tests that follow need its line back.
        drive->reopen_line();
        // 3 and not 4: the port itself failed, which is told apart from a drive that merely does
        // not answer.
        QCOMPARE(outcome.exit_code, 3);
        QVERIFY2(outcome.err.contains(QStringLiteral("failed")), qPrintable(outcome.err));
    }

    void messages_follow_the_run_folder_language_data()
    {
        // Empty stands for no settings file at all, as choose_language() takes it.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("message");
        QTest::newRow("no settings file: English") << QByteArray() << QStringLiteral("has no parameter F9.99");
        QTest::newRow("English chosen") << QByteArray("En") << QStringLiteral("has no parameter F9.99");
        QTest::newRow("Chinese chosen") << QByteArray("zh_CN") << QStringLiteral("没有参数 F9.99");
    }

    void messages_follow_the_run_folder_language()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        choose_language(settings);
        // An unknown parameter gives a message without any traffic, so the language is the sole
        // thing that differs between the rows.
        const Outcome outcome = ctl({QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("F9.99")});
        // Removed before the checks: if one fails, the function ends there, and later tests would
        // find the Chinese setting.
        QFile::remove(path(QStringLiteral("config.xml")));
        QCOMPARE(outcome.exit_code, 2);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    }

    void scan_finds_exactly_the_nodes_at_their_settings()
    {
        // Three rates with two parities give six settings to try on the addresses up to 20, which
        // takes in node 17 and many that stay silent. The type is left out, as a scan does not
        // need one.
        const QStringList plan{QStringLiteral("--bauds"), QStringLiteral("9600,19200,38400"), QStringLiteral("--parities"),
                               QStringLiteral("E,N"), QStringLiteral("--last"), QStringLiteral("20"),
                               QStringLiteral("--port"), drive->port_name()};
        const Outcome json = ctl(QStringList{QStringLiteral("scan"), QStringLiteral("--json")} + plan, false);
        QCOMPARE(json.exit_code, 0);
        const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("port")).toString(), drive->port_name());
        const QJsonArray found = doc.value(QStringLiteral("found")).toArray();
        QList<int> nodes;
        for (const QJsonValue &hit : found) {
            const QJsonObject h = hit.toObject();
            nodes << h.value(QStringLiteral("node")).toInt();
            // The drive takes frames at 19200 baud alone, so a hit at another rate would be a
            // false one.
            QCOMPARE(h.value(QStringLiteral("baud")).toInt(), 19200);
            // A pseudo-terminal cannot carry parity: the first parity tried at the right rate answers.
            QCOMPARE(h.value(QStringLiteral("parity")).toString(), QStringLiteral("E"));
            QCOMPARE(h.value(QStringLiteral("stopbits")).toInt(), 1);
            QCOMPARE(h.value(QStringLiteral("refused")).toBool(), false);
        }
        // Sorted, because the test is about which nodes are found and not about their order. A
        // node reported again at the second parity would make the list longer and fail the
        // comparison.
        std::sort(nodes.begin(), nodes.end());
        QCOMPARE(nodes, (QList<int>{1, 5, 17}));

        const Outcome text = ctl(QStringList{QStringLiteral("scan")} + plan, false);
        QCOMPARE(text.exit_code, 0);
        QVERIFY2(text.out.contains(QStringLiteral("node 5  19200 8E1  answered")), qPrintable(text.out));
        QVERIFY2(text.out.contains(QStringLiteral("3 drives found.")), qPrintable(text.out));

        // Nodes 1 to 4 at 9600 only: nothing there.
        const Outcome none = ctl({QStringLiteral("scan"), QStringLiteral("--bauds"), QStringLiteral("9600"),
                                  QStringLiteral("--parities"), QStringLiteral("N"), QStringLiteral("--last"),
                                  QStringLiteral("4"), QStringLiteral("--port"), drive->port_name()},
                                 false);
        // Node 1 lies within the range but does not understand 9600 baud. A scan that finds
        // nothing ends with status 4, like a node that does not answer.
        QCOMPARE(none.exit_code, 4);
        QVERIFY2(none.err.contains(QStringLiteral("No drive answered")), qPrintable(none.err));
    }

    void works_through_a_gateway_data()
    {
        // The framing is kept as a number in the table and turned back into the enum below, which
        // spares a metatype declaration for it.
        QTest::addColumn<int>("framing");
        // The two framings a gateway may use: Modbus TCP puts a header in front and has no
        // checksum, while RTU over TCP sends the serial frame unchanged.
        QTest::newRow("modbus tcp") << int(CVirtualDrive::Framing::Mbap);
        QTest::newRow("rtu over tcp") << int(CVirtualDrive::Framing::Rtu);
    }

    // Read, write, backup, restore, compare and scan with --port naming a gateway: the drive
    // listens on loopback like one.
    void works_through_a_gateway()
    {
        QFETCH(int, framing);
        const QString db = path(QStringLiteral("DBFiles/Fixture/Fixture_Parameters_V0001.db"));
        CVirtualDrive gateway(load_sim_parameters(db), std::vector<int>{1, 5});
        // Port 0 lets the system choose a free one, so that runs side by side do not collide. The
        // name given to --port is therefore read after the start.
        gateway.start_tcp(QStringLiteral("127.0.0.1"), 0, CVirtualDrive::Framing(framing));
        // No rate or parity: on a network connection the program needs just the name, the type and
        // a timeout.
        const QStringList line{QStringLiteral("--port"), gateway.port_name(), QStringLiteral("--type"), TYPE,
                               QStringLiteral("--timeout"), QStringLiteral("1")};
        gateway.set_register(1, reg(0, 5), 1234);
        const Outcome read = ctl(QStringList{QStringLiteral("read"), QStringLiteral("1"), QStringLiteral("F0.05")} + line,
                                 false);
        QCOMPARE(read.exit_code, 0);
        QCOMPARE(read.out, QStringLiteral("F0.05  Preset frequency  12.34 Hz\n"));

        const Outcome write =
            ctl(QStringList{QStringLiteral("write"), QStringLiteral("1"), QStringLiteral("F1.03=777")} + line, false);
        QCOMPARE(write.exit_code, 0);
        QCOMPARE(gateway.register_value(1, reg(1, 3)), 777);
        // Exactly 1, with no count taken before: this drive is new in each row, so the write is
        // the first one stored.
        QCOMPARE(gateway.stored(1, reg(1, 3)), 1);

        const QString file = path(QStringLiteral("gateway.par"));
        QCOMPARE(ctl(QStringList{QStringLiteral("backup"), QStringLiteral("1"), file} + line, false).exit_code, 0);
        QCOMPARE(ctl(QStringList{QStringLiteral("restore"), QStringLiteral("5"), file} + line, false).exit_code, 0);
        // The value set directly and the one written by command have both travelled from node 1
        // through the file to node 5.
        for (const int r : {reg(0, 5), reg(1, 3)})
            QCOMPARE(gateway.register_value(5, r), gateway.register_value(1, r));
        QCOMPARE(ctl(QStringList{QStringLiteral("compare"), QStringLiteral("5"), file} + line, false).exit_code, 0);

        // Neither rates nor parities are given, and --last 6 keeps the search short while leaving
        // silent addresses among the two that answer.
        const Outcome scan = ctl({QStringLiteral("scan"), QStringLiteral("--json"), QStringLiteral("--last"),
                                  QStringLiteral("6"), QStringLiteral("--port"), gateway.port_name()},
                                 false);
        QCOMPARE(scan.exit_code, 0);
        const QJsonObject doc = QJsonDocument::fromJson(scan.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("port")).toString(), gateway.port_name());
        QList<int> nodes;
        for (const QJsonValue &hit : doc.value(QStringLiteral("found")).toArray())
            nodes << hit.toObject().value(QStringLiteral("node")).toInt();
        QCOMPARE(nodes, (QList<int>{1, 5}));

        // The port name lacks its host. It is turned down as a mistake in the arguments, with the
        // text as it was typed.
        const Outcome bad = ctl({QStringLiteral("read"), QStringLiteral("1"), QStringLiteral("F0.05"),
                                 QStringLiteral("--port"), QStringLiteral("tcp://:502"), QStringLiteral("--type"), TYPE},
                                false);
        QCOMPARE(bad.exit_code, 2);
        QVERIFY2(bad.err.contains(QStringLiteral("tcp://:502")), qPrintable(bad.err));
    }

    void help_per_command_data()
    {
        QTest::addColumn<QString>("command");
        // An option of its own, and one of another command that its help leaves out.
        QTest::addColumn<QString>("own");
        // A piece of text that must not appear in this command's help. Each command appears once
        // with an option from another command, so help that lists everything would fail.
        QTest::addColumn<QString>("other");
        QTest::newRow("read") << "read" << "--count <n>" << "--bauds";
        QTest::newRow("write") << "write" << "--store-bit" << "--period";
        QTest::newRow("backup") << "backup" << "--log <file>" << "--no-store";
        QTest::newRow("restore") << "restore" << "--log <file>" << "--all";
        QTest::newRow("compare") << "compare" << "--all" << "--store-bit";
        QTest::newRow("monitor") << "monitor" << "--period <ms>" << "--node-timeout";
        QTest::newRow("scan") << "scan" << "--node-timeout <ms>" << "--db-version";
        QTest::newRow("identify") << "identify" << "--db-version <number>" << "--count";
    }

    void help_per_command()
    {
        QFETCH(QString, command);
        QFETCH(QString, own);
        QFETCH(QString, other);
        const Outcome all = ctl({QStringLiteral("--help")}, false);
        QCOMPARE(all.exit_code, 0);
        // The command list: one line per command.
        const QStringList lines = all.out.split(QLatin1Char('\n'));
        // A command's line begins with two blanks, its name and a blank. The last one keeps a
        // longer word with the same beginning from being counted.
        const int listed = int(std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
            return line.startsWith(QStringLiteral("  %1 ").arg(command));
        }));
        QCOMPARE(listed, 1);
        const int at = lines.indexOf(QRegularExpression(QStringLiteral("^  %1 ").arg(command)));
        // A line that starts with three blanks would be the continuation of a description. Its
        // absence shows that the command's entry fits on one line.
        QVERIFY(!lines[at + 1].startsWith(QStringLiteral("   ")));
        QVERIFY2(all.out.contains(QStringLiteral("  -P, --parity <parity>")), qPrintable(all.out));
        QCOMPARE(all.out.count(QStringLiteral("Global options:")), 1);

        const Outcome one = ctl({command, QStringLiteral("--help")}, false);
        QCOMPARE(one.exit_code, 0);
        QCOMPARE(one.err, QString());
        QVERIFY2(one.out.startsWith(QStringLiteral("Usage: tovoctl [options] %1").arg(command)), qPrintable(one.out));
        // The two blanks in front make sure that the option stands at the start of an entry and is
        // not just mentioned in a sentence.
        QVERIFY2(one.out.contains(QStringLiteral("  ") + own), qPrintable(one.out));
        QVERIFY2(!one.out.contains(other), qPrintable(one.out));
        // Two or three examples of this command, and the global options once.
        const QString examples = one.out.section(QStringLiteral("Examples:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        const int shown = examples.count(QStringLiteral("  tovoctl %1 ").arg(command));
        // The lines are joined by one line break fewer than there are lines, hence the 1 added:
        // each line of the section has to be an example of this very command.
        QVERIFY2(shown >= 2 && shown <= 3 && shown == examples.count(QLatin1Char('\n')) + 1, qPrintable(examples));
        QCOMPARE(one.out.count(QStringLiteral("Global options:")), 1);
        QCOMPARE(one.out.count(QStringLiteral("-p, --port <name>")), 1);
    }

    // Ends the drive while the run folder still exists. Qt Test calls this after the last test,
    // also when tests have failed.
    void cleanupTestCase() { drive.reset(); }
};

// Provides main() with a QCoreApplication and no window system, so the tests run without a
// display. The include after it is needed because a class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestTovoCtl)
#include "tst_tovoctl.moc"
