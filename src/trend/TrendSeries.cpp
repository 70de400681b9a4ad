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

bool CTrendSeries::read(double &value)
{
    // Status 0 is a good read; anything else (not read yet, refused, timed out) leaves a gap.
    if (record_->access_status.load() != 0)
        return false;
    const int raw = record_->value.load();
    const int dp = is_marker() || record_->hex_limit ? 0 : record_->get_dp();
    if (dp > places_)
        places_ = dp;
    value = raw / std::pow(10.0, dp);
    return true;
}
