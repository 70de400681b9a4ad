/*
 * Holds the settings of the line, converts gateways to and from text, and contains the parts of
 * opening and reading that make no system calls of their own. Setters store under settings_lock
 * and getters return copies, so the lock is not held while a read waits. begin_open() checks one
 * copy of all settings before anything is opened. Both read loops take what has arrived, then wait
 * for more until a deadline, through read_arrived() and wait_for_input().
 */
#include "SerialPort.h"

#include <QDir>
#include <QSerialPortInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString MBAP_SCHEME = QStringLiteral("tcp");
const QString RTU_SCHEME = QStringLiteral("rtu+tcp");

} // namespace

QString CGateway::url() const
{
    // An IPv6 address needs its brackets to be told from the port.
    const QString shown_host = host.contains(':') ? '[' + host + ']' : host;
    return (framing == Framing::Mbap ? MBAP_SCHEME : RTU_SCHEME) + QStringLiteral("://") + shown_host + ':'
        + QString::number(tcp_port);
}

std::optional<CGateway> CGateway::from_url(const QString &text)
{
    const int scheme_end = text.indexOf(QStringLiteral("://"));
    // Text without "://" counts as a serial port name, such as COM3, and is no error. Past this
    // point an unusable text throws.
    if (scheme_end < 0)
        return std::nullopt;
    const QString scheme = text.left(scheme_end).toLower();
    if (scheme != MBAP_SCHEME && scheme != RTU_SCHEME)
        throw std::invalid_argument("\"" + text.toStdString() + "\" is no gateway: write tcp://host:502 (Modbus TCP)"
                                    " or rtu+tcp://host:4001 (RTU frames over TCP)");
    // QUrl is given the tcp scheme for both framings, with the text from "://" on unchanged.
    // Strict mode refuses malformed text instead of repairing it.
    const QUrl url(QStringLiteral("tcp") + text.mid(scheme_end), QUrl::StrictMode);
    CGateway gateway;
    gateway.framing = scheme == MBAP_SCHEME ? Framing::Mbap : Framing::Rtu;
    gateway.host = url.host();
    gateway.tcp_port = url.port(DEFAULT_TCP_PORT);
    // Even a lone trailing slash is a path and is refused. QUrl hands out an IPv6 host without its
    // brackets, which url() puts back.
    if (!url.isValid() || gateway.host.isEmpty() || !url.path().isEmpty() || !url.userInfo().isEmpty())
        throw std::invalid_argument("\"" + text.toStdString() + "\" names no gateway host: write " + scheme.toStdString()
                                    + "://host:port");
    if (gateway.tcp_port < 1 || gateway.tcp_port > 65535)
        throw std::invalid_argument("the TCP port of \"" + text.toStdString() + "\" must be 1 to 65535");
    return gateway;
}

std::optional<QString> CSerialPort::port() const
{
    // The lock covers the copying of the string, which another thread may replace as soon as it is
    // released.
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.port;
}

void CSerialPort::set_port(const QString &name)
{
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.port = name;
}

int CSerialPort::baudrate() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.baudrate;
}

void CSerialPort::set_baudrate(int baud)
{
    // Refused before anything is stored, so a bad value leaves the old rate in force.
    if (baud <= 0)
        throw std::invalid_argument("baud rate must be positive, not " + std::to_string(baud));
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.baudrate = baud;
    // Raised after the new value is stored, so a thread that sees the flag and then takes a
    // snapshot gets the new rate.
    line_settings_changed = true;
}

QString CSerialPort::parity() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.parity;
}

void CSerialPort::set_parity(const QString &letter)
{
    static const QStringList letters{"N", "E", "O", "M", "S"};
    // The comparison is case-sensitive: "e" is refused, "E" is taken.
    if (!letters.contains(letter))
        throw std::invalid_argument("parity must be one of N, E, O, M, S, not \"" + letter.toStdString() + "\"");
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.parity = letter;
    line_settings_changed = true;
}

int CSerialPort::stopbits() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.stopbits;
}

void CSerialPort::set_stopbits(int bits)
{
    if (bits != 1 && bits != 2)
        throw std::invalid_argument("stop bits must be 1 or 2, not " + std::to_string(bits));
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.stopbits = bits;
    line_settings_changed = true;
}

std::optional<CGateway> CSerialPort::gateway() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.gateway;
}

void CSerialPort::set_gateway(const std::optional<CGateway> &gateway)
{
    // Only the port is checked here. An empty host is held as it is and refused by begin_open().
    if (gateway && (gateway->tcp_port < 1 || gateway->tcp_port > 65535))
        throw std::invalid_argument("TCP port must be 1 to 65535, not " + std::to_string(gateway->tcp_port));
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.gateway = gateway;
}

QString CSerialPort::line_name() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    // A gateway takes precedence over a port name when both are set, as it does in begin_open().
    return settings.gateway ? settings.gateway->url() : settings.port.value_or(QString());
}

std::optional<double> CSerialPort::timeout() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.timeout;
}

void CSerialPort::set_timeout(std::optional<double> seconds)
{
    // Zero is allowed and puts the deadline at the moment the read starts.
    if (seconds && !(std::isfinite(*seconds) && *seconds >= 0.0))
        throw std::invalid_argument("timeout must be a finite number of seconds, 0 or more");
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.timeout = seconds;
}

