#pragma once

#include "ChoiceList.h"
#include "ParamList.h"
#include "TrendBuffer.h"

#include <QString>

#include <optional>

// One line of the trend: a polled record, how it is named and in which unit and places it is
// shown. The places follow the record's decimal-place modifier at each sample, as in the table.
class CTrendSeries
{
public:
    // Values are drawn as lines against an axis of their unit; the state codes are drawn as
    // markers where they change, and the fault code's rise from 0 is a trip.
    enum Kind { VALUE, RUN_STATE, FAULT_CODE, WARNING_CODE };

    CTrendSeries(ParamPtr record, QString name, Kind kind = VALUE);

    const ParamPtr &record() const { return record_; }
    const QString &name() const { return name_; }
    QString unit() const;
    Kind kind() const { return kind_; }
    bool is_marker() const { return kind_ != VALUE; }
    // The most places any sample of this series had: a column of numbers keeps its precision
    // when the modifier changed while recording.
    int places() const { return places_; }
    // "name [unit]", or the name alone for a series without unit.
    QString caption() const;
    // The names of the record's values; none for the state codes, which the chart marks itself.
    CChoiceList choices() const;

    // The record's newest answer from the drive, in its unit, with the time it was read.
    struct Reading
    {
        double value = 0;
        TrendClock::time_point at;
        // When the register first gave this value in a row of equal answers.
        TrendClock::time_point since;
    };
    // The newest answer if it came after `since` (the previous sample) and is no older than
    // `oldest` allows: a value the drive gave once is never recorded again as if read again.
    std::optional<Reading> read_since(TrendClock::time_point since, TrendClock::time_point oldest);

private:
    ParamPtr record_;
    QString name_;
    Kind kind_;
    int places_ = 0;
};
