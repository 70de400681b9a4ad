#pragma once

#include <QMetaType>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// What one read of a project drive's status registers brought, for the plant view. The registers
// are only the drive's while `status` is STATUS_OK; otherwise they are zero and `answered_at` is
// when the drive last answered (empty when it never did on this connection).
struct CPlantReading
{
    static constexpr int FIRST_REGISTER = 32;
    static constexpr int REGISTER_COUNT = 8;

    int address = 0;
    int status = 0;
    // Marked after reads in a row went unanswered; it is asked less often until it answers.
    bool no_answer = false;
    std::array<std::uint16_t, REGISTER_COUNT> registers{};
    std::optional<std::chrono::steady_clock::time_point> answered_at;

    int value(int reg) const { return registers[std::size_t(reg - FIRST_REGISTER)]; }
};
Q_DECLARE_METATYPE(CPlantReading)

// Which project drive's status is read next, beside the active drive's polling: each in turn once
// it is due, every REFRESH_MS; a drive that does not answer is asked after a wait that doubles up to
// LONGEST_BACK_OFF_MS. An unanswered request holds the line for one timeout (its late answer is
// not waited for; only the next request to that drive would wait), so that a missing drive costs
// the line about one per cent of its time and is found again within the bound.
//
// Not safe for concurrent use: the communication thread owns it.
class CPlantSchedule
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int REFRESH_MS = 700;
    static constexpr int MISSES_FOR_NO_ANSWER = 2;
    static constexpr int FIRST_BACK_OFF_MS = 4000;
    static constexpr int LONGEST_BACK_OFF_MS = 16000;

    // The drives in project order; a drive kept from the list before keeps its standing.
    void set_drives(const std::vector<int> &addresses, Clock::time_point now);
    const std::vector<int> &drives() const { return order; }
    // A new connection: the same drives, all due now, none marked.
    void restart(Clock::time_point now);

    // The drive most overdue at `now`, other than `skipped` (the active drive, polled anyway).
    std::optional<int> next_due(Clock::time_point now, int skipped) const;
    // Notes the read's outcome: the drive's next due time, and whether it counts as not answering.
    void answered(int address, Clock::time_point now);
    void unanswered(int address, Clock::time_point now);
    bool no_answer(int address) const;
    std::optional<Clock::time_point> last_answer(int address) const;

private:
    struct Standing
    {
        Clock::time_point due;
        int misses = 0;
        int back_off_ms = 0;
        std::optional<Clock::time_point> last_answer;
    };
    std::vector<int> order;
    std::map<int, Standing> standings;
};
