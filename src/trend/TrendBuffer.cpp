/*
 * Stores samples in a ring whose slots are all allocated up front, and finds them again by time.
 * Index 0 means the oldest sample wherever it lies in the ring; the time searches go through at,
 * so they work on that order.
 */
#include "TrendBuffer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

double CTrendSample::value(std::size_t series) const
{
    return series < values.size() ? values[series] : std::numeric_limits<double>::quiet_NaN();
}

CTrendBuffer::CTrendBuffer(std::size_t capacity)
    : samples(std::max<std::size_t>(capacity, 1))
{
}

const CTrendSample &CTrendBuffer::at(std::size_t index) const
{
    if (index >= count)
        throw std::out_of_range("trend sample index out of range");
    return samples[(first + index) % samples.size()];
}

// With 4 slots, first = 0 and count = 4, a push overwrites slot 0 and first becomes 1, so the new
// sample is last in order.
void CTrendBuffer::push(CTrendSample sample)
{
    if (count < samples.size()) {
        samples[(first + count) % samples.size()] = std::move(sample);
        ++count;
        return;
    }
    samples[first] = std::move(sample);
    first = (first + 1) % samples.size();
}

void CTrendBuffer::clear()
{
    first = 0;
    count = 0;
}

// Halves the range: samples before low are earlier than `time`, those from high on are not.
std::size_t CTrendBuffer::first_at_or_after(TrendClock::time_point time) const
{
    // The samples are in time order: the ring is filled by a monotonic clock.
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (at(mid).time < time)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::vector<CTrendSample> CTrendBuffer::between(TrendClock::time_point from, TrendClock::time_point to) const
{
    std::vector<CTrendSample> picked;
    for (std::size_t k = first_at_or_after(from); k < count && at(k).time <= to; ++k)
        picked.push_back(at(k));
    return picked;
}
