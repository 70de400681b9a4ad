#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

class QIODevice;

// One line of a parameter backup file (*.par): "<wire menu>.<parameter>:0x<16-bit pattern in hex>".
namespace BackupFile {

struct Record
{
    // As written in the file, unchecked.
    std::int64_t wire_menu = 0;
    std::int64_t param = 0;
    // Saturated at the int64 limits for absurd lengths, which are out of range for any register anyway.
    std::int64_t value = 0;
};

// A record exactly as it goes to the drive: a wire menu of a parameter menu (1 to 127, so never the
// store flag nor the status menu), a parameter number of one byte and a 16-bit pattern.
struct Entry
{
    int line = 0;
    int wire_menu = 0;
    int param = 0;
    int value = 0;

    int menu_id() const { return wire_menu - 1; }
};

// A line that is not a record. The message says what is wrong with it.
class BadRecord : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// A file that holds a line that is no record, a record that fits no register, or a parameter twice.
// The message names the lines (the first few of them, with the count of the rest).
class BadFile : public BadRecord
{
public:
    using BadRecord::BadRecord;
};

// The line for a value read from the drive, without its line end. Negative values of signed
// parameters are written as their 16-bit pattern (-5 gives fffb).
QString format(int menu_id, int param, int value);

// Lenient reading: anything from a second ':' on is ignored, so is a third '.'-field of the index;
// numbers may carry a sign and white space, the value a 0x prefix in either case.
Record parse(const QString &line);

// The one reader of backup files, for every restore and compare: the records of `file` (open for
// reading) in file order. Blank lines are no records. Throws BadFile when any line fails, so that a
// file is used whole or not at all, and std::runtime_error when the file cannot be read.
std::vector<Entry> read(QIODevice &file);

} // namespace BackupFile
