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

// The root is not a project, or has another version.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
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
// its database defaults). Everything done before a failure stays done. Throws FormatError for a
// wrong root or version; every other reading failure is a std::exception too (CXmlReadError, the
// port refusing a value, a drive whose database is missing). A menu index that names no database
// menu of the drive (the status menu's row included), or a menu or parameter stored twice, is a
// reading failure: the status registers are never filled from a file.
std::vector<CValueMismatch> read(const QString &path, CSerialPort &port, const AttachDrive &attach);
// The same for a document already in memory.
std::vector<CValueMismatch> read_document(const QByteArray &bytes, CSerialPort &port, const AttachDrive &attach);

// Timeout in the shortest decimal form that reads back as the same number, with at least one digit
// after the point: 0.04 -> "0.04", 1 -> "1.0".
QString timeout_text(double seconds);

} // namespace ProjectFile
