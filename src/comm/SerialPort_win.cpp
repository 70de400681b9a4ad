#include "SerialPort.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

int last_error()
{
    return int(GetLastError());
}

HANDLE as_handle(void *handle)
{
    return static_cast<HANDLE>(handle);
}

// The system's own words for `error`, in the user's language, with its number.
QString system_message(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString number = QStringLiteral("(error %1)").arg(error);
    if (length == 0)
        return QStringLiteral("system error ") + number;
    const QString message = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    return message + QLatin1Char(' ') + number;
}

std::string error_text(const QString &port, const QString &what, DWORD error)
{
    return (port + QStringLiteral(": ") + what + QStringLiteral(": ") + system_message(error)).toStdString();
}

// What the system answers on an open port whose adapter has been pulled out.
bool is_hang_up(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
        return true;
    default:
        return false;
    }
}

// Names above COM9 open only in the device namespace, which serves COM1 to COM9 as well.
std::wstring device_path(const QString &name)
{
    const QString prefix = QStringLiteral("\\\\.\\");
    return (name.startsWith(prefix) ? name : prefix + name).toStdWString();
}

BYTE parity_code(const QString &letter)
{
    if (letter == QLatin1String("E"))
        return EVENPARITY;
    if (letter == QLatin1String("O"))
        return ODDPARITY;
    if (letter == QLatin1String("M"))
        return MARKPARITY;
    if (letter == QLatin1String("S"))
        return SPACEPARITY;
    return NOPARITY;
}

// One overlapped operation with an event of its own. The system writes into the OVERLAPPED until
// the operation is over, so it must be over (completed, or cancelled and waited for) before this
// goes away.
struct PendingIo
{
    OVERLAPPED overlapped{};

    explicit PendingIo(const QString &port)
    {
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!overlapped.hEvent)
            throw CSerialError(error_text(port, QStringLiteral("cannot create an event"), GetLastError()),
                               CSerialError::OTHER, port);
    }
    ~PendingIo() { CloseHandle(overlapped.hEvent); }
    PendingIo(const PendingIo &) = delete;
    PendingIo &operator=(const PendingIo &) = delete;
};

enum class Wake { done, interrupted, timed_out };

// Waits until the operation is over or the interrupt event is set, but not past `deadline`. An
// interrupt wins over an operation that ended at the same time, as on the other systems.
Wake wait_for(const PendingIo &io, HANDLE interrupt_event, Clock::time_point deadline, const QString &port)
{
    for (;;) {
        DWORD wait_ms = INFINITE;
        if (deadline != Clock::time_point::max()) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return Wake::timed_out;
            // Rounded up, so that the wait never ends before the deadline.
            const double ms = std::ceil(std::chrono::duration<double, std::milli>(left).count());
            wait_ms = DWORD(std::min(ms, double(INFINITE - 1)));
        }
        const HANDLE events[2] = {interrupt_event, io.overlapped.hEvent};
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, wait_ms);
        if (woke == WAIT_OBJECT_0)
            return Wake::interrupted;
        if (woke == WAIT_OBJECT_0 + 1)
            return Wake::done;
        if (woke == WAIT_FAILED)
            throw CSerialError(error_text(port, QStringLiteral("cannot wait on the line"), GetLastError()),
                               CSerialError::OTHER, port);
        // WAIT_TIMEOUT: the deadline is judged on the steady clock above.
    }
}

// The operation's own result does not matter any more: it was given up.
void give_up(HANDLE line, PendingIo &io)
{
    CancelIoEx(line, &io.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(line, &io.overlapped, &ignored, TRUE);
}

} // namespace

CSerialPort::CSerialPort()
{
    // Manual reset: interrupt() leaves it set, so every wait that follows ends at once as well.
    interrupt_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!interrupt_event)
        throw CSerialError("cannot create the interrupt event of the serial port: "
                           + system_message(GetLastError()).toStdString());
}

