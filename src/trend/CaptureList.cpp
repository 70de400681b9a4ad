/*
 * Keeps fault captures in memory and, where a folder is set, mirrors them as CSV files. A capture
 * enters through add, which hands out its id; store then reserves a file name, writes the text and
 * notes path and digest in the entry. load fills the same two fields from files already there, and
 * remove compares the digest with the file's present bytes before deleting it. CTrendCsv does the
 * conversion to and from text.
 */
#include "CaptureList.h"

#include "TrendCsv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace {

const QString SUFFIX = QStringLiteral(".csv");

QByteArray digest_of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Gives names such as "Pump_yyyyMMdd-HHmmss_fault7", or "_manual" at the end for a capture frozen
// by hand. The three texts go into one arg call, so a "%2" inside a drive name is not taken for a
// place marker.
QString stem_of(const CFaultCapture &capture, const QString &drive)
{
    const QString when = QDateTime::fromMSecsSinceEpoch(capture.trip_wall_ms).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString what = capture.manual ? QStringLiteral("manual") : QStringLiteral("fault%1").arg(capture.fault_code);
    return QStringLiteral("%1_%2_%3").arg(drive, when, what);
}

// The drive's name in ASCII alone, for a file system whose names cannot hold the others.
QString ascii_stem(const CFaultCapture &capture)
{
    QString drive = capture.drive;
    drive.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return stem_of(capture, drive);
}

} // namespace

QStringList CCaptureList::load()
{
    QStringList unread;
    std::vector<CFaultCapture> found;
    const QFileInfoList files = QDir(folder_).entryInfoList({QLatin1Char('*') + SUFFIX}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            unread << QStringLiteral("%1: %2").arg(info.filePath(), file.errorString());
            continue;
        }
        const QByteArray bytes = file.readAll();
        // A file another window has created but not filled yet.
        if (bytes.isEmpty())
            continue;
        try {
            CFaultCapture capture = CTrendCsv::read_capture(bytes);
            capture.file = info.filePath();
            capture.file_digest = digest_of(bytes);
            found.push_back(std::move(capture));
        } catch (const std::exception &e) {
            unread << QStringLiteral("%1: %2").arg(info.filePath(), QString::fromUtf8(e.what()));
        }
    }
    // Equal trip times keep the name order in which the folder was listed.
    std::stable_sort(found.begin(), found.end(),
                     [](const CFaultCapture &a, const CFaultCapture &b) { return a.trip_wall_ms < b.trip_wall_ms; });
    // The session's captures step aside so that those from the folder come first. They keep the
    // ids they already have, while the read ones get fresh ids from add: with session ids 1 and 2,
    // two files become 3 and 4 and the list runs 3, 4, 1, 2. List order therefore says nothing
    // about id order.
    std::vector<CFaultCapture> session = std::move(captures);
    captures.clear();
    for (CFaultCapture &c : found)
        add(std::move(c));
    for (CFaultCapture &c : session)
        captures.push_back(std::move(c));
    return unread;
}

const CFaultCapture &CCaptureList::add(CFaultCapture capture)
{
    capture.id = next_id++;
    captures.push_back(std::move(capture));
    return captures.back();
}

// Tries "stem.csv", then "stem_2.csv", "stem_3.csv" and so on. A failed open moves on to the next
// number only if the file exists; otherwise the cause is something else, such as a missing right
// to write, and counting on would never end. The file is left behind empty, which is why load
// passes over empty files.
QString CCaptureList::create_free_file(const QString &stem) const
{
    const QDir dir(folder_);
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(stem + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + SUFFIX);
        QFile file(path);
        // O_EXCL: of two writers choosing the same name, one gets it and the other moves on.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            throw std::runtime_error(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()).toStdString());
    }
}

void CCaptureList::store(int id)
{
    CFaultCapture *capture = entry(id);
    if (!capture || folder_.isEmpty())
        return;
    if (!QDir().mkpath(folder_))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder_).toStdString());
    const QString stem = QFileInfo(file_name(*capture)).completeBaseName();
    QString path;
    // A round trip through the file name encoding shows whether it can hold the drive's letters;
    // if some are lost, path stays empty and the ASCII stem is used.
    if (QFile::decodeName(QFile::encodeName(stem)) == stem) {
        try {
            path = create_free_file(stem);
        } catch (const std::runtime_error &) {
            // A file system that refuses some of the name's letters takes the ASCII one below.
        }
    }
    if (path.isEmpty())
        path = create_free_file(ascii_stem(*capture));
    const QByteArray bytes = CTrendCsv::capture_text(*capture);
    // The empty file reserved the name; its content comes whole or not at all.
    QSaveFile file(path);
    // On failure the reserved empty file is removed again, so that no empty file stays under that
    // name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString error = file.errorString();
        QFile::remove(path);
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, error).toStdString());
    }
    // Set only after the commit: a capture whose writing failed keeps an empty path, and remove
    // then just drops it from the list.
    capture->file = path;
    capture->file_digest = digest_of(bytes);
}

// The file is dealt with before the entry is erased, so an exception leaves the capture in the
// list. An unknown id, or a file that is already gone, counts as REMOVED. With FILE_KEPT the
// capture still leaves the list; only its file stays.
CCaptureList::Removal CCaptureList::remove(int id)
{
    const auto it = std::find_if(captures.begin(), captures.end(), [id](const CFaultCapture &c) { return c.id == id; });
    if (it == captures.end())
        return Removal::REMOVED;
    Removal removal = Removal::REMOVED;
    QFile file(it->file);
    if (!it->file.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(it->file, file.errorString()).toStdString());
        const bool ours = digest_of(file.readAll()) == it->file_digest;
        file.close();
        if (!ours)
            removal = Removal::FILE_KEPT;
        else if (!file.remove())
            throw std::runtime_error(QStringLiteral("Cannot remove %1: %2").arg(it->file, file.errorString()).toStdString());
    }
    captures.erase(it);
    return removal;
}

const CFaultCapture *CCaptureList::find(int id) const
{
    const auto it = std::find_if(captures.begin(), captures.end(), [id](const CFaultCapture &c) { return c.id == id; });
    return it == captures.end() ? nullptr : &*it;
}

CFaultCapture *CCaptureList::entry(int id)
{
    return const_cast<CFaultCapture *>(static_cast<const CCaptureList *>(this)->find(id));
}

// A drive "A/B:1. " gives "A_B_1", and one made of dots and spaces alone becomes "drive".
QString CCaptureList::file_name(const CFaultCapture &capture)
{
    // Path separators, the characters Windows reserves and control characters; names that end in
    // a dot or a space are refused there too.
    QString drive = capture.drive;
    drive.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f\\x7f]")), QStringLiteral("_"));
    while (drive.endsWith(QLatin1Char('.')) || drive.endsWith(QLatin1Char(' ')))
        drive.chop(1);
    while (drive.startsWith(QLatin1Char('.')) || drive.startsWith(QLatin1Char(' ')))
        drive.remove(0, 1);
    if (drive.isEmpty())
        drive = QStringLiteral("drive");
    return stem_of(capture, drive) + SUFFIX;
}
