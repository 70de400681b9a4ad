#pragma once

#include "ValueMatch.h"
#include "WholeFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

class CDrive;
class CSerialPort;
class QStandardItemModel;

// The project file (*.dpj): port settings, then every drive of the project tree with the raw value
// of every parameter of every menu. It stores values only; everything else comes from the
// parameter database when the project is read again.
namespace ProjectFile {

inline const QString ROOT_NAME = QStringLiteral("TovoSoftProject");
constexpr int VERSION = 3;

// The file could not be created or written. The file that was there before is left whole.
using SaveError = CFileWriteError;

// Why a project file could not be read (whole). The kind says what the user can do about it.
class ReadError : public std::runtime_error
{
public:
    enum Kind {
        // The file cannot be opened or read: gone, or not readable for this user.
        CANNOT_OPEN,
        // Another kind of file: its root is not a project's (or it has none), or another version.
        NOT_A_PROJECT,
        // A project whose content is broken: a value that does not convert or that the port
        // refuses, a menu or parameter the drive lacks or that is stored twice. What came before
        // the damage was read: a drive keeps the values read before it.
        DAMAGED,
        // A project whose text is broken (cut short, not well-formed XML): nothing of it was read.
        NOT_WELL_FORMED,
        // A drive of the project has no parameter database on this computer.
        NO_DATABASE,
    };

    ReadError(Kind kind, const std::string &message)
        : std::runtime_error(message)
        , error_kind(kind)
    {
    }

    Kind kind() const { return error_kind; }

private:
    Kind error_kind;
};

// The root is not a project, or has another version.
class FormatError : public ReadError
{
public:
    explicit FormatError(const std::string &message)
        : ReadError(NOT_A_PROJECT, message)
    {
    }
};

// The document for the tree and port as they are now. Throws std::runtime_error while the port has
// no name or no timeout (nothing that could be read back as a project).
QByteArray build(const CSerialPort &port, const QStandardItemModel &tree);

// Writes `bytes` to `path` through a temporary file that replaces the old one only when complete.
void write(const QString &path, const QByteArray &bytes);

// Attaches a drive: on success it holds menus and sits in the project tree (which then owns it);
// when its database is missing it stays outside the tree and the reader deletes it.
using AttachDrive = std::function<void(CDrive *)>;

// Reads the file at `path` into `port` and, drive by drive, through `attach`, and puts the stored
// values into the attached drives' menus, matched by parameter number within each menu. Returns
// the parameters whose values did not match (none for a drive stored without any values: it keeps
// its database defaults). Everything done before a failure stays done: a drive whose values are
// damaged holds those read before the damage, and the message names the parameters not read. Every failure of the file
// is a ReadError (FormatError for a wrong root or version); what `attach` throws passes through.
// A menu index that names no database menu of the drive (the status menu's row included), or a
// menu or parameter stored twice, is a damaged file: the status registers are never filled from a
// file.
std::vector<CValueMismatch> read(const QString &path, CSerialPort &port, const AttachDrive &attach);
// The same for a document already in memory.
std::vector<CValueMismatch> read_document(const QByteArray &bytes, CSerialPort &port, const AttachDrive &attach);

// Timeout in the shortest decimal form that reads back as the same number, with at least one digit
// after the point: 0.04 -> "0.04", 1 -> "1.0".
QString timeout_text(double seconds);

} // namespace ProjectFile
