/*
 * Turns Ctrl+C into a flag that a running command can poll, from the watch's construction until
 * its destruction puts the earlier handler back.
 */
#include "InterruptWatch.h"

#include <csignal>

namespace {

// A signal handler may only touch lock-free atomics.
static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "the interrupt flag must be lock-free");
std::atomic<bool> interrupt_requested{false};

extern "C" void on_interrupt(int)
{
    interrupt_requested = true;
}

} // namespace

CInterruptWatch::CInterruptWatch()
{
    // Cleared before the handler goes in, so that a signal arriving right afterwards is not lost.
    interrupt_requested = false;
    previous = std::signal(SIGINT, on_interrupt);
}

CInterruptWatch::~CInterruptWatch()
{
    // SIG_ERR reports a failed installation and is no handler to put back.
    std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
}

const std::atomic<bool> &CInterruptWatch::requested() const
{
    return interrupt_requested;
}
