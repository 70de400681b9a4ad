/*
 * Finds by trial reads how many registers one read may cover and whether it may span numbers the
 * database lacks. The learn method takes its windows from the sorted register set: it tries a pair
 * in the longest unbroken stretch, grows the count there, tries the shortest gap and, if that is
 * answered, may grow further across a whole menu. Each growth starts from a count already answered
 * and stops at the cap taken from the protocol and the baud rate. If the first pair fails, the
 * single-read defaults stand.
 */
#include "ReadLimits.h"

#include "ModbusRTUComm.h"

#include <algorithm>
#include <cmath>

QString ReadLimits::summary() const
{
    if (largest_run <= 1)
        return QStringLiteral("single reads only");
    return QStringLiteral("reads of up to %1 registers, %2")
        .arg(largest_run)
        .arg(gaps_allowed ? QStringLiteral("also over numbers the database lacks")
                          : QStringLiteral("stopping at numbers the database lacks"));
}

CReadLimitLearning::CReadLimitLearning(Probe probe, std::set<int> registers, int baud, Log log)
    : probe(std::move(probe))
    , registers(std::move(registers))
    , cap(std::min(CModbusRTUComm::MAX_RUN, largest_for_baud(baud)))
    , log(std::move(log))
{
}

int CReadLimitLearning::largest_for_baud(int baud)
{
    if (baud <= 0)
        return CModbusRTUComm::MAX_RUN;
    // At 9600 baud a tick carries about 87.3 characters; less 5 for the frame and halved, that
    // leaves 41 registers.
    const double characters = baud * (TICK_MS / 1000.0) / 11.0;
    return std::max(1, int(std::floor((characters - CModbusRTUComm::EXCEPTION_REPLY_LENGTH) / 2)));
}

ReadLimits CReadLimitLearning::learn()
{
    ReadLimits limits;
    const Window stretch = longest_stretch();
    if (stretch.count >= 2 && cap >= 2 && answers(stretch.first, 2)) {
        bool refused = false;
        limits.largest_run = grow({stretch.first, std::min(stretch.count, cap)}, 2, refused);
        const Window gap = shortest_gap();
        // A gap read longer than largest_run could fail for its length alone, so it is not tried
        // and gaps stay disallowed.
        limits.gaps_allowed = gap.count > 0 && gap.count <= limits.largest_run && answers(gap.first, gap.count);
        // The stretch may have been too short to find the count's limit; a drive that reads over
        // gaps can be asked for more over a whole menu.
        if (limits.gaps_allowed && !refused && limits.largest_run < cap) {
            const Window menu = widest_menu();
            limits.largest_run = grow({menu.first, std::min(menu.count, cap)}, limits.largest_run, refused);
        }
    }
    // The log is optional, and calling an empty std::function would throw.
    if (log)
        log(QStringLiteral("Read limits of the drive: %1").arg(limits.summary()));
    return limits;
}

bool CReadLimitLearning::answers(int first_register, int count)
{
    const RunResult result = probe(first_register >> 8, first_register & 0xFF, count);
    // An OK status with a different number of words still counts as a refusal.
    return result.status == CCommInterface::STATUS_OK && int(result.words.size()) == count;
}

// With a window of 20, a start of 2 and a drive that allows 10: 4 and 8 are answered, 16 and 12
// refused, 10 answered, 11 refused, so 10 is returned.
int CReadLimitLearning::grow(const Window &window, int answered, bool &refused)
{
    int good = answered;
    // The smallest count known refused; past the window while none is.
    int bad = window.count + 1;
    while (good < window.count && bad - good > 1) {
        const int next = bad <= window.count ? (good + bad) / 2 : std::min(2 * good, window.count);
        if (answers(window.first, next))
            good = next;
        else
            bad = next;
    }
    refused = refused || bad <= window.count;
    return good;
}

CReadLimitLearning::Window CReadLimitLearning::longest_stretch() const
{
    Window best;
    Window current;
    // Starting at -1 would make register 0 look like the continuation of a stretch.
    int last = -2;
    for (const int reg : registers) {
        if (reg == last + 1 && (reg >> 8) == (last >> 8))
            ++current.count;
        else
            current = {reg, 1};
        if (current.count > best.count)
            best = current;
        last = reg;
    }
    return best;
}

CReadLimitLearning::Window CReadLimitLearning::shortest_gap() const
{
    Window best;
    int last = -1;
    for (const int reg : registers) {
        if (last >= 0 && (reg >> 8) == (last >> 8) && reg > last + 1
            && (best.count == 0 || reg - last + 1 < best.count))
            best = {last, reg - last + 1};
        last = reg;
    }
    return best;
}

CReadLimitLearning::Window CReadLimitLearning::widest_menu() const
{
    Window best;
    for (auto it = registers.begin(); it != registers.end();) {
        const int menu = *it >> 8;
        // The menu holds at least the register at the iterator, so stepping back from its end is
        // valid.
        const auto end = registers.lower_bound((menu + 1) << 8);
        const int last = *std::prev(end);
        if (last - *it + 1 > best.count)
            best = {*it, last - *it + 1};
        it = end;
    }
    return best;
}
