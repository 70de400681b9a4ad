#include "ModbusRTUComm.h"
#include "SerialPort.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// A line whose replies are the fuzzer's bytes: one reply per attempt, in turn. A read takes them
// as far as the transport's frame length asks; the rest is what a drain finds behind the reply.
class CFuzzLine : public CSerialPort
{
public:
    QList<QByteArray> replies;

    void open() override {}
    void close() override {}
    bool is_open() const override { return true; }
    void reset_input_buffer() override { on_line.clear(); }
    void write(const QByteArray &) override
    {
        if (!replies.isEmpty())
            on_line = replies.takeFirst();
    }
    QByteArray read_frame(const FrameLength &frame_length, std::chrono::steady_clock::time_point) override
    {
        QByteArray arrived;
        while (arrived.size() < frame_length(arrived) && !on_line.isEmpty()) {
            arrived.append(on_line.front());
            on_line.remove(0, 1);
        }
        return arrived;
    }
    QByteArray drain_until_quiet(std::chrono::microseconds, std::chrono::steady_clock::time_point) override
    {
        return std::exchange(on_line, QByteArray());
    }

private:
    QByteArray on_line;
};

} // namespace

// Input: one byte choosing read or write, value type and size, then up to four replies separated
// by the byte 0xA5 0x5A. Whatever the replies hold, the transport must judge them into a status
// (value 0 unless OK) or raise its own error, never read past a reply or crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int choice = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));

    CFuzzLine line;
    int from = 0;
    while (line.replies.size() < CModbusRTUComm::ATTEMPTS) {
        const int split = rest.indexOf("\xA5\x5A", from);
        line.replies << rest.mid(from, split < 0 ? -1 : split - from);
        if (split < 0)
            break;
        from = split + 2;
    }

    CModbusRTUComm comm(line);
    const int ptype = (choice >> 1) % 3;
    const int psize = (choice >> 3) % 3;
    try {
        const CommResult result = (choice & 1) ? comm.WriteParam(1, 0x81, 5, 0x1234 % (psize == 0 ? 0x80 : 0x8000),
                                                                 false, ptype, psize)
                                               : comm.ReadParam(1, 1, 5, ptype, psize);
        if (result.status != CCommInterface::STATUS_OK && (result.value != 0 || result.fvalue != 0.0))
            __builtin_trap();
    } catch (const std::exception &) {
    }
    return 0;
}
