#include "ReplyLedger.h"

#include <algorithm>

void CReplyLedger::sent(Clock::time_point at)
{
    owed.push_back(at);
}

std::deque<CReplyLedger::Clock::time_point> &CReplyLedger::answered_queue()
{
    // Owed requests first: most requests given up for lost were lost, and taking a frame for the
    // answer to one of them would teach a lateness the drive never had.
    return owed.empty() ? given_up : owed;
}

void CReplyLedger::frame_arrived(Clock::time_point at)
{
    std::deque<Clock::time_point> &settled = answered_queue();
    if (settled.empty())
        return;
    // Which of several owed requests a frame answers is not known: the latest one sent gives the
    // least it can have taken. Learning more (the oldest one's time) would let a lost request and
    // a retry's prompt answer pass for a slow drive, and every wait grow from there.
    learn(at - settled.back());
    settled.pop_front();
    last_arrival = at;
}

void CReplyLedger::garbage_arrived()
{
    std::deque<Clock::time_point> &settled = answered_queue();
    if (!settled.empty())
        settled.pop_front();
}

void CReplyLedger::expire()
{
    given_up.insert(given_up.end(), owed.begin(), owed.end());
    owed.clear();
}

CReplyLedger::Clock::time_point CReplyLedger::owed_until(Clock::duration timeout) const
{
    // Replies come in order, so the last request owed is the last to be answered; a drive that
    // is working through several requests has the same time again after each answer it gives.
    return owed.empty() ? Clock::time_point::min() : std::max(owed.back(), last_arrival) + late_limit(timeout);
}

CReplyLedger::Clock::duration CReplyLedger::attempt_wait(Clock::duration timeout) const
{
    const auto learned = std::chrono::duration_cast<Clock::duration>(slowest * LATENESS_MARGIN);
    return std::min(std::max(timeout, learned), late_limit(timeout));
}

bool CReplyLedger::doubtful(Clock::time_point now, Clock::duration timeout)
{
    const Clock::duration longest = 2 * late_limit(timeout);
    while (!given_up.empty() && now - given_up.front() > longest)
        given_up.pop_front();
    return !given_up.empty();
}

CReplyLedger::Clock::duration CReplyLedger::late_limit(Clock::duration timeout) const
{
    const Clock::duration floor = timeout + LATE_REPLY_LIMIT;
    return std::min(std::max(floor, 2 * slowest), timeout + Clock::duration(LATE_REPLY_CAP));
}

void CReplyLedger::learn(Clock::duration seen)
{
    slowest = std::max(slowest, seen);
}
