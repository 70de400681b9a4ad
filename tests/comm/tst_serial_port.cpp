#include "SerialPort.h"

#include "DeniedDevice.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The far end of a line: a bare pseudo-terminal, independent of the virtual drive.
class CPtyPeer
{
public:
    CPtyPeer()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            qFatal("cannot open a pseudo-terminal");
        device = QString::fromLocal8Bit(::ptsname(master));
    }
    ~CPtyPeer() { hang_up(); }

    void send(const QByteArray &bytes) const
    {
        if (::write(master, bytes.constData(), size_t(bytes.size())) != bytes.size())
            qFatal("cannot write to the pseudo-terminal");
    }
    QByteArray receive(int n) const
    {
        QByteArray got;
        while (got.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char chunk[64];
            const ssize_t r = ::read(master, chunk, sizeof chunk);
            if (r <= 0)
                break;
            got.append(chunk, int(r));
        }
        return got;
    }
    void hang_up()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    int master = -1;
    QString device;
};

// A second look at the device: the line settings and the input queue it shares with the port.
class CDeviceView
{
public:
    explicit CDeviceView(const QString &device)
        : fd(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~CDeviceView() { ::close(fd); }
    termios settings() const
    {
        termios t{};
        ::tcgetattr(fd, &t);
        return t;
    }
    int waiting() const
    {
        int n = -1;
        ::ioctl(fd, FIONREAD, &n);
        return n;
    }
    int fd;
};

void configure(CSerialPort &port, const QString &device, double timeout)
{
    port.set_port(device);
    port.set_baudrate(19200);
    port.set_parity(QStringLiteral("E"));
    port.set_stopbits(2);
    port.set_timeout(timeout);
}

// A port opened on a bare pseudo-terminal, with a second look at the same device.
struct COpenLine
{
    explicit COpenLine(double timeout)
    {
        configure(port, peer.device, timeout);
        port.open();
    }
    CPtyPeer peer;
    CSerialPort port;
    CDeviceView view{peer.device};
};

// A thread that runs one call on the port and keeps what it threw. While the call waits, the thread
// sleeps in the kernel: the only place where it can, so that the test knows the wait has begun.
class CBlockedCall
{
public:
    explicit CBlockedCall(std::function<void()> call)
        : worker([this, call] {
            tid = pid_t(::syscall(SYS_gettid));
            try {
                call();
            } catch (const CSerialInterrupted &) {
                outcome = "interrupted";
            } catch (const std::exception &e) {
                outcome = e.what();
            }
            if (outcome.empty())
                outcome = "returned";
            finished = true;
        })
    {
    }
    ~CBlockedCall() { worker.join(); }

    bool is_waiting() const
    {
        const pid_t id = tid;
        if (id == 0 || finished)
            return false;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "tid (name) S ...": the state follows the name's closing parenthesis.
        const QByteArray text = stat.readAll();
        const int after_name = text.lastIndexOf(')');
        return after_name > 0 && text.mid(after_name + 2, 1) == "S";
    }

    std::atomic<pid_t> tid{0};
    std::atomic<bool> finished{false};
    std::string outcome;

private:
    std::thread worker;
};

} // namespace

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void setters_refuse_bad_values_data();
    void setters_refuse_bad_values();
    void setters_hold_what_the_line_can_take();
    void open_failures_data();
    void open_failures();
    void closed_port_refuses_io();
    void read_returns_once_the_bytes_arrived();
    void read_returns_what_arrived_by_the_timeout();
    void read_frame_ends_with_the_frame();
    void zero_timeout_returns_at_once();
    void reset_discards_pending_input();
    void write_reaches_the_line();
    void line_settings_data();
    void line_settings();
    void changed_settings_wait_for_the_next_exchange();
    void hang_up_raises();
    void even_parity_line_opens_again();
    void interrupt_ends_a_waiting_read_data();
    void interrupt_ends_a_waiting_read();
    void interrupt_ends_a_blocked_write();
    void interrupted_port_refuses_io_until_cleared();
    void extra_ports_are_listed();
};

