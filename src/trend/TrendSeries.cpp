/*
 * Turns a record's newest raw answer into a value in its unit, scaled by the decimal places in
 * force at that moment, and keeps the highest number of places met for the column as a whole.
 */
#include "TrendSeries.h"

#include "Parameter.h"

#include <cmath>
#include <utility>

CTrendSeries::CTrendSeries(ParamPtr record, QString name, Kind kind)
    : record_(std::move(record))
    , name_(std::move(name))
    , kind_(kind)
{
}

QString CTrendSeries::unit() const
{
    return record_->sz_unit.trimmed();
}

QString CTrendSeries::caption() const
{
    const QString u = unit();
    return u.isEmpty() ? name_ : QStringLiteral("%1 [%2]").arg(name_, u);
}

CChoiceList CTrendSeries::choices() const
{
    return is_marker() ? CChoiceList() : record_->choices;
}

std::optional<CTrendSeries::Reading> CTrendSeries::read_since(TrendClock::time_point since,
                                                               TrendClock::time_point oldest)
{
    const std::optional<CParameter::Reading> answer = record_->last_reading();
    if (!answer || answer->at <= since || answer->at < oldest)
        return std::nullopt;
    // State codes and records with hex_limit stay unscaled.
    const int dp = is_marker() || record_->hex_limit ? 0 : record_->get_dp();
    if (dp > places_)
        places_ = dp;
    // A raw 1234 with 2 places becomes 12.34.
    return Reading{answer->value / std::pow(10.0, dp), answer->at, answer->since};
}
