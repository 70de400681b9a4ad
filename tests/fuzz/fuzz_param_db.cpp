#include "Drive.h"
#include "DriveDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// A parameter database is outside data too: a damaged or foreign file must attach, report its
// query errors, or stop with an exception, never crash.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The SQLite driver is a plugin, found through the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz_Parameters_V0001.db"));
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    CDrive drive(QStringLiteral("fuzz"), 1, 1);
    try {
        load_drive_from_database(drive, path, QStringLiteral("En"), [](const QString &) {});
    } catch (const std::exception &) {
    }
    return 0;
}
