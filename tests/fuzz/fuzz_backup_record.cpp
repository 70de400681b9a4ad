#include "BackupFile.h"

#include <cstddef>
#include <cstdint>

// Every line of a restore file goes through the record parser: it must either give a record or
// refuse the line, and a record must print back to something that parses to the same numbers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    try {
        const BackupFile::Record record = BackupFile::parse(line);
        if (record.wire_menu >= 1 && record.wire_menu <= 127 && record.param >= 0 && record.param <= 255
            && record.value >= 0 && record.value <= 0xFFFF) {
            const BackupFile::Record again =
                BackupFile::parse(BackupFile::format(int(record.wire_menu) - 1, int(record.param), int(record.value)));
            if (again.wire_menu != record.wire_menu || again.param != record.param || again.value != record.value)
                __builtin_trap();
        }
    } catch (const BackupFile::BadRecord &) {
    }
    return 0;
}
