/*
 * Joins neighbouring 16-bit registers of a list into runs and returns the runs with the index and
 * offset that lead from each word back to its item. plan() leaves the planner unchanged, while
 * remember_split() narrows the limits that later plans obey. A register address is menu * 256 +
 * parameter throughout.
 */
#include "RunPlanner.h"

#include <algorithm>
#include <map>

CRunPlanner::CRunPlanner(const ReadLimits &limits, std::set<int> known) : read_limits(limits), known(std::move(known)) {}

bool CRunPlanner::may_extend(int last, int next, int first, const std::set<int> &barriers) const
{
    // The whole span counts, gap included: 0x0305 to 0x030C is 8 registers, so a largest_run of 7
    // ends the run before it.
    if ((next >> 8) != (first >> 8) || next - first + 1 > read_limits.largest_run)
        return false;
    if (next == last + 1)
        return true;
    if (next - last - 1 > LONGEST_GAP_SPANNED)
        return false;
    for (int between = last + 1; between < next; ++between) {
        if (alone.count(between) || barriers.count(between)
            || (!read_limits.gaps_allowed && !known.count(between)))
            return false;
    }
    return true;
}

std::vector<ReadRun> CRunPlanner::plan(const std::vector<Item> &items) const
{
    const auto single = [](const Item &item, std::size_t index) {
        return ReadRun{item.reg >> 8, item.reg & 0xFF, 1, {index}, {0}};
    };
    std::vector<ReadRun> runs;
    if (read_limits.largest_run <= 1) {
        for (std::size_t i = 0; i < items.size(); ++i)
            runs.push_back(single(items[i], i));
        return runs;
    }

    // Being sorted, the set lets one pass find neighbours, and a register listed twice is read
    // once.
    std::set<int> joining;
    // Registers read at another width are not read over either.
    std::set<int> barriers;
    for (const Item &item : items) {
        if (!item.joins)
            barriers.insert(item.reg);
        else if (!alone.count(item.reg))
            joining.insert(item.reg);
    }
    // Register to the index of its run in `grouped`.
    std::map<int, std::size_t> run_of;
    std::vector<ReadRun> grouped;
    int last = -1;
    for (const int reg : joining) {
        if (grouped.empty() || !may_extend(last, reg, (grouped.back().menu << 8) | grouped.back().first_param, barriers)) {
            ReadRun run;
            run.menu = reg >> 8;
            run.first_param = reg & 0xFF;
            grouped.push_back(run);
        }
        // Counted from the run's start, so skipped numbers are included: parameters 5 and 8 give a
        // count of 4.
        grouped.back().count = reg - ((grouped.back().menu << 8) | grouped.back().first_param) + 1;
        run_of[reg] = grouped.size() - 1;
        last = reg;
    }

    // Each run goes out where the list first asks for one of its registers.
    std::map<std::size_t, std::size_t> placed;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A register in `alone` was never grouped, so it has no entry here and becomes a single
        // read.
        const auto found = run_of.find(items[i].reg);
        if (!items[i].joins || found == run_of.end()) {
            runs.push_back(single(items[i], i));
            continue;
        }
        auto where = placed.find(found->second);
        if (where == placed.end()) {
            where = placed.emplace(found->second, runs.size()).first;
            ReadRun run = grouped[found->second];
            runs.push_back(run);
        }
        ReadRun &run = runs[where->second];
        run.members.push_back(i);
        run.offsets.push_back(items[i].reg - ((run.menu << 8) | run.first_param));
    }
    return runs;
}

void CRunPlanner::remember_split(const ReadRun &run, const std::set<int> &refused_alone)
{
    // With no culprit, a refused run of 10 lowers the limit to 9. It never rises again, and at 1
    // plan() turns to single reads.
    if (refused_alone.empty())
        read_limits.largest_run = std::max(1, std::min(read_limits.largest_run, run.count - 1));
    alone.insert(refused_alone.begin(), refused_alone.end());
}
