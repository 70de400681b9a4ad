#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

// A failure of the serial line itself: the port cannot be opened, the device went away, or an
// input/output call failed. The message names the port and the system's reason; the kind tells
// the failures apart that the user can put right, so that the window can say how.
class CSerialError : public std::runtime_error
{
public:
    enum Kind {
        OTHER,
        // The device is not there: a wrong name, or an adapter that is not plugged in.
        NO_SUCH_DEVICE,
        // Another program (or another TovoSoft) holds the port.
        BUSY,
        // The user may not open the device (on Linux: not in the dialout group).
        PERMISSION_DENIED,
    };

    explicit CSerialError(const std::string &message, Kind kind = OTHER, const QString &port = QString())
        : std::runtime_error(message)
        , error_kind(kind)
        , port_name(port)
    {
    }

    Kind kind() const { return error_kind; }
    // The port as the user named it; empty where the failure concerns no port yet.
    const QString &port() const { return port_name; }

    // The kind of a system error number (errno, or GetLastError() on Windows) of open() or of
    // taking the port's lock.
    static Kind kind_of_errno(int error_number);

private:
    Kind error_kind;
    QString port_name;
};

// A wait on the line that interrupt() cut short. Not a fault of the line: whoever interrupted
// knows why (the program is stopping) and nobody needs to be told.
class CSerialInterrupted : public CSerialError
{
public:
    using CSerialError::CSerialError;
};

// A network gateway in front of the drives' serial line: a Modbus TCP to RTU gateway (MBAP framing) or
// a serial device server that passes the RTU frames through the connection unchanged.
struct CGateway
{
    enum class Framing { Mbap, Rtu };
    static constexpr int DEFAULT_TCP_PORT = 502;

    // A host name or an address.
    QString host;
    int tcp_port = DEFAULT_TCP_PORT;
    Framing framing = Framing::Mbap;

    // "tcp://host:502" for Modbus TCP, "rtu+tcp://host:4001" for RTU frames through the socket.
    QString url() const;
    // The gateway of such a text, or nothing when the text names none (a serial port name);
    // throws std::invalid_argument for a gateway text without a host or with a port outside 1..65535.
    static std::optional<CGateway> from_url(const QString &text);

    friend bool operator==(const CGateway &a, const CGateway &b)
    {
        return a.host == b.host && a.tcp_port == b.tcp_port && a.framing == b.framing;
    }
    friend bool operator!=(const CGateway &a, const CGateway &b) { return !(a == b); }
};

