/*
 * Runs a simulated Modbus drive in the test process and talks to it over a serial port, comparing
 * reply frames, register values, the request log and the counters. Each test gets a fresh two-node
 * drive and an open port from init(), loaded from a small fixture database that is written once.
 * Requests are built by hand or parsed from hex text, sent through exchange(), and set against an
 * expected frame. Other tests start the simulator as a separate process and steer it by arguments
 * and standard input, or check the helpers that find and load databases. Timeouts are part of the
 * method: silence shows up as a read that returns nothing.
 */
#include "Crc.h"
#include "FrameText.h"
#include "ParamDbFixture.h"
#include "SimControl.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {


// Function 3 asks for a count of registers starting at one address, high byte first. The count is
// fixed at 1, so node 1 and register 0x0105 give 01 03 01 05 00 01 before the CRC.
QByteArray read_request(int node, int reg)
{
    QByteArray frame;
    frame.append(char(node)).append(char(3)).append(char(reg >> 8)).append(char(reg & 0xFF)).append('\0').append('\1');
    // The CRC covers the whole frame, so it has to be appended after the last field.
    return ModbusCrc::append_to(frame);
}

// Mirrors read_request() for a one-register answer: node, function, byte count 2, value, CRC. That
// makes 7 bytes, the length the tests pass to exchange() for single reads. Value 1000 becomes 01
// 03 02 03 E8 plus the CRC.
QByteArray read_reply(int node, int value)
{
    QByteArray frame;
    frame.append(char(node)).append(char(3)).append(char(2)).append(char(value >> 8)).append(char(value & 0xFF));
    return ModbusCrc::append_to(frame);
}

} // namespace

// The virtual drive as a Modbus slave, frame by frame, and its command.
class TestVirtualDrive : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, and init() and cleanup() around each
    // test function and each of its data rows. A slot ending in _data supplies the rows for the
    // slot with the same base name, so the two have to be renamed together.
    void initTestCase();
    void init();
    void cleanup();
    void status_word_data();
    void status_word();
    void output_follows_the_reference();
    void refusals_data();
    void refusals();
    void reads_of_several_registers_data();
    void reads_of_several_registers();
    void frames_for_other_nodes_get_no_reply();
    void store_flag_and_request_log();
    void registers_from_the_test();
    void injected_faults_data();
    void injected_faults();
    void injection_is_reproducible();
    void line_speed_emulation_keeps_frames_whole();
    void unplug_and_plug_in_again();
    void database_loading_data();
    void database_loading();
    void database_paths();
    void command();
    void identity_per_node();
    void firmware_text_data();
    void firmware_text();
    void command_reports_another_identity();
    void a_trip_switches_the_output_off_and_the_monitoring_menu_follows();
    void control_commands_data();
    void control_commands();
    void silent_and_back();
    void one_node_silent();

private:
    QByteArray exchange(const QByteArray &request, int reply_length);

    // Shared by the whole run and removed with the test object, so tests that create files or
    // links in it pick names of their own.
    QTemporaryDir dir;
    QString fixture;
    // Rebuilt for each test, so register changes, counters and injected faults do not carry over
    // to the next one.
    std::unique_ptr<CVirtualDrive> drive;
    // Declared after the drive, so it is also destroyed before it, the same order cleanup() uses.
    std::unique_ptr<CSerialPort> port;
};

// A QVERIFY that fails here makes Qt Test skip the remaining tests, which is right because they
// depend on the directory and the fixture database.
void TestVirtualDrive::initTestCase()
{
    QVERIFY(dir.isValid());
    fixture = write_param_db(dir.filePath(QStringLiteral("fixture.db")));
}

// The drive starts before the port opens, because the port needs the line the drive provides.
// Nodes 1 and 5 are served, which lets tests check that a change to one leaves the other alone.
void TestVirtualDrive::init()
{
    drive = std::make_unique<CVirtualDrive>(load_sim_parameters(fixture), std::vector<int>{1, 5});
    // Rate 0 turns the ramp off: the output takes the reference value at once, so tests can
    // compare exact numbers without waiting.
    drive->set_ramp_rate(0);
    drive->start(dir.filePath(QStringLiteral("ttyDRIVE")));
    port = std::make_unique<CSerialPort>();
    port->set_port(drive->port_name());
    // In seconds. A test that expects silence spends this whole time in read(), so it is kept
    // short; tests that need another limit set their own.
    port->set_timeout(0.2);
    port->open();
}

void TestVirtualDrive::cleanup()
{
    // The client end closes first, while the drive that serves the line still exists.
    port.reset();
    drive.reset();
}

// Drops whatever an earlier exchange left behind before writing, so the bytes read belong to this
// request. When fewer than reply_length bytes arrive before the timeout, the result holds just
// those, and it is empty for a silent drive.
QByteArray TestVirtualDrive::exchange(const QByteArray &request, int reply_length)
{
    port->reset_input_buffer();
    port->write(request);
    return port->read(reply_length);
}

