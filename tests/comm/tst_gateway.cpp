/*
 * Exchanges Modbus requests with TCP peers on loopback and checks both the result the caller gets
 * and the requests the peer saw. The peers are a thread that sends scripted bytes, a virtual drive
 * speaking either framing, and a listener whose queue is full. A test starts its peer first, hands
 * the address to a CSerialPort as a CGateway, opens the line and then works through a transport
 * that refers to that line. Opening does not connect; the connection is made when the line is
 * first used, so connection errors surface there.
 */
#include "BusScan.h"
#include "CommInterface.h"
#include "Crc.h"
#include "LineComm.h"
#include "ModbusTCPComm.h"
#include "ParamDbFixture.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Test tables keep their cells in QVariant, so the framing must be a registered metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(CGateway::Framing)

namespace {

// A listening socket on a loopback port the system picks.
int listen_on_loopback(int backlog, int &port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port field stays zero, which makes bind choose a free port.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The checks run left to right and stop at the first failure. qFatal ends the process, so
    // callers get a working descriptor and need no check of their own.
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(s, backlog) != 0)
        qFatal("cannot listen on loopback: %s", strerror(errno));
    // The chosen port is known to the system alone until getsockname reports it, in network byte
    // order.
    socklen_t size = sizeof where;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&where), &size);
    port = ntohs(where.sin_port);
    // The caller owns the descriptor and has to close it.
    return s;
}

// A Modbus TCP gateway that answers each request with the next scripted reply (the last one again
// once the script runs out), written as hexadecimal bytes in which "ID" stands for the request's
// transaction identifier and "OLD" for the one before it. An empty reply is silence. It records
// every request it receives.
class CScriptedGateway
{
public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns, even if serve() has not reached accept yet.
    explicit CScriptedGateway(QStringList script) : script(std::move(script))
    {
        listener = listen_on_loopback(1, tcp_port);
        if (::pipe(stop_pipe) != 0)
            qFatal("cannot create a pipe: %s", strerror(errno));
        thread = std::thread([this] { serve(); });
    }
    // The byte in the pipe wakes the thread from whichever wait it is in. It is never read back,
    // so a later wait sees it as well. The join comes before the closes because the thread still
    // polls these descriptors until it ends.
    ~CScriptedGateway()
    {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_pipe[1], &stop, 1);
        thread.join();
        for (const int s : {listener, stop_pipe[0], stop_pipe[1]})
            ::close(s);
    }
    CGateway gateway() const { return CGateway{QStringLiteral("127.0.0.1"), tcp_port, CGateway::Framing::Mbap}; }
    // Returns a copy made under the lock, since the serving thread may be appending at the same
    // moment.
    QList<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

