#pragma once

#include "CommInterface.h"
#include "RegisterField.h"
#include "ReplyLedger.h"

#include <QByteArray>
#include <QMap>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

class CSerialPort;

// Modbus RTU parameter access: one holding register per parameter, the wire menu number in the
// high byte of the register address and the parameter number in the low byte.
//
// Not safe for concurrent use and takes no lock of its own: the communication server serialises
// every call with its transport lock, whichever thread calls. The port is opened and closed by
// the main window, never here.
class CModbusRTUComm : public CCommInterface
{
public:
    static constexpr int FC_READ = 3;
    static constexpr int FC_WRITE = 6;
    static constexpr int R_RES_VALUE_OFFSET = 3;
    static constexpr int W_RES_VALUE_OFFSET = 4;

    static constexpr int ERROR_UNKNOWN_FUNCODE = 0x01;
    static constexpr int ERROR_NOT_EXIST = 0x02;
    static constexpr int ERROR_REQUEST_TOO_MUCH = 0x03;
    static constexpr int ERROR_RANGE_EXCEED = 0x21;
    static constexpr int ERROR_SECURITY = 0x22;
    static constexpr int ERROR_DEVICE_STATE = 0x23;
    static constexpr int ERROR_CRC_INVALID = 0x24;

    // Bit 7 of the function code in a reply: the drive refuses the request.
    static constexpr int EXCEPTION_FLAG = 0x80;
    // Node address, function code, exception code and CRC; every other reply is longer.
    static constexpr int EXCEPTION_REPLY_LENGTH = 5;
    // Bit 7 of the menu byte in a write: the drive also stores the value in non-volatile memory.
    static constexpr int STORE_FLAG = 0x80;
    // Exception code of a drive that is busy and asks to be asked again; every other refusal is
    // definite.
    static constexpr int ERROR_DEVICE_BUSY = 0x06;
    // One try and up to three retries, for a reply that did not come whole or a busy drive. A
    // refusal is the drive's definite answer and ends the exchange.
    static constexpr int ATTEMPTS = DEFAULT_ATTEMPTS;
    // The most registers one Modbus read may ask for.
    static constexpr int MAX_RUN = RegisterField::MAX_RUN;
    // How long the line must stay quiet after a reply while a late one may be about. A frame right
    // behind a reply can come this much later through the operating system and USB adapters, which
    // hand bytes over in packets up to 16 ms apart; the frame gap alone is far shorter.
    static constexpr std::chrono::milliseconds FOLLOWER_WAIT{20};

    // Drive exception code to status code; a code not listed gives STATUS_UNKNOWN_ERROR.
    static const QMap<int, int> ERROR_MAP;
    // Size code to the width of the value field in bytes (big-endian). PARAM_TYPE_FLOAT is always
    // 4 bytes, whatever the size code.
    static const QMap<int, int> PACK_FMT_MAP;

    explicit CModbusRTUComm(CSerialPort &port);

    CommResult ReadParam(int address, int menu, int param, int ptype = PARAM_TYPE_UNSIGNED,
                         int psize = PARAM_SIZE_16BIT) override;
    // A PARAM_TYPE_FLOAT write sends the integer value as a float; WriteFloatParam sends any number.
    CommResult WriteParam(int address, int menu, int param, qint64 value, bool save = false,
                          int ptype = PARAM_TYPE_UNSIGNED, int psize = PARAM_SIZE_16BIT) override;
    // 16-bit registers only; a refusal, a reply of the wrong length or a garbled one is a status, as
    // for ReadParam. Throws CCommError for a count outside 1 to MAX_RUN or a run past parameter 255.
    RunResult ReadParamRun(int address, int menu, int first_param, int count, int attempts = ATTEMPTS,
                           LateAnswer late = LateAnswer::Awaited) override;
    CommResult WriteFloatParam(int address, int menu, int param, double value, bool save = false);
    // The silence that ends an RTU frame at the port's baud rate.
    std::chrono::microseconds frame_gap() const;
    // What the transport has learned of one node's answers, for the log and the tests.
    const CReplyLedger &ledger(int address) { return ledgers[address]; }

private:
    using Clock = std::chrono::steady_clock;