void TestVirtualDrive::status_word_data()
{
    // The run state travels as an int and is cast back in status_word(), which keeps the column a
    // built-in type.
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("warning");
    QTest::addColumn<int>("word");
    // The expected word is a sum of bits: 1 for running, 2 for reverse, 4 for a fault, 8 for a
    // warning. Running in reverse with both a fault and a warning gives 1 + 2 + 4 + 8 = 15.
    QTest::newRow("ready") << int(CVirtualDrive::RunState::Stopped) << 0 << 0 << 0;
    QTest::newRow("forward") << int(CVirtualDrive::RunState::Forward) << 0 << 0 << 1;
    QTest::newRow("reverse") << int(CVirtualDrive::RunState::Reverse) << 0 << 0 << 3;
    QTest::newRow("tripped") << int(CVirtualDrive::RunState::Stopped) << 12 << 0 << 4;
    // A fault does not clear the running bit: 1 + 4 = 5.
    QTest::newRow("tripped while running") << int(CVirtualDrive::RunState::Forward) << 12 << 0 << 5;
    QTest::newRow("warning") << int(CVirtualDrive::RunState::Stopped) << 0 << 3 << 8;
    QTest::newRow("fault and warning") << int(CVirtualDrive::RunState::Reverse) << 12 << 3 << 15;
}

void TestVirtualDrive::status_word()
{
    QFETCH(int, run);
    QFETCH(int, fault);
    QFETCH(int, warning);
    QFETCH(int, word);
    // The second argument limits the change to node 5; without it the setters act on both nodes.
    drive->set_run_state(CVirtualDrive::RunState(run), 5);
    drive->set_fault(fault, 5);
    drive->set_warning(warning, 5);
    QCOMPARE(exchange(read_request(5, 0x0020), 7), read_reply(5, word));
    QCOMPARE(exchange(read_request(5, 0x0021), 7), read_reply(5, fault));
    QCOMPARE(exchange(read_request(5, 0x0022), 7), read_reply(5, warning));
    // The other node is left as it was.
    QCOMPARE(exchange(read_request(1, 0x0020), 7), read_reply(1, 0));
}

void TestVirtualDrive::output_follows_the_reference()
{
    drive->set_run_state(CVirtualDrive::RunState::Forward);
    // The default reference is 5000, in hundredths of a hertz, so 50.00 Hz. At that output the
    // voltage is 380.
    QCOMPARE(drive->register_value(1, CVirtualDrive::OUTPUT_FREQUENCY), 5000);
    QCOMPARE(drive->register_value(1, CVirtualDrive::OUTPUT_VOLTAGE), 380);
    QCOMPARE(drive->register_value(1, CVirtualDrive::OUTPUT_CURRENT), 80);
    // Only node 1 gets the new reference. Its voltage falls in proportion to the frequency, 380 *
    // 2500 / 5000 = 190, while node 5 stays at 5000.
    drive->set_reference(2500, 1);
    QCOMPARE(exchange(read_request(1, 0x0023), 7), read_reply(1, 2500));
    QCOMPARE(exchange(read_request(1, 0x0024), 7), read_reply(1, 2500));
    QCOMPARE(drive->register_value(1, CVirtualDrive::OUTPUT_VOLTAGE), 190);
    QCOMPARE(drive->register_value(5, CVirtualDrive::OUTPUT_FREQUENCY), 5000);
    drive->set_run_state(CVirtualDrive::RunState::Stopped);
    QCOMPARE(drive->register_value(1, CVirtualDrive::OUTPUT_FREQUENCY), 0);
    QCOMPARE(drive->register_value(1, CVirtualDrive::OUTPUT_CURRENT), 0);

    // With a ramp the output climbs toward the reference instead of jumping to it.
    drive->set_ramp_rate(1000);
    drive->set_run_state(CVirtualDrive::RunState::Reverse);
    // A first sample below the reference shows that the output did not jump. The poll then waits
    // up to 5 s for a higher one, and the last check makes sure that the ramp has not gone past
    // 2500.
    const int first = drive->register_value(1, CVirtualDrive::OUTPUT_FREQUENCY);
    QVERIFY(first < 2500);
    QTRY_VERIFY_WITH_TIMEOUT(drive->register_value(1, CVirtualDrive::OUTPUT_FREQUENCY) > first, 5000);
    QVERIFY(drive->register_value(1, CVirtualDrive::OUTPUT_FREQUENCY) <= 2500);
}

void TestVirtualDrive::refusals_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    // A refusal repeats the node, sets the top bit of the function code (04 becomes 84) and adds
    // one error code. "+crc" stands for the checksum of the bytes before it.
    QTest::newRow("unknown function code") << "01 04 00 20 00 01 +crc" << "01 84 01 +crc";
    // 0x7E is 126 registers, one more than the 125 that a default drive hands out in one read.
    QTest::newRow("more registers than one read may ask for") << "01 03 01 05 00 7E +crc" << "01 83 03 +crc";
    QTest::newRow("no register") << "01 03 01 05 00 00 +crc" << "01 83 03 +crc";
    // The CRC is written out because "+crc" would produce a matching one. The drive answers such a
    // frame with error 24 instead of staying silent.
    QTest::newRow("bad CRC") << "01 03 01 05 00 01 95 F8" << "01 83 24 +crc";
    QTest::newRow("unknown register") << "01 03 01 63 00 01 +crc" << "01 83 02 +crc";
    // The top bit of the register's high byte asks the drive to store the value: 80 20 is register
    // 0x0020 with that bit set. Status registers refuse writes with 22, the same code as read-only
    // parameters.
    QTest::newRow("status register write") << "01 06 80 20 00 01 +crc" << "01 86 22 +crc";
    QTest::newRow("read-only write") << "05 06 81 07 00 01 +crc" << "05 86 22 +crc";
    // 0x1389 is 5001, refused with code 21 as out of range.
    QTest::newRow("out of range") << "01 06 81 05 13 89 +crc" << "01 86 21 +crc";
    // Signed parameters arrive as two's complement. FF 9B is -101 and is refused, while FF 9C in
    // the next row is -100 and is accepted, so the limit is compared as a signed number.
    QTest::newRow("signed pattern below minimum") << "01 06 81 06 FF 9B +crc" << "01 86 21 +crc";
    // An accepted write is answered with an exact copy of the request, store bit included.
    QTest::newRow("signed pattern in range") << "01 06 81 06 FF 9C +crc" << "01 06 81 06 FF 9C +crc";
    QTest::newRow("digit above its limit") << "01 06 82 02 01 02 +crc" << "01 86 21 +crc";
}

