#include "TrendRecorder.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

std::size_t CTrendSettings::capacity() const
{
    return std::size_t(std::max(1, buffer_seconds)) * 1000 / std::size_t(std::max(1, sample_interval_ms));
}

CTrendRecorder::CTrendRecorder(Settings settings, QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , buffer_(settings.capacity())
{
}

void CTrendRecorder::set_settings(const Settings &settings)
{
    if (settings.capacity() != settings_.capacity())
        buffer_ = CTrendBuffer(settings.capacity());
    settings_ = settings;
}

std::size_t CTrendRecorder::add_series(CTrendSeries series)
{
    series_.push_back(std::move(series));
    active.push_back(true);
    return series_.size() - 1;
}

std::optional<std::size_t> CTrendRecorder::find_series(const ParamPtr &record) const
{
    for (std::size_t k = 0; k < series_.size(); ++k)
        if (series_[k].record() == record)
            return k;
    return std::nullopt;
}

void CTrendRecorder::set_series_active(std::size_t index, bool on)
{
    active.at(index) = on;
}

std::vector<CTrendColumn> CTrendRecorder::columns() const
{
    std::vector<CTrendColumn> c;
    c.reserve(series_.size());
    for (const CTrendSeries &s : series_)
        c.push_back({s.caption(), s.places(), s.unit(), s.is_marker()});
    return c;
}

ParamList CTrendRecorder::with_recorded(ParamList list) const
{
    for (std::size_t k = 0; k < series_.size(); ++k) {
        const ParamPtr &record = series_[k].record();
        if (active[k] && std::find(list.begin(), list.end(), record) == list.end())
            list.push_back(record);
    }
    return list;
}

void CTrendRecorder::reset()
{
    pending.reset();
    last_fault.reset();
    origin_.reset();
    buffer_.clear();
    series_.clear();
    active.clear();
}

void CTrendRecorder::sample()
{
    sample(TrendClock::now(), QDateTime::currentMSecsSinceEpoch());
}

void CTrendRecorder::sample(TrendClock::time_point now, qint64 wall_ms)
{
    if (!origin_)
        origin_ = now;
    CTrendSample s;
    s.time = now;
    s.wall_ms = wall_ms;
    s.values.resize(series_.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t k = 0; k < series_.size(); ++k) {
        double v = 0;
        if (active[k] && series_[k].read(v))
            s.values[k] = v;
    }
    watch_faults(s);
    buffer_.push(std::move(s));
    emit sampled();
    if (pending && now >= pending->time + std::chrono::seconds(settings_.post_trip_seconds)) {
        const PendingTrip trip = *pending;
        pending.reset();
        freeze(trip, false, now);
    }
}

void CTrendRecorder::watch_faults(const CTrendSample &s)
{
    for (std::size_t k = 0; k < series_.size(); ++k) {
        if (series_[k].kind() != CTrendSeries::FAULT_CODE || std::isnan(s.values[k]))
            continue;
        const int code = int(s.values[k]);
        if (last_fault && *last_fault == 0 && code != 0 && !pending)
            pending = PendingTrip{s.time, s.wall_ms, code};
        last_fault = code;
        return;
    }
}

const CFaultCapture &CTrendRecorder::freeze_now()
{
    const TrendClock::time_point now = buffer_.empty() ? TrendClock::now() : buffer_.newest().time;
    const qint64 wall = buffer_.empty() ? QDateTime::currentMSecsSinceEpoch() : buffer_.newest().wall_ms;
    freeze(PendingTrip{now, wall, 0}, true, now);
    return captures_.all().back();
}

void CTrendRecorder::finish_pending()
{
    if (!pending)
        return;
    const PendingTrip trip = *pending;
    pending.reset();
    freeze(trip, false, buffer_.empty() ? trip.time : buffer_.newest().time);
}

void CTrendRecorder::freeze(const PendingTrip &trip, bool manual, TrendClock::time_point end)
{
    CFaultCapture capture;
    capture.drive = drive_name;
    capture.fault_code = trip.code;
    capture.manual = manual;
    capture.trip = trip.time;
    capture.trip_wall_ms = trip.wall_ms;
    capture.columns = columns();
    capture.samples = buffer_.between(trip.time - std::chrono::seconds(settings_.pre_trip_seconds), end);
    const int id = captures_.add(std::move(capture)).id;
    emit capture_added(id);
    captures_.store(id);
}
