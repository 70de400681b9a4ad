/*
 * Sorts what comes off the line after a request into silence, garbage, another node's frames or a
 * refusal by the node asked. write() opens an entry for each request, the two read overrides hand
 * their bytes to received(), which adds them to the newest entry, and arrivals() cuts the entries
 * into frames by their CRC. mark() has to come before the exchange that is to be judged, or
 * earlier replies count too.
 */
#include "CliPort.h"

#include "Crc.h"

#include <QDateTime>

#include <utility>

namespace {

// Node address, function code, exception code and CRC.
constexpr int EXCEPTION_FRAME_LENGTH = 5;
// The search for a frame's end starts at this length, so fewer than 5 bytes count as garbled.
constexpr int SHORTEST_FRAME = EXCEPTION_FRAME_LENGTH;
constexpr char EXCEPTION_FLAG = char(0x80);

} // namespace

void CCliPort::set_trace(Trace line_trace)
{
    trace = std::move(line_trace);
}

void CCliPort::mark()
{
    replies.clear();
}

void CCliPort::write(const QByteArray &bytes)
{
    trace_line("->", bytes);
    CSerialPort::write(bytes);
    // The entry stays empty when no reply comes, and arrivals() skips it.
    replies.emplace_back();
}

QByteArray CCliPort::read_frame(const FrameLength &frame_length, std::chrono::steady_clock::time_point deadline)
{
    const QByteArray bytes = CSerialPort::read_frame(frame_length, deadline);
    received(bytes);
    return bytes;
}

QByteArray CCliPort::drain_until_quiet(std::chrono::microseconds quiet, std::chrono::steady_clock::time_point deadline)
{
    const QByteArray bytes = CSerialPort::drain_until_quiet(quiet, deadline);
    received(bytes);
    return bytes;
}

void CCliPort::received(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    trace_line("<-", bytes);
    // Bytes can be read before any request since the mark, and back() needs an entry to exist.
    if (replies.empty())
        replies.emplace_back();
    replies.back() += bytes;
}

CCliPort::Arrivals CCliPort::arrivals(int address) const
{
    Arrivals found;
    // Through a Modbus TCP gateway the line carries no RTU frames to make out.
    const std::optional<CGateway> through = gateway();
    const bool rtu = !through || through->framing == CGateway::Framing::Rtu;
    for (const QByteArray &reply : replies) {
        if (reply.isEmpty())
            continue;
        found.nothing = false;
        if (!rtu) {
            found.garbled = true;
            continue;
        }
        // Frames back to back: the shortest prefix with a good CRC is a frame, the rest the next.
        QByteArray rest = reply;
        while (!rest.isEmpty()) {
            int length = SHORTEST_FRAME;
            // For a 7-byte reply followed by a 5-byte exception the prefixes of 5 and 6 bytes
            // fail, 7 passes, and the last 5 bytes start the search again.
            while (length <= rest.size() && !ModbusCrc::check(rest.left(length)))
                ++length;
            if (length > rest.size()) {
                found.garbled = true;
                break;
            }
            const QByteArray frame = rest.left(length);
            rest = rest.mid(length);
            const int node = quint8(frame[0]);
            if (node != address) {
                if (!found.other_node)
                    found.other_node = node;
                continue;
            }
            // With 05 83 02 and its CRC the code is 2; a later exception in the replies replaces
            // it, while a normal reply leaves it alone.
            if (frame.size() == EXCEPTION_FRAME_LENGTH && (frame[1] & EXCEPTION_FLAG))
                found.exception = quint8(frame[2]);
        }
    }
    return found;
}

QString CCliPort::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void CCliPort::trace_line(const char *direction, const QByteArray &bytes) const
{
    if (!trace)
        return;
    trace(QStringLiteral("%1 %2 %3")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), QLatin1String(direction),
                   hex(bytes)));
}
