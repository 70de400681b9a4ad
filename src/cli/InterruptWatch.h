#pragma once

#include <atomic>

// Ctrl+C (SIGINT) while a command writes to a drive or backs one up: instead of the process dying
// between a request and its reply, the command finishes the exchange in flight, starts no other
// and says what went out. The handler is in place while the watch lives; the one before it
// comes back afterwards. One watch at a time.
class CInterruptWatch
{
public:
    CInterruptWatch();
    ~CInterruptWatch();
    CInterruptWatch(const CInterruptWatch &) = delete;
    CInterruptWatch &operator=(const CInterruptWatch &) = delete;

    // Set by the signal handler; the transfers look at it before every record.
    const std::atomic<bool> &requested() const;

private:
    void (*previous)(int);
};
