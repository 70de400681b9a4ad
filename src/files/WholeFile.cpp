#include "WholeFile.h"

#include <QSaveFile>

void write_whole_file(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, size limit) shows here: a buffered flush can
    // lose the tail silently, and commit() would then put a cut file in place of the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw CFileWriteError(file.errorString().toStdString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CFileWriteError(reason.toStdString());
    }
    if (!file.commit())
        throw CFileWriteError(file.errorString().toStdString());
}
