#include "CommInterface.h"
#include "ModbusRTUComm.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

// Replies that come after their request has timed out, on the transport against the virtual drive.
// A read reply does not name its register, so a late one must never pass as the reply to a later
// request, nor shift every reply after it onto the request after.
class TestLateReplies : public QObject
{
    Q_OBJECT

    static constexpr int BAUD = 19200;
    static constexpr double TIMEOUT = 0.1;
    // A project's port timeout when nobody changed it.
    static constexpr double DEFAULT_TIMEOUT = 0.04;

    QTemporaryDir dir;
    std::vector<SimParameter> parameters;
    std::unique_ptr<CVirtualDrive> drive;
    std::unique_ptr<CSerialPort> port;
    std::unique_ptr<CModbusRTUComm> transport;
    // Registers of the first menu, each given a value of its own.
    std::vector<std::pair<int, int>> registers;
    // Two runs of the same length in the first menu, so that one's late reply has the length of
    // the other's: their first registers, each register given a value no other register holds.
    static constexpr int RUN_LENGTH = 3;
    static constexpr int FIRST_WIRE_MENU = 1;
    std::vector<int> run_starts;

    // The next reply the drive sends is held back by `delay_ms`; the one after it gets `then`
    // (no fault for 0), and every reply after the first is held back by `later_delay_ms`. The
    // observer runs once the drive has handled a frame, so it chooses the fault of the next one.
    void delay_next_reply(int delay_ms, unsigned then = 0, int later_delay_ms = 0)
    {
        auto faults_of = [](unsigned kind, int delay) {
            CVirtualDrive::FaultInjection faults;
            faults.kinds = kind;
            faults.rate = kind ? 1.0 : 0.0;
            faults.delay_ms = delay;
            return faults;
        };
        const unsigned later = later_delay_ms ? unsigned(CVirtualDrive::Delay) : 0u;
        drive->set_fault_injection(faults_of(CVirtualDrive::Delay, delay_ms));
        auto frames = std::make_shared<int>(0);
        // The drive itself, not this test's pointer to it: the observer runs on the drive's thread,
        // and cleanup() replaces the pointer before that thread has ended.
        CVirtualDrive *const observed = drive.get();
        observed->set_request_observer([observed, then, later, later_delay_ms, frames, faults_of](const CVirtualDrive::Request &) {
            observed->set_fault_injection(++*frames == 1 && then ? faults_of(then, 0) : faults_of(later, later_delay_ms));
            if (*frames == 2)
                observed->set_request_observer(nullptr);
        });
    }

    CommResult read(int reg) { return transport->ReadParam(1, reg >> 8, reg & 0xFF); }

    static int run_value(int run, int offset) { return 3001 + run * RUN_LENGTH + offset; }

