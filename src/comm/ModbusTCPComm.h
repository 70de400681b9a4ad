#pragma once

#include "CommInterface.h"

#include <QByteArray>

#include <chrono>

class CSerialPort;

// Modbus TCP parameter access through a gateway: the same register requests as CModbusRTUComm,
// each behind an MBAP header (transaction identifier, protocol identifier 0, length, unit
// identifier = the drive's node address) instead of the node address and CRC.
//
// A reply counts only when it carries this request's transaction identifier and unit: a late reply
// of an earlier transaction is dropped when it arrives, so it can never pass as another register's
// value. A message that cannot be an MBAP reply (cut header, another protocol, a length field that
// disagrees with its PDU) leaves the stream out of step: what is buffered is dropped and the
// request asked again.
//
// Not safe for concurrent use; the communication server serialises every call with its transport
// lock. The line is opened and closed by its owner, never here.
class CModbusTCPComm : public CCommInterface
{
public:
    static constexpr int MBAP_HEADER_LENGTH = 7;
    // The length field counts the unit identifier and the PDU, which is at most 253 bytes.
    static constexpr int LONGEST_LENGTH_FIELD = 254;
    // A gateway's own refusals: no path to the serial line, or the drive behind it did not answer.
    // Both mean the drive was not heard, like silence on a serial line.
    static constexpr int ERROR_GATEWAY_PATH = 0x0A;
    static constexpr int ERROR_GATEWAY_NO_RESPONSE = 0x0B;
    // As on the serial line: one try and up to three retries for no answer, a garbled one or a
    // busy drive.
    static constexpr int ATTEMPTS = 4;

    explicit CModbusTCPComm(CSerialPort &line);

    CommResult ReadParam(int address, int menu, int param, int ptype = PARAM_TYPE_UNSIGNED,
                         int psize = PARAM_SIZE_16BIT) override;
    CommResult WriteParam(int address, int menu, int param, qint64 value, bool save = false,
                          int ptype = PARAM_TYPE_UNSIGNED, int psize = PARAM_SIZE_16BIT) override;
    CommResult WriteFloatParam(int address, int menu, int param, double value, bool save = false);
    // An MBAP answer names its request, so a late one is never another's: `late` changes nothing here.
    RunResult ReadParamRun(int address, int menu, int first_param, int count, int attempts = ATTEMPTS,
                           LateAnswer late = LateAnswer::Awaited) override;

    // The identifier the next request will carry.
    quint16 next_transaction() const { return transaction; }

    // The MBAP message of a request: header, then the PDU.
    static QByteArray message(quint16 id, quint8 unit, const QByteArray &pdu);
    // How many bytes a message needs, from those that have arrived: its header first, then as
    // many as its length field says; a header that cannot be one ends it where it stands.
    static int message_length(const QByteArray &arrived);
    // Whether the bytes are one whole MBAP reply whose PDU agrees with its length.
    static bool is_whole_message(const QByteArray &message);

private:
    using Clock = std::chrono::steady_clock;

    enum class Exchange { Read, Write };

    struct Verdict
    {
        int status;
        bool worth_retrying;
    };

    CommResult write_field(int address, int menu, int param, const QByteArray &field, bool save, int ptype);
    // Sends the request up to `attempts` times; returns the status of the last answer (or attempt)
    // and the reply's PDU.
    int exchange(int unit, const QByteArray &pdu, int value_width, Exchange kind, QByteArray &reply_pdu,
                 int attempts = ATTEMPTS);
    // The next message of this transaction and unit until `deadline`; empty on silence. Sets
    // `garbled` when what arrived cannot be an MBAP reply.
    QByteArray read_answer(quint16 id, int unit, Clock::time_point deadline, bool &garbled);
    static Verdict judge(const QByteArray &pdu, const QByteArray &request_pdu, int value_width, Exchange kind);
    static bool pdu_is_whole(const QByteArray &pdu);
    Clock::duration attempt_timeout() const;

    CSerialPort &line;
    // Under the caller's transport lock.
    quint16 transaction = 1;
    // Set when an exchange ended without its whole answer: what is left on the connection may be
    // part of a message, and the next exchange starts by dropping it. After a whole answer the
    // connection holds whole messages only, which the identifiers sort out without the extra read.
    bool leftovers_possible = true;
};
