#include "ModbusRTUComm.h"

#include "Crc.h"
#include "RegisterField.h"
#include "SerialPort.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace RegisterField;

const QMap<int, int> CModbusRTUComm::ERROR_MAP = {
    {ERROR_UNKNOWN_FUNCODE, STATUS_UNKNOWN_REQUEST},
    {ERROR_NOT_EXIST, STATUS_NOT_EXIST},
    {ERROR_REQUEST_TOO_MUCH, STATUS_INVALID_REQUEST},
    {ERROR_RANGE_EXCEED, STATUS_RANGE_EXCEED},
    {ERROR_SECURITY, STATUS_SECURITY},
    {ERROR_DEVICE_STATE, STATUS_DEVICE_STATE},
    {ERROR_CRC_INVALID, STATUS_TRANSMISSION_ERROR},
};

const QMap<int, int> CModbusRTUComm::PACK_FMT_MAP = {
    {PARAM_SIZE_8BIT, 1},
    {PARAM_SIZE_16BIT, 2},
    {PARAM_SIZE_32BIT, 4},
};

CModbusRTUComm::CModbusRTUComm(CSerialPort &port) : port(port) {}

CommResult CModbusRTUComm::ReadParam(int address, int menu, int param, int ptype, int psize)
{
    const int width = value_width(ptype, psize);
    // One register, whatever the size.
    const QByteArray request = read_request(address, menu, param, 1);
    QByteArray reply;
    const int status = exchange(request, EXCEPTION_REPLY_LENGTH + width, Exchange::Read, reply);
    if (status != STATUS_OK)
        return {status, 0, 0.0};
    return decode(reply, R_RES_VALUE_OFFSET, ptype, width);
}

RunResult CModbusRTUComm::ReadParamRun(int address, int menu, int first_param, int count, int attempts,
                                       LateAnswer late)
{
    const QByteArray request = read_request(address, menu, first_param, count);
    QByteArray reply;
    const int status = exchange(request, EXCEPTION_REPLY_LENGTH + 2 * count, Exchange::Read, reply, attempts, late);
    if (status != STATUS_OK)
        return {status, {}};
    return {status, run_words(reply, R_RES_VALUE_OFFSET, count)};
}

QByteArray CModbusRTUComm::read_request(int address, int menu, int first_param, int count)
{
    const QByteArray request(1, char(byte_field("node address", address)));
    return ModbusCrc::append_to(request + run_read_pdu(menu, first_param, count));
}

CommResult CModbusRTUComm::WriteParam(int address, int menu, int param, qint64 value, bool save, int ptype,
                                      int psize)
{
    const int width = value_width(ptype, psize);
    const QByteArray field = ptype == PARAM_TYPE_FLOAT ? encode_float(double(value))
                                                       : encode_integer(value, ptype, width);
    return write_field(address, menu, param, field, save, ptype);
}

CommResult CModbusRTUComm::WriteFloatParam(int address, int menu, int param, double value, bool save)
{
    return write_field(address, menu, param, encode_float(value), save, PARAM_TYPE_FLOAT);
}

CommResult CModbusRTUComm::write_field(int address, int menu, int param, const QByteArray &field, bool save,
                                       int ptype)
{
    QByteArray request(1, char(byte_field("node address", address)));
    request = ModbusCrc::append_to(request + write_pdu(menu, param, field, save));

    // The drive echoes the request, so the reply is as long as the request (8 bytes for a
    // 16-bit value).
    QByteArray reply;
    const int status = exchange(request, request.size(), Exchange::Write, reply);
    if (status != STATUS_OK)
        return {status, 0, 0.0};
    return decode(reply, W_RES_VALUE_OFFSET, ptype, field.size());
}

std::chrono::microseconds CModbusRTUComm::frame_gap() const
{
    // 3.5 characters of 11 bits; above 19200 baud the fixed 1750 us of the RTU rules.
    const int baud = port.baudrate();
    if (baud <= 0 || baud > 19200)
        return std::chrono::microseconds(1750);
    return std::chrono::microseconds(qint64(std::ceil(3.5 * 11 * 1e6 / baud)));
}

