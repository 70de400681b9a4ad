#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

// One line of a parameter backup file (*.par): "<wire menu>.<parameter>:0x<16-bit pattern in hex>".
namespace BackupFile {

struct Record
{
    // As written in the file, unchecked: the drive, or the transport, judges them.
    std::int64_t wire_menu = 0;
    std::int64_t param = 0;
    // Saturated at the int64 limits for absurd lengths, which are out of range for any register anyway.
    std::int64_t value = 0;
};

// A line that is not a record. The message says what is wrong with it.
class BadRecord : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// The line for a value read from the drive, without its line end. Negative values of signed
// parameters are written as their 16-bit pattern (-5 gives fffb).
QString format(int menu_id, int param, int value);

// Lenient reading: anything from a second ':' on is ignored, so is a third '.'-field of the index;
// numbers may carry a sign and white space, the value a 0x prefix in either case.
Record parse(const QString &line);

} // namespace BackupFile
