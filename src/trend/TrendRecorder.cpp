/*
 * sample() collects what the active series read since the previous sample, gap() collects nothing,
 * and both hand over to push(), which stores the sample in the ring and then freezes the trips
 * that are due. A rise of the fault code only queues a trip; its capture is cut out of the ring
 * later, once the post-trip window has passed or finish_pending() runs. Captures end in
 * add_capture(), whose exception passes out through whichever call led there, sample() included.
 */
#include "TrendRecorder.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

std::size_t CTrendSettings::capacity() const
{
    // 3600 s at 100 ms give 36000 samples. The lower bound of 1 keeps a zero interval from
    // dividing by zero and a negative setting from wrapping to a huge size.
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
    if (settings.capacity() != settings_.capacity()) {
        // Must come before the ring is replaced, as the captures are cut from the old samples.
        finish_pending();
        buffer_ = CTrendBuffer(settings.capacity());
        origin_.reset();
    }
    settings_ = settings;
}

std::size_t CTrendRecorder::add_series(CTrendSeries series)
{
    series_.push_back(std::move(series));
    // Kept the same length as series_, since both are read with one index.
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
        c.push_back({s.caption(), s.places(), s.unit(), s.is_marker(), s.choices()});
    return c;
}

ParamList CTrendRecorder::with_recorded(ParamList list) const
{
    for (std::size_t k = 0; k < series_.size(); ++k) {
        const ParamPtr &record = series_[k].record();
        // The search also covers records appended here, so two series on one record add it once.
        if (active[k] && std::find(list.begin(), list.end(), record) == list.end())
            list.push_back(record);
    }
    return list;
}

void CTrendRecorder::reset()
{
    // Waiting trips are dropped without a capture; finish_pending() has to run first to keep them.
    pending.clear();
    last_fault.reset();
    origin_.reset();
    last_sample.reset();
    buffer_.clear();
    series_.clear();
    active.clear();
}

void CTrendRecorder::sample(bool readable)
{
    sample(TrendClock::now(), QDateTime::currentMSecsSinceEpoch(), readable);
}

void CTrendRecorder::gap()
{
    gap(TrendClock::now(), QDateTime::currentMSecsSinceEpoch());
}

void CTrendRecorder::sample(TrendClock::time_point now, qint64 wall_ms, bool readable)
{
    // Without a previous sample only the age limit below decides.
    const TrendClock::time_point since = last_sample.value_or(TrendClock::time_point::min());
    CTrendSample s;
    s.time = now;
    s.wall_ms = wall_ms;
    s.values.resize(series_.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t k = 0; k < series_.size(); ++k) {
        if (!active[k])
            continue;
        const auto reading = series_[k].read_since(since, now - MAX_READING_AGE);
        if (!reading)
            continue;
        s.values[k] = reading->value;
        if (series_[k].kind() != CTrendSeries::FAULT_CODE)
            continue;
        const int code = int(reading->value);
        // Only 0 to non-zero counts: a change from code 3 to 5 is no trip, nor is a first reading
        // of 3.
        if (last_fault && *last_fault == 0 && code != 0) {
            // The first answer with the fault, which the thread may have read again since.
            const qint64 age_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - reading->since).count();
            // The wall time is moved back by the same age: a fault first read 250 ms before a
            // sample at 10000 gets 9750.
            pending.push_back(PendingTrip{reading->since, wall_ms - age_ms, code});
        }
        last_fault = code;
    }
    // An answer that came is the drive's, also in the moment the line was taken or given back.
    s.gap = !readable && std::all_of(s.values.begin(), s.values.end(), [](double v) { return std::isnan(v); });
    push(std::move(s));
}

void CTrendRecorder::gap(TrendClock::time_point now, qint64 wall_ms)
{
    CTrendSample s;
    s.time = now;
    s.wall_ms = wall_ms;
    s.values.resize(series_.size(), std::numeric_limits<double>::quiet_NaN());
    s.gap = true;
    push(std::move(s));
}

void CTrendRecorder::push(CTrendSample s)
{
    const TrendClock::time_point now = s.time;
    if (!origin_)
        origin_ = now;
    // A gap moves this too, so an answer from before the gap is not recorded after it.
    last_sample = now;
    buffer_.push(std::move(s));
    emit sampled();
    // Comes after the sample is stored, so that a capture frozen now includes it.
    freeze_due(now);
}

void CTrendRecorder::freeze_due(TrendClock::time_point now)
{
    // With a post-trip window of 10 s, a trip at 20 s is frozen by the first sample at 30 s or
    // later.
    while (!pending.empty() && now >= pending.front().time + std::chrono::seconds(settings_.post_trip_seconds)) {
        const PendingTrip trip = pending.front();
        // Removed before freezing, which may throw: the next sample then does not freeze the same
        // trip again.
        pending.erase(pending.begin());
        freeze(trip, false, now);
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
    const std::vector<PendingTrip> trips = std::move(pending);
    pending.clear();
    for (const PendingTrip &trip : trips)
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
    // These are the series of this moment; a sample taken before one was appended was sized for
    // fewer values.
    capture.columns = columns();
    capture.samples = buffer_.between(trip.time - std::chrono::seconds(settings_.pre_trip_seconds), end);
    add_capture(std::move(capture));
}

void CTrendRecorder::add_capture(CFaultCapture capture)
{
    const int id = captures_.add(std::move(capture)).id;
    // Listed also when its file cannot be written: the capture is there, in memory.
    try {
        captures_.store(id);
    } catch (...) {
        emit capture_added(id);
        throw;
    }
    emit capture_added(id);
}
