/*
 * Turns a message into one entry, local time first and then the text in the local 8-bit encoding,
 * and appends it to a file opened anew for each call.
 */
#include "LogFile.h"

#include <QFile>

#include <ctime>
#include <stdexcept>

QByteArray CLogFile::stamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    // floor, not a cast: before 1970 a cast would round the seconds up and the microseconds negative.
    const auto seconds = floor<std::chrono::seconds>(when);
    // Stays within 0 to 999999: a quarter second before 1970 gives second -1 and 750000
    // microseconds.
    const long long micros = duration_cast<microseconds>(when - seconds).count();
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm local{};
    // The thread-safe conversion has another name and argument order on Windows.
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0)
#else
    if (!localtime_r(&t, &local))
#endif
        throw std::runtime_error("The local time of a log entry cannot be computed");

    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    QByteArray result(text, static_cast<int>(length));
    result += '.';
    // Padded to six digits, so that 1234 microseconds read .001234 and not .1234.
    result += QByteArray::number(micros).rightJustified(6, '0');
    result += ">:";
    return result;
}

QByteArray CLogFile::entry(std::chrono::system_clock::time_point when, const QString &msg)
{
    QString lines = msg;
    // CR LF is reduced to LF first; otherwise the next replacement would make it CR CR LF.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return stamp(when) + lines.toLocal8Bit() + "\r\n";
}

void CLogFile::append(const QString &path, std::chrono::system_clock::time_point when, const QString &msg)
{
    const QByteArray bytes = entry(when, msg);
    QFile file(path);
    // A short write or a failed flush counts as failure too, though part of the entry may already
    // be in the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        throw std::runtime_error(
            QStringLiteral("Cannot append to the log file %1: %2").arg(path, file.errorString()).toStdString());
    }
}
