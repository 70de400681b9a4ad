#include "CommInterface.h"
#include "ModbusRTUComm.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Replies that come after their request has timed out, on the transport against the virtual drive.
// A read reply does not name its register, so a late one must never pass as the reply to a later
// request, nor shift every reply after it onto the request after.
class TestLateReplies : public QObject
{
    Q_OBJECT

    static constexpr int BAUD = 19200;
    static constexpr double TIMEOUT = 0.1;

    QTemporaryDir dir;
    std::vector<SimParameter> parameters;
    std::unique_ptr<CVirtualDrive> drive;
    std::unique_ptr<CSerialPort> port;
    std::unique_ptr<CModbusRTUComm> transport;
    // Registers of the first menu, each given a value of its own.
    std::vector<std::pair<int, int>> registers;

    // The next reply the drive sends is held back by `delay_ms`; the one after it gets `then`
    // (no fault for 0), and the ones after that are left alone. The observer runs once the drive
    // has handled a frame, so it chooses the fault of the next one.
    void delay_next_reply(int delay_ms, unsigned then = 0)
    {
        auto faults_of = [delay_ms](unsigned kind) {
            CVirtualDrive::FaultInjection faults;
            faults.kinds = kind;
            faults.rate = kind ? 1.0 : 0.0;
            faults.delay_ms = delay_ms;
            return faults;
        };
        drive->set_fault_injection(faults_of(CVirtualDrive::Delay));
        auto frames = std::make_shared<int>(0);
        drive->set_request_observer([this, then, frames, faults_of](const CVirtualDrive::Request &) {
            drive->set_fault_injection(faults_of(++*frames == 1 ? then : 0));
            if (*frames == 2)
                drive->set_request_observer(nullptr);
        });
    }

    CommResult read(int reg) { return transport->ReadParam(1, reg >> 8, reg & 0xFF); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        parameters = load_sim_parameters(QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo200/Tovo200_Parameters_V0003.db"));
        for (const SimParameter &p : parameters)
            if (p.menu_id == 0 && !p.is_signed && !p.multi_limit && p.maximum > 10 && p.maximum < 0xFFFF && registers.size() < 6)
                registers.emplace_back(p.register_address(), p.minimum + 1 + int(registers.size()));
        QCOMPARE(int(registers.size()), 6);
    }

    void init()
    {
        drive = std::make_unique<CVirtualDrive>(parameters);
        drive->set_baud(BAUD);
        drive->start(dir.filePath(QStringLiteral("ttyLATE")));
        for (const auto &[reg, value] : registers)
            drive->set_register(1, reg, value);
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

    void late_reply_is_never_another_registers_data()
    {
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<unsigned>("then");
        // Lands during a retry of the same request; the retry's own reply comes right behind it.
        QTest::newRow("past one attempt") << 250 << 0u;
        // Lands after all four attempts, in the next exchange.
        QTest::newRow("past the whole exchange") << 600 << 0u;
        // The same, with a reply that names another node right behind the late one.
        QTest::newRow("past the whole exchange, another node's reply behind")
            << 600 << unsigned(CVirtualDrive::WrongNode);
    }
    void late_reply_is_never_another_registers()
    {
        QFETCH(int, delay_ms);
        QFETCH(unsigned, then);
        delay_next_reply(delay_ms, then);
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
        QCOMPARE(drive->counters().injected, std::uint64_t(then ? 2 : 1));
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