private:
    // Waits for input on `s`; false when the test ends first.
    bool wait(int s)
    {
        // No time limit: a client that sends nothing is waited for until the destructor writes to
        // the pipe in the second slot.
        pollfd p[2] = {{s, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
        // The stop wins when both descriptors are ready, and a failed poll ends the wait too.
        return ::poll(p, 2, -1) > 0 && !(p[1].revents & POLLIN);
    }
    // TCP is a byte stream and may deliver a request in pieces, so this reads on until `n` bytes
    // are there. It gives false on a stop, on a closed connection and on a read error; the caller
    // then gives up the connection.
    bool read_exactly(int s, char *into, int n)
    {
        for (int done = 0; done < n;) {
            if (!wait(s))
                return false;
            const ssize_t got = ::read(s, into + done, size_t(n - done));
            if (got <= 0)
                return false;
            done += int(got);
        }
        return true;
    }
    // Serves a single connection, one request at a time, until the client closes it or the test
    // ends. A client that connects a second time gets no answer.
    void serve()
    {
        if (!wait(listener))
            return;
        const int client = ::accept(listener, nullptr, nullptr);
        for (;;) {
            // Transaction, protocol and length, two bytes each. The length counts what follows it,
            // unit included: 00 06 means six more bytes.
            char header[6];
            if (!read_exactly(client, header, 6))
                break;
            // The casts keep a byte of 0x80 or more from being sign-extended where char is signed.
            const int length = (quint8(header[4]) << 8) | quint8(header[5]);
            QByteArray rest(length, '\0');
            if (!read_exactly(client, rest.data(), length))
                break;
            QString reply;
            {
                std::lock_guard<std::mutex> guard(lock);
                // Recorded before the reply goes out, so a test that holds its answer also finds
                // the request in requests().
                received << QByteArray(header, 6) + rest;
                // Entries are taken off until one is left, and that one stays for all later
                // requests.
                reply = script.size() > 1 ? script.takeFirst() : script.value(0);
            }
            const int id = (quint8(header[0]) << 8) | quint8(header[1]);
            // Four digits with leading zeros. The mask wraps the predecessor of transaction 0 to
            // ffff instead of giving a negative number.
            const auto hex = [](int n) { return QStringLiteral("%1").arg(n & 0xFFFF, 4, 16, QChar('0')); };
            // For transaction 7, "ID 0000 0005 01 03 02 1234" becomes the eleven bytes 00 07 00 00
            // 00 05 01 03 02 12 34. One reply may hold several messages, which then arrive
            // together.
            reply.replace(QStringLiteral("OLD"), hex(id - 1)).replace(QStringLiteral("ID"), hex(id));
            const QByteArray bytes = QByteArray::fromHex(reply.remove(' ').toLatin1());
            // Without MSG_NOSIGNAL, a client that has already hung up would end the whole test
            // process with SIGPIPE.
            if (!bytes.isEmpty())
                ::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    QStringList script;
    int listener = -1;
    int tcp_port = 0;
    // Read end first, write end second.
    int stop_pipe[2] = {-1, -1};
    // Guards `received`, which both threads use; mutable so that the const requests() can take it.
    mutable std::mutex lock;
    QList<QByteArray> received;
    std::thread thread;
};

} // namespace

// The gateway kinds of line: the socket under the transports, Modbus TCP's own rules against a
// scripted gateway, and both framings against the virtual drive listening on loopback.
class TestGateway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls a slot ending in _data to fill the table for the slot of the same name, which
    // then runs once per row.
    void urls_data();
    void urls();
    void mbap_replies_data();
    void mbap_replies();
    void transactions_count_up();
    void drive_over_each_framing_data();
    void drive_over_each_framing();
    void scan_finds_the_units_data();
    void scan_finds_the_units();
    void dropped_connection_is_an_unplugged_line_data();
    void dropped_connection_is_an_unplugged_line();
    void refused_connection_names_the_gateway();
    void silent_host_ends_at_the_timeout();
    void connect_can_be_interrupted();

private:
    void start_drive(CGateway::Framing framing);
    QTemporaryDir dir;
    // Loaded once in initTestCase() and used for each drive that start_drive() builds.
    std::vector<SimParameter> parameters;
    // Lives on after a test until start_drive() replaces it, so a test that needs a drive starts
    // its own and inherits no registers or recorded requests.
    std::unique_ptr<CVirtualDrive> drive;
};

void TestGateway::initTestCase()
{
    QVERIFY(dir.isValid());
    parameters = load_sim_parameters(write_param_db(dir.filePath(QStringLiteral("fixture.db"))));
}

// Gives units 1 and 2 the same parameters. Port 0 asks for a free port, so tests take the actual
// address from port_name(). The drive has a framing enumeration of its own, hence the mapping.
void TestGateway::start_drive(CGateway::Framing framing)
{
    drive = std::make_unique<CVirtualDrive>(parameters, std::vector<int>{1, 2});
    drive->set_ramp_rate(0);
    drive->start_tcp(QStringLiteral("127.0.0.1"), 0,
                     framing == CGateway::Framing::Mbap ? CVirtualDrive::Framing::Mbap : CVirtualDrive::Framing::Rtu);
}

// Three outcomes are covered: plain port names give no gateway, well-formed urls give one, and
// malformed urls throw. In the throwing rows just the text and `valid` count; the remaining
// columns are filler that urls() does not look at.
void TestGateway::urls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("is_gateway");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("tcp_port");
    QTest::addColumn<CGateway::Framing>("framing");
    const auto M = CGateway::Framing::Mbap;
    const auto R = CGateway::Framing::Rtu;
    QTest::newRow("serial device") << "/dev/ttyUSB0" << false << true << "" << 0 << M;
    QTest::newRow("windows port") << "COM3" << false << true << "" << 0 << M;
    QTest::newRow("modbus tcp") << "tcp://192.168.1.10:502" << true << true << "192.168.1.10" << 502 << M;
    // Without a port in the url, 502 is filled in.
    QTest::newRow("default port") << "tcp://gw.plant.local" << true << true << "gw.plant.local" << 502 << M;
    QTest::newRow("rtu over tcp") << "rtu+tcp://10.0.0.5:4001" << true << true << "10.0.0.5" << 4001 << R;
    QTest::newRow("upper case scheme") << "TCP://10.0.0.5:1502" << true << true << "10.0.0.5" << 1502 << M;
    // The brackets belong to the url syntax and are not part of the host.
    QTest::newRow("ipv6") << "tcp://[::1]:1502" << true << true << "::1" << 1502 << M;
    QTest::newRow("no host") << "tcp://:502" << true << false << "" << 0 << M;
    QTest::newRow("port zero") << "tcp://host:0" << true << false << "" << 0 << M;
    QTest::newRow("port too high") << "tcp://host:65536" << true << false << "" << 0 << M;
    QTest::newRow("a path") << "tcp://host:502/x" << true << false << "" << 0 << M;
    QTest::newRow("unknown scheme") << "udp://host:502" << true << false << "" << 0 << M;
}

