#pragma once

#include <QLatin1String>
#include <QString>

// The summary texts of the backup and restore transfers, spelt as the drive engineer sees them
// (typos included), for comparing with what a test received.
inline QString transfer_summary(const char *title, const char *failed_caption, int succeeded, int failed, int skipped)
{
    return QStringLiteral("%1\nSuccessed:%2%3%4\nSkipped:%5\nCheck log file for more infomation")
        .arg(QLatin1String(title))
        .arg(succeeded)
        .arg(QLatin1String(failed_caption))
        .arg(failed)
        .arg(skipped);
}

inline QString saved_summary(int succeeded, int failed, int skipped)
{
    return transfer_summary("Parameters Saved!", "\nFailed:", succeeded, failed, skipped);
}

inline QString loaded_summary(int succeeded, int failed, int skipped)
{
    return transfer_summary("Parameter Loaded!", "\nFaied:", succeeded, failed, skipped);
}
