#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <vector>

// The outcome of one parameter read or write. `value` is the integer value for the integer
// types; for PARAM_TYPE_FLOAT `fvalue` holds the number and `value` its whole part (truncated
// toward zero). Both are 0 whenever `status` is not STATUS_OK.
struct CommResult
{
    int status = 0;
    qint64 value = 0;
    double fvalue = 0.0;

    friend bool operator==(const CommResult &a, const CommResult &b)
    {
        return a.status == b.status && a.value == b.value && a.fvalue == b.fvalue;
    }
    friend bool operator!=(const CommResult &a, const CommResult &b) { return !(a == b); }
};

// The outcome of one read of consecutive registers: the 16-bit patterns in register order, as
// many as were asked for when `status` is STATUS_OK, none otherwise.
struct RunResult
{
    int status = 0;
    std::vector<quint16> words;
};

// A request that cannot be built: a number that does not fit its frame field. Nothing is sent
// for such a request.
class CCommError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The pair of operations through which a drive parameter is read or written, and the vocabulary
// shared by every parameter access. The base operations touch no line.
class CCommInterface
{
public:
    static constexpr int PARAM_SIZE_8BIT = 0;
    static constexpr int PARAM_SIZE_16BIT = 1;
    static constexpr int PARAM_SIZE_32BIT = 2;

    static constexpr int PARAM_TYPE_UNSIGNED = 0;
    static constexpr int PARAM_TYPE_SIGNED = 1;
    static constexpr int PARAM_TYPE_FLOAT = 2;

    static constexpr int STATUS_OK = 0;
    static constexpr int STATUS_NOT_EXIST = 1;
    static constexpr int STATUS_TRANSMISSION_ERROR = 2;
    static constexpr int STATUS_RANGE_EXCEED = 3;
    static constexpr int STATUS_SECURITY = 4;
    static constexpr int STATUS_DEVICE_STATE = 5;
    static constexpr int STATUS_UNKNOWN_REQUEST = 6;
    static constexpr int STATUS_INVALID_REQUEST = 7;
    static constexpr int STATUS_TIMEOUT = 254;
    static constexpr int STATUS_UNKNOWN_ERROR = 255;

    // The texts are the drive protocol's own and are not translated.
    static const QMap<int, QString> STATUS_MSG_MAP;

    CCommInterface() = default;
    virtual ~CCommInterface() = default;

    virtual CommResult ReadParam(int address, int menu, int param, int ptype = PARAM_TYPE_UNSIGNED,
                                 int psize = PARAM_SIZE_16BIT);
    virtual CommResult WriteParam(int address, int menu, int param, qint64 value, bool save = false,
                                  int ptype = PARAM_TYPE_UNSIGNED, int psize = PARAM_SIZE_16BIT);
    // What a read does once no attempt has been answered: listen on for an answer that comes late
    // (a slow drive's values still arrive), or give the request up at once. A given-up request's
    // answer is still owed: the next request to the same node waits for it, a request to another
    // node need not, since every reply names its node. A glance at another drive's status gives up:
    // an answer that late would be stale by the time it showed, and a missing drive must not hold
    // the line for the drive being worked on.
    enum class LateAnswer { Awaited, GivenUp };
    // `count` consecutive registers of one wire menu from `first_param`, in one request. `attempts`
    // bounds how often a request without a whole answer goes out (a learning probe asks at most twice).
    static constexpr int DEFAULT_ATTEMPTS = 4;
    virtual RunResult ReadParamRun(int address, int menu, int first_param, int count, int attempts = DEFAULT_ATTEMPTS,
                                   LateAnswer late = LateAnswer::Awaited);
};
