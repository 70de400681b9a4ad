#pragma once

#include "SerialPort.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The line of tovoctl: the serial port (or gateway) that also keeps what came off the line since
// the last mark, so that a failed exchange can say whether nothing arrived, only garbage, or
// another node's reply, and that can trace every frame for --verbose.
class CCliPort : public CSerialPort
{
public:
    // One line of the trace: "->" for a frame sent, "<-" for bytes received.
    using Trace = std::function<void(const QString &line)>;

    // What arrived on the line since the mark, as the frames of Modbus RTU make it out.
    struct Arrivals
    {
        // Nothing at all came.
        bool nothing = true;
        // Bytes that are no whole frame with a good CRC.
        bool garbled = false;
        // Whole frames from node addresses other than the one asked; the first such address.
        std::optional<int> other_node;
        // The exception code of the last refusal of the node asked.
        std::optional<int> exception;
    };

    void set_trace(Trace trace);

    // Forgets what arrived so far.
    void mark();
    // What arrived since the mark, judged for the node at `address`.
    Arrivals arrivals(int address) const;

    using CSerialPort::read_frame;
    void write(const QByteArray &bytes) override;
    QByteArray read_frame(const FrameLength &frame_length, std::chrono::steady_clock::time_point deadline) override;
    QByteArray drain_until_quiet(std::chrono::microseconds quiet, std::chrono::steady_clock::time_point deadline) override;

    // "05 03 01 05 00 01 94 0E".
    static QString hex(const QByteArray &bytes);

private:
    void received(const QByteArray &bytes);
    void trace_line(const char *direction, const QByteArray &bytes) const;

    Trace trace;
    // What came after each request since the mark, one entry a request: the pieces of one reply
    // that arrive by several reads belong together.
    std::vector<QByteArray> replies;
};
