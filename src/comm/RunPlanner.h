#pragma once

#include "ReadLimits.h"

#include <cstddef>
#include <set>
#include <vector>

// One read of consecutive registers of one wire menu, and the items of the list it answers: item
// `members[k]` is the register at `first_param + offsets[k]`.
struct ReadRun
{
    int menu = 0;
    int first_param = 0;
    int count = 1;
    std::vector<std::size_t> members;
    std::vector<int> offsets;
};

// Groups a list of registers into the reads that ask for them: consecutive numbers of one menu, as
// many as the drive allows, over numbers the database lacks only where the drive reads them.
// Remembers the splits a drive forced on it during the connection.
//
// Not safe for concurrent use: its owner guards it.
class CRunPlanner
{
public:
    // A run leaves a gap wider than this to the next run, even where the drive would read it:
    // the words of the gap would cost more line time than the request that skips them.
    static constexpr int LONGEST_GAP_SPANNED = 8;

    struct Item
    {
        int reg = 0;
        // A 16-bit register, which may share a read; others are read alone at their own size.
        bool joins = true;
    };

    CRunPlanner() = default;
    // `known`: the register addresses of the database, which a run may cover even when the drive
    // refuses gaps.
    CRunPlanner(const ReadLimits &limits, std::set<int> known);

    const ReadLimits &limits() const { return read_limits; }

    // In the order in which the list first asks for them. With single reads only, one run per
    // item, as a list was always read.
    std::vector<ReadRun> plan(const std::vector<Item> &items) const;
    // A run read that the drive refused: the registers that refuse even alone are read alone from
    // now on; when none does, reads as long as this one are no longer allowed.
    void remember_split(const ReadRun &run, const std::set<int> &refused_alone);
    std::set<int> read_alone() const { return alone; }

private:
    bool may_extend(int last, int next, int first, const std::set<int> &barriers) const;

    ReadLimits read_limits;
    std::set<int> known;
    std::set<int> alone;
};
