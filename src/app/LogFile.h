#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// The log file of bulk transfers: one stamped entry per message, always appended, CR LF lines,
// in the system's default text encoding. Nothing is held open between entries.
class CLogFile
{
public:
    // "%Y-%m-%d %H:%M:%S.%f>:" in local time, with six digits of microseconds.
    static QByteArray stamp(std::chrono::system_clock::time_point when);

    // The stamp, the message (its own line breaks turned into CR LF) and one CR LF.
    static QByteArray entry(std::chrono::system_clock::time_point when, const QString &msg);

    // Throws std::runtime_error when the file cannot be opened or written.
    static void append(const QString &path, std::chrono::system_clock::time_point when, const QString &msg);
};
