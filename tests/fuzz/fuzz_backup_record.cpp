#include "BackupFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

namespace {

// A record must print back to something that parses to the same numbers.
void check_round_trip(const BackupFile::Entry &entry)
{
    const BackupFile::Record again = BackupFile::parse(BackupFile::format(entry.menu_id(), entry.param, entry.value));
    if (again.wire_menu != entry.wire_menu || again.param != entry.param || again.value != entry.value)
        __builtin_trap();
}

} // namespace

// The bytes as a whole backup file through the one reader of every restore and compare: it either
// refuses the file or gives records that go to the drive exactly as they are, each register once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray content(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&content);
    file.open(QIODevice::ReadOnly);
    try {
        std::set<std::pair<int, int>> seen;
        for (const BackupFile::Entry &entry : BackupFile::read(file)) {
            if (entry.wire_menu < 1 || entry.wire_menu > 127 || entry.param < 0 || entry.param > 255 || entry.value < 0
                || entry.value > 0xFFFF || entry.line < 1 || !seen.insert({entry.wire_menu, entry.param}).second)
                __builtin_trap();
            check_round_trip(entry);
        }
    } catch (const BackupFile::BadFile &) {
    }
    return 0;
}
