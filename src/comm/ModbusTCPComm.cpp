#include "ModbusTCPComm.h"

#include "ModbusRTUComm.h"
#include "RegisterField.h"
#include "SerialPort.h"

#include <optional>

using namespace RegisterField;

namespace {

int length_field(const QByteArray &message)
{
    return (quint8(message[4]) << 8) | quint8(message[5]);
}

bool header_holds(const QByteArray &message)
{
    const int protocol = (quint8(message[2]) << 8) | quint8(message[3]);
    const int length = length_field(message);
    return protocol == 0 && length >= 2 && length <= CModbusTCPComm::LONGEST_LENGTH_FIELD;
}

} // namespace

CModbusTCPComm::CModbusTCPComm(CSerialPort &line) : line(line) {}

CommResult CModbusTCPComm::ReadParam(int address, int menu, int param, int ptype, int psize)
{
    const int width = value_width(ptype, psize);
    QByteArray reply;
    const int status = exchange(address, read_pdu(menu, param), width, Exchange::Read, reply);
    if (status != STATUS_OK)
        return {status, 0, 0.0};
    // Function code and byte count before the value.
    return decode(reply, 2, ptype, width);
}

RunResult CModbusTCPComm::ReadParamRun(int address, int menu, int first_param, int count, int attempts, LateAnswer)
{
    QByteArray reply;
    const int status =
        exchange(address, run_read_pdu(menu, first_param, count), 2 * count, Exchange::Read, reply, attempts);
    if (status != STATUS_OK)
        return {status, {}};
    // Function code and byte count before the registers.
    return {status, run_words(reply, 2, count)};
}

CommResult CModbusTCPComm::WriteParam(int address, int menu, int param, qint64 value, bool save, int ptype,
                                      int psize)
{
    const int width = value_width(ptype, psize);
    const QByteArray field = ptype == PARAM_TYPE_FLOAT ? encode_float(double(value))
                                                       : encode_integer(value, ptype, width);
    return write_field(address, menu, param, field, save, ptype);
}

CommResult CModbusTCPComm::WriteFloatParam(int address, int menu, int param, double value, bool save)
{
    return write_field(address, menu, param, encode_float(value), save, PARAM_TYPE_FLOAT);
}

CommResult CModbusTCPComm::write_field(int address, int menu, int param, const QByteArray &field, bool save,
                                       int ptype)
{
    QByteArray reply;
    const int status = exchange(address, write_pdu(menu, param, field, save), int(field.size()), Exchange::Write, reply);
    if (status != STATUS_OK)
        return {status, 0, 0.0};
    // Function code and register address before the echoed value.
    return decode(reply, 3, ptype, int(field.size()));
}

CModbusTCPComm::Clock::duration CModbusTCPComm::attempt_timeout() const
{
    const std::optional<double> timeout = line.timeout();
    return timeout ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout))
                   : Clock::duration(std::chrono::hours(24));
}

int CModbusTCPComm::exchange(int unit, const QByteArray &pdu, int value_width, Exchange kind, QByteArray &reply_pdu,
                             int attempts)
{
    const quint8 unit_byte = byte_field("node address", unit);
    // Every attempt of one request carries one identifier: a late answer to an earlier attempt
    // answers this very request.
    const quint16 id = transaction++;
    const QByteArray request = message(id, unit_byte, pdu);

    // Whatever waits on the connection answers earlier transactions.
    if (leftovers_possible)
        line.reset_input_buffer();
    leftovers_possible = true;
    int status = STATUS_TIMEOUT;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        line.write(request);
        const Clock::time_point deadline = Clock::now() + attempt_timeout();
        bool garbled = false;
        reply_pdu = read_answer(id, unit_byte, deadline, garbled);
        leftovers_possible = garbled || reply_pdu.isEmpty();
        if (garbled) {
            // The stream lost its step: nothing buffered can be trusted to start a message.
            line.drain_until_quiet(CModbusRTUComm::FOLLOWER_WAIT, deadline);
            status = STATUS_TRANSMISSION_ERROR;
            continue;
        }
        if (reply_pdu.isEmpty()) {
            status = STATUS_TIMEOUT;
            continue;
        }
        const Verdict verdict = judge(reply_pdu, pdu, value_width, kind);
        status = verdict.status;
        if (!verdict.worth_retrying)
            return status;
    }
    reply_pdu.clear();
    return status;
}

