/*
 * Carries bytes over one non-blocking descriptor, which is either a tty set to raw mode or a TCP
 * socket to a gateway. open() opens and sets up a tty at once, but for a gateway it only notes the
 * target, and the first reset_input_buffer() or write() connects. Waits for readiness go through
 * wait_for(), which polls the descriptor together with the read end of a pipe, so that interrupt()
 * can end a wait from another thread. Reads never wait themselves: wait_for_input() tells when
 * there is something for read_arrived() to fetch. System call errors mostly end in fail(), which
 * throws and also marks the line as hung up when the error number says so.
 */
#include "SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// B0 stands for "no such rate" here: 9600 gives B9600, 12345 gives B0. Passed on to termios, B0
// would mean "hang up", so callers must test for it first. The higher rates exist only where the
// platform defines their constants.
speed_t speed_code(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
#endif
#ifdef B500000
    case 500000: return B500000;
#endif
#ifdef B576000
    case 576000: return B576000;
#endif
#ifdef B921600
    case 921600: return B921600;
#endif
#ifdef B1000000
    case 1000000: return B1000000;
#endif
#ifdef B1152000
    case 1152000: return B1152000;
#endif
#ifdef B1500000
    case 1500000: return B1500000;
#endif
#ifdef B2000000
    case 2000000: return B2000000;
#endif
#ifdef B2500000
    case 2500000: return B2500000;
#endif
#ifdef B3000000
    case 3000000: return B3000000;
#endif
#ifdef B3500000
    case 3500000: return B3500000;
#endif
#ifdef B4000000
    case 4000000: return B4000000;
#endif
    default: return B0;
    }
}

bool is_hang_up(int error_number)
{
    // The last three are a gateway's connection that went away.
    return error_number == EIO || error_number == ENXIO || error_number == ENODEV || error_number == ECONNRESET
        || error_number == EPIPE || error_number == ETIMEDOUT;
}

} // namespace

CSerialPort::CSerialPort()
{
    if (::pipe(interrupt_pipe) != 0)
        throw CSerialError(std::string("cannot create the interrupt channel of the serial port: ")
                           + std::strerror(errno));
    // Both ends must be non-blocking: clear_interrupt() reads until the pipe is empty and would
    // otherwise hang there, and interrupt() must not wait for room in the pipe. Close-on-exec
    // keeps the pipe out of started programs.
    for (const int end : interrupt_pipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
}

CSerialPort::~CSerialPort()
{
    close();
    for (const int end : interrupt_pipe)
        ::close(end);
}

// The token stays in the pipe, since wait_for() only polls it and does not read it. Later waits
// therefore end at once too, until clear_interrupt() is called. The flag keeps repeated calls from
// adding further tokens.
void CSerialPort::interrupt()
{
    std::lock_guard<std::mutex> guard(interrupt_lock);
    if (interrupted)
        return;
    const char token = 1;
    while (::write(interrupt_pipe[1], &token, 1) < 0 && errno == EINTR) {
    }
    interrupted = true;
}

void CSerialPort::clear_interrupt()
{
    // Draining and resetting the flag must be one step under the lock. An interrupt() in between
    // would see the flag still set, write nothing, and be lost.
    std::lock_guard<std::mutex> guard(interrupt_lock);
    char drain[16];
    while (::read(interrupt_pipe[0], drain, sizeof drain) > 0) {
    }
    interrupted = false;
}

bool CSerialPort::is_supported_baudrate(int baud)
{
    return speed_code(baud) != B0;
}

bool CSerialPort::is_open() const
{
    // A gateway still to be connected counts as open, although it has no descriptor yet.
    return fd.load() >= 0 || connect_pending;
}

void CSerialPort::open()
{
    const Settings s = begin_open();
    // Nothing is sent to the network here, so an unreachable gateway shows up at the first
    // reset_input_buffer() or write(), not at open().
    if (s.gateway) {
        pending_gateway = s.gateway;
        connect_pending = true;
        return;
    }
    // A bare name as Windows or the port listing of another system writes it ("ttyUSB0").
    const QString path = open_name.contains('/') ? open_name : QStringLiteral("/dev/") + open_name;
    // O_NOCTTY keeps the line from becoming the program's controlling terminal. O_NONBLOCK avoids
    // waiting for a carrier during the open and stays on afterwards, because read_arrived() relies
    // on EAGAIN for "nothing yet".
    const int f = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) {
        const int error = errno;
        fail("cannot open the port", error, CSerialError::kind_of_errno(error));
    }
    // An ordinary file opens just as well, so it is turned away here, before the terminal calls.
    if (!::isatty(f)) {
        ::close(f);
        throw CSerialError(open_name.toStdString() + ": not a serial device", CSerialError::OTHER, open_name);
    }
    // Serial lines are not shared: two programs on one line garble each other's frames. The lock
    // is advisory and held until close; a second TovoSoft (or another program that takes it)
    // learns that the port is busy instead.
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        // flock() reports a held lock as EWOULDBLOCK. As EBUSY it gets the kind BUSY and a message
        // that says so.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(f);
        fail("cannot open the port", error, CSerialError::kind_of_errno(error));
    }
    // Stored before the setup because apply_line_settings() works on fd. From here on close() is
    // what releases the descriptor, also when the setup throws.
    fd = f;
    try {
        apply_line_settings(s);
    } catch (...) {
        close();
        throw;
    }
}

