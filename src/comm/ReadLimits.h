#pragma once

#include "CommInterface.h"

#include <QString>

#include <functional>
#include <set>

// What a drive allows in one read, learned at connect (reads only) and held for the connection.
// The default is what every drive allows: single reads.
struct ReadLimits
{
    // The most registers one read may ask for; 1 means single reads only.
    int largest_run = 1;
    // Whether a read may cover a parameter number that the database lacks: a strict drive
    // refuses such a read, a lenient one answers it.
    bool gaps_allowed = false;

    // For the log, in English like every log line.
    QString summary() const;

    friend bool operator==(const ReadLimits &a, const ReadLimits &b)
    {
        return a.largest_run == b.largest_run && a.gaps_allowed == b.gaps_allowed;
    }
    friend bool operator!=(const ReadLimits &a, const ReadLimits &b) { return !(a == b); }
};

// Learns a drive's ReadLimits with a few probe reads over registers the database has. A refusal
// (any exception), a reply of the wrong length or no reply all teach a limit; the probe itself is
// asked to try a request at most twice.
class CReadLimitLearning
{
public:
    // The longest reply that may take one refresh tick on the line: a pass then never waits on
    // one read for longer than the window takes between two refreshes.
    static constexpr int TICK_MS = 100;
    // Tries of one probe request: a reply lost once is not a limit, one lost twice is taken as one.
    static constexpr int PROBE_ATTEMPTS = 2;

    using Probe = std::function<RunResult(int menu, int first_param, int count)>;
    using Log = std::function<void(const QString &line)>;

    // `registers`: the register addresses (wire menu in the high byte) the database holds.
    CReadLimitLearning(Probe probe, std::set<int> registers, int baud, Log log = {});
    ReadLimits learn();

    // The largest count whose reply (5 bytes and 2 per register, 11 bits per character) fits one
    // tick at `baud`; 0 or less counts as a fast line.
    static int largest_for_baud(int baud);

private:
    struct Window
    {
        int first = 0;
        int count = 0;
    };
    bool answers(int first_register, int count);
    // Grows a count that was answered over the window, doubling and then halving the distance to
    // the smallest refused one. Sets `refused` when a count was refused.
    int grow(const Window &window, int answered, bool &refused);
    // The longest stretch of consecutive registers within one menu.
    Window longest_stretch() const;
    // The shortest read from one register of the database to the next of its menu over numbers
    // the database lacks; count 0 when there is no gap.
    Window shortest_gap() const;
    // From the first to the last register of the menu with the widest spread.
    Window widest_menu() const;

    Probe probe;
    std::set<int> registers;
    int cap;
    Log log;
};