CSerialPort::~CSerialPort()
{
    close();
    CloseHandle(as_handle(interrupt_event));
}

void CSerialPort::interrupt()
{
    std::lock_guard<std::mutex> guard(interrupt_lock);
    if (interrupted)
        return;
    SetEvent(as_handle(interrupt_event));
    interrupted = true;
}

void CSerialPort::clear_interrupt()
{
    std::lock_guard<std::mutex> guard(interrupt_lock);
    ResetEvent(as_handle(interrupt_event));
    interrupted = false;
}

bool CSerialPort::is_supported_baudrate(int baud)
{
    // Windows takes any rate; the driver of the adapter refuses what it cannot do when the port
    // is set up, and open() reports that with the system's words.
    return baud > 0;
}

void CSerialPort::connect_if_pending() {}

bool CSerialPort::is_open() const
{
    return handle.load() != nullptr;
}

void CSerialPort::open()
{
    const Settings s = begin_open();
    if (s.gateway)
        throw CSerialError(open_name.toStdString() + ": this build reaches drives through a serial port only",
                           CSerialError::OTHER, open_name);
    const HANDLE line = CreateFileW(device_path(open_name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (line == INVALID_HANDLE_VALUE) {
        const int error = last_error();
        fail(QStringLiteral("cannot open the port"), error, CSerialError::kind_of_errno(error));
    }
    if (!SetCommMask(line, EV_RXCHAR)) {
        const DWORD error = GetLastError();
        CloseHandle(line);
        throw CSerialError(error_text(open_name, QStringLiteral("not a serial device"), error),
                           CSerialError::OTHER, open_name);
    }
    handle = line;
    // Waits end on the system's timer tick, 15.6 ms unless asked for finer; the quiet window after
    // a reply is under 2 ms above 19200 baud. Given back by close().
    timeBeginPeriod(1);
    try {
        // Every read returns at once with what has arrived; waiting is done on the line's events,
        // so that a wait can end at a deadline to the millisecond or at interrupt().
        COMMTIMEOUTS immediate{};
        immediate.ReadIntervalTimeout = MAXDWORD;
        if (!SetCommTimeouts(line, &immediate))
            fail(QStringLiteral("cannot set the timeouts"), last_error());
        apply_line_settings(s);
        if (!PurgeComm(line, PURGE_RXCLEAR | PURGE_TXCLEAR))
            fail(QStringLiteral("cannot discard the received bytes"), last_error());
    } catch (...) {
        close();
        throw;
    }
}

void CSerialPort::close()
{
    line_hung_up = false;
    if (void *line = handle.exchange(nullptr)) {
        CloseHandle(as_handle(line));
        timeEndPeriod(1);
    }
}

void CSerialPort::apply_line_settings(const Settings &s)
{
    const HANDLE line = as_handle(handle.load());
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(line, &dcb))
        fail(QStringLiteral("cannot read the line settings"), last_error());
    dcb.BaudRate = DWORD(s.baudrate);
    dcb.ByteSize = 8;
    dcb.Parity = parity_code(s.parity);
    dcb.StopBits = s.stopbits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = dcb.Parity != NOPARITY;
    // No flow control of any kind; DTR and RTS on, which some RS-485 adapters take as their power.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // A parity or framing error spoils a frame, which the transport judges; it must not stop the line.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(line, &dcb)) {
        // Taken before the text is built, which may call the system.
        const int error = last_error();
        fail(QStringLiteral("cannot apply the line settings (baud rate %1, parity %2, stop bits %3)")
                 .arg(s.baudrate)
                 .arg(s.parity)
                 .arg(s.stopbits),
             error);
    }
}

void CSerialPort::reset_input_buffer()
{
    require_open();
    if (line_settings_changed.exchange(false))
        apply_line_settings(settings_snapshot());
    if (!PurgeComm(as_handle(handle.load()), PURGE_RXCLEAR))
        fail(QStringLiteral("cannot discard the received bytes"), last_error());
}

