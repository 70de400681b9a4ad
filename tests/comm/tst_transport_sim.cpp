#include "ModbusRTUComm.h"
#include "ParamDbFixture.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Cuts the port's waits short once `limit` has passed, so that a read that would wait without
// limit ends the test with an error instead of hanging it.
class CWatchdog
{
public:
    CWatchdog(CSerialPort &port, std::chrono::seconds limit)
        : thread([this, &port, limit] {
            std::unique_lock<std::mutex> guard(lock);
            if (!woken.wait_for(guard, limit, [this] { return done; }))
                port.interrupt();
        })
    {
    }
    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;
};

} // namespace

// The transport on a real serial line: a pseudo-terminal with the virtual drive at its far end.
class TestTransportSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void level_one_parameter_while_running();
    void nodes_have_their_own_registers();
    void silent_drive_times_out();
    void refusal_ends_with_its_reply();
    void injected_faults_data();
    void injected_faults();
    void faults_never_give_a_wrong_value();
    void late_reply_answers_its_own_request();
    void unplugged_line_raises();

private:
    QTemporaryDir dir;
    std::vector<SimParameter> parameters;
    std::unique_ptr<CVirtualDrive> drive;
    std::unique_ptr<CSerialPort> port;
    std::unique_ptr<CModbusRTUComm> transport;
};

void TestTransportSim::initTestCase()
{
    QVERIFY(dir.isValid());
    parameters = load_sim_parameters(write_param_db(dir.filePath(QStringLiteral("fixture.db"))));
}

void TestTransportSim::init()
{
    drive = std::make_unique<CVirtualDrive>(parameters, std::vector<int>{1, 2});
    drive->set_ramp_rate(0);
    drive->start(dir.filePath(QStringLiteral("ttyTOVO")));
    port = std::make_unique<CSerialPort>();
    port->set_port(drive->port_name());
    port->set_baudrate(19200);
    port->set_parity(QStringLiteral("E"));
    port->set_timeout(0.05);
    port->open();
    transport = std::make_unique<CModbusRTUComm>(*port);
}

void TestTransportSim::cleanup()
{
    transport.reset();
    port.reset();
    drive.reset();
}

void TestTransportSim::reads_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("ptype");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("value");
    const int U = CCommInterface::PARAM_TYPE_UNSIGNED;
    const int S = CCommInterface::PARAM_TYPE_SIGNED;
    QTest::newRow("frequency default") << 1 << 1 << 5 << U << 0 << qint64(1000);
    QTest::newRow("signed default") << 1 << 1 << 6 << S << 0 << qint64(-5);
    QTest::newRow("signed as unsigned") << 1 << 1 << 6 << U << 0 << qint64(65531);
    QTest::newRow("read-only parameter") << 1 << 1 << 7 << U << 0 << qint64(75);
    QTest::newRow("full range") << 2 << 2 << 3 << U << 0 << qint64(65535);
    QTest::newRow("hex digits") << 1 << 2 << 2 << U << 0 << qint64(0x0101);
    QTest::newRow("status word") << 1 << 0 << 32 << U << 0 << qint64(0);
    QTest::newRow("frequency reference") << 2 << 0 << 36 << U << 0 << qint64(CVirtualDrive::DEFAULT_REFERENCE);
    QTest::newRow("DC bus") << 1 << 0 << 37 << U << 0 << qint64(CVirtualDrive::DC_BUS_VOLTAGE);
    QTest::newRow("unknown parameter") << 1 << 1 << 99 << U << 1 << qint64(0);
    QTest::newRow("unknown status register") << 1 << 0 << 40 << U << 1 << qint64(0);
    QTest::newRow("unknown menu") << 1 << 9 << 0 << U << 1 << qint64(0);
    QTest::newRow("store bit on a read") << 1 << 0x81 << 5 << U << 1 << qint64(0);
    QTest::newRow("node nobody serves") << 3 << 1 << 5 << U << 254 << qint64(0);
}

