#pragma once

#include "FaultCapture.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QIODevice;

// The trend as CSV, UTF-8 with a decimal point whatever the locale: the time in seconds from
// `origin`, the local time in ISO form, one column per series with its unit in the header, a
// column "gap" holding 1 where nothing could be read (an empty cell elsewhere is a value not read
// again since the row before), and for a capture a last column "trip" holding 1 on the first
// sample at or after the trip. A capture's file starts with lines beginning with '#' that name
// its drive, fault and code columns, so that it can be read back as the capture it was.
class CTrendCsv
{
public:
    static void write(QIODevice &out, const std::vector<CTrendColumn> &columns, const std::vector<CTrendSample> &samples,
                      TrendClock::time_point origin, std::optional<TrendClock::time_point> trip = std::nullopt);
    // A capture, its time counted from the trip (negative before it).
    static void write(QIODevice &out, const CFaultCapture &capture);
    static QByteArray capture_text(const CFaultCapture &capture);
    // Writes the file whole or throws std::runtime_error naming it, leaving no half-written file.
    static void save(const QString &path, const CFaultCapture &capture);
    static void save(const QString &path, const std::vector<CTrendColumn> &columns,
                     const std::vector<CTrendSample> &samples);
    // A capture from the text of its file; its times are counted from a trip at the clock's
    // zero. Throws std::runtime_error saying what does not fit.
    static CFaultCapture read_capture(const QByteArray &text);

    // The cells of one line, quotes taken off.
    static QStringList split(const QString &line);
    // One cell in quotes, its own quotes doubled: it may hold commas.
    static QString quoted(const QString &text);
};
