#pragma once

#include <QCoreApplication>
#include <QByteArray>
#include <QString>

// Where a backup goes. The chosen file is replaced only by a complete backup, whole, through a
// temporary file beside it; a backup that missed records leaves it as it was and keeps what it
// read under a name that says it is incomplete, so that nobody takes it for a whole backup.
class CBackupTarget
{
    Q_DECLARE_TR_FUNCTIONS(CBackupTarget)

public:
    explicit CBackupTarget(QString path);

    // Before the first record is read: throws CFileWriteError, with the system's reason, when the
    // chosen file could not be written (a folder that is not there or not writable).
    void check_writable() const;
    // One record's line, without its line end.
    void add(const QString &record);
    // Writes what was collected and returns a sentence for the summary that says where it went
    // (empty for a complete backup, which went where the user asked). Throws CFileWriteError
    // naming the file that could not be written; the chosen file is then untouched.
    QString finish(bool complete);

    const QString &path() const { return chosen; }
    // "plant.par" gives "plant-incomplete.par", beside it.
    static QString incomplete_path(const QString &path);

private:
    QString chosen;
    QByteArray content;
    int records = 0;
};
