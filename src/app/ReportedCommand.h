#pragma once

#include <QString>

#include <exception>
#include <functional>

// Where a dialog's command failed and why, for the window's "Unknown Error" box.
using ErrorReport = std::function<void(const char *where, const QString &message)>;

// Runs a dialog's command; what it throws goes to `report`, never lost.
inline void run_reported(const char *where, const std::function<void()> &command, const ErrorReport &report)
{
    try {
        command();
    } catch (const std::exception &e) {
        report(where, QString::fromLocal8Bit(e.what()));
    }
}
