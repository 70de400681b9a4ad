/*
 * Reads product and firmware numbers from a simulated drive over a serial device in RTU framing
 * and checks values, status and the requests sent. Before each test, init() takes the register
 * addresses from a drive database and builds drive, port and transport in that order; cleanup()
 * removes them in reverse. The tests all go through read(), which hands the identity code a
 * function that reads one register.
 */
#include "DriveDatabase.h"
#include "DriveIdentity.h"
#include "IdentityRead.h"
#include "ModbusRTUComm.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QtTest>

#include <memory>

namespace {

// The macro has to expand to a string literal, since it is joined to the path at compile time.
const QString DB_ROOT = QStringLiteral(TOVO_RUN_DIR "/DBFiles/");

} // namespace

// The identity read through the real transport from the virtual drive: reads only, each node its
// own, and the first failure's status.
class TestIdentityRead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void each_node_reports_its_own();
    void silent_drive_stops_after_the_first_read();
    void missing_register_is_the_drive_refusal();

private:
    IdentityReading read(int node);

    QTemporaryDir dir;
    std::unique_ptr<CVirtualDrive> drive;
    std::unique_ptr<CSerialPort> port;
    // Refers to *port, so it must be destroyed before it; being declared later ensures that as
    // well.
    std::unique_ptr<CModbusRTUComm> transport;
    // Loaded afresh by init(), so a test may change an address without affecting the next.
    IdentityRegisters registers;
};

void TestIdentityRead::init()
{
    QVERIFY(dir.isValid());
    const QString path = db_file_path(DB_ROOT, QStringLiteral("Tovo200"), 3);
    const std::optional<CIdentityRule> rule = CIdentityRule::read(path);
    QVERIFY(rule);
    registers = rule->registers();
    drive = std::make_unique<CVirtualDrive>(load_sim_parameters(path), std::vector<int>{1, 2});
    // Must come before port_name() is used to set up the port.
    drive->start(dir.filePath(QStringLiteral("ttyIDENTITY")));
    port = std::make_unique<CSerialPort>();
    port->set_port(drive->port_name());
    port->set_timeout(1.0);
    port->open();
    transport = std::make_unique<CModbusRTUComm>(*port);
}

void TestIdentityRead::cleanup()
{
    transport.reset();
    port.reset();
    drive.reset();
}

IdentityReading TestIdentityRead::read(int node)
{
    // Splits the address into group and number: 0x0105 becomes 1 and 5.
    return read_identity([this, node](int reg) { return transport->ReadParam(node, reg >> 8, reg & 0xFF); },
                         registers);
}

void TestIdentityRead::each_node_reports_its_own()
{
    // Gives node 2 the product 300 and firmware 100; node 1 keeps the database's 200 and 110.
    drive->set_identity(*load_sim_identity(db_file_path(DB_ROOT, QStringLiteral("Tovo200"), 3)), 300, 100, 2);
    drive->clear_requests();

    const IdentityReading first = read(1);
    QCOMPARE(first.status, CCommInterface::STATUS_OK);
    QCOMPARE(first.identity, (DriveIdentity{200, 110}));
    const IdentityReading second = read(2);
    QCOMPARE(second.status, CCommInterface::STATUS_OK);
    QCOMPARE(second.identity, (DriveIdentity{300, 100}));

    const std::vector<CVirtualDrive::Request> requests = drive->requests();
    // Two registers for each of two nodes, all by function 3, so nothing is written.
    QCOMPARE(requests.size(), std::size_t{4});
    for (const CVirtualDrive::Request &request : requests)
        QCOMPARE(request.function, 3);
}

void TestIdentityRead::silent_drive_stops_after_the_first_read()
{
    // Shortened because this test waits out the whole timeout.
    port->set_timeout(0.2);
    drive->set_silent(true);
    drive->clear_requests();
    const IdentityReading reading = read(1);
    QCOMPARE(reading.status, CCommInterface::STATUS_TIMEOUT);
    QCOMPARE(reading.identity, DriveIdentity{});
    // The transport may ask again after a timeout; it never goes on to the firmware.
    for (const CVirtualDrive::Request &request : drive->requests()) {
        QCOMPARE(request.function, 3);
        QCOMPARE(request.reg, registers.product);
    }
}

void TestIdentityRead::missing_register_is_the_drive_refusal()
{
    // An address this drive lacks. The product is still readable, yet the result holds no
    // half-filled identity.
    registers.firmware = 0x0150;
    const IdentityReading reading = read(1);
    QCOMPARE(reading.status, CCommInterface::STATUS_NOT_EXIST);
    QCOMPARE(reading.identity, DriveIdentity{});
}

QTEST_GUILESS_MAIN(TestIdentityRead)
#include "tst_identity_read.moc"