void TestGateway::urls()
{
    QFETCH(QString, text);
    QFETCH(bool, is_gateway);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, tcp_port);
    QFETCH(CGateway::Framing, framing);
    if (!valid) {
        QVERIFY_EXCEPTION_THROWN(CGateway::from_url(text), std::invalid_argument);
        // Nothing was parsed, so there is nothing to compare.
        return;
    }
    const std::optional<CGateway> gateway = CGateway::from_url(text);
    // An empty optional is a valid answer here: the text names a serial port, not a gateway.
    QCOMPARE(bool(gateway), is_gateway);
    if (!gateway)
        return;
    QCOMPARE(gateway->host, host);
    QCOMPARE(gateway->tcp_port, tcp_port);
    QCOMPARE(gateway->framing, framing);
    // The url written back reads as the same gateway.
    QCOMPARE(CGateway::from_url(gateway->url()), gateway);
}

// The request counts show how a reply was judged. One means it settled the matter, two that the
// first was rejected and the repeat accepted, four that all attempts were used up. A script with
// one entry repeats it for each attempt.
void TestGateway::mbap_replies_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("value");
    // How often the request went out.
    QTest::addColumn<int>("requests");
    // Length 5 covers unit 01, function 03, byte count 02 and the two data bytes 12 34.
    const QString good = QStringLiteral("ID 0000 0005 01 03 02 1234");
    const int OK = CCommInterface::STATUS_OK;
    const int GARBLED = CCommInterface::STATUS_TRANSMISSION_ERROR;
    const int TIMEOUT = CCommInterface::STATUS_TIMEOUT;
    QTest::newRow("good read") << QStringList{good} << false << OK << qint64(0x1234) << 1;
    // A write is confirmed by its echo: 01F4 is 500. The address 8105 is register 0105 with the
    // top bit set, as the write with a true last argument sends it.
    QTest::newRow("write echoed") << QStringList{"ID 0000 0006 01 06 81 05 01F4"} << true << OK << qint64(500) << 1;
    // Both messages arrive in one go. The stale one must be skipped and the next one read without
    // a new request, otherwise the value would be 0x9999 or the count 2.
    QTest::newRow("late reply of an earlier transaction first")
        << QStringList{"OLD 0000 0005 01 03 02 9999 " + good} << false << OK << qint64(0x1234) << 1;
    QTest::newRow("another unit first") << QStringList{"ID 0000 0005 02 03 02 9999 " + good} << false << OK
                                        << qint64(0x1234) << 1;
    // A reply for someone else is passed over, not counted as damage, so the result is a timeout
    // and not a transmission error.
    QTest::newRow("only another unit answers") << QStringList{"ID 0000 0005 02 03 02 9999"} << false << TIMEOUT
                                               << qint64(0) << 4;
    QTest::newRow("only an earlier transaction answers") << QStringList{"OLD 0000 0005 01 03 02 9999"} << false
                                                         << TIMEOUT << qint64(0) << 4;
    // 83 is function 03 with the top bit set, which marks an exception. Code 02 is a final answer,
    // so repeating the request would be pointless.
    QTest::newRow("refusal judged at once") << QStringList{"ID 0000 0003 01 83 02"} << false
                                            << CCommInterface::STATUS_NOT_EXIST << qint64(0) << 1;
    QTest::newRow("refused write") << QStringList{"ID 0000 0003 01 86 21"} << true
                                   << CCommInterface::STATUS_RANGE_EXCEED << qint64(0) << 1;
    // Code 06 means busy, the one refusal here that is followed by a repeat which succeeds.
    QTest::newRow("busy drive asked again") << QStringList{"ID 0000 0003 01 83 06", good} << false << OK
                                            << qint64(0x1234) << 2;
    // Code 0B is the gateway's report that the unit did not respond, so it ends like silence:
    // repeated, then a timeout.
    QTest::newRow("drive behind the gateway silent") << QStringList{"ID 0000 0003 01 83 0B"} << false << TIMEOUT
                                                     << qint64(0) << 4;
    QTest::newRow("no reply") << QStringList{""} << false << TIMEOUT << qint64(0) << 4;
    // Four bytes are less than a header. The attempt fails, and the leftovers must not be joined
    // to the reply that follows.
    QTest::newRow("short header") << QStringList{"ID 0000", good} << false << OK << qint64(0x1234) << 2;
    QTest::newRow("other protocol") << QStringList{"ID 0001 0005 01 03 02 1234", good} << false << OK
                                    << qint64(0x1234) << 2;
    // Length 1 has room for the unit but not for a function code.
    QTest::newRow("length field too short for a unit and function")
        << QStringList{"ID 0000 0001 01", good} << false << OK << qint64(0x1234) << 2;
    // 0xFF is 255, while a unit and the largest PDU of 253 bytes make 254.
    QTest::newRow("length field beyond any PDU") << QStringList{"ID 0000 00FF 01 03 02 1234", good} << false << OK
                                                 << qint64(0x1234) << 2;
    // The length promises nine bytes but five follow.
    QTest::newRow("length field longer than the message")
        << QStringList{"ID 0000 0009 01 03 02 1234", good} << false << OK << qint64(0x1234) << 2;
    // Length 4 cuts off the final 34, leaving one data byte where the byte count says two. The
    // stray 34 must not be taken for the start of the next reply.
    QTest::newRow("length field shorter than the message")
        << QStringList{"ID 0000 0004 01 03 02 1234", good} << false << OK << qint64(0x1234) << 2;
    // Here length and byte count agree with each other, but one register needs two bytes.
    QTest::newRow("byte count of another width") << QStringList{"ID 0000 0004 01 03 01 12", good} << false << OK
                                                 << qint64(0x1234) << 2;
    // 01F5 is 501, not the 500 that was written, so the echo does not confirm this write.
    QTest::newRow("echo of another write") << QStringList{"ID 0000 0006 01 06 81 05 01F5"} << true << GARBLED
                                           << qint64(0) << 4;
    QTest::newRow("always garbled") << QStringList{"ID 0001 0005 01 03 02 1234"} << false << GARBLED << qint64(0)
                                    << 4;
}

