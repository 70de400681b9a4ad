#pragma once

#include "CaptureList.h"
#include "TrendBuffer.h"
#include "TrendSeries.h"

#include <QObject>
#include <QString>

#include <chrono>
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
    // A new buffer length freezes the trips still waiting for their post-trip window and starts an
    // empty ring (its memory is fixed at its size) with a new time zero; the trip windows apply
    // from the next trip.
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

    // A reading older than this at a sample is history, whatever came before: after a pause of
    // the samples (a reconnect) nothing read before it is taken for new.
    static constexpr std::chrono::milliseconds MAX_READING_AGE{1000};

    // A sample at `now`: each active series gets the answer its record received since the
    // previous sample (and within MAX_READING_AGE), else an empty value. `readable` false says
    // that nothing can be read now (the link stale, a transfer holding the line): a sample that
    // then got no answer at all is a gap. Watches the fault code: its rise from 0 (between two of
    // its readings) is a trip at the time it was read, whose capture is frozen once the post-trip
    // window has passed. Trips may follow each other within that window; each gets its capture.
    void sample(TrendClock::time_point now, qint64 wall_ms, bool readable = true);
    void sample(bool readable = true);
    // A gap sample at `now` whatever was read (a disconnect: the time offline follows). Pending
    // captures still freeze when their window has passed.
    void gap(TrendClock::time_point now, qint64 wall_ms);
    void gap();
    // Freezes a capture at once: the pre-trip window up to now, marked as taken by hand. The
    // reference holds until the list changes.
    const CFaultCapture &freeze_now();
    // The trips still waiting for their post-trip window are frozen with what there is (at a
    // disconnect).
    void finish_pending();
    bool capture_pending() const { return !pending.empty(); }

    const CTrendBuffer &buffer() const { return buffer_; }
    // The time of the first sample since the last reset: time zero of the live view and export,
    // which stays put while the ring drops its oldest samples.
    std::optional<TrendClock::time_point> origin() const { return origin_; }
    // A capture made elsewhere (a trip of a drive this recorder does not follow): listed, written
    // and announced like the recorder's own. Throws like CCaptureList::store; it stays listed then.
    void add_capture(CFaultCapture capture);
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
    void push(CTrendSample sample);
    void freeze_due(TrendClock::time_point now);

    Settings settings_;
    CTrendBuffer buffer_;
    std::vector<CTrendSeries> series_;
    std::vector<bool> active;
    CCaptureList captures_;
    QString drive_name;
    // Oldest first.
    std::vector<PendingTrip> pending;
    // The fault code last read; unknown before the first reading, so that a drive already tripped
    // when recording starts gives no capture without a "before". A gap does not forget it: a trip
    // that happened while the line was silent is a rise seen at the first reading after it.
    std::optional<int> last_fault;
    std::optional<TrendClock::time_point> origin_;
    // The time of the previous sample, also when the ring has been emptied since.
    std::optional<TrendClock::time_point> last_sample;
};