CModbusRTUComm::Clock::duration CModbusRTUComm::attempt_timeout() const
{
    // A port without a timeout waits without limit; a day stands for that without overflowing
    // the sums of time points made from it.
    const std::optional<double> timeout = port.timeout();
    return timeout ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout))
                   : Clock::duration(std::chrono::hours(24));
}

int CModbusRTUComm::exchange(const QByteArray &request, int reply_length, Exchange kind, QByteArray &reply,
                             int attempts, LateAnswer late)
{
    const int address = quint8(request[0]);
    CReplyLedger &replies = ledgers[address];
    // A refusal is complete at 5 bytes, long before a good reply would be: waiting for the full
    // length would cost every refused attempt the whole timeout. Every other reply is longer, so
    // until the first two bytes tell which it is, no more than 5 are taken off the line. Another
    // node's late frame is taken at its own length, so that this node's reply behind it stays whole.
    const CSerialPort::FrameLength frame_length = [address, reply_length](const QByteArray &arrived) {
        if (arrived.size() >= 2 && quint8(arrived[0]) != address)
            return any_reply_length(arrived);
        return arrived.size() < 2 || is_refusal_head(arrived, address) ? EXCEPTION_REPLY_LENGTH : reply_length;
    };
    const Clock::duration timeout = attempt_timeout();
    settle(replies, timeout);
    // Whatever is on the line now came later than any reply was awaited: a reply given up for
    // lost, which teaches how late the drive can be.
    if (replies.doubtful(Clock::now(), timeout))
        count_arrivals(drain_whole_frames(std::chrono::microseconds::zero(), Clock::now()), replies);
    port.reset_input_buffer();

    // From here every reply of this node that arrives answers this very request (one of its
    // attempts), as long as nothing given up for lost turns up: the first good one is its answer.
    const auto judged = [&](Clock::time_point until) {
        enter_arrival(reply, replies);
        Verdict verdict = judge(reply, request, reply_length, kind);
        if (take_follower(replies, reply, verdict, until))
            verdict = {STATUS_TRANSMISSION_ERROR, false, true};
        return verdict;
    };
    int status = STATUS_TIMEOUT;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        port.write(request);
        const Clock::time_point sent = Clock::now();
        replies.sent(sent);
        const Clock::time_point attempt_end = sent + replies.attempt_wait(timeout);
        bool other_node = false;
        reply = read_node_reply(frame_length, address, replies, attempt_end, other_node);
        if (reply.isEmpty()) {
            // A drive that answers under another node address is set up wrong, not missing.
            if (other_node)
                status = STATUS_TRANSMISSION_ERROR;
            continue;
        }
        const Verdict verdict = judged(attempt_end);
        status = verdict.status;
        if (!verdict.worth_retrying)
            return status;
    }
    // Every attempt went unanswered or garbled: the drive may yet answer one of them. Given up,
    // the answers stay owed and the next request to this node waits for them instead.
    while (late == LateAnswer::Awaited && replies.owes()) {
        const Clock::time_point until = replies.owed_until(timeout);
        bool other_node = false;
        reply = read_node_reply(frame_length, address, replies, until, other_node);
        if (reply.isEmpty()) {
            replies.expire();
            break;
        }
        const Verdict verdict = judged(until);
        if (verdict.whole_answer)
            status = verdict.status;
        if (!verdict.worth_retrying)
            return status;
    }
    reply.clear();
    return status;
}

void CModbusRTUComm::settle(CReplyLedger &replies, Clock::duration timeout)
{
    while (replies.owes()) {
        const Clock::time_point until = replies.owed_until(timeout);
        const QByteArray frame = read_reply(any_reply_length, until);
        if (frame.isEmpty()) {
            replies.expire();
            return;
        }
        enter_arrival(frame, replies);
        // What follows a garbled frame is garbage with it, or frames of their own.
        if (!ModbusCrc::check(frame))
            count_arrivals(drain_whole_frames(follower_quiet(), until), replies);
    }
}