// Runs one request against the script, then checks the result as well as the exact bytes sent. The
// short timeout matters because the rows ending in a timeout wait through four attempts.
void TestGateway::mbap_replies()
{
    QFETCH(QStringList, script);
    QFETCH(bool, write);
    QFETCH(int, status);
    QFETCH(qint64, value);
    QFETCH(int, requests);
    CScriptedGateway gateway(script);
    CSerialPort line;
    line.set_gateway(gateway.gateway());
    line.set_timeout(0.2);
    line.open();
    CModbusTCPComm transport(line);
    // Asked for before the exchange: it is the identifier the coming request must carry, in its
    // repeats too.
    const quint16 id = transport.next_transaction();
    const CommResult got = write ? transport.WriteParam(1, 1, 5, 500, true) : transport.ReadParam(1, 1, 5);
    QCOMPARE(got.status, status);
    QCOMPARE(got.value, value);
    const QList<QByteArray> sent = gateway.requests();
    QCOMPARE(sent.size(), requests);
    // The read asks for one register at 0105, group 1 in the high byte and number 5 in the low
    // one. The placeholder takes the identifier as four hex digits.
    const QString expected = write ? QStringLiteral("%1 0000 0006 01 06 81 05 01F4")
                                   : QStringLiteral("%1 0000 0006 01 03 01 05 0001");
    // Every attempt is the same request under one transaction identifier.
    for (const QByteArray &request : sent)
        QCOMPARE(request.toHex().toUpper(),
                 QString(expected.arg(id, 4, 16, QChar('0'))).remove(' ').toLatin1().toUpper());
}

