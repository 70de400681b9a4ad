/*
 * Runs the Modbus TCP client code against a libmodbus server living in a thread of the same
 * process. Each test starts a server, connects a CSerialPort to it through an Mbap gateway and
 * sends its requests with CLineComm. The line must be closed before server.join(), because the
 * server's thread ends only when its client disconnects. Registers are set before start() or
 * compared after join(), never while the thread runs.
 */
#include "LibmodbusServer.h"
#include "LineComm.h"
#include "SerialPort.h"

#include <QtTest>

// TovoSoft's Modbus TCP transport against libmodbus's server: the same frames read and written by
// an implementation written elsewhere.
class TestLibmodbus : public QObject
{
    Q_OBJECT

private slots:
    void reads_and_writes_registers_data();
    void reads_and_writes_registers();
    void refusals_of_the_server();
};

void TestLibmodbus::reads_and_writes_registers_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("ptype");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("written");
    const int U = CCommInterface::PARAM_TYPE_UNSIGNED;
    const int S = CCommInterface::PARAM_TYPE_SIGNED;
    QTest::newRow("status register") << 0 << 32 << U << 0x0009 << qint64(9) << qint64(1);
    QTest::newRow("unsigned") << 1 << 5 << U << 1000 << qint64(1000) << qint64(4321);
    QTest::newRow("full range") << 2 << 3 << U << 0xFFFF << qint64(65535) << qint64(0);
    // 0xFFFB is 65531, which read as a signed 16-bit number is 65531 - 65536 = -5.
    QTest::newRow("signed") << 1 << 6 << S << 0xFFFB << qint64(-5) << qint64(-100);
    // Menu 0x1F with parameter 0xFF gives address 0x1FFF, the last of the server's 0x2000
    // registers.
    QTest::newRow("highest menu") << 0x1F << 0xFF << U << 0x1234 << qint64(0x1234) << qint64(0x4321);
}

void TestLibmodbus::reads_and_writes_registers()
{
    QFETCH(int, menu);
    QFETCH(int, param);
    QFETCH(int, ptype);
    QFETCH(int, pattern);
    QFETCH(qint64, value);
    QFETCH(qint64, written);
    // The menu is the high byte and the parameter the low byte, so menu 1, parameter 5 is register
    // 0x0105.
    const int reg = (menu << 8) | param;
    CLibmodbusServer server;
    server.holding(reg) = quint16(pattern);
    server.start();
    {
        CSerialPort line;
        line.set_gateway(CGateway{QStringLiteral("127.0.0.1"), server.port(), CGateway::Framing::Mbap});
        line.set_timeout(5.0);
        line.open();
        CLineComm transport(line);
        QCOMPARE(transport.ReadParam(17, menu, param, ptype), (CommResult{0, value, double(value)}));
        QCOMPARE(transport.WriteParam(17, menu, param, written, false, ptype), (CommResult{0, written, double(written)}));
        QCOMPARE(transport.ReadParam(17, menu, param, ptype).value, written);
        line.close();
    }
    server.join();
    // A register holds 16 bits without a sign, so the written -100 is found here as 0xFF9C.
    QCOMPARE(server.holding(reg), quint16(written & 0xFFFF));
}

void TestLibmodbus::refusals_of_the_server()
{
    CLibmodbusServer server;
    server.start();
    {
        CSerialPort line;
        line.set_gateway(CGateway{QStringLiteral("127.0.0.1"), server.port(), CGateway::Framing::Mbap});
        line.set_timeout(5.0);
        line.open();
        CLineComm transport(line);
        // Beyond the server's registers: its exception 2, judged at once.
        QCOMPARE(transport.ReadParam(1, 0x20, 0).status, CCommInterface::STATUS_NOT_EXIST);
        // The store flag makes the register address 0x8105, which this server does not have.
        QCOMPARE(transport.WriteParam(1, 1, 5, 7, true).status, CCommInterface::STATUS_NOT_EXIST);
        // The connection is still in step after the refusals.
        QCOMPARE(transport.WriteParam(1, 1, 5, 7, false).status, CCommInterface::STATUS_OK);
        // Without this the server's thread keeps waiting for the next request and join() does not
        // return.
        line.close();
    }
    server.join();
    QCOMPARE(server.holding(0x0105), quint16(7));
}

QTEST_GUILESS_MAIN(TestLibmodbus)
#include "tst_libmodbus.moc"