// The one line of the program: its settings and the blocking I/O of the transport. The line is a
// serial port or a TCP connection to a gateway (set_gateway); either way a descriptor that the
// same waits serve, so the transport's rules hold on both.: its settings and the blocking I/O of the transport.
//
// Threads: the settings dialog and the project reader change settings on the GUI thread while the
// communication thread may be in the middle of an exchange. Settings are therefore held under their
// own small lock, and an open line takes changed baud rate, parity and stop bits only at the start
// of its next exchange (reset_input_buffer, which the transport calls before every send), never
// between a request and its reply. A changed port name takes effect at the next open(). A changed
// timeout applies from the next read(). The I/O calls themselves are not safe for concurrent use:
// the caller serialises them (the communication server's transport lock).
class CSerialPort
{
public:
    // The line settings a Tovo drive offers: the settings dialog's choices, the bus scan's default.
    static constexpr std::array<int, 8> OFFERED_BAUDRATES{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    static constexpr std::array<const char *, 3> OFFERED_PARITIES{"N", "E", "O"};
    static constexpr std::array<int, 2> OFFERED_STOPBITS{1, 2};
    // The shortest wait for a gateway's connection, whatever the timeout: a TCP handshake through
    // a plant network may take longer than a drive's reply on a serial line.
    static constexpr std::chrono::milliseconds CONNECT_WAIT_FLOOR{2000};

    CSerialPort();
    virtual ~CSerialPort();

    CSerialPort(const CSerialPort &) = delete;
    CSerialPort &operator=(const CSerialPort &) = delete;

    std::optional<QString> port() const;
    void set_port(const QString &name);

    int baudrate() const;
    // Any positive rate is held (a project file may carry one that the dialog does not list);
    // open() refuses a rate that the system cannot set.
    void set_baudrate(int baud);

    int bytesize() const { return 8; }

    // "N" none, "E" even, "O" odd, "M" mark, "S" space.
    QString parity() const;
    void set_parity(const QString &letter);

    int stopbits() const;
    void set_stopbits(int bits);

    // Nothing for a serial port; else the gateway that open() connects to instead of the port.
    std::optional<CGateway> gateway() const;
    // Throws std::invalid_argument for a TCP port outside 1..65535. Takes effect at the next open().
    void set_gateway(const std::optional<CGateway> &gateway);
    // What the user knows the line by: the gateway's url or the port's name; empty when neither is set.
    QString line_name() const;

    // Seconds; not set means a read waits without limit.
    std::optional<double> timeout() const;
    void set_timeout(std::optional<double> seconds);

    virtual void open();
    virtual void close();
    virtual bool is_open() const;
    // Also the point where changed line settings reach an open port (see the class comment).
    virtual void reset_input_buffer();
    // Returns once every byte has been handed to the line.
    virtual void write(const QByteArray &bytes);
    // How many bytes a frame needs, judged from its bytes that have arrived so far.
    using FrameLength = std::function<int(const QByteArray &arrived)>;

    // Returns as soon as the frame is whole (as many bytes have arrived as `frame_length` says,
    // asked again after every arrival), or when the timeout has run out with what arrived. Never
    // takes a byte past the frame: what follows stays on the line for the next read or drain.
    QByteArray read_frame(const FrameLength &frame_length);
    // The same, waiting until `deadline` instead of for the timeout.
    virtual QByteArray read_frame(const FrameLength &frame_length, std::chrono::steady_clock::time_point deadline);
    // Returns as soon as n bytes have arrived, or when the timeout has run out with what arrived.
    QByteArray read(int n);
    // Takes whatever arrives until the line has been quiet for `quiet`, waiting for at least one
    // such window but past `deadline` for none; returns what it took. A port without a descriptor
    // (a scripted line in a test) has nothing on its line.
    virtual QByteArray drain_until_quiet(std::chrono::microseconds quiet,
                                         std::chrono::steady_clock::time_point deadline);

    // Cuts short a pending read or write on any thread and makes every later reset_input_buffer,
    // write and read throw CSerialInterrupted at once, until clear_interrupt(). For program exit:
    // a read may otherwise wait 4 x 99.99 s on a silent drive, or without limit when no timeout
    // is set. Safe to call from any thread, also while another thread is inside read() or write().
    void interrupt();
    void clear_interrupt();
    bool is_interrupted() const { return interrupted; }

    // True once a read or write on the open port found that the device has gone (an unplugged
    // adapter), until the port is closed or opened again: nothing will pass on this line any more.
    bool hung_up() const { return line_hung_up; }

    // The ports that the settings dialog offers. Virtual so that tests can list what they like.
    virtual QStringList listed_ports() const;

    // The system's serial ports by device name, then the names in TOVOSOFT_EXTRA_PORTS
    // (separated by the platform's path-list separator), each name once.
    static QStringList available_ports();
    static QStringList extra_ports();

    // True when the platform can set this rate.
    static bool is_supported_baudrate(int baud);

private:
    struct Settings
    {
        std::optional<QString> port;
        int baudrate = 9600;
        QString parity = QStringLiteral("N");
        int stopbits = 1;
        std::optional<double> timeout;
        std::optional<CGateway> gateway;
    };

    Settings settings_snapshot() const;
    // The first steps of every open(): closes the port, checks the settings, names the port.
    Settings begin_open();
    void apply_line_settings(const Settings &s);
    // A gateway's connection is made by the first exchange, on the thread that runs it, never by
    // open() on the GUI thread: resolving and connecting may take as long as the timeout.
    void connect_if_pending();
#ifndef _WIN32
    // Connects to the gateway within the timeout (at least CONNECT_WAIT_FLOOR); throws CSerialError.
    int connect_to_gateway(const CGateway &gateway, std::optional<double> timeout);
    // The events of `descriptor` (poll() bits) once one of `events`, a hang-up or an error is
    // there, 0 when `deadline` passed first; throws when interrupted or when the wait fails.
    short wait_for(int descriptor, short events, std::chrono::steady_clock::time_point deadline) const;
#endif
    // Throws the CSerialError for a failed system call; `kind` says what the user can do about it.
    // error_number is the system's: errno, or GetLastError() on Windows.
    [[noreturn]] void fail(const QString &what, int error_number,
                           CSerialError::Kind kind = CSerialError::OTHER) const;
    [[noreturn]] void fail_disconnected() const;
    void throw_if_interrupted() const;
    // Throws when interrupted or when the port is not open.
    void require_open() const;
    // Waits until the line has input (true) or `deadline` has passed (false); throws when the line
    // hangs up, fails or is interrupted.
    bool wait_for_input(std::chrono::steady_clock::time_point deadline) const;
    // Up to `size` bytes that have arrived, or 0 when none has; throws when the line hung up or failed.
    qint64 read_arrived(char *buffer, std::size_t size) const;
    [[noreturn]] void fail_interrupted() const;

    mutable std::mutex settings_lock;
    Settings settings;
    // Raised by a setter of a line setting while the port is open; cleared when applied.
    std::atomic<bool> line_settings_changed{false};

    // The line (descriptor or handle) is touched only by the thread holding the caller's transport
    // lock, and by open()/close() while the communication thread is held; atomic so that
    // is_open() may be asked from anywhere.
#ifdef _WIN32
    // HANDLEs as void *, which spares every includer <windows.h>. The port's is null while closed.
    // The interrupt event is waited for together with every pending operation on the line:
    // interrupt() sets it and leaves it set, so every wait that follows ends at once as well.
    std::atomic<void *> handle{nullptr};
    void *interrupt_event = nullptr;
#else
    std::atomic<int> fd{-1};
    // A pipe whose read end is polled together with the line: interrupt() writes one byte and
    // leaves it there, so every wait that follows ends at once as well.
    int interrupt_pipe[2] = {-1, -1};
#endif
    QString open_name;
    // Set by open() for a gateway, under the caller's transport lock like the descriptor.
    std::optional<CGateway> pending_gateway;
    std::atomic<bool> connect_pending{false};
    std::atomic<bool> socket_line{false};

    // The flag and the interrupt signal (the byte in the pipe, the event) change together, under
    // interrupt_lock.
    std::mutex interrupt_lock;
    std::atomic<bool> interrupted{false};

    // Raised by the failing I/O call, on whichever thread holds the transport lock; read by the
    // GUI thread.
    mutable std::atomic<bool> line_hung_up{false};
};
