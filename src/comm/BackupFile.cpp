/*
 * Writes and reads the lines of a parameter backup. Reading splits the file into lines, parses
 * each into a wide unchecked record, tests that against the register ranges and only then narrows
 * it to an entry. Problems are gathered over the whole file instead of stopping at the first, and
 * a single one makes the read throw, so a caller never gets part of a file.
 */
#include "BackupFile.h"

#include "Parameter.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QStringList>

#include <limits>
#include <set>
#include <utility>

namespace BackupFile {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BackupFile", text);
}

// The message travels as UTF-8 inside the exception; read decodes it the same way to put the line
// number before it.
[[noreturn]] void refuse(const QString &message)
{
    throw BadRecord(message.toStdString());
}

// Digits of `base` with an optional sign and white space around; the value saturates instead of
// overflowing so that "far too big" stays far too big.
qint64 to_integer(const QString &field, int base, const QString &what)
{
    QString text = field.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    if (base == 16 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        text.remove(0, 2);
    // Tested after sign and prefix are gone, so a lone "-" or "0x" counts as empty too.
    if (text.isEmpty())
        refuse(tr("the %1 is empty").arg(what));

    constexpr qint64 LIMIT = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong number; hence the ASCII bound.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= base)
            refuse(tr("the %1 \"%2\" is not a number").arg(what, field.trimmed()));
        // Dividing the limit tests for overflow before the multiplication can happen. Once at
        // LIMIT the value stays there, and its negation still fits.
        value = value > (LIMIT - digit) / base ? LIMIT : value * base + digit;
    }
    return negative ? -value : value;
}

// What keeps a parsed record from going to the drive as written, or an empty text.
QString misfit(const Record &record)
{
    if (record.wire_menu == 0)
        return tr("menu 0 is the status menu, whose registers no backup holds");
    // Bit 7 of the menu byte is the store flag: a menu above 127 would address another register.
    if (record.wire_menu < 1 || record.wire_menu > 127)
        return tr("the menu %1 is outside 1 to 127").arg(record.wire_menu);
    if (record.param < 0 || record.param > 255)
        return tr("the parameter %1 is outside 0 to 255").arg(record.param);
    // A negative number is refused here: -5 has to be written as its pattern fffb.
    if (record.value < 0 || record.value > 0xFFFF)
        return tr("the value does not fit 16 bits (0x0 to 0xffff)");
    return QString();
}

constexpr int LINES_NAMED = 5;

} // namespace

QString format(int menu_id, int param, int value)
{
    // Without the mask, -5 would be written with a minus sign, which read refuses. There is no
    // zero padding: 10 gives 0xa.
    return CParameter::backup_index_of(menu_id, param) + QStringLiteral(":0x")
           + QString::number(value & 0xFFFF, 16);
}

Record parse(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    if (parts.size() < 2)
        refuse(tr("no ':' between index and value"));
    const QStringList index = parts[0].split(QLatin1Char('.'));
    if (index.size() < 2)
        refuse(tr("no '.' between menu and parameter"));

    Record record;
    record.wire_menu = to_integer(index[0], 10, tr("menu number"));
    record.param = to_integer(index[1], 10, tr("parameter number"));
    record.value = to_integer(parts[1], 16, tr("value"));
    return record;
}

std::vector<Entry> read(QIODevice &file)
{
    // readAll gives no sign of failure: a failed read looks like a short or empty file. The
    // device's error is therefore checked before the content is used.
    const QByteArray content = file.readAll();
    const auto *on_disk = qobject_cast<const QFileDevice *>(&file);
    if (on_disk && on_disk->error() != QFileDevice::NoError)
        throw std::runtime_error("cannot read the parameter file: " + file.errorString().toStdString());
    std::vector<Entry> entries;
    QStringList problems;
    std::set<std::pair<int, int>> seen;
    int line_number = 0;
    // Files with CRLF ends keep a '\r' on each line, which the trimming in to_integer removes.
    for (const QByteArray &raw : content.split('\n')) {
        // Counted before blank lines are skipped, so the numbers in messages match the file.
        ++line_number;
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty())
            continue;
        QString problem;
        try {
            const Record record = parse(line);
            problem = misfit(record);
            if (problem.isEmpty()) {
                // Narrowing to int is sound only after misfit has passed the record; before that,
                // 4294967297 could turn into 1.
                const Entry entry{line_number, int(record.wire_menu), int(record.param), int(record.value)};
                // The insertion doubles as the duplicate test. A repeated parameter fails the file
                // even when both values agree.
                if (seen.insert({entry.wire_menu, entry.param}).second)
                    entries.push_back(entry);
                else
                    problem = tr("%1 is there a second time").arg(CParameter::backup_index_of(entry.menu_id(), entry.param));
            }
        } catch (const BadRecord &e) {
            problem = QString::fromUtf8(e.what());
        }
        if (!problem.isEmpty())
            problems.append(tr("line %1: %2").arg(line_number).arg(problem));
    }
    if (problems.isEmpty())
        return entries;
    // With 8 bad lines the message names 5 and adds "and 3 more lines".
    QStringList named = problems.mid(0, LINES_NAMED);
    if (problems.size() > LINES_NAMED)
        named.append(tr("and %1 more lines").arg(problems.size() - LINES_NAMED));
    throw BadFile(named.join(tr("; ")).toStdString());
}

} // namespace BackupFile
