#include "TrendCsv.h"

#include <QDateTime>
#include <QIODevice>
#include <QSaveFile>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

void save_with(const QString &path, const std::function<void(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    write(file);
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

QString CTrendCsv::quoted(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void CTrendCsv::write(QIODevice &out, const std::vector<CTrendColumn> &columns, const std::vector<CTrendSample> &samples,
                      TrendClock::time_point origin, std::optional<TrendClock::time_point> trip)
{
    QStringList header{QStringLiteral("time_s"), QStringLiteral("local_time")};
    for (const CTrendColumn &c : columns)
        header << quoted(c.caption);
    if (trip)
        header << QStringLiteral("trip");
    out.write(header.join(QLatin1Char(',')).toUtf8() + "\n");

    bool trip_marked = false;
    for (const CTrendSample &s : samples) {
        const double seconds = std::chrono::duration<double>(s.time - origin).count();
        QStringList row{QString::number(seconds, 'f', 3),
                        QDateTime::fromMSecsSinceEpoch(s.wall_ms).toString(Qt::ISODateWithMs)};
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const double v = s.value(k);
            row << (std::isnan(v) ? QString() : QString::number(v, 'f', columns[k].places));
        }
        if (trip) {
            const bool here = !trip_marked && s.time >= *trip;
            trip_marked = trip_marked || here;
            row << (here ? QStringLiteral("1") : QString());
        }
        out.write(row.join(QLatin1Char(',')).toUtf8() + "\n");
    }
}

void CTrendCsv::write(QIODevice &out, const CFaultCapture &capture)
{
    write(out, capture.columns, capture.samples, capture.trip, capture.trip);
}

void CTrendCsv::save(const QString &path, const CFaultCapture &capture)
{
    save_with(path, [&](QIODevice &out) { write(out, capture); });
}

void CTrendCsv::save(const QString &path, const std::vector<CTrendColumn> &columns,
                     const std::vector<CTrendSample> &samples)
{
    const TrendClock::time_point origin = samples.empty() ? TrendClock::time_point() : samples.front().time;
    save_with(path, [&](QIODevice &out) { write(out, columns, samples, origin); });
}