// The kernel keeps a pseudo-terminal's parity bit clear and refused the even-parity settings on a
// second open; the virtual drive's line must open as often as the user connects.
void TestSerialPort::even_parity_line_opens_again()
{
    CPtyPeer peer;
    CSerialPort port;
    configure(port, peer.device, 0.05);
    for (int attempt = 0; attempt < 3; ++attempt) {
        port.open();
        port.write(QByteArrayLiteral("\x01\x03"));
        QCOMPARE(peer.receive(2), QByteArrayLiteral("\x01\x03"));
        port.close();
    }
}

void TestSerialPort::setters_refuse_bad_values_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("negative baud") << "baud" << QVariant(-9600);
    QTest::newRow("zero baud") << "baud" << QVariant(0);
    QTest::newRow("parity X") << "parity" << QVariant("X");
    QTest::newRow("lower-case parity") << "parity" << QVariant("e");
    QTest::newRow("empty parity") << "parity" << QVariant("");
    QTest::newRow("stop bits 0") << "stopbits" << QVariant(0);
    QTest::newRow("stop bits 3") << "stopbits" << QVariant(3);
    QTest::newRow("negative timeout") << "timeout" << QVariant(-0.01);
    QTest::newRow("NaN timeout") << "timeout" << QVariant(std::nan(""));
    QTest::newRow("infinite timeout") << "timeout" << QVariant(std::numeric_limits<double>::infinity());
}

void TestSerialPort::setters_refuse_bad_values()
{
    QFETCH(QString, setting);
    QFETCH(QVariant, value);
    CSerialPort port;
    configure(port, QStringLiteral("/dev/ttyS9"), 0.5);
    const auto apply = [&] {
        if (setting == "baud")
            port.set_baudrate(value.toInt());
        else if (setting == "parity")
            port.set_parity(value.toString());
        else if (setting == "stopbits")
            port.set_stopbits(value.toInt());
        else
            port.set_timeout(value.toDouble());
    };
    QVERIFY_EXCEPTION_THROWN(apply(), std::invalid_argument);
    QCOMPARE(port.port(), std::optional<QString>(QStringLiteral("/dev/ttyS9")));
    QCOMPARE(port.baudrate(), 19200);
    QCOMPARE(port.parity(), QStringLiteral("E"));
    QCOMPARE(port.stopbits(), 2);
    QCOMPARE(port.timeout(), std::optional<double>(0.5));
    QCOMPARE(port.bytesize(), 8);
}

void TestSerialPort::setters_hold_what_the_line_can_take()
{
    CSerialPort port;
    QVERIFY(!port.port());
    QVERIFY(!port.timeout());
    QCOMPARE(port.baudrate(), 9600);
    QCOMPARE(port.stopbits(), 1);
    // A project file may carry a rate the dialog does not list; the object holds it.
    port.set_baudrate(14400);
    QCOMPARE(port.baudrate(), 14400);
    for (const char *letter : {"N", "E", "O", "M", "S"}) {
        port.set_parity(QString::fromLatin1(letter));
        QCOMPARE(port.parity(), QString::fromLatin1(letter));
    }
    port.set_timeout(0.0);
    QCOMPARE(port.timeout(), std::optional<double>(0.0));
    port.set_timeout(std::nullopt);
    QVERIFY(!port.timeout());
    port.set_port(QString());
    QCOMPARE(port.port(), std::optional<QString>(QString()));
}

void TestSerialPort::open_failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::newRow("empty name") << "" << 9600 << "No serial port chosen" << int(CSerialError::OTHER);
    QTest::newRow("missing device") << "/dev/tovo-no-such-port" << 9600 << "/dev/tovo-no-such-port: cannot open"
                                    << int(CSerialError::NO_SUCH_DEVICE);
    QTest::newRow("bare missing name") << "ttyTOVO-none" << 9600 << "ttyTOVO-none: cannot open"
                                       << int(CSerialError::NO_SUCH_DEVICE);
    QTest::newRow("not a terminal") << "/dev/null" << 9600 << "/dev/null: not a serial device"
                                    << int(CSerialError::OTHER);
    QTest::newRow("rate the system cannot set") << "pty" << 14400 << "baud rate 14400 is not supported"
                                                << int(CSerialError::OTHER);
    QTest::newRow("held by another port") << "held pty" << 9600 << "Device or resource busy"
                                          << int(CSerialError::BUSY);
    QTest::newRow("no permission") << "denied pty" << 9600 << "the 'dialout' group"
                                   << int(CSerialError::PERMISSION_DENIED);
}