bool CModbusRTUComm::take_follower(CReplyLedger &replies, const QByteArray &reply, const Verdict &verdict,
                                   Clock::time_point until)
{
    // A garbled reply may have company on the line, and a whole one may be a reply given up for
    // lost with this request's own behind it; a whole answer on a line where no reply was given
    // up needs no wait.
    const Clock::duration timeout = attempt_timeout();
    if (verdict.whole_answer && !replies.doubtful(Clock::now(), timeout))
        return false;
    const int owed_by_this_request = replies.owed_count();
    QByteArray trailing;
    if (verdict.whole_answer) {
        // The request's own answers come behind a given-up reply at the drive's pace, and a drive
        // that answered that late may take as long between two answers: only a line quiet for as
        // long as a reply may be late shows that none of them is still on its way. Bounded, so
        // that a line that never falls quiet (another master on the bus) cannot hold the exchange.
        const Clock::duration late = replies.late_limit(timeout);
        trailing = drain_whole_frames(std::chrono::duration_cast<std::chrono::microseconds>(late), Clock::now() + 2 * late);
    } else {
        trailing = drain_whole_frames(follower_quiet(), until);
    }
    const int followers = follows_frame(trailing, quint8(reply[0])) ? count_arrivals(trailing, replies) : 0;
    // Frames behind it that this request's other attempts account for are their replies; one
    // more means the answer was not this request's.
    return verdict.whole_answer && followers > owed_by_this_request;
}

std::chrono::microseconds CModbusRTUComm::follower_quiet() const
{
    return std::max<std::chrono::microseconds>(frame_gap(), FOLLOWER_WAIT);
}

QByteArray CModbusRTUComm::read_reply(const std::function<int(const QByteArray &arrived)> &frame_length,
                                      Clock::time_point deadline)
{
    QByteArray reply = port.read_frame(frame_length, deadline);
    // A reply that began before the deadline is one frame to its end. Cut there, its rest would
    // come off the line as a frame of its own, and one reply counted twice leaves a later one
    // unaccounted for, to pass as the answer to the next request.
    while (!reply.isEmpty() && reply.size() < frame_length(reply)) {
        const QByteArray rest = port.read_frame(
            [&](const QByteArray &more) { return frame_length(reply + more) - int(reply.size()); },
            Clock::now() + follower_quiet());
        if (rest.isEmpty())
            break;
        reply += rest;
    }
    return reply;
}

QByteArray CModbusRTUComm::read_node_reply(const std::function<int(const QByteArray &arrived)> &frame_length,
                                          int address, CReplyLedger &replies, Clock::time_point deadline,
                                          bool &other_node)
{
    for (;;) {
        QByteArray reply = read_reply(frame_length, deadline);
        if (reply.size() < 2 || quint8(reply[0]) == address || !ModbusCrc::check(reply))
            return reply;
        other_node = true;
        enter_arrival(reply, replies);
        // A bus busy with other nodes' frames must not hold the exchange beyond its wait.
        if (Clock::now() >= deadline)
            return QByteArray();
    }
}

