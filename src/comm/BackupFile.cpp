#include "BackupFile.h"

#include "Parameter.h"

#include <QStringList>

#include <limits>

namespace BackupFile {

namespace {

// Digits of `base` with an optional sign and white space around; the value saturates instead of
// overflowing so that "far too big" stays far too big.
std::int64_t to_integer(const QString &field, int base, const char *what)
{
    QString text = field.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    if (base == 16 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        text.remove(0, 2);
    if (text.isEmpty())
        throw BadRecord(std::string(what) + " is empty");

    constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= base)
            throw BadRecord(std::string(what) + " \"" + field.trimmed().toStdString() + "\" is not a number");
        value = value > (LIMIT - digit) / base ? LIMIT : value * base + digit;
    }
    return negative ? -value : value;
}

} // namespace

QString format(int menu_id, int param, int value)
{
    return CParameter::backup_index_of(menu_id, param) + QStringLiteral(":0x")
           + QString::number(value & 0xFFFF, 16);
}

Record parse(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    if (parts.size() < 2)
        throw BadRecord("no ':' between index and value");
    const QStringList index = parts[0].split(QLatin1Char('.'));
    if (index.size() < 2)
        throw BadRecord("no '.' between menu and parameter");

    Record record;
    record.wire_menu = to_integer(index[0], 10, "menu number");
    record.param = to_integer(index[1], 10, "parameter number");
    record.value = to_integer(parts[1], 16, "value");
    return record;
}

} // namespace BackupFile