    // The rows shared by single reads and runs of reads.
    static void add_late_reply_rows()
    {
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<unsigned>("then");
        QTest::addColumn<int>("later_delay_ms");
        // Lands during a retry of the same request; the retry's own reply comes right behind it.
        QTest::newRow("past one attempt") << 250 << 0u << 0;
        // Lands after all four attempts, in the next exchange.
        QTest::newRow("past the whole exchange") << 600 << 0u << 0;
        // The same, with a reply that names another node right behind the late one.
        QTest::newRow("past the whole exchange, another node's reply behind")
            << 600 << unsigned(CVirtualDrive::WrongNode) << 0;
        // Comes after the wait for late replies has given it up, from a drive that answers every
        // request late: the next request's own reply is far behind it (a drive that stalled).
        QTest::newRow("given up, from a slow drive") << 1600 << 0u << 150;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        parameters = load_sim_parameters(QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo200/Tovo200_Parameters_V0003.db"));
        for (const SimParameter &p : parameters)
            if (p.menu_id == 0 && !p.is_signed && !p.multi_limit && p.maximum > 10 && p.maximum < 0xFFFF && registers.size() < 6)
                registers.emplace_back(p.register_address(), p.minimum + 1 + int(registers.size()));
        QCOMPARE(int(registers.size()), 6);
        // Each value is no other register's, so that a value taken for the wrong register shows.
        std::set<int> values;
        for (const auto &register_value : registers)
            values.insert(register_value.second);
        QCOMPARE(values.size(), registers.size());

        // Registers of the single reads are left out, so that each keeps its own value.
        std::set<int> first_menu;
        for (const SimParameter &p : parameters)
            if (p.menu_id == 0 && !std::count_if(registers.begin(), registers.end(), [&p](const auto &chosen) {
                    return chosen.first == p.register_address();
                }))
                first_menu.insert(p.param);
        for (int first = 0; first < 256 && run_starts.size() < 2; ++first)
            if (first_menu.count(first) && first_menu.count(first + 1) && first_menu.count(first + 2)) {
                run_starts.push_back(first);
                first += RUN_LENGTH - 1;
            }
        QCOMPARE(int(run_starts.size()), 2);
    }

    void init()
    {
        drive = std::make_unique<CVirtualDrive>(parameters);
        drive->set_baud(BAUD);
        drive->start(dir.filePath(QStringLiteral("ttyLATE")));
        for (const auto &[reg, value] : registers)
            drive->set_register(1, reg, value);
        for (int run = 0; run < 2; ++run)
            for (int offset = 0; offset < RUN_LENGTH; ++offset)
                drive->set_register(1, FIRST_WIRE_MENU << 8 | (run_starts[std::size_t(run)] + offset), run_value(run, offset));
        port = std::make_unique<CSerialPort>();
        port->set_port(drive->port_name());
        port->set_baudrate(BAUD);
        port->set_timeout(TIMEOUT);
        port->open();
        transport = std::make_unique<CModbusRTUComm>(*port);
    }

    void cleanup()
    {
        transport.reset();
        port.reset();
        drive.reset();
    }

    void late_reply_is_never_another_registers_data() { add_late_reply_rows(); }
    void late_reply_is_never_another_registers()
    {
        QFETCH(int, delay_ms);
        QFETCH(unsigned, then);
        QFETCH(int, later_delay_ms);
        delay_next_reply(delay_ms, then, later_delay_ms);
        for (int round = 0; round < 2; ++round) {
            for (const auto &[reg, value] : registers) {
                const CommResult got = read(reg);
                // A read may fail while the line gets back in step; it never gives a wrong value.
                QVERIFY2(got.status != CCommInterface::STATUS_OK || got.value == value,
                         qPrintable(QStringLiteral("register 0x%1 read as %2, holds %3")
                                        .arg(reg, 4, 16, QLatin1Char('0'))
                                        .arg(got.value)
                                        .arg(value)));
            }
        }
        // Back in step: every register reads right the first time.
        for (const auto &[reg, value] : registers)
            QCOMPARE(read(reg), (CommResult{0, value, double(value)}));
        if (!later_delay_ms)
            QCOMPARE(drive->counters().injected, std::uint64_t(then ? 2 : 1));
    }

    // A run's reply carries no register numbers either; a late one has exactly the length of the
    // reply to the next run of as many registers.
    void late_run_reply_is_never_another_runs_data() { add_late_reply_rows(); }
    void late_run_reply_is_never_another_runs()
    {
        QFETCH(int, delay_ms);
        QFETCH(unsigned, then);
        QFETCH(int, later_delay_ms);
        delay_next_reply(delay_ms, then, later_delay_ms);
        auto read_run = [this](int run) { return transport->ReadParamRun(1, FIRST_WIRE_MENU, run_starts[std::size_t(run)], RUN_LENGTH); };
        const auto values_of = [](int run) {
            std::vector<quint16> words;
            for (int offset = 0; offset < RUN_LENGTH; ++offset)
                words.push_back(quint16(run_value(run, offset)));
            return words;
        };
        for (int round = 0; round < 3; ++round)
            for (int run = 0; run < 2; ++run) {
                const RunResult got = read_run(run);
                QVERIFY2(got.status != CCommInterface::STATUS_OK || got.words == values_of(run),
                         qPrintable(QStringLiteral("run at F0.%1 read as starting %2")
                                        .arg(run_starts[std::size_t(run)])
                                        .arg(got.words.empty() ? -1 : int(got.words.front()))));
            }
        for (int run = 0; run < 2; ++run) {
            const RunResult got = read_run(run);
            QCOMPARE(got.status, int(CCommInterface::STATUS_OK));
            QVERIFY(got.words == values_of(run));
        }
    }

    // A line that spoils a share of the replies in every way, at the default timeout, with delays
    // shorter and longer than it; and a drive that answers every request late. The drive knows
    // the truth: every value read must be the register's own. TOVO_LATE_SECONDS sets how long
    // each row reads (default 12 s; tools/soak.sh's proof runs far longer).
    void faulty_line_never_gives_another_registers_value_data()
    {
        QTest::addColumn<unsigned>("kinds");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("delay_ms");
        const unsigned all = CVirtualDrive::AllFaults;
        QTest::newRow("every fault at 20 %, delays inside the timeout") << all << 0.2 << 20;
        QTest::newRow("every fault at 20 %, delays of 150 ms") << all << 0.2 << 150;
        QTest::newRow("every fault at 20 %, delays of 600 ms") << all << 0.2 << 600;
        QTest::newRow("every reply 150 ms late") << unsigned(CVirtualDrive::Delay) << 1.0 << 150;
    }
    void faulty_line_never_gives_another_registers_value()
    {
        QFETCH(unsigned, kinds);
        QFETCH(double, rate);
        QFETCH(int, delay_ms);
        port->set_timeout(DEFAULT_TIMEOUT);
        CVirtualDrive::FaultInjection faults;
        faults.kinds = kinds;
        faults.rate = rate;
        faults.delay_ms = delay_ms;
        faults.seed = 7;
        drive->set_fault_injection(faults);

        const double seconds = qEnvironmentVariableIsSet("TOVO_LATE_SECONDS")
            ? qEnvironmentVariable("TOVO_LATE_SECONDS").toDouble()
            : 12.0;
        QElapsedTimer clock;
        clock.start();
        int good = 0;
        int failed = 0;
        while (clock.elapsed() < seconds * 1000) {
            for (const auto &[reg, value] : registers) {
                const CommResult got = read(reg);
                if (got.status != CCommInterface::STATUS_OK) {
                    ++failed;
                    continue;
                }
                QVERIFY2(got.value == value, qPrintable(QStringLiteral("register 0x%1 read as %2, holds %3")
                                                            .arg(reg, 4, 16, QLatin1Char('0'))
                                                            .arg(got.value)
                                                            .arg(value)));
                ++good;
            }
        }
        qInfo("%d values read right, %d reads failed, %llu faults injected, slowest answer %lld ms", good, failed,
              static_cast<unsigned long long>(drive->counters().injected),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         transport->ledger(1).slowest_answer())
                                         .count()));
        // The line is bad, not dead: most reads must get through.
        QVERIFY(good > failed);
    }

    // A reply still on the wire when its attempt's wait ends (a slow line, a timeout set too short
    // for it) is one frame: taken in two pieces, it would count as two replies, leave a later one
    // unaccounted for, and that one would pass as the next register's value.
    void reply_cut_by_the_wait_is_one_frame()
    {
        // At 1200 baud a read is 137 ms on the wire: every reply is still coming at 100 ms.
        constexpr int slow_baud = 1200;
        drive->set_baud(slow_baud);
        port->set_baudrate(slow_baud);
        for (int round = 0; round < 2; ++round)
            for (const auto &[reg, value] : registers)
                QCOMPARE(read(reg), (CommResult{0, value, double(value)}));
    }

    void late_write_echo_is_not_a_later_writes()
    {
        const int reg = registers[0].first;
        // Above the maximum of every register chosen.
        const int refused = 0xFFFF;
        delay_next_reply(600);
        // The first write's echo comes late; the second write is one the drive refuses, and the
        // first write's echo must not pass for its success. Whether the refusal itself or a doubtful
        // reply (the late echo landing in the same exchange) is reported depends on where it lands.
        transport->WriteParam(1, reg >> 8, reg & 0xFF, registers[1].second, true);
        const int status = transport->WriteParam(1, reg >> 8, reg & 0xFF, refused, true).status;
        QVERIFY2(status == CCommInterface::STATUS_RANGE_EXCEED || status == CCommInterface::STATUS_TRANSMISSION_ERROR,
                 qPrintable(QString::number(status)));
        QCOMPARE(drive->register_value(1, reg), registers[1].second);
    }
};

QTEST_GUILESS_MAIN(TestLateReplies)
#include "tst_late_replies.moc"