void CSerialPort::write(const QByteArray &bytes)
{
    require_open();
    const HANDLE line = as_handle(handle.load());
    qsizetype done = 0;
    while (done < bytes.size()) {
        PendingIo io(open_name);
        if (!WriteFile(line, bytes.constData() + done, DWORD(bytes.size() - done), nullptr, &io.overlapped)
            && GetLastError() != ERROR_IO_PENDING)
            fail(QStringLiteral("cannot write"), last_error());
        if (wait_for(io, as_handle(interrupt_event), Clock::time_point::max(), open_name) == Wake::interrupted) {
            give_up(line, io);
            fail_interrupted();
        }
        DWORD sent = 0;
        if (!GetOverlappedResult(line, &io.overlapped, &sent, FALSE))
            fail(QStringLiteral("cannot write"), last_error());
        // The port has no write timeouts, so a write ends only when the driver has taken every
        // byte; one that took none will take none on a second try either.
        if (sent == 0)
            fail(QStringLiteral("cannot write"), ERROR_WRITE_FAULT);
        done += sent;
    }
}

qint64 CSerialPort::read_arrived(char *buffer, std::size_t size) const
{
    const HANDLE line = as_handle(handle.load());
    PendingIo io(open_name);
    if (!ReadFile(line, buffer, DWORD(size), nullptr, &io.overlapped) && GetLastError() != ERROR_IO_PENDING)
        fail(QStringLiteral("cannot read"), last_error());
    // The timeouts make the read end at once, also when it was reported as pending.
    DWORD got = 0;
    if (!GetOverlappedResult(line, &io.overlapped, &got, TRUE))
        fail(QStringLiteral("cannot read"), last_error());
    return qint64(got);
}

bool CSerialPort::wait_for_input(Clock::time_point deadline) const
{
    const HANDLE line = as_handle(handle.load());
    PendingIo io(open_name);
    DWORD events = 0;
    if (!WaitCommEvent(line, &events, &io.overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            fail(QStringLiteral("cannot wait for data"), last_error());
        // Bytes that came before the wait was set up raise no event of their own.
        DWORD errors = 0;
        COMSTAT state{};
        if (!ClearCommError(line, &errors, &state)) {
            const int error = last_error();
            give_up(line, io);
            fail(QStringLiteral("cannot read the state of the line"), error);
        }
        if (state.cbInQue == 0) {
            const Wake woke = wait_for(io, as_handle(interrupt_event), deadline, open_name);
            if (woke != Wake::done) {
                // A changed event mask is the documented way to end a pending WaitCommEvent.
                SetCommMask(line, EV_RXCHAR);
                give_up(line, io);
                if (woke == Wake::interrupted)
                    fail_interrupted();
                return false;
            }
        } else {
            SetCommMask(line, EV_RXCHAR);
            give_up(line, io);
            return true;
        }
    }
    DWORD ignored = 0;
    if (!GetOverlappedResult(line, &io.overlapped, &ignored, FALSE))
        fail(QStringLiteral("cannot wait for data"), last_error());
    return true;
}

CSerialError::Kind CSerialError::kind_of_errno(int error_number)
{
    switch (DWORD(error_number)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return NO_SUCH_DEVICE;
    // A COM port that another program holds refuses every other opener with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return BUSY;
    default:
        return OTHER;
    }
}

void CSerialPort::fail(const QString &what, int error_number, CSerialError::Kind kind) const
{
    const DWORD error = DWORD(error_number);
    std::string message = error_text(open_name, what, error);
    const bool open = CSerialPort::is_open();
    if (!open && error == ERROR_ACCESS_DENIED)
        message += " (another program may be using the port)";
    if (open && is_hang_up(error)) {
        line_hung_up = true;
        message += " (the device has been disconnected)";
    }
    throw CSerialError(message, kind, open_name);
}
