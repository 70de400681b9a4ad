#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// The file could not be created or written whole. The file that was there before is left as it was.
class CFileWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` to `path` through a temporary file beside it that replaces the old file only once
// it is complete: a cut write (full disk, size limit) leaves the old file, never a broken one.
// Throws CFileWriteError with the system's reason.
void write_whole_file(const QString &path, const QByteArray &bytes);