void TestVirtualDrive::refusals()
{
    QFETCH(QString, request);
    QFETCH(QString, reply);
    // The expected frame also sets how many bytes to read: 5 for a refusal, 8 for an echoed write.
    const QByteArray expected = frame_from_text(reply);
    QCOMPARE(exchange(frame_from_text(request), expected.size()).toHex(' '), expected.toHex(' '));
}

void TestVirtualDrive::reads_of_several_registers_data()
{
    QTest::addColumn<int>("max_read");
    QTest::addColumn<bool>("gaps_zero");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    // 0.05 holds 1000, 0.06 -5, 0.07 75; the database has no 0.08.
    QTest::newRow("three registers") << 125 << false << "01 03 01 05 00 03 +crc" << "01 03 06 03 E8 FF FB 00 4B +crc";
    // The read covers 0.06 to 0.08. One missing number is enough for a strict drive to refuse the
    // whole block with code 02.
    QTest::newRow("over a missing number, strict") << 125 << false << "01 03 01 06 00 03 +crc" << "01 83 02 +crc";
    QTest::newRow("over a missing number, lenient") << 125 << true << "01 03 01 06 00 03 +crc"
                                                    << "01 03 06 FF FB 00 4B 00 00 +crc";
    // Zeros only fill gaps between or after registers that exist. A read that hits no existing
    // register is refused under the lenient rule too.
    QTest::newRow("a missing number alone, lenient") << 125 << true << "01 03 01 08 00 01 +crc" << "01 83 02 +crc";
    // With a limit of 1, two registers are already too many and the answer is code 03, the same as
    // for a count outside the protocol's range.
    QTest::newRow("single reads only") << 1 << false << "01 03 01 05 00 02 +crc" << "01 83 03 +crc";
    QTest::newRow("single read of a single-read drive") << 1 << false << "01 03 01 05 00 01 +crc" << "01 03 02 03 E8 +crc";
    QTest::newRow("above the drive's limit") << 8 << false << "01 03 01 05 00 09 +crc" << "01 83 03 +crc";
}

void TestVirtualDrive::reads_of_several_registers()
{
    QFETCH(int, max_read);
    QFETCH(bool, gaps_zero);
    QFETCH(QString, request);
    QFETCH(QString, reply);
    drive->set_max_read(max_read);
    drive->set_gap_rule(gaps_zero ? CVirtualDrive::GapRule::Zero : CVirtualDrive::GapRule::Refuse);
    const QByteArray expected = frame_from_text(reply);
    QCOMPARE(exchange(frame_from_text(request), expected.size()).toHex(' '), expected.toHex(' '));
    // For a read, the log holds the register count as the value, for refused requests too. Byte 5
    // is the low byte of that count, which is enough here because the counts stay below 256.
    QCOMPARE(drive->requests().back().value, int(quint8(frame_from_text(request)[5])));
}

void TestVirtualDrive::frames_for_other_nodes_get_no_reply()
{
    // The first read has to run into its timeout, so a shorter one saves time.
    port->set_timeout(0.1);
    // Node 9 is not served. The frame counts as ignored and not as a reply, so after the answered
    // request to node 5 both counters stand at 1.
    QCOMPARE(exchange(read_request(9, 0x0105), 7), QByteArray());
    QCOMPARE(exchange(read_request(5, 0x0105), 7), read_reply(5, 1000));
    QCOMPARE(drive->counters().ignored, std::uint64_t(1));
    QCOMPARE(drive->counters().replies, std::uint64_t(1));
}

void TestVirtualDrive::store_flag_and_request_log()
{
    // 81 05 is register 0x0105 with the store bit set, and 01 F4 is 500.
    const QByteArray storing = frame_from_text("01 06 81 05 01 F4 B1 E0");
    QCOMPARE(exchange(storing, 8), storing);
    const QByteArray plain = frame_from_text("01 06 01 05 00 64 +crc");
    QCOMPARE(exchange(plain, 8), plain);
    // The plain write changes the live value to 100 but leaves the stored count at 1, from the
    // first write.
    QCOMPARE(drive->register_value(1, 0x0105), 100);
    QCOMPARE(drive->stored(1, 0x0105), 1);

    const std::vector<CVirtualDrive::Request> log = drive->requests();
    QCOMPARE(int(log.size()), 2);
    QCOMPARE(log[0].frame, storing);
    QCOMPARE(log[0].node, 1);
    QCOMPARE(log[0].function, 6);
    // The log splits the address: the register comes without the store bit, which is reported in
    // its own field.
    QCOMPARE(log[0].reg, 0x0105);
    QVERIFY(log[0].store);
    QCOMPARE(log[0].value, 500);
    QVERIFY(log[0].crc_ok);
    QVERIFY(!log[1].store);
    QCOMPARE(log[1].value, 100);
    drive->clear_requests();
    QVERIFY(drive->requests().empty());
}

