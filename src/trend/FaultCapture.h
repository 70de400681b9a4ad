#pragma once

#include "ChoiceList.h"
#include "TrendBuffer.h"

#include <QByteArray>
#include <QString>

#include <vector>

// How a series is shown and written out: its caption (name and unit), unit, the places of its
// numbers, whether it is a state code drawn as markers, and the names of its values (a capture
// read from a file has none: the file keeps numbers).
struct CTrendColumn
{
    QString caption;
    int places = 0;
    QString unit;
    bool marker = false;
    CChoiceList choices;

    // A reading as the read-outs show it: its number, or for a named value "2: AI1". The names
    // belong to the register's whole numbers, so a column with places shows numbers only.
    QString value_text(double value) const
    {
        const QString number = QString::number(value, 'f', places);
        return places == 0 ? choices.text_of(int(value), number) : number;
    }
};

// The samples around a trip (or a moment the user chose), frozen: later polling never changes
// them. `trip` marks the moment; the samples run from the pre-trip window before it to the
// post-trip window after it.
struct CFaultCapture
{
    int id = 0;
    QString drive;
    // 0 for a capture frozen by hand.
    int fault_code = 0;
    bool manual = false;
    TrendClock::time_point trip;
    qint64 trip_wall_ms = 0;
    std::vector<CTrendColumn> columns;
    std::vector<CTrendSample> samples;
    // The file the capture was written to or read from; empty when it was kept in memory only.
    QString file;
    // A hash of the file's bytes as written or read: the file is deleted with the capture only
    // while it still holds them.
    QByteArray file_digest;
};