void TestTransportSim::reads()
{
    QFETCH(int, node);
    QFETCH(int, menu);
    QFETCH(int, param);
    QFETCH(int, ptype);
    QFETCH(int, status);
    QFETCH(qint64, value);
    const CommResult got = transport->ReadParam(node, menu, param, ptype);
    QCOMPARE(got.status, status);
    QCOMPARE(got.value, value);
    // An answer, a value or a refusal, ends the exchange; only a node that never answers is asked
    // four times.
    QCOMPARE(int(drive->requests().size()), status == CCommInterface::STATUS_TIMEOUT ? 4 : 1);
}

void TestTransportSim::writes_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("param");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("ptype");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("status");
    // The register's pattern afterwards, and how often it was stored; -1: no such register.
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("stores");
    const int U = CCommInterface::PARAM_TYPE_UNSIGNED;
    const int S = CCommInterface::PARAM_TYPE_SIGNED;
    QTest::newRow("stored") << 1 << 5 << qint64(500) << U << true << 0 << 500 << 1;
    QTest::newRow("not stored") << 1 << 5 << qint64(500) << U << false << 0 << 500 << 0;
    QTest::newRow("maximum") << 1 << 5 << qint64(5000) << U << true << 0 << 5000 << 1;
    QTest::newRow("above maximum") << 1 << 5 << qint64(5001) << U << true << 3 << 1000 << 0;
    QTest::newRow("signed minimum") << 1 << 6 << qint64(-100) << S << true << 0 << 0xFF9C << 1;
    QTest::newRow("signed below minimum") << 1 << 6 << qint64(-101) << S << true << 3 << 0xFFFB << 0;
    QTest::newRow("signed above maximum") << 1 << 6 << qint64(101) << S << true << 3 << 0xFFFB << 0;
    QTest::newRow("read only") << 1 << 7 << qint64(1) << U << true << 4 << 75 << 0;
    QTest::newRow("status register") << 0 << 32 << qint64(1) << U << true << 4 << -1 << 0;
    QTest::newRow("unknown parameter") << 1 << 99 << qint64(1) << U << true << 1 << -1 << 0;
    QTest::newRow("level 1 while stopped") << 2 << 0 << qint64(3) << U << true << 0 << 3 << 1;
    QTest::newRow("every digit at its maximum") << 2 << 2 << qint64(0x2131) << U << true << 0 << 0x2131 << 1;
    QTest::newRow("lowest digit too high") << 2 << 2 << qint64(0x0132) << U << true << 3 << 0x0101 << 0;
    QTest::newRow("highest digit too high") << 2 << 2 << qint64(0x3000) << U << true << 3 << 0x0101 << 0;
}

void TestTransportSim::writes()
{
    QFETCH(int, menu);
    QFETCH(int, param);
    QFETCH(qint64, value);
    QFETCH(int, ptype);
    QFETCH(bool, save);
    QFETCH(int, status);
    QFETCH(int, pattern);
    QFETCH(int, stores);
    const CommResult got = transport->WriteParam(1, menu, param, value, save, ptype);
    QCOMPARE(got.status, status);
    QCOMPARE(got.value, status == 0 ? value : 0);
    const int reg = (menu << 8) | param;
    if (pattern >= 0) {
        QCOMPARE(drive->register_value(1, reg), pattern);
        QCOMPARE(drive->stored(1, reg), stores);
        // The other node's copy is untouched.
        QCOMPARE(drive->stored(2, reg), 0);
    }
    // A refusal is the drive's definite answer: the write reaches it once.
    const std::vector<CVirtualDrive::Request> received = drive->requests();
    QCOMPARE(int(received.size()), 1);
    for (const CVirtualDrive::Request &request : received) {
        QCOMPARE(request.frame, received.front().frame);
        QCOMPARE(request.reg, reg);
        QCOMPARE(request.store, save);
    }
}