QByteArray CModbusRTUComm::drain_whole_frames(std::chrono::microseconds quiet, Clock::time_point deadline)
{
    QByteArray bytes = port.drain_until_quiet(quiet, deadline);
    // For the same reason as in read_reply, a frame under way when the deadline came is taken to
    // its end.
    while (ends_inside_a_frame(bytes)) {
        const QByteArray more = port.drain_until_quiet(follower_quiet(), Clock::now() + follower_quiet());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

bool CModbusRTUComm::ends_inside_a_frame(const QByteArray &bytes)
{
    const std::vector<QByteArray> frames = frames_in(bytes);
    return !frames.empty() && frames.back().size() < any_reply_length(frames.back());
}

std::vector<QByteArray> CModbusRTUComm::frames_in(const QByteArray &bytes)
{
    // Whole frames as long as they check; whatever is left is one piece of garbage. Never more
    // frames than arrived: each one counted lets a request go out sooner.
    std::vector<QByteArray> frames;
    int at = 0;
    while (at < bytes.size()) {
        const QByteArray rest = bytes.mid(at);
        const int length = any_reply_length(rest);
        frames.push_back(rest.left(length));
        if (rest.size() < length || !ModbusCrc::check(frames.back()))
            break;
        at += length;
    }
    return frames;
}

void CModbusRTUComm::enter_arrival(const QByteArray &frame, CReplyLedger &replies)
{
    // A garbled frame was read until the wait ran out (a cut one waits for bytes that never come),
    // so its time says nothing of the drive's pace.
    if (ModbusCrc::check(frame))
        ledgers[quint8(frame[0])].frame_arrived(Clock::now());
    else
        replies.garbage_arrived();
}

int CModbusRTUComm::count_arrivals(const QByteArray &bytes, CReplyLedger &replies)
{
    const std::vector<QByteArray> frames = frames_in(bytes);
    for (const QByteArray &frame : frames)
        enter_arrival(frame, replies);
    return int(frames.size());
}

int CModbusRTUComm::any_reply_length(const QByteArray &arrived)
{
    if (arrived.size() < 3)
        return EXCEPTION_REPLY_LENGTH;
    const int function = quint8(arrived[1]);
    if (function & EXCEPTION_FLAG)
        return EXCEPTION_REPLY_LENGTH;
    if (function == FC_READ)
        return EXCEPTION_REPLY_LENGTH + quint8(arrived[2]);
    // A write's echo of a 16-bit value; other widths fail the CRC and are taken whole as garbage.
    return 8;
}

bool CModbusRTUComm::is_refusal_head(const QByteArray &arrived, int address)
{
    return arrived.size() >= 2 && quint8(arrived[0]) == address && (quint8(arrived[1]) & EXCEPTION_FLAG);
}

bool CModbusRTUComm::follows_frame(const QByteArray &trailing, int address)
{
    // Another frame or a piece of one, whatever node it names; a single stray byte that cannot
    // begin a reply of this node is line noise (some adapters leave one as they release the bus).
    return trailing.size() > 1 || (trailing.size() == 1 && quint8(trailing[0]) == address);
}

bool CModbusRTUComm::holds_what_was_asked(const QByteArray &reply, const QByteArray &request, int reply_length,
                                          Exchange kind)
{
    // The echo of this very write: a late echo of an earlier write (another register or value)
    // must not pass as this one's success.
    if (kind == Exchange::Write)
        return reply == request;
    // A read reply names no register; at least it must be a read reply holding the whole value.
    return reply.size() == reply_length && reply[1] == request[1]
        && quint8(reply[2]) == reply_length - EXCEPTION_REPLY_LENGTH;
}

CModbusRTUComm::Verdict CModbusRTUComm::judge(const QByteArray &reply, const QByteArray &request, int reply_length,
                                              Exchange kind)
{
    // A read reply that cannot even be an exception reply counts as no reply; a write reply
    // counts as none only when nothing arrived.
    if (kind == Exchange::Read ? reply.size() < EXCEPTION_REPLY_LENGTH : reply.isEmpty())
        return {STATUS_TIMEOUT, false, true};
    if (quint8(reply[0]) != quint8(request[0]))
        return {STATUS_TRANSMISSION_ERROR, false, true};
    if (!ModbusCrc::check(reply))
        return {STATUS_TRANSMISSION_ERROR, false, true};
    if (quint8(reply[1]) & EXCEPTION_FLAG) {
        const int code = quint8(reply[2]);
        const bool whole = reply.size() == EXCEPTION_REPLY_LENGTH;
        // A busy drive asks to be asked again, and one that got our request garbled (its CRC
        // failed) never judged it: only these refusals are worth another attempt.
        const bool ask_again = code == ERROR_DEVICE_BUSY || code == ERROR_CRC_INVALID;
        return {ERROR_MAP.value(code, STATUS_UNKNOWN_ERROR), whole, !whole || ask_again};
    }
    if (!holds_what_was_asked(reply, request, reply_length, kind))
        return {STATUS_TRANSMISSION_ERROR, false, true};
    return {STATUS_OK, true, false};
}