void TestVirtualDrive::registers_from_the_test()
{
    // Negative values are kept as 16-bit patterns: -7 becomes 65536 - 7 = 0xFFF9, and both
    // register_value() and the wire show that unsigned form.
    drive->set_register(1, 0x0106, -7);
    QCOMPARE(drive->register_value(1, 0x0106), 0xFFF9);
    QCOMPARE(exchange(read_request(1, 0x0106), 7), read_reply(1, 0xFFF9));
    drive->set_register(5, CVirtualDrive::FREQUENCY_REFERENCE, 1234);
    QCOMPARE(drive->register_value(5, CVirtualDrive::FREQUENCY_REFERENCE), 1234);
    drive->set_register(5, CVirtualDrive::DC_BUS, 600);
    QCOMPARE(exchange(read_request(5, 0x0025), 7), read_reply(5, 600));
    // The status word follows from run state, fault and warning, so it cannot be set directly. An
    // unknown register and a node that is not served throw as well.
    QVERIFY_EXCEPTION_THROWN(drive->set_register(1, CVirtualDrive::STATUS_WORD, 1), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(drive->set_register(1, 0x0199, 1), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(drive->set_register(2, 0x0105, 1), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(drive->register_value(1, 0x0199), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(drive->stored(1, 0x0020), std::invalid_argument);
    // Node addresses run from 1 to 247; 0 and 248 are the nearest values outside.
    QVERIFY_EXCEPTION_THROWN(CVirtualDrive({}, {0}), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(CVirtualDrive({}, {248}), std::invalid_argument);
}

void TestVirtualDrive::injected_faults_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<QString>("reply");
    // An empty text parses to an empty frame, which matches a read that timed out.
    QTest::newRow("no reply") << unsigned(CVirtualDrive::NoReply) << "";
    QTest::newRow("wrong node") << unsigned(CVirtualDrive::WrongNode) << "02 03 02 03 E8 +crc";
    // The wrong checksum is spelled out, since "+crc" would give the right one.
    QTest::newRow("bad CRC") << unsigned(CVirtualDrive::BadCrc) << "01 03 02 03 E8 B8 A0";
    QTest::newRow("cut reply") << unsigned(CVirtualDrive::CutReply) << "01 03 02";
}

void TestVirtualDrive::injected_faults()
{
    QFETCH(unsigned, kind);
    QFETCH(QString, reply);
    CVirtualDrive::FaultInjection faults;
    faults.kinds = kind;
    // Rate 1.0 hits every reply, so a single exchange is enough and the injected counter must read
    // exactly 1.
    faults.rate = 1.0;
    // Matches the "cut reply" row, where 3 of the 7 bytes arrive and read() returns them at the
    // timeout.
    faults.cut_length = 3;
    drive->set_fault_injection(faults);
    QCOMPARE(exchange(read_request(1, 0x0105), 7).toHex(' '), frame_from_text(reply).toHex(' '));
    QCOMPARE(drive->counters().injected, std::uint64_t(1));
}

// Runs 16 requests twice with the same seed and records each as '-' for a dropped reply or 'x' for
// an answered one. Both patterns have to match.
void TestVirtualDrive::injection_is_reproducible()
{
    CVirtualDrive::FaultInjection faults;
    faults.kinds = CVirtualDrive::NoReply;
    faults.rate = 0.5;
    faults.seed = 99;
    port->set_timeout(0.05);
    // Read from the drive's own counts, so that a slow host cannot turn a late reply into a
    // missing one.
    QString patterns[2];
    for (QString &answered : patterns) {
        // Setting the injection again restarts the random sequence from the seed. Without this the
        // second round would carry on where the first stopped and give another pattern.
        drive->set_fault_injection(faults);
        for (int i = 0; i < 16; ++i) {
            const CVirtualDrive::Counters before = drive->counters();
            exchange(read_request(1, 0x0105), 7);
            // The exchange may time out before the drive has handled the frame. Waiting for the
            // frame counter ties the injected count to this request and not to the next.
            QTRY_COMPARE_WITH_TIMEOUT(drive->counters().frames, before.frames + 1, 10000);
            answered += drive->counters().injected > before.injected ? '-' : 'x';
        }
    }
    const QString &first = patterns[0];
    QCOMPARE(patterns[1], first);
    // A pattern of one kind only would match itself even if the rate were ignored, so both
    // outcomes have to occur.
    QVERIFY2(first.contains('-') && first.contains('x'), qPrintable(first));
}

void TestVirtualDrive::line_speed_emulation_keeps_frames_whole()
{
    CVirtualDrive::FaultInjection faults;
    faults.kinds = CVirtualDrive::Delay;
    faults.rate = 1.0;
    faults.delay_ms = 300;
    drive->set_fault_injection(faults);
    drive->set_baud(9600);
    // 50 ms is well below the 300 ms delay, so the first read ends empty while the reply is still
    // on its way.
    port->set_timeout(0.05);
    QCOMPARE(exchange(read_request(1, 0x0105), 7), QByteArray());
    port->set_timeout(10.0);
    // Reads directly, because exchange() would clear the input buffer and send a second request.
    // The late reply must arrive complete.
    QCOMPARE(port->read(7), read_reply(1, 1000));

    // Only the injection is cleared; the 9600 baud emulation stays on for the two exchanges that
    // follow.
    drive->set_fault_injection({});
    const QByteArray storing = frame_from_text("01 06 81 05 01 F4 B1 E0");
    QCOMPARE(exchange(storing, 8), storing);
    QCOMPARE(exchange(read_request(5, 0x0105), 7), read_reply(5, 1000));
}

void TestVirtualDrive::unplug_and_plug_in_again()
{
    const QString link = drive->link_name();
    const QString first_device = drive->device_path();
    QCOMPARE(QFileInfo(link).symLinkTarget(), first_device);
    // A value that differs from the database's 1000, so the last check can tell kept registers
    // from reloaded ones.
    drive->set_register(1, 0x0105, 4321);

    drive->close_line();
    QVERIFY_EXCEPTION_THROWN(port->read(7), CSerialError);
    QVERIFY(!QFileInfo::exists(link));
    QVERIFY(drive->device_path().isEmpty());

    drive->reopen_line();
    QVERIFY(QFileInfo(link).isSymLink());
    // Compared with the current device path and not with first_device, because the reopened line
    // may get another device.
    QCOMPARE(QFileInfo(link).symLinkTarget(), drive->device_path());
    // The open port still belongs to the line that was closed, so it has to be closed and opened
    // again before it can reach the new one.
    port->close();
    port->open();
    QCOMPARE(exchange(read_request(1, 0x0105), 7), read_reply(1, 4321));
}

void TestVirtualDrive::database_loading_data()
{
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("no parameter table") << "no table";
    QTest::newRow("menu 127") << "menu 127";
    QTest::newRow("parameter listed twice") << "twice";
}

void TestVirtualDrive::database_loading()
{
    QFETCH(QString, problem);
    // Each row gets a file of its own, such as broken-menu_127.db, because the directory outlives
    // the rows.
    const QString path = dir.filePath(QStringLiteral("broken-%1.db").arg(QTest::currentDataTag()).replace(' ', '_'));
    std::vector<FixtureParameter> parameters = fixture_parameters();
    // Parameter 0.05 sits at 0x0105, one menu higher on the wire. The same shift applied to menu
    // 127 gives 0x80, the value of the store bit in that byte.
    if (problem == "menu 127") {
        parameters.front().menu = 127;
    } else if (problem == "twice") {
        parameters.push_back(parameters.front());
    }
    if (problem == "no table") {
        write_param_db(path, fixture_menus(), parameters);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dropper"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE ParameterTable")));
        db.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the local
        // handle is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("dropper"));
    } else if (problem != "missing") {
        write_param_db(path, fixture_menus(), parameters);
    }
    QVERIFY_EXCEPTION_THROWN(load_sim_parameters(path), std::runtime_error);
}

void TestVirtualDrive::database_paths()
{
    // The version is padded to four digits, a longer one is not cut, and a trailing slash on the
    // root is not doubled.
    QCOMPARE(sim_database_path(QStringLiteral("./DBFiles/"), QStringLiteral("Tovo200"), 3),
             QStringLiteral("./DBFiles/Tovo200/Tovo200_Parameters_V0003.db"));
    QCOMPARE(sim_database_path(QStringLiteral("db"), QStringLiteral("Tovo300"), 12345),
             QStringLiteral("db/Tovo300/Tovo300_Parameters_V12345.db"));
    const QString root = dir.filePath(QStringLiteral("DBFiles"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Tovo300")));
    // A type directory without any database gives -1.
    QCOMPARE(sim_latest_database_version(root, QStringLiteral("Tovo300")), -1);
    for (int version : {2, 10, 7})
        QVERIFY(QFile::copy(fixture, sim_database_path(root, QStringLiteral("Tovo300"), version)));
    // A name that does not follow the pattern is skipped. The result is 10, the highest number,
    // although 7 was copied last.
    QVERIFY(QFile::copy(fixture, root + QStringLiteral("/Tovo300/readme.db")));
    QCOMPARE(sim_latest_database_version(root, QStringLiteral("Tovo300")), 10);
}

void TestVirtualDrive::command()
{
    const QString program = QStringLiteral(TOVO_RUN_DIR "/tovo-drive-sim");
    QProcess help;
    help.start(program, {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(20000));
    QCOMPARE(help.exitCode(), 0);
    const QString usage = QString::fromLocal8Bit(help.readAllStandardOutput());
    for (const char *option : {"--db", "--type", "--version", "--node", "--link", "--run", "--fault", "--warning",
                               "--inject", "--rate", "--seed", "--baud", "TOVOSOFT_EXTRA_PORTS"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);

    QProcess wrong;
    // Node 300 lies outside 1 to 247, so the command ends with exit code 2 instead of starting to
    // serve.
    wrong.start(program, {QStringLiteral("--db"), fixture, QStringLiteral("--node"), QStringLiteral("300")});
    QVERIFY(wrong.waitForFinished(20000));
    QCOMPARE(wrong.exitCode(), 2);

    // As a person runs it: by type from a database root, on a node of its own, tripped while running.
    const QString root = dir.filePath(QStringLiteral("CmdDBFiles"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Tovo200")));
    QVERIFY(QFile::copy(fixture, sim_database_path(root, QStringLiteral("Tovo200"), 4)));
    const QString link = dir.filePath(QStringLiteral("ttyCMD"));
    QProcess sim;
    sim.start(program, {QStringLiteral("--type"), QStringLiteral("Tovo200"), QStringLiteral("--db-root"), root,
                        QStringLiteral("--node"), QStringLiteral("3"), QStringLiteral("--link"), link,
                        QStringLiteral("--run"), QStringLiteral("fwd"), QStringLiteral("--fault"), QStringLiteral("9")});
    QVERIFY(sim.waitForStarted(20000));
    QString printed;
    // Output arrives in pieces, so it is collected until the prompt text appears. The loop also
    // ends when no output comes for 20 s or the process stops, and the checks below then show what
    // was printed.
    while (!printed.contains(QStringLiteral("type help")) && sim.waitForReadyRead(20000))
        printed += QString::fromLocal8Bit(sim.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("TOVOSOFT_EXTRA_PORTS=") + link), qPrintable(printed));
    // No version was given, so the command picked the one in the directory, V0004.
    QVERIFY(printed.contains(QStringLiteral("Tovo200_Parameters_V0004.db")));

    CSerialPort line;
    line.set_port(link);
    line.set_timeout(1.0);
    line.open();
    line.reset_input_buffer();
    line.write(read_request(3, 0x0020));
    // 5 is running forward (1) plus a fault (4), as set by --run and --fault.
    QCOMPARE(line.read(7), read_reply(3, 5));
    line.write(read_request(3, 0x0021));
    QCOMPARE(line.read(7), read_reply(3, 9));

    // Controlled while it runs, from its standard input: a reset, a new trip, then quit.
    const auto reply_to = [&sim](const QByteArray &command) {
        sim.readAllStandardOutput();
        sim.write(command + '\n');
        QString reply;
        while (!reply.contains(QLatin1Char('\n')) && sim.waitForReadyRead(20000))
            reply += QString::fromLocal8Bit(sim.readAllStandardOutput());
        return reply.trimmed();
    };
    QCOMPARE(reply_to("reset"), QStringLiteral("reset every node"));
    QCOMPARE(reply_to("trip 17 3"), QStringLiteral("tripped node 3 with fault 17"));
    // This process serves node 3 only. The command prints the refusal and keeps running, and the
    // read below still finds fault 17.
    QVERIFY(reply_to("trip 17 4").startsWith(QStringLiteral("refused: ")));
    line.write(read_request(3, 0x0021));
    QCOMPARE(line.read(7), read_reply(3, 17));
    line.close();

    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // exists() follows a link and would also be false for one left dangling, so isSymLink() is
    // needed to show that the link itself is gone.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

namespace {

const QString SHIPPED_V3 = QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo200/Tovo200_Parameters_V0003.db");

} // namespace

// A database's identity is served as it is, and a test can make any node report another.
void TestVirtualDrive::identity_per_node()
{
    // The fixture has no identity data, which gives an empty optional and not an exception.
    QVERIFY(!load_sim_identity(fixture));

    const std::optional<SimIdentity> where = load_sim_identity(SHIPPED_V3);
    QVERIFY(where);
    QCOMPARE(where->product_register, 0x0E09);
    QCOMPARE(where->firmware_register, 0x0113);
    QCOMPARE(where->firmware_dp, 2);

    // Called by hand to release the port and drive from init() before they are replaced. Qt Test
    // calls it again afterwards for the new pair.
    cleanup();
    drive = std::make_unique<CVirtualDrive>(load_sim_parameters(SHIPPED_V3), std::vector<int>{1, 2});
    drive->start(dir.filePath(QStringLiteral("ttyIDENTITY")));
    port = std::make_unique<CSerialPort>();
    port->set_port(drive->port_name());
    port->set_timeout(1.0);
    port->open();

    // Product 300 and raw firmware 100, which is 1.00 at two decimals, go to node 2 only. Node 1
    // keeps the database's 200 and 110.
    drive->set_identity(*where, 300, 100, 2);
    QCOMPARE(exchange(read_request(1, 0x0E09), 7), read_reply(1, 200));
    QCOMPARE(exchange(read_request(1, 0x0113), 7), read_reply(1, 110));
    QCOMPARE(exchange(read_request(2, 0x0E09), 7), read_reply(2, 300));
    QCOMPARE(exchange(read_request(2, 0x0113), 7), read_reply(2, 100));

    // A refused identity changes no node.
    SimIdentity nowhere = *where;
    // The product register is still valid and only the firmware register does not exist. Had the
    // product been written before the check, the nodes would now read 400.
    nowhere.firmware_register = 0x0150;
    QVERIFY_EXCEPTION_THROWN(drive->set_identity(nowhere, 400, 1), std::invalid_argument);
    QCOMPARE(drive->register_value(1, 0x0E09), 200);
    QCOMPARE(drive->register_value(2, 0x0E09), 300);
}

void TestVirtualDrive::firmware_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dp");
    QTest::addColumn<int>("raw");

    QTest::newRow("1.10") << "1.10" << 2 << 110;
    // The text is scaled by the number of decimals, not stripped of its point: "1.1" at two places
    // is 110, not 11.
    QTest::newRow("1.1") << "1.1" << 2 << 110;
    QTest::newRow("1.02") << "1.02" << 2 << 102;
    QTest::newRow("whole") << "2" << 2 << 200;
    QTest::newRow("no places") << "110" << 0 << 110;
    // -1 marks a row that must throw. Here the third decimal would be lost, so the text is refused
    // instead of rounded.
    QTest::newRow("too many places") << "1.025" << 2 << -1;
    QTest::newRow("places where none are") << "1.1" << 0 << -1;
    QTest::newRow("not a number") << "v1.10" << 2 << -1;
    QTest::newRow("negative") << "-1.00" << 2 << -1;
    // 655.36 gives 65536, one more than 16 bits can hold.
    QTest::newRow("beyond a register") << "655.36" << 2 << -1;
}

void TestVirtualDrive::firmware_text()
{
    QFETCH(QString, text);
    QFETCH(int, dp);
    QFETCH(int, raw);
    if (raw < 0)
        QVERIFY_EXCEPTION_THROWN(sim_firmware_raw(text, dp), std::invalid_argument);
    else
        QCOMPARE(sim_firmware_raw(text, dp), raw);
}

void TestVirtualDrive::command_reports_another_identity()
{
    const QString program = QStringLiteral(TOVO_RUN_DIR "/tovo-drive-sim");
    const QString link = dir.filePath(QStringLiteral("ttyOTHER"));
    QProcess sim;
    sim.start(program, {QStringLiteral("--db"), SHIPPED_V3, QStringLiteral("--link"), link, QStringLiteral("--product"),
                        QStringLiteral("300"), QStringLiteral("--firmware"), QStringLiteral("1.00")});
    QVERIFY(sim.waitForStarted(20000));
    QString printed;
    while (!printed.contains(QStringLiteral("TOVOSOFT_EXTRA_PORTS=")) && sim.waitForReadyRead(20000))
        printed += QString::fromLocal8Bit(sim.readAllStandardOutput());
    QVERIFY2(printed.contains(link), qPrintable(printed));

    CSerialPort line;
    line.set_port(link);
    line.set_timeout(1.0);
    line.open();
    line.reset_input_buffer();
    line.write(read_request(1, 0x0E09));
    // No node was given on the command line, and the drive answers as node 1.
    QCOMPARE(line.read(7), read_reply(1, 300));
    line.write(read_request(1, 0x0113));
    QCOMPARE(line.read(7), read_reply(1, 100));
    line.close();
    sim.terminate();
    QVERIFY(sim.waitForFinished(20000));

    // A database without the identity table cannot report another identity; neither can a version
    // the firmware register cannot hold.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--db"), fixture, QStringLiteral("--product"), QStringLiteral("300")},
                                         QStringList{QStringLiteral("--db"), SHIPPED_V3, QStringLiteral("--firmware"), QStringLiteral("1.005")}}) {
        // Both runs must end by themselves with code 2: the first database has nowhere to put a
        // product, and 1.005 needs three decimals where the register has two.
        QProcess refused;
        refused.start(program, arguments);
        QVERIFY(refused.waitForFinished(20000));
        QCOMPARE(refused.exitCode(), 2);
    }
}

// The monitoring menu of a shipped database shows what the status registers hold, and a trip
// switches the output off as a drive does.
void TestVirtualDrive::a_trip_switches_the_output_off_and_the_monitoring_menu_follows()
{
    // Never started, so there is no serial line; the registers are read directly on node 1, which
    // is served by default.
    CVirtualDrive shipped(load_sim_parameters(SHIPPED_V3));
    shipped.set_ramp_rate(0);
    // FF.00 running frequency, FF.01 set frequency, FF.02 bus voltage (0.1 V), FF.03 output
    // voltage, FF.04 output current: wire menu 0x10.
    const auto monitor = [&shipped](int param) { return shipped.register_value(1, 0x1000 | param); };
    shipped.set_run_state(CVirtualDrive::RunState::Forward);
    shipped.set_reference(4000);
    QCOMPARE(monitor(0), 4000);
    QCOMPARE(monitor(1), 4000);
    // The monitoring parameter counts in 0.1 V, hence ten times the value in volts.
    QCOMPARE(monitor(2), CVirtualDrive::DC_BUS_VOLTAGE * 10);
    QCOMPARE(monitor(3), shipped.register_value(1, CVirtualDrive::OUTPUT_VOLTAGE));
    QCOMPARE(monitor(4), shipped.register_value(1, CVirtualDrive::OUTPUT_CURRENT));
    // Makes sure there was a current to switch off, or the zero after the trip would prove
    // nothing.
    QVERIFY(monitor(4) > 0);

    shipped.set_fault(2);
    for (const int reg : {int(CVirtualDrive::OUTPUT_FREQUENCY), int(CVirtualDrive::OUTPUT_VOLTAGE),
                          int(CVirtualDrive::OUTPUT_CURRENT)})
        QCOMPARE(shipped.register_value(1, reg), 0);
    QCOMPARE(monitor(0), 0);
    QCOMPARE(monitor(4), 0);
    // A trip stops the output but leaves the set frequency alone.
    QCOMPARE(monitor(1), 4000);

    // After the reset the output ramps up again from nothing, not from where it was.
    shipped.set_ramp_rate(1000);
    shipped.set_fault(0);
    QVERIFY(shipped.register_value(1, CVirtualDrive::OUTPUT_FREQUENCY) < 4000);
}

void TestVirtualDrive::control_commands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("value");
    QTest::newRow("trip one node") << "trip 12 5" << "tripped node 5 with fault 12" << int(CVirtualDrive::FAULT_CODE) << 5 << 12;
    // Case and surrounding spaces do not matter, and codes may be hexadecimal: 0x0C is 12. Without
    // a node the command reaches all of them.
    QTest::newRow("trip every node") << "  TRIP  0x0C " << "tripped every node with fault 12" << int(CVirtualDrive::FAULT_CODE) << 1 << 12;
    QTest::newRow("warning") << "warn 3" << "warning 3 on every node" << int(CVirtualDrive::WARNING_CODE) << 5 << 3;
    QTest::newRow("run reverse") << "run rev 1" << "running reverse on node 1" << int(CVirtualDrive::STATUS_WORD) << 1 << 3;
    QTest::newRow("stop") << "stop" << "stopped every node" << int(CVirtualDrive::STATUS_WORD) << 1 << 0;
    // The register counts hundredths of a hertz, so 35.5 becomes 3550.
    QTest::newRow("reference") << "ref 35.5" << "reference 35.50 Hz on every node" << int(CVirtualDrive::FREQUENCY_REFERENCE) << 5 << 3550;
    QTest::newRow("empty line") << "" << "" << int(CVirtualDrive::FAULT_CODE) << 1 << 0;
    // Refused: the reply is the exception's text; nothing changed.
    QTest::newRow("trip without code") << "trip" << "trip needs a fault code" << int(CVirtualDrive::FAULT_CODE) << 1 << 0;
    // Code 0 is what the fault register holds when there is no fault, so it cannot name a trip.
    QTest::newRow("trip code 0") << "trip 0" << "the fault code must be" << int(CVirtualDrive::FAULT_CODE) << 1 << 0;
    QTest::newRow("unknown node") << "trip 4 9" << "the virtual drive does not serve node 9" << int(CVirtualDrive::FAULT_CODE) << 1 << 0;
    QTest::newRow("bad direction") << "run sideways" << "run takes fwd or rev" << int(CVirtualDrive::STATUS_WORD) << 1 << 0;
    // The register must still hold the default of 5000 after the refusal.
    QTest::newRow("too fast") << "ref 700" << "ref takes a frequency" << int(CVirtualDrive::FREQUENCY_REFERENCE) << 1 << 5000;
    QTest::newRow("words too many") << "stop 1 2" << "\"stop\" takes at most" << int(CVirtualDrive::STATUS_WORD) << 1 << 0;
    QTest::newRow("unknown") << "jump" << "unknown command \"jump\"" << int(CVirtualDrive::STATUS_WORD) << 1 << 0;
}

void TestVirtualDrive::control_commands()
{
    QFETCH(QString, line);
    QFETCH(QString, reply);
    QFETCH(int, reg);
    QFETCH(int, node);
    QFETCH(int, value);
    CSimControl control(*drive);
    QString said;
    // A refusal reaches the caller as an exception. Its text is put in the same variable as a
    // normal answer, so one comparison serves both kinds of row.
    try {
        said = control.execute(line);
    } catch (const std::invalid_argument &refusal) {
        said = QString::fromStdString(refusal.what());
    }
    // Replies are compared by their beginning, which lets the rows give just the start of a longer
    // message. Any text starts with an empty string, so the empty line needs a check of its own.
    QVERIFY2(reply.isEmpty() ? said.isEmpty() : said.startsWith(reply), qPrintable(said));
    QCOMPARE(drive->register_value(node, reg), value);
}

// Silent and back: the line goes quiet and answers again, without a restart.
void TestVirtualDrive::silent_and_back()
{
    CSimControl control(*drive);
    QCOMPARE(control.execute(QStringLiteral("silent")), QStringLiteral("silent: no replies"));
    // Empty after the port's 0.2 s timeout, although node 1 is served and the request is valid.
    QCOMPARE(exchange(read_request(1, 0x0020), 7), QByteArray());
    QCOMPARE(control.execute(QStringLiteral("answer")), QStringLiteral("answering again"));
    QCOMPARE(exchange(read_request(1, 0x0020), 7), read_reply(1, 0));
}

// One node of the line falls silent while the other answers and keeps its own run state.
void TestVirtualDrive::one_node_silent()
{
    CSimControl control(*drive);
    QCOMPARE(control.execute(QStringLiteral("run fwd 1")), QStringLiteral("running forward on node 1"));
    QCOMPARE(control.execute(QStringLiteral("silent 5")), QStringLiteral("node 5 silent: no replies"));
    QCOMPARE(exchange(read_request(5, 0x0020), 7), QByteArray());
    QCOMPARE(exchange(read_request(1, 0x0020), 7), read_reply(1, 1));
    // Requests to a silenced node have a counter of their own; the answered one to node 1 does not
    // add to it.
    QCOMPARE(drive->counters().silenced, std::uint64_t(1));
    QCOMPARE(control.execute(QStringLiteral("answer 5")), QStringLiteral("node 5 answering again"));
    // Node 5 comes back with status 0: the forward run was given to node 1 alone.
    QCOMPARE(exchange(read_request(5, 0x0020), 7), read_reply(5, 0));
    QVERIFY_EXCEPTION_THROWN(control.execute(QStringLiteral("silent 9")), std::invalid_argument);
}

// Provides main() with a QCoreApplication, so the tests need no display. The .moc include after it
// is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestVirtualDrive)
#include "tst_virtual_drive.moc"
