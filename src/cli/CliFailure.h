#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <utility>

// Exit statuses of tovoctl: scripts tell the failures apart by them.
namespace CliExit {
constexpr int OK = 0;
// An unexpected failure: a fault of ours, or of the system.
constexpr int INTERNAL = 1;
// The command line itself is wrong: unknown command or option, bad node, unknown parameter, value
// outside its limits. Nothing was sent.
constexpr int USAGE = 2;
// The serial port cannot be opened, or went away.
constexpr int PORT = 3;
// The node gave no reply, or only garbled ones.
constexpr int NO_REPLY = 4;
// The drive answered and refused (an exception reply).
constexpr int REFUSED = 5;
// A file cannot be read or written, or is not what it should be.
constexpr int FILE_ERROR = 6;
// compare: the two sides differ.
constexpr int DIFFERENT = 7;
// The drive on the line is not one its database fits (or no installed database fits it): nothing
// was written. --ignore-identity goes on all the same.
constexpr int IDENTITY = 8;
// Ctrl+C ended a write, restore or backup after the exchange in flight (128 + SIGINT, as shells have it).
constexpr int INTERRUPTED = 130;
} // namespace CliExit

// A failure that ends the command: the message for the user and the exit status.
class CCliFailure : public std::runtime_error
{
public:
    CCliFailure(int exit_code, const QString &message)
        : std::runtime_error(message.toStdString())
        , code(exit_code)
        , text(message)
    {
    }

    // What the command did before it failed (values read or written, counts), for --json.
    CCliFailure &with(QJsonObject done)
    {
        details = std::move(done);
        return *this;
    }

    int exit_code() const { return code; }
    const QString &message() const { return text; }
    const QJsonObject &done() const { return details; }

private:
    int code;
    QString text;
    QJsonObject details;
};