void TestTransportSim::level_one_parameter_while_running()
{
    drive->set_run_state(CVirtualDrive::RunState::Forward, 1);
    QCOMPARE(transport->WriteParam(1, 2, 0, 1, true).status, int(CCommInterface::STATUS_DEVICE_STATE));
    QCOMPARE(transport->WriteParam(1, 1, 5, 600, true).status, int(CCommInterface::STATUS_OK));
    QCOMPARE(transport->WriteParam(2, 2, 0, 1, true).status, int(CCommInterface::STATUS_OK));
    QCOMPARE(transport->ReadParam(1, 0, CVirtualDrive::STATUS_WORD).value, qint64(1));
    drive->set_run_state(CVirtualDrive::RunState::Stopped, 1);
    QCOMPARE(transport->WriteParam(1, 2, 0, 1, true).status, int(CCommInterface::STATUS_OK));
}

void TestTransportSim::nodes_have_their_own_registers()
{
    QCOMPARE(transport->WriteParam(2, 1, 5, 123, true).status, 0);
    QCOMPARE(transport->ReadParam(2, 1, 5).value, qint64(123));
    QCOMPARE(transport->ReadParam(1, 1, 5).value, qint64(1000));
    drive->set_fault(7, 2);
    QCOMPARE(transport->ReadParam(2, 0, CVirtualDrive::FAULT_CODE).value, qint64(7));
    QCOMPARE(transport->ReadParam(1, 0, CVirtualDrive::FAULT_CODE).value, qint64(0));
}

void TestTransportSim::silent_drive_times_out()
{
    drive->set_silent(true);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(transport->ReadParam(1, 1, 5), (CommResult{254, 0, 0.0}));
    QCOMPARE(transport->WriteParam(1, 1, 5, 500, true), (CommResult{254, 0, 0.0}));
    // Eight waits of 0.05 s and two waits for late replies: well under the minutes a hang would take.
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(int(drive->requests().size()), 8);
    QCOMPARE(drive->register_value(1, 0x0105), 1000);
}

// A refusal is whole at 5 bytes. The port here waits without limit, so only the end of the reply
// can end each attempt's read: a transport that waited for a reply of full length would hang until
// the watchdog cut it short.
void TestTransportSim::refusal_ends_with_its_reply()
{
    drive->set_baud(19200);
    port->set_timeout(std::nullopt);
    CWatchdog watchdog(*port, std::chrono::seconds(60));
    QCOMPARE(transport->ReadParam(1, 1, 99), (CommResult{CCommInterface::STATUS_NOT_EXIST, 0, 0.0}));
    QCOMPARE(transport->WriteParam(1, 1, 5, 5001, true), (CommResult{CCommInterface::STATUS_RANGE_EXCEED, 0, 0.0}));
    // A refusal is the drive's definite answer: each request went out once, the refused value
    // never taken.
    const std::vector<CVirtualDrive::Request> received = drive->requests();
    QCOMPARE(int(received.size()), 2);
    QCOMPARE(received[0].function, CModbusRTUComm::FC_READ);
    QCOMPARE(received[1].function, CModbusRTUComm::FC_WRITE);
    QCOMPARE(drive->counters().exceptions, std::uint64_t(2));
    QCOMPARE(drive->register_value(1, 0x0105), 1000);
    // The line is in step: the next read is answered at once.
    QCOMPARE(transport->ReadParam(1, 1, 5), (CommResult{0, 1000, 1000.0}));
}

void TestTransportSim::injected_faults_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<int>("read_status");
    QTest::addColumn<int>("write_status");
    QTest::newRow("no reply") << unsigned(CVirtualDrive::NoReply) << 254 << 254;
    QTest::newRow("wrong node") << unsigned(CVirtualDrive::WrongNode) << 2 << 2;
    QTest::newRow("bad CRC") << unsigned(CVirtualDrive::BadCrc) << 2 << 2;
    // Four bytes: too short for a read reply; for a write they fail the CRC.
    QTest::newRow("cut reply") << unsigned(CVirtualDrive::CutReply) << 254 << 2;
}

