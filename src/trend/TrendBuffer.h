#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <vector>

using TrendClock = std::chrono::steady_clock;

// The readings of the series at one moment. `time` orders and spaces the samples; `wall_ms`
// (milliseconds since the epoch) is only for showing and exporting the local time, because the
// wall clock may jump. A value is NaN where no new reading came since the previous sample, and in
// a series added after this sample. A gap sample was taken while nothing could be read (the link
// stale, a transfer holding the line, offline): no line of the chart runs across it.
struct CTrendSample
{
    TrendClock::time_point time;
    qint64 wall_ms = 0;
    std::vector<double> values;
    bool gap = false;

    double value(std::size_t series) const;
};

// The bounded ring of samples: once full, each new sample replaces the oldest, so its memory is
// fixed by the capacity chosen at construction.
class CTrendBuffer
{
public:
    explicit CTrendBuffer(std::size_t capacity);

    std::size_t capacity() const { return samples.size(); }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Oldest first.
    const CTrendSample &at(std::size_t index) const;
    const CTrendSample &newest() const { return at(count - 1); }
    void push(CTrendSample sample);
    void clear();
    // The index of the first sample at or after `time` (size() when there is none).
    std::size_t first_at_or_after(TrendClock::time_point time) const;
    // The samples with from <= time <= to, oldest first.
    std::vector<CTrendSample> between(TrendClock::time_point from, TrendClock::time_point to) const;

private:
    std::vector<CTrendSample> samples;
    std::size_t first = 0;
    std::size_t count = 0;
};
