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

// A restore that ran to its end: its headline says when records failed.
inline QString loaded_summary(int succeeded, int failed, int skipped)
{
    const QByteArray title = failed > 0 ? QStringLiteral("Restore incomplete: %1 of %2 records failed!")
                                              .arg(failed)
                                              .arg(succeeded + failed + skipped)
                                              .toUtf8()
                                        : QByteArray("Parameter Loaded!");
    return transfer_summary(title.constData(), "\nFaied:", succeeded, failed, skipped);
}
