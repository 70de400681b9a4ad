#include "CaptureList.h"

#include "TrendCsv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

const CFaultCapture &CCaptureList::add(CFaultCapture capture)
{
    capture.id = next_id++;
    if (!folder_.isEmpty())
        capture.file = QDir(folder_).filePath(file_name(capture));
    captures.push_back(std::move(capture));
    return captures.back();
}

void CCaptureList::store(int id) const
{
    const CFaultCapture *capture = find(id);
    if (!capture || capture->file.isEmpty())
        return;
    if (!QDir().mkpath(folder_))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder_).toStdString());
    CTrendCsv::save(capture->file, *capture);
}

void CCaptureList::remove(int id)
{
    const auto it = std::find_if(captures.begin(), captures.end(), [id](const CFaultCapture &c) { return c.id == id; });
    if (it == captures.end())
        return;
    if (!it->file.isEmpty() && QFile::exists(it->file) && !QFile::remove(it->file))
        throw std::runtime_error(QStringLiteral("Cannot remove %1").arg(it->file).toStdString());
    captures.erase(it);
}

const CFaultCapture *CCaptureList::find(int id) const
{
    const auto it = std::find_if(captures.begin(), captures.end(), [id](const CFaultCapture &c) { return c.id == id; });
    return it == captures.end() ? nullptr : &*it;
}

QString CCaptureList::file_name(const CFaultCapture &capture)
{
    QString drive = capture.drive;
    drive.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    const QString when = QDateTime::fromMSecsSinceEpoch(capture.trip_wall_ms).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString what = capture.manual ? QStringLiteral("manual") : QStringLiteral("fault%1").arg(capture.fault_code);
    return QStringLiteral("%1_%2_%3_%4.csv").arg(drive, when, what).arg(capture.id);
}