void TestSerialPort::open_failures()
{
    QFETCH(QString, name);
    QFETCH(int, baud);
    QFETCH(QString, message);
    QFETCH(int, kind);
    CPtyPeer peer;
    // Another program on the line: here another port object, which holds the line's lock.
    CSerialPort holder;
    if (name == "held pty") {
        holder.set_port(peer.device);
        holder.open();
    }
    std::unique_ptr<CDeniedDevice> denied;
    if (name == "denied pty")
        denied = std::make_unique<CDeniedDevice>(peer.device);
    CSerialPort port;
    port.set_port(name.endsWith("pty") ? peer.device : name);
    port.set_baudrate(baud);
    try {
        port.open();
        QFAIL("open() did not fail");
    } catch (const CSerialError &error) {
        denied.reset();
        QVERIFY2(QString::fromStdString(error.what()).contains(message), error.what());
        QCOMPARE(int(error.kind()), kind);
        if (kind != CSerialError::OTHER)
            QCOMPARE(error.port(), port.port().value());
    }
    QVERIFY(!port.is_open());
    // Once the holder lets go, the line is free again.
    if (holder.is_open()) {
        holder.close();
        port.open();
        QVERIFY(port.is_open());
    }
}

void TestSerialPort::closed_port_refuses_io()
{
    CSerialPort port;
    QVERIFY_EXCEPTION_THROWN(port.reset_input_buffer(), CSerialError);
    QVERIFY_EXCEPTION_THROWN(port.write("x"), CSerialError);
    QVERIFY_EXCEPTION_THROWN(port.read(1), CSerialError);
}

void TestSerialPort::read_returns_once_the_bytes_arrived()
{
    COpenLine line(30.0);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    std::thread far_end([&peer] {
        peer.send("\x01\x03\x02");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peer.send("\x03\xE8\xB8\xFA");
    });
    QElapsedTimer clock;
    clock.start();
    const QByteArray got = port.read(7);
    far_end.join();
    QCOMPARE(got, QByteArray::fromHex("010302" "03e8b8fa"));
    // Far below the 30 s timeout: the read did not wait for it.
    QVERIFY(clock.elapsed() < 10000);
}

void TestSerialPort::read_returns_what_arrived_by_the_timeout()
{
    COpenLine line(0.2);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    peer.send("\x01\x83\x02");
    QCOMPARE(port.read(7), QByteArray("\x01\x83\x02"));
    QCOMPARE(port.read(7), QByteArray());
}

// The frame's length is known only from its first bytes; once they are in, the read ends with the
// frame and leaves what follows it on the line.
void TestSerialPort::read_frame_ends_with_the_frame()
{
    COpenLine line(30.0);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    QList<QByteArray> asked;
    const CSerialPort::FrameLength length = [&asked](const QByteArray &arrived) {
        asked << arrived;
        // Until the function code is in, no more than the shorter frame.
        return arrived.size() < 2 || (quint8(arrived[1]) & 0x80) ? 5 : 7;
    };
    std::thread far_end([&peer] {
        peer.send("\x01");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peer.send(QByteArray::fromHex("8302c0f1" "0103"));
    });
    QElapsedTimer clock;
    clock.start();
    const QByteArray got = port.read_frame(length);
    far_end.join();
    QCOMPARE(got, QByteArray::fromHex("018302c0f1"));
    // Far below the 30 s timeout: the read did not wait for the 7 bytes of a whole read reply.
    QVERIFY(clock.elapsed() < 10000);
    // Asked before anything arrived and again with the frame whole.
    QCOMPARE(asked.first(), QByteArray());
    QCOMPARE(asked.last(), got);
    QTRY_COMPARE(line.view.waiting(), 2);
    QCOMPARE(port.read(2), QByteArray::fromHex("0103"));
}

void TestSerialPort::zero_timeout_returns_at_once()
{
    COpenLine line(0.0);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    const CDeviceView &view = line.view;
    QCOMPARE(port.read(7), QByteArray());
    peer.send("AB");
    QTRY_COMPARE(view.waiting(), 2);
    QCOMPARE(port.read(7), QByteArray("AB"));
}

