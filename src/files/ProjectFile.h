#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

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
class SaveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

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

struct ReadHooks
{
    // Attaches a drive: on success it holds menus and sits in the project tree (which then owns
    // it); when its database is missing it stays outside the tree and the reader deletes it.
    std::function<void(CDrive *)> append_drive;
    // All five port settings have been taken.
    std::function<void()> port_configured;
    // A parameter of the file that does not match the menu's next record.
    std::function<void(const QString &line)> diagnostic;
};

// Reads the file at `path` into `port` and, drive by drive, through `hooks`. Everything done before
// a failure stays done. Throws FormatError for a wrong root or version; every other reading
// failure is a std::exception too (CXmlReadError, or the port refusing a value).
void read(const QString &path, CSerialPort &port, const ReadHooks &hooks);
// The same for a document already in memory.
void read_document(const QByteArray &bytes, CSerialPort &port, const ReadHooks &hooks);

// Timeout in the shortest decimal form that reads back as the same number, with at least one digit
// after the point: 0.04 -> "0.04", 1 -> "1.0".
QString timeout_text(double seconds);

} // namespace ProjectFile