    enum class Exchange { Read, Write };

    struct Verdict
    {
        int status;
        // A whole reply of the node to this request: a good one, or a well-formed refusal.
        bool whole_answer;
        // Whether asking again may give another answer: no whole answer, or a busy drive.
        bool worth_retrying;
    };

    CommResult write_field(int address, int menu, int param, const QByteArray &field, bool save, int ptype);
    // Sends the request up to ATTEMPTS times and, unless told to give up, listens for late answers
    // to it; returns the status of the last answer (or attempt) and its reply.
    int exchange(const QByteArray &request, int reply_length, Exchange kind, QByteArray &reply,
                 int attempts = ATTEMPTS, LateAnswer late = LateAnswer::Awaited);
    static QByteArray read_request(int address, int menu, int first_param, int count);
    // Waits until no reply of an earlier request to this node may still come, taking what does
    // come off the line, so that nothing that arrives from now on can be an answer to another
    // register. Another node's late reply names that node and is never taken for this one's.
    void settle(CReplyLedger &replies, Clock::duration timeout);
    // Takes what follows a reply off the line, until it falls quiet, when something may: behind a
    // garbled reply, or behind a whole one while replies given up for lost may turn up. True when
    // more frames follow a whole answer than this request's other attempts account for.
    bool take_follower(CReplyLedger &replies, const QByteArray &reply, const Verdict &verdict, Clock::time_point until);
    Clock::duration attempt_timeout() const;
    static Verdict judge(const QByteArray &reply, const QByteArray &request, int reply_length, Exchange kind);
    static bool holds_what_was_asked(const QByteArray &reply, const QByteArray &request, int reply_length,
                                     Exchange kind);
    // Whether the first bytes of a reply are those of this node's exception reply.
    static bool is_refusal_head(const QByteArray &arrived, int address);
    // Whether what arrived right after a reply means the reply was not alone on the line.
    static bool follows_frame(const QByteArray &trailing, int address);
    // The length of any reply frame of the drive, from its first bytes: for counting the replies
    // of earlier requests, whose lengths the transport no longer knows.
    static int any_reply_length(const QByteArray &arrived);
    // The wait for silence after a reply, and between the pieces of one frame.
    std::chrono::microseconds follower_quiet() const;
    // A reply from the port: waits for its start until `deadline`, and once it has begun, for its
    // end as long as its bytes keep coming.
    QByteArray read_reply(const std::function<int(const QByteArray &arrived)> &frame_length, Clock::time_point deadline);
    // The first reply from the port that is not a whole frame of another node, whose frames are
    // entered in their own node's ledger on the way (and set `other_node`).
    QByteArray read_node_reply(const std::function<int(const QByteArray &arrived)> &frame_length, int address,
                               CReplyLedger &replies, Clock::time_point deadline, bool &other_node);
    // What arrives until the line falls quiet (see CSerialPort::drain_until_quiet), the last frame
    // taken to its end.
    QByteArray drain_whole_frames(std::chrono::microseconds quiet, Clock::time_point deadline);
    // Whether the bytes stop inside a frame that has not failed its checks yet.
    static bool ends_inside_a_frame(const QByteArray &bytes);
    // The bytes taken off the line cut into the drive's frames, the last one possibly cut short
    // or garbage.
    static std::vector<QByteArray> frames_in(const QByteArray &bytes);
    // Enters a frame in the ledger of the node it names; garbage, which names no node for sure,
    // settles a request of the node being asked (`replies`).
    void enter_arrival(const QByteArray &frame, CReplyLedger &replies);
    // Enters the frames of bytes taken off the line in the ledgers; returns how many, at most.
    int count_arrivals(const QByteArray &bytes, CReplyLedger &replies);

    CSerialPort &port;
    // One ledger per node address: a drive that answers late, or not at all, holds up only the
    // requests to itself. Used under the caller's transport lock only.
    std::map<int, CReplyLedger> ledgers;
};