void TestSerialPort::reset_discards_pending_input()
{
    COpenLine line(0.05);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    const CDeviceView &view = line.view;
    peer.send("stale");
    QTRY_COMPARE(view.waiting(), 5);
    port.reset_input_buffer();
    QCOMPARE(view.waiting(), 0);
    QCOMPARE(port.read(5), QByteArray());
    peer.send("fresh");
    QCOMPARE(port.read(5), QByteArray("fresh"));
}

void TestSerialPort::write_reaches_the_line()
{
    COpenLine line(0.05);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    const QByteArray request = QByteArray::fromHex("0103010500" "0195f7");
    port.write(request);
    QCOMPARE(peer.receive(request.size()), request);
}

void TestSerialPort::line_settings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("stopbits");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("parity_flags");
    QTest::newRow("9600 N 1") << 9600 << "N" << 1 << int(B9600) << 0;
    QTest::newRow("19200 E 1") << 19200 << "E" << 1 << int(B19200) << int(PARENB);
    QTest::newRow("115200 O 2") << 115200 << "O" << 2 << int(B115200) << int(PARENB | PARODD);
    QTest::newRow("1200 M 1") << 1200 << "M" << 1 << int(B1200) << int(PARENB | PARODD | CMSPAR);
    QTest::newRow("57600 S 2") << 57600 << "S" << 2 << int(B57600) << int(PARENB | CMSPAR);
}

void TestSerialPort::line_settings()
{
    QFETCH(int, baud);
    QFETCH(QString, parity);
    QFETCH(int, stopbits);
    QFETCH(int, speed);
    QFETCH(int, parity_flags);
    CPtyPeer peer;
    CSerialPort port;
    port.set_port(peer.device);
    port.set_baudrate(baud);
    port.set_parity(parity);
    port.set_stopbits(stopbits);
    port.open();
    const termios t = CDeviceView(peer.device).settings();
    QCOMPARE(int(cfgetospeed(&t)), speed);
    // The pseudo-terminal driver drops PARENB from whatever it is given; the other parity bits stay.
    QCOMPARE(int(t.c_cflag & (PARODD | CMSPAR)), int(parity_flags & ~PARENB));
    QCOMPARE(bool(t.c_cflag & CSTOPB), stopbits == 2);
    QCOMPARE(int(t.c_cflag & CSIZE), int(CS8));
    QCOMPARE(int(t.c_lflag & (ICANON | ECHO | ISIG)), 0);
    QCOMPARE(int(t.c_iflag & (IXON | IXOFF | ICRNL)), 0);
}

void TestSerialPort::changed_settings_wait_for_the_next_exchange()
{
    COpenLine line(0.05);
    CSerialPort &port = line.port;
    const CDeviceView &view = line.view;
    port.set_baudrate(38400);
    port.set_parity(QStringLiteral("O"));
    port.set_stopbits(1);
    // Not between a request and its reply: the line keeps its settings until the next exchange.
    port.write("x");
    termios t = view.settings();
    QCOMPARE(int(cfgetospeed(&t)), int(B19200));
    QVERIFY(!(t.c_cflag & PARODD));
    QVERIFY(t.c_cflag & CSTOPB);
    port.reset_input_buffer();
    t = view.settings();
    QCOMPARE(int(cfgetospeed(&t)), int(B38400));
    QVERIFY(t.c_cflag & PARODD);
    QVERIFY(!(t.c_cflag & CSTOPB));

    // A rate the system cannot set is refused when it would reach the line.
    port.set_baudrate(14400);
    QVERIFY_EXCEPTION_THROWN(port.reset_input_buffer(), CSerialError);
}

void TestSerialPort::hang_up_raises()
{
    COpenLine line(5.0);
    CPtyPeer &peer = line.peer;
    CSerialPort &port = line.port;
    peer.hang_up();
    QElapsedTimer clock;
    clock.start();
    try {
        port.read(7);
        QFAIL("read() on a hung-up line did not raise");
    } catch (const CSerialError &error) {
        QVERIFY2(QString::fromStdString(error.what()).contains("disconnected"), error.what());
    }
    // Raised at once, not after the 5 s timeout as a silent line would be.
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY_EXCEPTION_THROWN(port.write("x"), CSerialError);
}

