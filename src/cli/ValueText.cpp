/*
 * Turns the text a user gives for a parameter into its raw integer, and a raw integer or the
 * limits back into text. Parsing takes one of three routes: hexadecimal digits when the parameter
 * has a hex limit, otherwise a decimal number, and a choice name when the text is no number. A
 * route ends in a raw value or in std::invalid_argument, whose message starts with the parameter's
 * table number.
 */
#include "ValueText.h"

#include "Parameter.h"

#include <QRegularExpression>

#include <limits>
#include <stdexcept>

QString CValueText::format(const CParameter &param, int dp, int raw)
{
    // The cut is the unit's length plus one, so one character goes even when the unit is empty.
    // This relies on _get_value_str ending in a single separator and the unit.
    return param._get_value_str(dp, raw).chopped(param.sz_unit.size() + 1);
}

QString CValueText::limits(const CParameter &param, int dp)
{
    return tr("%1 … %2").arg(param._get_value_str(dp, param.minimum).trimmed(),
                             param._get_value_str(dp, param.maximum).trimmed());
}

int CValueText::chosen(const CParameter &param, const QString &text)
{
    const CChoiceList::Lookup found = param.choices.lookup(text);
    if (found.value)
        return *found.value;
    if (found.candidates.empty())
        throw std::invalid_argument(tr("%1: \"%2\" is neither a number nor the name of a choice. The choices: %3.")
                                        .arg(param.table_number(), text, param.choices.listing())
                                        .toStdString());
    QStringList fitting;
    for (const int value : found.candidates)
        fitting << param.choices.text_of(value, QString());
    throw std::invalid_argument(tr("%1: \"%2\" begins more than one name (%3); give more of it or the number. The "
                                   "choices: %4.")
                                    .arg(param.table_number(), text, fitting.join(QStringLiteral(", ")),
                                         param.choices.listing())
                                    .toStdString());
}

int CValueText::parse(const CParameter &param, int dp, const QString &text)
{
    const QString number = param.table_number();
    const QString trimmed = text.trimmed();
    if (param.hex_limit) {
        // At most four digits keep the result within 0 to 0xFFFF, so the conversion below cannot
        // overflow.
        static const QRegularExpression hex(QStringLiteral("^(0[xX])?([0-9a-fA-F]{1,4})$"));
        const QRegularExpressionMatch match = hex.match(trimmed);
        if (!match.hasMatch())
            throw std::invalid_argument(
                tr("%1: \"%2\" is not a value of up to four hexadecimal digits.").arg(number, text).toStdString());
        const int raw = match.captured(2).toInt(nullptr, 16);
        // A plain range comparison would not do: between 0x00 and 0x33, 0x1F is in range as a
        // number, yet its digit F is above 3.
        if (!param.within_limits(raw))
            throw std::invalid_argument(tr("%1: %2 is outside the limits %3 (each digit between the limits' digits).")
                                            .arg(number, text, limits(param, dp))
                                            .toStdString());
        return raw;
    }
    // Digits with at most `dp` of them after the point: no rounding of what was meant.
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)(\\d+)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch match = decimal.match(trimmed);
    // Numbers are tried first, so text that reads as a decimal is never looked up as a name.
    if (!match.hasMatch() && !param.choices.empty())
        return chosen(param, text);
    if (!match.hasMatch())
        throw std::invalid_argument(tr("%1: \"%2\" is not a number.").arg(number, text).toStdString());
    const QString fraction = match.captured(3);
    if (fraction.size() > dp) {
        if (dp == 0)
            throw std::invalid_argument(tr("%1: %2 is not a whole number.").arg(number, text).toStdString());
        throw std::invalid_argument(
            tr("%1: %2 has more than %3 decimal places.").arg(number, text).arg(dp).toStdString());
    }
    // Padding the fraction to dp digits scales without floating point: with dp 2, "1.5" becomes
    // "150". The size check above is needed because leftJustified does not shorten a longer
    // fraction.
    const QString digits = match.captured(2) + fraction.leftJustified(dp, QLatin1Char('0'));
    bool ok = false;
    qint64 raw = digits.toLongLong(&ok);
    // Longer than any register: outside every limit.
    if (!ok || digits.size() > 12)
        raw = std::numeric_limits<int>::max();
    // The sign is applied last, so "-0.5" with dp 1 gives -5 although its whole part is zero.
    if (match.captured(1) == QStringLiteral("-"))
        raw = -raw;
    if (raw < param.minimum || raw > param.maximum)
        throw std::invalid_argument(
            tr("%1: %2 is outside the limits %3.").arg(number, text, limits(param, dp)).toStdString());
    return int(raw);
}