// A new exchange takes a new identifier, unlike a repeat. All three reads must share one
// connection, since the scripted gateway accepts no second one.
void TestGateway::transactions_count_up()
{
    CScriptedGateway gateway({QStringLiteral("ID 0000 0005 01 03 02 0001")});
    CSerialPort line;
    line.set_gateway(gateway.gateway());
    line.set_timeout(1.0);
    line.open();
    CModbusTCPComm transport(line);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(transport.ReadParam(1, 1, 5).status, CCommInterface::STATUS_OK);
    const QList<QByteArray> sent = gateway.requests();
    QCOMPARE(sent.size(), 3);
    // Byte 1 is the low half of the identifier. The outer cast lets FF be followed by 00.
    for (int i = 1; i < sent.size(); ++i)
        QCOMPARE(quint8(sent[i][1]), quint8(sent[i - 1][1] + 1));
}

// Also fills the tables of the scan and dropped connection tests.
void TestGateway::drive_over_each_framing_data()
{
    QTest::addColumn<CGateway::Framing>("framing");
    QTest::newRow("modbus tcp") << CGateway::Framing::Mbap;
    QTest::newRow("rtu over tcp") << CGateway::Framing::Rtu;
}

// The same calls must behave alike under both framings, with CLineComm picking the transport from
// the line's gateway. The order of the five exchanges matters, as the recorded requests are
// checked by position further down.
void TestGateway::drive_over_each_framing()
{
    QFETCH(CGateway::Framing, framing);
    start_drive(framing);
    CSerialPort line;
    const std::optional<CGateway> gateway = CGateway::from_url(drive->port_name());
    QVERIFY(gateway);
    QCOMPARE(gateway->framing, framing);
    line.set_gateway(gateway);
    line.set_timeout(1.0);
    line.open();
    CLineComm transport(line);
    QCOMPARE(transport.ReadParam(1, 1, 5), (CommResult{0, 1000, 1000.0}));
    // A register has 16 bits, so -5 travels as FFFB, which is 65531 unless read as signed.
    QCOMPARE(transport.ReadParam(2, 1, 6, CCommInterface::PARAM_TYPE_SIGNED).value, qint64(-5));
    QCOMPARE(transport.WriteParam(1, 1, 5, 700, true).status, CCommInterface::STATUS_OK);
    QCOMPARE(drive->register_value(1, 0x0105), 700);
    QCOMPARE(drive->stored(1, 0x0105), 1);
    // Unit 2 keeps its value, so the write reached the addressed unit alone.
    QCOMPARE(drive->register_value(2, 0x0105), 1000);
    QCOMPARE(transport.WriteParam(1, 1, 5, 5001, true).status, CCommInterface::STATUS_RANGE_EXCEED);
    QCOMPARE(transport.ReadParam(1, 1, 99).status, CCommInterface::STATUS_NOT_EXIST);
    // Each request reached the drive once, as the frame a serial line would have carried.
    const std::vector<CVirtualDrive::Request> received = drive->requests();
    // Three reads and two writes, the refused ones included; a repeat would raise the count.
    QCOMPARE(int(received.size()), 5);
    // The third request is the accepted write, 02BC being 700. The drive records it with a CRC
    // under either framing, though Modbus TCP sends none.
    QCOMPARE(received[2].frame, ModbusCrc::append_to(QByteArray::fromHex("01 06 81 05 02 BC")));
    // The identifier exists in Modbus TCP alone; a request in RTU framing is recorded with a
    // negative one.
    for (const CVirtualDrive::Request &request : received)
        QCOMPARE(request.transaction >= 0, framing == CGateway::Framing::Mbap);
}

void TestGateway::scan_finds_the_units_data()
{
    drive_over_each_framing_data();
}