CSerialPort::Settings CSerialPort::settings_snapshot() const
{
    // One lock for the whole copy keeps the fields consistent with each other, which a series of
    // getter calls could not promise.
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings;
}

CSerialPort::Settings CSerialPort::begin_open()
{
    close();
    // Cleared before the snapshot, not after it: a setting changed in between is then either in
    // the copy or raises the flag again, and is not lost.
    line_settings_changed = false;
    const Settings s = settings_snapshot();
    if (s.gateway) {
        open_name = s.gateway->url();
        if (s.gateway->host.isEmpty())
            throw CSerialError("No gateway host chosen: set one up in Comm Setting");
        return s;
    }
    if (!s.port || s.port->isEmpty())
        throw CSerialError("No serial port chosen: set one up in Comm Setting");
    // Kept apart from the settings, so that later error messages name the line that was opened
    // even if another port has been chosen since.
    open_name = *s.port;
    if (!is_supported_baudrate(s.baudrate))
        throw CSerialError(open_name.toStdString() + ": baud rate " + std::to_string(s.baudrate)
                           + " is not supported by this system");
    return s;
}

void CSerialPort::throw_if_interrupted() const
{
    if (interrupted)
        fail_interrupted();
}

void CSerialPort::fail_interrupted() const
{
    throw CSerialInterrupted(open_name.toStdString() + ": the wait on the line was cut short");
}

void CSerialPort::fail_disconnected() const
{
    // Raised before the throw, so hung_up() still tells of the loss after the exception has been
    // handled.
    line_hung_up = true;
    if (socket_line)
        throw CSerialError(open_name.toStdString()
                               + ": the gateway closed the connection; check the network and the gateway, then connect again",
                           CSerialError::OTHER, open_name);
    throw CSerialError(open_name.toStdString() + ": the device has been disconnected (line hung up)",
                       CSerialError::OTHER, open_name);
}

void CSerialPort::require_open() const
{
    // The interrupt is tested first, so a stopping program gets CSerialInterrupted even when the
    // port is already closed.
    throw_if_interrupted();
    if (!is_open())
        throw CSerialError(open_name.toStdString() + ": the port is not open");
}

QByteArray CSerialPort::read(int n)
{
    return read_frame([n](const QByteArray &) { return n; });
}

QByteArray CSerialPort::read_frame(const FrameLength &frame_length)
{
    using Clock = std::chrono::steady_clock;
    const std::optional<double> seconds = timeout();
    // The timeout becomes one fixed point in time at the start, so bytes that trickle in do not
    // prolong the wait.
    return read_frame(frame_length,
                      seconds ? Clock::now()
                              + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds))
                              : Clock::time_point::max());
}

QByteArray CSerialPort::read_frame(const FrameLength &frame_length, std::chrono::steady_clock::time_point deadline)
{
    require_open();
    connect_if_pending();
    QByteArray received;
    char chunk[256];
    for (;;) {
        // The length may grow as bytes come in: a function that asks for 3 bytes and, having seen
        // them, for 7 makes the loop take 3 and then 4 more.
        const int missing = frame_length(received) - int(received.size());
        if (missing <= 0)
            return received;
        // Reading comes before waiting, so bytes that are already there are taken even when the
        // deadline has passed.
        const qint64 got = read_arrived(chunk, std::min(sizeof chunk, size_t(missing)));
        if (got > 0) {
            received.append(chunk, int(got));
            continue;
        }
        // Running out of time is not an error here: the caller gets the partial frame and must
        // judge it by its length.
        if (!wait_for_input(deadline))
            return received;
    }
}

QByteArray CSerialPort::drain_until_quiet(std::chrono::microseconds quiet, std::chrono::steady_clock::time_point deadline)
{
    throw_if_interrupted();
    QByteArray taken;
    // Asked of this class itself: a scripted line in a test says it is open but has no line.
    if (!CSerialPort::is_open())
        return taken;
    connect_if_pending();
    using Clock = std::chrono::steady_clock;
    const auto first_window = Clock::now() + quiet;
    auto quiet_from = first_window;
    char chunk[256];
    for (;;) {
        const qint64 got = read_arrived(chunk, sizeof chunk);
        if (got > 0) {
            taken.append(chunk, int(got));
            quiet_from = Clock::now() + quiet;
            continue;
        }
        // The first window is kept whatever the deadline. With 5 ms of quiet and a deadline 2 ms
        // away, a silent line is heard for 5 ms; a byte at 4 ms would ask for quiet until 9 ms,
        // but the wait still ends at 5 ms.
        if (!wait_for_input(std::max(first_window, std::min(quiet_from, deadline))))
            return taken;
    }
}

QStringList CSerialPort::listed_ports() const
{
    return available_ports();
}

QStringList CSerialPort::extra_ports()
{
    const QString extra = qEnvironmentVariable("TOVOSOFT_EXTRA_PORTS");
    // Skipping empty parts makes an unset variable give an empty list, not one nameless port.
    return extra.split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QStringList CSerialPort::available_ports()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names.append(info.portName());
#else
        // The device path, which open() takes as it is.
        names.append(info.systemLocation());
#endif
    }
    for (const QString &name : extra_ports()) {
        // Names are compared as plain text, so a second path to the same device is listed as well.
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}