void CSerialPort::close()
{
    line_hung_up = false;
    connect_pending = false;
    socket_line = false;
    // The exchange hands the descriptor to one caller only, so a repeated close() cannot close a
    // number that has since been given to another file.
    const int f = fd.exchange(-1);
    if (f >= 0)
        ::close(f);
}

namespace {

// Unix98 pseudo-terminal slaves have the majors 136 to 143.
bool is_pseudo_terminal(int descriptor)
{
    struct stat info{};
    if (::fstat(descriptor, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const unsigned int device_major = major(info.st_rdev);
    return device_major >= 136 && device_major <= 143;
}

} // namespace

// Starts from the terminal's current settings and changes what matters here. It runs in open(),
// and again from reset_input_buffer() once the settings have changed.
void CSerialPort::apply_line_settings(const Settings &s)
{
    const speed_t speed = speed_code(s.baudrate);
    if (speed == B0)
        throw CSerialError(open_name.toStdString() + ": baud rate " + std::to_string(s.baudrate)
                           + " is not supported by this system");
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        fail("cannot read the line settings", errno);
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem's carrier signal, which a plain three-wire line lacks; CREAD turns
    // the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // Cleared first because the terminal still holds the earlier settings: going from two stop
    // bits to one would otherwise leave CSTOPB set.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;
#endif
    t.c_cflag |= CS8;
    // With software flow control, the bytes 0x11 and 0x13 inside a binary frame would be taken as
    // start and stop signs.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.stopbits == 2)
        t.c_cflag |= CSTOPB;
    // Any other letter than E, O, M or S leaves the parity off, as cleared above.
    if (s.parity == "E") {
        t.c_cflag |= PARENB;
    } else if (s.parity == "O") {
        t.c_cflag |= PARENB | PARODD;
    } else if (s.parity == "M" || s.parity == "S") {
#ifdef CMSPAR
        // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it.
        t.c_cflag |= PARENB | CMSPAR | (s.parity == "M" ? PARODD : 0);
#else
        throw CSerialError(open_name.toStdString() + ": mark and space parity are not supported by this system");
#endif
    }
    // VMIN 1 with a non-blocking descriptor: no data gives EAGAIN, so that a read of 0 bytes can
    // only mean the line has hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        fail("cannot set the baud rate", errno);
    if (::tcsetattr(fd, TCSANOW, &t) == 0)
        return;
    // A pseudo-terminal (the virtual drive's line) carries bytes, not characters with parity, and
    // the kernel keeps its parity bit clear; on a second open it refuses the request with EINVAL.
    // Everything else still applies there.
    const int error = errno;
    if (error == EINVAL && is_pseudo_terminal(fd)) {
        t.c_cflag &= ~(PARENB | PARODD);
#ifdef CMSPAR
        t.c_cflag &= ~CMSPAR;
#endif
        if (::tcsetattr(fd, TCSANOW, &t) == 0)
            return;
    }
    // Reports the first refusal, also when the second try on a pseudo-terminal failed.
    fail("cannot apply the line settings", error);
}

void CSerialPort::connect_if_pending()
{
    if (!connect_pending)
        return;
    // If this throws, connect_pending stays set, so the next call tries again. Clearing it only
    // after fd is stored keeps is_open() true throughout.
    const int f = connect_to_gateway(*pending_gateway, timeout());
    socket_line = true;
    fd = f;
    connect_pending = false;
}

namespace {

std::string resolve_error_text(int code)
{
    // EAI_SYSTEM only says that the real cause is in errno.
    return code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code);
}

} // namespace

// Tries the host's addresses in turn and returns the first connected socket, non-blocking and
// owned by the caller. One deadline covers the name lookup and all attempts together. Without a
// timeout the wait is CONNECT_WAIT_FLOOR, which is also the least for a shorter one.
int CSerialPort::connect_to_gateway(const CGateway &gateway, std::optional<double> timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto wait = std::max<Clock::duration>(
        CONNECT_WAIT_FLOOR,
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout.value_or(0.0))));
    const Clock::time_point deadline = Clock::now() + wait;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const int resolved = ::getaddrinfo(gateway.host.toUtf8().constData(),
                                       std::to_string(gateway.tcp_port).c_str(), &hints, &found);
    if (resolved != 0)
        throw CSerialError(open_name.toStdString() + ": cannot find the gateway host \"" + gateway.host.toStdString()
                               + "\": " + resolve_error_text(resolved) + "; check the host in Comm Setting",
                           CSerialError::NO_SUCH_DEVICE, open_name);
    // Frees the address list on every way out, including the throws below.
    const std::unique_ptr<addrinfo, void (*)(addrinfo *)> addresses(found, ::freeaddrinfo);
    int last_error = ETIMEDOUT;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            last_error = errno;
            continue;
        }
        // Requests are single small frames, each awaited before the next: never held back to be
        // sent together.
        const int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A non-blocking connect usually reports EINPROGRESS and goes on in the background.
        int error = ::connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            try {
                // Writable only means that the attempt is over. SO_ERROR tells how it ended, with
                // 0 for success.
                if (wait_for(s, POLLOUT, deadline)) {
                    socklen_t size = sizeof error;
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size);
                } else {
                    error = ETIMEDOUT;
                }
            } catch (...) {
                ::close(s);
                // The socket is not in fd yet, so close() would not find it after an interrupt.
                throw;
            }
        }
        if (error == 0)
            return s;
        ::close(s);
        last_error = error;
        // After a timeout the shared deadline leaves nothing for another address, while a refusal
        // moves on to the next one.
        if (error == ETIMEDOUT)
            break;
    }
    if (last_error == ETIMEDOUT)
        throw CSerialError(open_name.toStdString() + ": the gateway did not answer within "
                               + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())
                               + " ms; check its address and that it is switched on and reachable",
                           CSerialError::OTHER, open_name);
    throw CSerialError(open_name.toStdString() + ": cannot connect to the gateway: " + std::strerror(last_error)
                           + "; check its address and TCP port in Comm Setting",
                       CSerialError::OTHER, open_name);
}