void TestSerialPort::interrupt_ends_a_waiting_read_data()
{
    QTest::addColumn<double>("timeout");
    QTest::addColumn<QByteArray>("arrived");
    // The longest timeout the settings dialog offers; a read of four attempts would take 400 s.
    QTest::newRow("long timeout, silent line") << 99.99 << QByteArray();
    QTest::newRow("long timeout, part of a reply") << 99.99 << QByteArray("\x01\x03\x02");
    // No timeout: the read would wait without limit.
    QTest::newRow("no timeout") << -1.0 << QByteArray();
}

void TestSerialPort::interrupt_ends_a_waiting_read()
{
    QFETCH(double, timeout);
    QFETCH(QByteArray, arrived);
    COpenLine line(1.0);
    line.port.set_timeout(timeout < 0 ? std::nullopt : std::optional<double>(timeout));
    if (!arrived.isEmpty()) {
        line.peer.send(arrived);
        QTRY_COMPARE(line.view.waiting(), arrived.size());
    }
    CBlockedCall reader([&line] { line.port.read(7); });
    QTRY_VERIFY(reader.is_waiting());
    QElapsedTimer clock;
    clock.start();
    line.port.interrupt();
    QTRY_VERIFY(reader.finished);
    QCOMPARE(reader.outcome, std::string("interrupted"));
    QVERIFY(line.port.is_interrupted());
    // Not after the timeout: the wait was cut short.
    QVERIFY(clock.elapsed() < 10000);
}

void TestSerialPort::interrupt_ends_a_blocked_write()
{
    COpenLine line(1.0);
    // Nobody reads the far end: once the pseudo-terminal's buffer is full, the write waits.
    const QByteArray flood(4 << 20, 'x');
    CBlockedCall writer([&line, &flood] { line.port.write(flood); });
    QTRY_VERIFY(writer.is_waiting());
    line.port.interrupt();
    QTRY_VERIFY(writer.finished);
    QCOMPARE(writer.outcome, std::string("interrupted"));
}

void TestSerialPort::interrupted_port_refuses_io_until_cleared()
{
    COpenLine line(0.05);
    line.port.interrupt();
    // A second interrupt changes nothing.
    line.port.interrupt();
    line.peer.send("AB");
    QTRY_COMPARE(line.view.waiting(), 2);
    QVERIFY_EXCEPTION_THROWN(line.port.reset_input_buffer(), CSerialInterrupted);
    QVERIFY_EXCEPTION_THROWN(line.port.write("x"), CSerialInterrupted);
    // Even with the bytes already there: nothing more is exchanged.
    QVERIFY_EXCEPTION_THROWN(line.port.read(2), CSerialInterrupted);
    QVERIFY(line.port.is_open());

    line.port.clear_interrupt();
    QVERIFY(!line.port.is_interrupted());
    QCOMPARE(line.port.read(2), QByteArray("AB"));
    // A silent line times out again instead of ending at once.
    QCOMPARE(line.port.read(2), QByteArray());
    line.port.write("ok");
    QCOMPARE(line.peer.receive(2), QByteArray("ok"));
}

void TestSerialPort::extra_ports_are_listed()
{
    const QString sep(QDir::listSeparator());
    qputenv("TOVOSOFT_EXTRA_PORTS", QString("/tmp/ttyTOVO1" + sep + sep + "/tmp/ttyTOVO2" + sep + "/tmp/ttyTOVO1").toLocal8Bit());
    const QStringList ports = CSerialPort::available_ports();
    qunsetenv("TOVOSOFT_EXTRA_PORTS");
    QCOMPARE(ports.count(QStringLiteral("/tmp/ttyTOVO1")), 1);
    QCOMPARE(ports.mid(ports.size() - 2), (QStringList{"/tmp/ttyTOVO1", "/tmp/ttyTOVO2"}));
    QCOMPARE(CSerialPort::available_ports().count(QStringLiteral("/tmp/ttyTOVO2")), 0);
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serial_port.moc"