void TestTransportSim::injected_faults()
{
    QFETCH(unsigned, kind);
    QFETCH(int, read_status);
    QFETCH(int, write_status);
    CVirtualDrive::FaultInjection faults;
    faults.kinds = kind;
    faults.rate = 1.0;
    faults.cut_length = 4;
    drive->set_fault_injection(faults);
    QCOMPARE(transport->ReadParam(1, 1, 5), (CommResult{read_status, 0, 0.0}));
    QCOMPARE(transport->WriteParam(1, 1, 5, 500, true), (CommResult{write_status, 0, 0.0}));
    QCOMPARE(drive->counters().injected, std::uint64_t(8));
    // The drive did take the write; only its replies were lost.
    QCOMPARE(drive->stored(1, 0x0105), 4);
}

void TestTransportSim::faults_never_give_a_wrong_value()
{
    CVirtualDrive::FaultInjection faults;
    faults.kinds = CVirtualDrive::NoReply | CVirtualDrive::WrongNode | CVirtualDrive::BadCrc | CVirtualDrive::CutReply;
    faults.rate = 0.4;
    faults.seed = 2024;
    drive->set_fault_injection(faults);
    int good = 0;
    for (int i = 0; i < 30; ++i) {
        const CommResult got = transport->ReadParam(1, 1, 5);
        QVERIFY2(got == (CommResult{0, 1000, 1000.0}) || (got.status != 0 && got.value == 0),
                 qPrintable(QStringLiteral("read %1 gave (%2, %3)").arg(i).arg(got.status).arg(got.value)));
        good += got.status == 0;
    }
    QVERIFY(good > 0);
    QVERIFY(drive->counters().injected > 0);
}

// Every reply comes long after its attempt timed out: the late reply is still this request's
// answer, and the replies to its retries, which follow one by one, are taken off the line before
// the next request goes out, so that none passes for the next register's value.
void TestTransportSim::late_reply_answers_its_own_request()
{
    CVirtualDrive::FaultInjection faults;
    faults.kinds = CVirtualDrive::Delay;
    faults.rate = 1.0;
    // Longer than all four attempts together.
    faults.delay_ms = 600;
    drive->set_fault_injection(faults);
    QCOMPARE(transport->ReadParam(1, 1, 5), (CommResult{0, 1000, 1000.0}));
    drive->set_fault_injection({});
    QCOMPARE(transport->ReadParam(1, 2, 3), (CommResult{0, 65535, 65535.0}));
    QCOMPARE(transport->ReadParam(1, 1, 5), (CommResult{0, 1000, 1000.0}));
    // Four attempts of the first read, one of each after it: the line was quiet before they went out.
    QCOMPARE(int(drive->requests().size()), 6);
    QCOMPARE(drive->counters().bytes_sent, std::uint64_t(6 * 7));
}

void TestTransportSim::unplugged_line_raises()
{
    QCOMPARE(transport->WriteParam(1, 1, 5, 700, true).status, 0);
    drive->close_line();
    QVERIFY_EXCEPTION_THROWN(transport->ReadParam(1, 1, 5), CSerialError);
    QVERIFY_EXCEPTION_THROWN(transport->WriteParam(1, 1, 5, 1, true), CSerialError);
    port->close();
    QVERIFY_EXCEPTION_THROWN(port->open(), CSerialError);

    // Plugged in again under the same name, with the drive's memory intact.
    drive->reopen_line();
    port->open();
    QCOMPARE(transport->ReadParam(1, 1, 5), (CommResult{0, 700, 700.0}));
}

QTEST_GUILESS_MAIN(TestTransportSim)
#include "tst_transport_sim.moc"