void CSerialPort::reset_input_buffer()
{
    require_open();
    connect_if_pending();
    if (socket_line) {
        // A socket has no input queue to flush: what has arrived is read and dropped.
        char chunk[256];
        // Ends when nothing more is waiting: 600 bytes take reads of 256, 256 and 88, then one
        // that returns 0. A closed connection throws instead.
        while (read_arrived(chunk, sizeof chunk) > 0) {
        }
        return;
    }
    // Taking the flag and clearing it in one step means that a change made while the settings are
    // being applied is picked up by the next call.
    if (line_settings_changed.exchange(false))
        apply_line_settings(settings_snapshot());
    if (::tcflush(fd, TCIFLUSH) != 0)
        fail("cannot discard the received bytes", errno);
}

// On a serial line this returns only when the bytes have left the queue. Eight bytes at 9600 baud
// with 10 bits each take about 8.3 ms.
void CSerialPort::write(const QByteArray &bytes)
{
    require_open();
    connect_if_pending();
    const int f = fd;
    const bool socket = socket_line;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A gateway that closed the connection must give an error, not the signal that ends the program.
        const ssize_t n = socket ? ::send(f, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL)
                                 : ::write(f, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            // A call may take only part: if 5 of 8 bytes went out, the next round sends the
            // remaining 3.
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            fail("cannot write", errno);
        // The output queue is full. There is no deadline here, but interrupt() still ends the
        // wait.
        const short got = wait_for(f, POLLOUT, std::chrono::steady_clock::time_point::max());
        if ((got & (POLLHUP | POLLERR)) && !(got & POLLOUT))
            fail_disconnected();
    }
    // A socket's bytes are the network's once sent; only a serial line has a queue to wait out.
    while (!socket && ::tcdrain(f) != 0) {
        if (errno != EINTR)
            fail("cannot wait for the bytes to be sent", errno);
    }
}

