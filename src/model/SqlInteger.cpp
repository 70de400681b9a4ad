/*
 * Converts a column value by its stored type and refuses whatever would lose information; the
 * output counts only when the result is true.
 */
#include "SqlInteger.h"

#include <cmath>
#include <limits>

bool exact_integer(const QVariant &value, qint64 &out)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        out = value.toLongLong();
        return true;
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        out = static_cast<qint64>(u);
        return u <= static_cast<qulonglong>(std::numeric_limits<qint64>::max());
    }
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Doubles hold every integer exactly only up to about 9.007e15, so larger ones are
        // refused.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
            return false;
        out = static_cast<qint64>(d);
        return true;
    }
    case QMetaType::QString: {
        bool ok = false;
        // Surrounding blanks are accepted, so " 12 " gives 12, but "1.5" fails.
        out = value.toString().trimmed().toLongLong(&ok, 10);
        return ok;
    }
    default:
        return false;
    }
}
