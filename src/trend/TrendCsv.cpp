/*
 * Turns trend samples into CSV and reads captures back. A capture file is a preamble of "#" lines
 * followed by a table, while a plain export is the table alone, without the trip column, and
 * read_capture does not accept it. Both go through the same table writer, which measures time_s
 * from an origin: the trip for a capture, the first sample for an export. The key and column names
 * below are shared by writer and reader, so changing one makes files written earlier unreadable or
 * loses their data.
 */
#include "TrendCsv.h"

#include <QBuffer>
#include <QDateTime>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

const QString CAPTURE_MARK = QStringLiteral("# TovoSoft capture");
const QString DRIVE_KEY = QStringLiteral("# drive");
const QString FAULT_KEY = QStringLiteral("# fault");
const QString MANUAL_KEY = QStringLiteral("# manual");
const QString TRIP_KEY = QStringLiteral("# trip_ms");
const QString CODES_KEY = QStringLiteral("# code_columns");
const QString TIME_COLUMN = QStringLiteral("time_s");
const QString LOCAL_TIME_COLUMN = QStringLiteral("local_time");
const QString GAP_COLUMN = QStringLiteral("gap");
const QString TRIP_COLUMN = QStringLiteral("trip");

// QSaveFile writes to a temporary file and replaces the target only in commit. If `write` throws
// or the disk fills up, a file already at `path` keeps its old content; commit also reports errors
// of the writes before it.
void save_with(const QString &path, const std::function<void(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    write(file);
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

[[noreturn]] void bad_capture(const QString &what)
{
    throw std::runtime_error(QStringLiteral("not a capture file: %1").arg(what).toStdString());
}

int whole_number(const QString &cell, const QString &what)
{
    bool ok = false;
    const int n = cell.toInt(&ok);
    if (!ok)
        bad_capture(what);
    return n;
}

} // namespace

QString CTrendCsv::quoted(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Takes one line apart and undoes quoted: the line "a ""b"", c",1 gives the two cells a "b", c and
// 1. Commas inside quotes belong to the cell, and a doubled quote there stands for one. There is
// always at least one cell, since an empty line gives a single empty one, so callers may use
// front().
QStringList CTrendCsv::split(const QString &line)
{
    QStringList cells;
    QString cell;
    bool in_quotes = false;
    for (int k = 0; k < line.size(); ++k) {
        const QChar c = line.at(k);
        if (in_quotes) {
            if (c != QLatin1Char('"'))
                cell += c;
            else if (k + 1 < line.size() && line.at(k + 1) == QLatin1Char('"'))
                cell += line.at(++k);
            else
                in_quotes = false;
        } else if (c == QLatin1Char('"')) {
            in_quotes = true;
        } else if (c == QLatin1Char(',')) {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    if (in_quotes)
        bad_capture(QStringLiteral("a quote is not closed"));
    cells << cell;
    return cells;
}

void CTrendCsv::write(QIODevice &out, const std::vector<CTrendColumn> &columns, const std::vector<CTrendSample> &samples,
                      TrendClock::time_point origin, std::optional<TrendClock::time_point> trip)
{
    QStringList header{TIME_COLUMN, LOCAL_TIME_COLUMN};
    for (const CTrendColumn &c : columns)
        header << quoted(c.caption);
    header << GAP_COLUMN;
    if (trip)
        header << TRIP_COLUMN;
    out.write(header.join(QLatin1Char(',')).toUtf8() + "\n");

    // Samples seldom fall exactly on the trip, so the mark goes to the first one at or after it,
    // and to that one alone. If the samples end before the trip, no row is marked.
    bool trip_marked = false;
    for (const CTrendSample &s : samples) {
        const double seconds = std::chrono::duration<double>(s.time - origin).count();
        QStringList row{QString::number(seconds, 'f', 3),
                        QDateTime::fromMSecsSinceEpoch(s.wall_ms).toString(Qt::ISODateWithMs)};
        for (std::size_t k = 0; k < columns.size(); ++k) {
            // NaN is written as an empty cell, which read_capture turns back into NaN; a missing
            // reading so stays distinct from 0.
            const double v = s.value(k);
            row << (std::isnan(v) ? QString() : QString::number(v, 'f', columns[k].places));
        }
        row << (s.gap ? QStringLiteral("1") : QString());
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
    // The table has no place for the marker flag, so the captions of the state code columns are
    // listed in the preamble and matched by caption on reading.
    QStringList codes;
    for (const CTrendColumn &c : capture.columns)
        if (c.marker)
            codes << quoted(c.caption);
    QStringList preamble{CAPTURE_MARK,
                         DRIVE_KEY + QLatin1Char(',') + quoted(capture.drive),
                         FAULT_KEY + QLatin1Char(',') + QString::number(capture.fault_code),
                         MANUAL_KEY + QLatin1Char(',') + QString::number(int(capture.manual)),
                         TRIP_KEY + QLatin1Char(',') + QString::number(capture.trip_wall_ms),
                         (QStringList{CODES_KEY} + codes).join(QLatin1Char(','))};
    out.write(preamble.join(QLatin1Char('\n')).toUtf8() + "\n");
    write(out, capture.columns, capture.samples, capture.trip, capture.trip);
}

QByteArray CTrendCsv::capture_text(const CFaultCapture &capture)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    write(out, capture);
    return out.data();
}

void CTrendCsv::save(const QString &path, const CFaultCapture &capture)
{
    save_with(path, [&](QIODevice &out) { write(out, capture); });
}

void CTrendCsv::save(const QString &path, const std::vector<CTrendColumn> &columns,
                     const std::vector<CTrendSample> &samples)
{
    // An empty list has no first sample; the origin is then unused, as only the header is written.
    const TrendClock::time_point origin = samples.empty() ? TrendClock::time_point() : samples.front().time;
    save_with(path, [&](QIODevice &out) { write(out, columns, samples, origin); });
}

CFaultCapture CTrendCsv::read_capture(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The text ends with a line break, which leaves an empty last entry after the split; as a row
    // it would fail the cell count below.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.front() != CAPTURE_MARK)
        bad_capture(QStringLiteral("its first line is not \"%1\"").arg(CAPTURE_MARK));

    CFaultCapture capture;
    QStringList codes;
    // Index 0 is the mark checked above. The preamble ends at the first line without "#", unknown
    // keys are passed over, and a key that is absent leaves the field's default. Only the code
    // column line may stand without a value, as it does when a capture has no such column.
    int line = 1;
    for (; line < lines.size() && lines.at(line).startsWith(QLatin1Char('#')); ++line) {
        const QStringList cells = split(lines.at(line));
        const QString &key = cells.front();
        if (cells.size() < 2 && key != CODES_KEY)
            bad_capture(QStringLiteral("line %1 has no value").arg(line + 1));
        if (key == DRIVE_KEY)
            capture.drive = cells.at(1);
        else if (key == FAULT_KEY)
            capture.fault_code = whole_number(cells.at(1), QStringLiteral("the fault code"));
        else if (key == MANUAL_KEY)
            capture.manual = whole_number(cells.at(1), QStringLiteral("the manual mark")) != 0;
        else if (key == TRIP_KEY)
            capture.trip_wall_ms = cells.at(1).toLongLong();
        else if (key == CODES_KEY)
            codes = cells.mid(1);
    }
    if (line >= lines.size())
        bad_capture(QStringLiteral("it has no header line"));
    const QStringList header = split(lines.at(line));
    // Four columns are fixed: two times in front, gap and trip at the end. A header of 6 cells
    // therefore holds 2 series, at positions 2 and 3. The check for a negative count comes first,
    // so the header is not indexed when it is too short.
    const int series = int(header.size()) - 4;
    if (series < 0 || header.at(0) != TIME_COLUMN || header.at(1) != LOCAL_TIME_COLUMN
        || header.at(header.size() - 2) != GAP_COLUMN || header.last() != TRIP_COLUMN)
        bad_capture(QStringLiteral("its header line is not \"%1,%2,…,%3,%4\"")
                        .arg(TIME_COLUMN, LOCAL_TIME_COLUMN, GAP_COLUMN, TRIP_COLUMN));
    for (int k = 0; k < series; ++k) {
        CTrendColumn c;
        c.caption = header.at(2 + k);
        c.marker = codes.contains(c.caption);
        // "name [unit]", as the series' caption writes it.
        const int open = c.caption.lastIndexOf(QStringLiteral(" ["));
        // For "Speed [Hz]" the size is 10 and open is 5, so 2 characters from position 7 are
        // taken: "Hz". A caption without such an ending leaves the unit empty.
        if (open > 0 && c.caption.endsWith(QLatin1Char(']')))
            c.unit = c.caption.mid(open + 2, c.caption.size() - open - 3);
        capture.columns.push_back(c);
    }

    // The steady clock's value at the trip means nothing in another run, so the trip is put at the
    // clock's zero and the samples are placed around it: "-0.250" becomes 250 ms before the trip.
    // Distances between samples survive, but these times must not be compared with those of live
    // samples; trip_wall_ms serves for that.
    capture.trip = TrendClock::time_point();
    for (++line; line < lines.size(); ++line) {
        const QStringList cells = split(lines.at(line));
        if (cells.size() != header.size())
            bad_capture(QStringLiteral("line %1 has %2 cells, not %3").arg(line + 1).arg(cells.size()).arg(header.size()));
        bool ok = false;
        const double seconds = cells.at(0).toDouble(&ok);
        const QDateTime local = QDateTime::fromString(cells.at(1), Qt::ISODateWithMs);
        if (!ok || !local.isValid())
            bad_capture(QStringLiteral("line %1 has no time").arg(line + 1));
        CTrendSample s;
        // Written with three places: whole milliseconds.
        s.time = capture.trip + std::chrono::milliseconds(std::llround(seconds * 1000));
        s.wall_ms = local.toMSecsSinceEpoch();
        s.gap = cells.at(cells.size() - 2) == QStringLiteral("1");
        for (int k = 0; k < series; ++k) {
            const QString &cell = cells.at(2 + k);
            double v = std::numeric_limits<double>::quiet_NaN();
            if (!cell.isEmpty()) {
                v = cell.toDouble(&ok);
                if (!ok)
                    bad_capture(QStringLiteral("line %1 has no number in column %2").arg(line + 1).arg(k + 3));
                const int point = cell.indexOf(QLatin1Char('.'));
                CTrendColumn &c = capture.columns[std::size_t(k)];
                // The file does not state the places, so they are taken from the longest fraction
                // in the column: "12.50" has its point at 2 and size 5, which gives 2. A column
                // without any number stays at 0.
                c.places = std::max(c.places, point < 0 ? 0 : int(cell.size()) - point - 1);
            }
            s.values.push_back(v);
        }
        capture.samples.push_back(std::move(s));
    }
    return capture;
}