void TestGateway::scan_finds_the_units()
{
    QFETCH(CGateway::Framing, framing);
    start_drive(framing);
    // Sets unit 1 apart from unit 2: the scan reports this register as the node's code, 7 here and
    // 0 for the other.
    drive->set_register(1, 0x0100, 7);
    CSerialPort line;
    line.set_gateway(CGateway::from_url(drive->port_name()));
    line.set_timeout(1.0);
    line.open();
    CBusScan::Plan plan = CBusScan::default_plan();
    // Nodes 3 and 4 do not exist on the drive, so half the range stays silent.
    plan.first_node = 1;
    plan.last_node = 4;
    plan.node_timeout = std::chrono::milliseconds(300);
    plan.read_registers = {0x0105};
    const std::atomic<bool> cancel{false};
    int total = 0;
    // The progress callback keeps the latest total, and `cancel` stays false so the scan runs to
    // its end.
    const std::vector<ScanHit> hits = CBusScan(line).run(plan, [&](int, int of) { total = of; }, cancel);
    // One pass over the units, whatever baud rates and parities the plan names.
    QCOMPARE(total, 4);
    const std::vector<ScanNode> nodes = scan_nodes(hits);
    QCOMPARE(int(nodes.size()), 2);
    QCOMPARE(nodes[0].node, 1);
    QCOMPARE(nodes[1].node, 2);
    QCOMPARE(int(nodes[0].answers.size()), 1);
    QCOMPARE(nodes[0].answers[0].code, 7);
    QCOMPARE(nodes[0].answers[0].registers, (std::vector<CommResult>{CommResult{0, 1000, 1000.0}}));
    QCOMPARE(nodes[1].answers[0].code, 0);
    // Each unit was asked once, the silent ones too.
    QCOMPARE(int(drive->requests().size()), 4 + 2);
}

void TestGateway::dropped_connection_is_an_unplugged_line_data()
{
    drive_over_each_framing_data();
}

// A lost connection has to surface as CSerialError, as an unplugged cable does, and not as a
// status. One transport serves the whole test: it refers to the line, so it keeps working after
// the line is closed and opened again.
void TestGateway::dropped_connection_is_an_unplugged_line()
{
    QFETCH(CGateway::Framing, framing);
    start_drive(framing);
    CSerialPort line;
    line.set_gateway(CGateway::from_url(drive->port_name()));
    line.set_timeout(1.0);
    line.open();
    CLineComm transport(line);
    // Connects the line and leaves 700 in the drive, the value the last read looks for.
    QCOMPARE(transport.WriteParam(1, 1, 5, 700, true).status, 0);
    drive->close_line();
    try {
        transport.ReadParam(1, 1, 5);
        QFAIL("a read on a dropped connection returned");
    } catch (const CSerialError &error) {
        QVERIFY2(QString::fromLocal8Bit(error.what()).contains(drive->port_name()), error.what());
        QCOMPARE(error.port(), drive->port_name());
    }
    // The failed read leaves the line marked as hung up, so a caller can tell this from a drive
    // that is silent.
    QVERIFY(line.hung_up());
    // Opening succeeds even with the gateway gone, as it makes no connection.
    line.close();
    line.open();
    // Nobody listens: the next exchange names the gateway it cannot reach.
    QVERIFY_EXCEPTION_THROWN(transport.ReadParam(1, 1, 5), CSerialError);
    line.close();

    // The gateway back on the same port, with the drive's memory intact: connecting again needs
    // no restart.
    drive->reopen_line();
    line.open();
    QCOMPARE(transport.ReadParam(1, 1, 5), (CommResult{0, 700, 700.0}));
}

void TestGateway::refused_connection_names_the_gateway()
{
    // Listening and closing again yields a port number with nobody behind it, so the connect is
    // refused at once.
    int free_port = 0;
    ::close(listen_on_loopback(1, free_port));
    CSerialPort line;
    line.set_gateway(CGateway{QStringLiteral("127.0.0.1"), free_port, CGateway::Framing::Mbap});
    line.set_timeout(0.1);
    // Opening touches no network: the GUI thread never waits for a gateway.
    line.open();
    QVERIFY(line.is_open());
    try {
        CLineComm(line).ReadParam(1, 1, 5);
        QFAIL("a read without a gateway returned");
    } catch (const CSerialError &error) {
        const QString message = QString::fromLocal8Bit(error.what());
        QVERIFY2(message.contains(QStringLiteral("tcp://127.0.0.1:%1").arg(free_port)), error.what());
        QVERIFY2(message.contains(QStringLiteral("cannot connect to the gateway")), error.what());
    }
}

