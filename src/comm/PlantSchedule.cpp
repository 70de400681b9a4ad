/*
 * Keeps a due time, a run of misses and a last answer time for each drive address, and picks from
 * them the drive to read next. The caller asks next_due, does the read and reports it through
 * answered or unanswered, which move the due time on; the pick itself changes nothing. The address
 * list and the map of standings are replaced together, so each listed address has an entry to look
 * up.
 */
#include "PlantSchedule.h"

#include <algorithm>

void CPlantSchedule::set_drives(const std::vector<int> &addresses, Clock::time_point now)
{
    // Only listed addresses are carried over, so a drive removed and added again later starts
    // afresh, due at once.
    std::map<int, Standing> kept;
    for (const int address : addresses) {
        const auto found = standings.find(address);
        kept[address] = found != standings.end() ? found->second : Standing{now, 0, 0, std::nullopt};
    }
    standings = std::move(kept);
    order = addresses;
}

void CPlantSchedule::restart(Clock::time_point now)
{
    // Emptied first, so that set_drives finds no old standing to keep.
    standings.clear();
    set_drives(std::vector<int>(order), now);
}

std::optional<int> CPlantSchedule::next_due(Clock::time_point now, int skipped) const
{
    std::optional<int> chosen;
    // In project order among equals, so that drives added together are read in the order shown.
    for (const int address : order) {
        const Standing &s = standings.at(address);
        if (address == skipped || s.due > now)
            continue;
        if (!chosen || s.due < standings.at(*chosen).due)
            chosen = address;
    }
    return chosen;
}

void CPlantSchedule::answered(int address, Clock::time_point now)
{
    const auto found = standings.find(address);
    if (found == standings.end())
        return;
    found->second = Standing{now + std::chrono::milliseconds(REFRESH_MS), 0, 0, now};
}

void CPlantSchedule::unanswered(int address, Clock::time_point now)
{
    const auto found = standings.find(address);
    // A result for an address not in the list is ignored and creates no entry.
    if (found == standings.end())
        return;
    Standing &s = found->second;
    ++s.misses;
    if (s.misses < MISSES_FOR_NO_ANSWER) {
        // One lost reply on a noisy line is no missing drive: asked again at its turn.
        s.due = now + std::chrono::milliseconds(REFRESH_MS);
        return;
    }
    // Successive misses give waits of 700, 4000, 8000 and 16000 ms, then 16000 each time until an
    // answer resets them.
    s.back_off_ms = s.back_off_ms == 0 ? FIRST_BACK_OFF_MS : std::min(2 * s.back_off_ms, LONGEST_BACK_OFF_MS);
    s.due = now + std::chrono::milliseconds(s.back_off_ms);
}

bool CPlantSchedule::no_answer(int address) const
{
    const auto found = standings.find(address);
    return found != standings.end() && found->second.misses >= MISSES_FOR_NO_ANSWER;
}

std::optional<CPlantSchedule::Clock::time_point> CPlantSchedule::last_answer(int address) const
{
    const auto found = standings.find(address);
    return found != standings.end() ? found->second.last_answer : std::nullopt;
}
