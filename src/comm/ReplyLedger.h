#pragma once

#include <chrono>
#include <deque>

// Which requests of the transport may still be answered, and how late the drive's answers come.
//
// A Modbus RTU read reply does not name its register. A reply that comes after its request has
// timed out therefore looks exactly like the reply to whatever request went out after it, and a
// drive that answers every request late shifts every value onto the next register. The ledger
// keeps the send time of every request whose reply has not been seen, in the order they went out
// (a drive answers in order on a half-duplex line), so that the transport can refuse to send
// another request while a reply of an earlier one may still arrive, and learns from the late
// replies it does see how long to listen before a retry.
//
// Pure bookkeeping on times the caller passes in: no clock of its own, no line, no lock (the
// transport's caller serialises every exchange).
class CReplyLedger
{
public:
    using Clock = std::chrono::steady_clock;

    // How long after the end of its attempt's wait a reply may still come before it is taken for
    // lost, when no later one has been seen. Far beyond what a drive, a converter or a gateway
    // takes on a working line, so that a reply this late is not a failure mode we ever meet;
    // the price is paid only after a request went unanswered.
    static constexpr std::chrono::milliseconds LATE_REPLY_LIMIT{1000};
    // The longest the ledger waits for owed replies, however late the replies it has seen: a line
    // this slow is not one a drive can be commissioned on, and the user must not wait for ever.
    static constexpr std::chrono::milliseconds LATE_REPLY_CAP{10000};
    // A retry waits for an earlier attempt's reply this much longer than the latest reply seen
    // took: a drive that answers late answers late again, and a retry sent into its silence only
    // queues one more reply behind the late one.
    static constexpr double LATENESS_MARGIN = 1.25;

    // An attempt went out at `at`; its reply is owed until a frame arrives for it or it expires.
    void sent(Clock::time_point at);
    // A frame (or one burst of garbage) arrived at `at`: it settles the oldest owed request, and
    // tells at least how long the drive took. A frame when nothing is owed is a reply of a
    // request given up for lost, and teaches the same.
    void frame_arrived(Clock::time_point at);
    // A frame that failed its checks arrived: it settles the oldest owed request like any frame,
    // but when it arrived is unknown (a cut frame is read until the wait runs out).
    void garbage_arrived();
    // Every owed reply is taken for lost: the line is in step again, but a reply given up this
    // way may still turn up for a while (see doubtful()).
    void expire();

    bool owes() const { return !owed.empty(); }
    int owed_count() const { return int(owed.size()); }
    // Until when a reply of the requests still owed may come, with `timeout` the port's wait
    // for one attempt.
    Clock::time_point owed_until(Clock::duration timeout) const;
    // How long one attempt listens for its reply: the port's timeout, or longer once the drive
    // has been seen answering later than that.
    Clock::duration attempt_wait(Clock::duration timeout) const;
    // Whether replies given up for lost may still turn up at `now`: a reply that arrives then
    // must have the line quiet behind it before it counts.
    bool doubtful(Clock::time_point now, Clock::duration timeout);

    // The longest any reply was surely seen to take after its request went out; zero before the
    // first.
    Clock::duration slowest_answer() const { return slowest; }
    // How long after the end of its attempt's wait a reply may still come.
    Clock::duration late_limit(Clock::duration timeout) const;

private:

    void learn(Clock::duration seen);
    // The requests an arriving frame settles the oldest of.
    std::deque<Clock::time_point> &answered_queue();

    std::deque<Clock::time_point> owed;
    // Send times of requests whose replies were taken for lost, oldest first; forgotten once twice
    // the wait for a late reply has passed.
    std::deque<Clock::time_point> given_up;
    Clock::duration slowest = Clock::duration::zero();
    Clock::time_point last_arrival;
};