QByteArray CModbusTCPComm::message(quint16 id, quint8 unit, const QByteArray &pdu)
{
    const int length = int(pdu.size()) + 1;
    QByteArray bytes;
    bytes.append(char(id >> 8));
    bytes.append(char(id & 0xFF));
    bytes.append('\0');
    bytes.append('\0');
    bytes.append(char(length >> 8));
    bytes.append(char(length & 0xFF));
    bytes.append(char(unit));
    return bytes + pdu;
}

int CModbusTCPComm::message_length(const QByteArray &arrived)
{
    if (arrived.size() < MBAP_HEADER_LENGTH || !header_holds(arrived))
        return MBAP_HEADER_LENGTH;
    return 6 + length_field(arrived);
}

bool CModbusTCPComm::is_whole_message(const QByteArray &message)
{
    // A length field that lies shows in a PDU whose own fields disagree with it.
    return message.size() >= MBAP_HEADER_LENGTH && header_holds(message) && message.size() == message_length(message)
        && pdu_is_whole(message.mid(MBAP_HEADER_LENGTH));
}

QByteArray CModbusTCPComm::read_answer(quint16 id, int unit, Clock::time_point deadline, bool &garbled)
{
    for (;;) {
        const QByteArray message = line.read_frame(message_length, deadline);
        if (message.isEmpty())
            return {};
        if (!is_whole_message(message)) {
            garbled = true;
            return {};
        }
        const quint16 answered = quint16((quint8(message[0]) << 8) | quint8(message[1]));
        // Another transaction's reply came after its request was given up; another unit's cannot
        // answer this request. Either is dropped and the wait goes on.
        if (answered == id && quint8(message[6]) == unit)
            return message.mid(MBAP_HEADER_LENGTH);
    }
}

bool CModbusTCPComm::pdu_is_whole(const QByteArray &pdu)
{
    if (pdu.isEmpty())
        return false;
    const int function = quint8(pdu[0]);
    if (function & CModbusRTUComm::EXCEPTION_FLAG)
        return pdu.size() == 2;
    if (function == CModbusRTUComm::FC_READ)
        return pdu.size() >= 2 && pdu.size() == 2 + quint8(pdu[1]);
    // Any other function is judged against the request.
    return true;
}

CModbusTCPComm::Verdict CModbusTCPComm::judge(const QByteArray &pdu, const QByteArray &request_pdu, int value_width,
                                              Exchange kind)
{
    if (quint8(pdu[0]) & CModbusRTUComm::EXCEPTION_FLAG) {
        const int code = quint8(pdu[1]);
        if (code == ERROR_GATEWAY_PATH || code == ERROR_GATEWAY_NO_RESPONSE)
            return {STATUS_TIMEOUT, true};
        // As on the serial line, only a busy drive and one that got the request garbled are worth
        // asking again; every other refusal is definite.
        const bool ask_again = code == CModbusRTUComm::ERROR_DEVICE_BUSY || code == CModbusRTUComm::ERROR_CRC_INVALID;
        return {CModbusRTUComm::ERROR_MAP.value(code, STATUS_UNKNOWN_ERROR), ask_again};
    }
    const bool holds_what_was_asked = kind == Exchange::Write
        ? pdu == request_pdu
        : pdu[0] == request_pdu[0] && quint8(pdu[1]) == value_width;
    if (!holds_what_was_asked)
        return {STATUS_TRANSMISSION_ERROR, true};
    return {STATUS_OK, false};
}
