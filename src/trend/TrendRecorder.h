#pragma once

#include "CaptureList.h"
#include "TrendBuffer.h"
#include "TrendSeries.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// What the recorder keeps: the ring's length and the windows of a capture around a trip.
struct CTrendSettings
{
    int buffer_seconds = 3600;
    // The rate sample() is called at, which sizes the ring for buffer_seconds.
    int sample_interval_ms = 100;
    int pre_trip_seconds = 30;
    int post_trip_seconds = 10;

    std::size_t capacity() const;
};

// Records the values the communication thread polls into a bounded ring, and freezes a capture
// around every trip. It holds no widget: the window feeds it from its refresh tick, and any other
// front end (the command line) can feed it from a loop of its own by calling sample().
//
// It reads the records' atomic values and statuses only, so it runs on whichever single thread
// calls it; it never touches the line.
class CTrendRecorder : public QObject
{
    Q_OBJECT

public:
    using Settings = CTrendSettings;

    explicit CTrendRecorder(Settings settings = Settings(), QObject *parent = nullptr);

    const Settings &settings() const { return settings_; }
    // A new buffer length empties the ring (its memory is fixed at its size); the trip windows
    // apply from the next trip.
    void set_settings(const Settings &settings);

    // The drive the samples come from; its name goes into the captures.
    void set_drive_name(const QString &name) { drive_name = name; }
    const QString &drive() const { return drive_name; }

    // Series are only ever appended while a recording holds samples, so that an index names the
    // same series in every sample; a series that is no longer polled is switched off and records
    // gaps. Returns its index.
    std::size_t add_series(CTrendSeries series);
    // The index of the series reading `record`, if any.
    std::optional<std::size_t> find_series(const ParamPtr &record) const;
    void set_series_active(std::size_t index, bool active);
    bool series_active(std::size_t index) const { return active.at(index); }
    const std::vector<CTrendSeries> &series() const { return series_; }
    std::vector<CTrendColumn> columns() const;
    // `list` followed by the records of the active series it does not hold yet: a recorded
    // parameter stays polled whatever menu the list was made for.
    ParamList with_recorded(ParamList list) const;
    // Drops every series and sample; the captures stay.
    void reset();

    // One reading of every active series, stamped `now`. Watches the fault-code series: its rise
    // from 0 (seen between two samples) starts a capture, frozen once the post-trip window has
    // passed.
    void sample(TrendClock::time_point now, qint64 wall_ms);
    void sample();
    // Freezes a capture at once: the pre-trip window up to now, marked as taken by hand. The
    // reference holds until the list changes.
    const CFaultCapture &freeze_now();
    // A trip still waiting for its post-trip window is frozen with what there is (at a disconnect).
    void finish_pending();
    bool capture_pending() const { return pending.has_value(); }

    const CTrendBuffer &buffer() const { return buffer_; }
    // The time of the first sample since the last reset: time zero of the live view and export,
    // which stays put while the ring drops its oldest samples.
    std::optional<TrendClock::time_point> origin() const { return origin_; }
    CCaptureList &captures() { return captures_; }
    const CCaptureList &captures() const { return captures_; }

signals:
    // A capture was frozen and added to the list.
    void capture_added(int id);
    // A sample was added to the ring.
    void sampled();

private:
    struct PendingTrip
    {
        TrendClock::time_point time;
        qint64 wall_ms;
        int code;
    };

    void freeze(const PendingTrip &trip, bool manual, TrendClock::time_point end);
    void watch_faults(const CTrendSample &sample);

    Settings settings_;
    CTrendBuffer buffer_;
    std::vector<CTrendSeries> series_;
    std::vector<bool> active;
    CCaptureList captures_;
    QString drive_name;
    std::optional<PendingTrip> pending;
    // The fault code of the previous sample; unknown before the first, so that a drive already
    // tripped when recording starts gives no capture without a "before".
    std::optional<int> last_fault;
    std::optional<TrendClock::time_point> origin_;
};
