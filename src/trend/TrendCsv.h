#pragma once

#include "FaultCapture.h"

#include <QString>

#include <optional>
#include <vector>

class QIODevice;

// The trend as CSV, UTF-8 with a decimal point whatever the locale: the time in seconds from
// `origin`, the local time in ISO form, one column per series with its unit in the header, and a
// last column "trip" holding 1 on the first sample at or after the trip, when there is one.
class CTrendCsv
{
public:
    static void write(QIODevice &out, const std::vector<CTrendColumn> &columns, const std::vector<CTrendSample> &samples,
                      TrendClock::time_point origin, std::optional<TrendClock::time_point> trip = std::nullopt);
    // A capture, its time counted from the trip (negative before it).
    static void write(QIODevice &out, const CFaultCapture &capture);
    // Writes the file whole or throws std::runtime_error naming it, leaving no half-written file.
    static void save(const QString &path, const CFaultCapture &capture);
    static void save(const QString &path, const std::vector<CTrendColumn> &columns,
                     const std::vector<CTrendSample> &samples);

private:
    static QString quoted(const QString &text);
};