namespace {

// A gateway that takes no connection: its accept queue is full, so the system drops further
// handshakes and a connect waits as for a host that does not answer.
struct CSilentHost
{
    int listener = -1;
    int tcp_port = 0;
    std::vector<int> queued;
    // Leaves the listener full by connecting to it and never accepting.
    CSilentHost()
    {
        listener = listen_on_loopback(0, tcp_port);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        where.sin_port = htons(quint16(tcp_port));
        // The queue holds backlog + 1 connections; a few more fill it whatever the system adds.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because connects beyond the queue's capacity would otherwise hang the
            // constructor. Their results are ignored: staying unfinished is what is wanted.
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(s, reinterpret_cast<sockaddr *>(&where), sizeof where);
            // Kept open until the destructor. The unfinished ones also show up in handshakes_to(),
            // so a caller has to count from a baseline.
            queued.push_back(s);
        }
    }
    ~CSilentHost()
    {
        for (const int s : queued)
            ::close(s);
        ::close(listener);
    }
};

// How many connections to this loopback port wait for their handshake (SYN_SENT).
int handshakes_to(int tcp_port)
{
    // The Linux table of IPv4 TCP sockets, one per row.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/net/tcp");
    // The table writes ports as four upper-case hex digits, so port 40000 is looked up as ":9C40".
    const QString remote_port = QStringLiteral(":%1").arg(tcp_port, 4, 16, QChar('0')).toUpper();
    int waiting = 0;
    for (const QByteArray &row : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(row).simplified().split(' ');
        // After splitting, field 2 is the remote address with its port and field 3 the state,
        // where 02 is SYN_SENT. The size check drops the empty last row, and the heading row
        // matches neither condition.
        if (fields.size() > 3 && fields[2].endsWith(remote_port) && fields[3] == QLatin1String("02"))
            ++waiting;
    }
    return waiting;
}

} // namespace

void TestGateway::silent_host_ends_at_the_timeout()
{
    CSilentHost host;
    CSerialPort line;
    line.set_gateway(CGateway{QStringLiteral("127.0.0.1"), host.tcp_port, CGateway::Framing::Rtu});
    line.set_timeout(0.1);
    line.open();
    try {
        // Needs a connection but sends no request, so the failure comes from the connect itself.
        line.reset_input_buffer();
        QFAIL("a connect to a silent host returned");
    } catch (const CSerialError &error) {
        QVERIFY2(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("did not answer")), error.what());
    }
}

// The wait in the connect must end when another thread calls interrupt(), and must end with
// CSerialInterrupted, not an ordinary line error.
void TestGateway::connect_can_be_interrupted()
{
    CSilentHost host;
    CSerialPort line;
    line.set_gateway(CGateway{QStringLiteral("127.0.0.1"), host.tcp_port, CGateway::Framing::Mbap});
    // Far longer than the test may take: only the interrupt ends the wait.
    line.set_timeout(600.0);
    line.open();
    // The host's own unfinished connects are already in the table, so a rise above this count is
    // what reveals the new one.
    const int before = handshakes_to(host.tcp_port);
    std::atomic<bool> interrupted{false};
    // Both kinds of exception are caught, as one leaving the thread function would terminate the
    // process. Any other line error leaves the flag false and fails the last check.
    std::thread connecting([&] {
        try {
            line.reset_input_buffer();
        } catch (const CSerialInterrupted &) {
            interrupted = true;
        } catch (const CSerialError &) {
        }
    });
    // Interrupted while its handshake is under way, which the system's table of connections shows.
    QTRY_VERIFY_WITH_TIMEOUT(handshakes_to(host.tcp_port) > before, 60000);
    line.interrupt();
    // Joined before the flag is read, so the thread has finished setting it.
    connecting.join();
    QVERIFY(interrupted);
}

// Runs without a GUI, so no display is needed. The moc file follows because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