// Returns the number of bytes fetched, or 0 when none have arrived yet; it does not wait. A
// hang-up throws, so 0 does not mean the end of the line.
qint64 CSerialPort::read_arrived(char *buffer, std::size_t size) const
{
    const int f = fd;
    for (;;) {
        const ssize_t got = ::read(f, buffer, size);
        if (got > 0)
            return got;
        // The descriptor is non-blocking with VMIN 1: no byte at all means the line hung up.
        if (got == 0)
            fail_disconnected();
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail("cannot read", errno);
        return 0;
    }
}

// Returns the events poll reported for the descriptor, or 0 at the deadline, and throws on an
// interrupt. The largest time_point means no limit.
short CSerialPort::wait_for(int descriptor, short events, std::chrono::steady_clock::time_point deadline) const
{
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const bool limited = deadline != Clock::time_point::max();
        // Worked out afresh in each round, so that a signal does not lengthen the wait.
        const auto left = limited ? deadline - Clock::now() : Clock::duration::zero();
        if (limited && left <= Clock::duration::zero())
            return 0;
        pollfd p[2] = {{descriptor, events, 0}, {interrupt_pipe[0], POLLIN, 0}};
#ifdef __linux__
        // To the microsecond: the quiet window after every reply is 1.75 ms above 19200 baud,
        // which poll()'s whole milliseconds would stretch to 2 on every exchange.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // Splits the rest into seconds and nanoseconds: 1.75 ms becomes 0 and 1750000, 2.5 s
        // becomes 2 and 500000000.
        const timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
        const int ready = ::ppoll(p, 2, limited ? &wait : nullptr, nullptr);
#else
        // Rounded up, so that the wait never ends before the deadline.
        const int wait_ms = limited ? int(std::ceil(std::chrono::duration<double, std::milli>(left).count())) : -1;
        const int ready = ::poll(p, 2, wait_ms);
#endif
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot wait for the line", errno);
        }
        if (ready == 0)
            return 0;
        // Looked at before the line's own events, so an interrupt wins over data that came at the
        // same time.
        if (p[1].revents & POLLIN)
            fail_interrupted();
        if (p[0].revents & POLLNVAL)
            fail("cannot wait for the line", EBADF);
        // May hold POLLHUP or POLLERR, which poll reports unasked; the callers decide what these
        // mean.
        return p[0].revents;
    }
}

bool CSerialPort::wait_for_input(std::chrono::steady_clock::time_point deadline) const
{
    const short got = wait_for(fd, POLLIN, deadline);
    // Bytes that arrived before a hang-up are still delivered: with POLLIN set the caller reads
    // on, and the hang-up surfaces once they are used up.
    if (!(got & POLLIN) && (got & (POLLHUP | POLLERR)))
        fail_disconnected();
    return got != 0;
}

CSerialError::Kind CSerialError::kind_of_errno(int error_number)
{
    switch (error_number) {
    case ENOENT:
    case ENODEV:
    // ENXIO and ENODEV can come from a device file that exists without a device behind it.
    case ENXIO:
        return NO_SUCH_DEVICE;
    case EBUSY:
        return BUSY;
    case EACCES:
    case EPERM:
        return PERMISSION_DENIED;
    default:
        return OTHER;
    }
}

// Does not return, and callers rely on that by having no code for the case. With the name ttyUSB0,
// an EIO while writing gives "ttyUSB0: cannot write: Input/output error (the device has been
// disconnected)".
void CSerialPort::fail(const QString &what, int error_number, CSerialError::Kind kind) const
{
    std::string message = open_name.toStdString() + ": " + what.toStdString() + ": " + std::strerror(error_number);
    if (error_number == EACCES || error_number == EPERM)
        message += " (on Linux the user must be in the 'dialout' group to use serial ports:"
                   " sudo usermod -aG dialout $USER, then log in again)";
    if (is_hang_up(error_number)) {
        // The mark outlives the exception and is taken back by close().
        line_hung_up = true;
        message += " (the device has been disconnected)";
    }
    throw CSerialError(message, kind, open_name);
}
