/*
 * Collects backup lines in memory and touches the disk only at the end: a complete backup replaces
 * the chosen file, an incomplete one goes to a sibling file.
 */
#include "BackupTarget.h"

#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

void write_or_name(const QString &path, const QByteArray &bytes)
{
    try {
        write_whole_file(path, bytes);
    } catch (const CFileWriteError &e) {
        throw CFileWriteError(QStringLiteral("cannot write %1: %2")
                                  .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(e.what()))
                                  .toStdString());
    }
}

} // namespace

CBackupTarget::CBackupTarget(QString path) : chosen(std::move(path)) {}

void CBackupTarget::check_writable() const
{
    // Opening a QSaveFile tries out the folder through a temporary file; cancelling discards it,
    // so the chosen file keeps its content.
    QSaveFile probe(chosen);
    if (!probe.open(QIODevice::WriteOnly))
        throw CFileWriteError(probe.errorString().toStdString());
    probe.cancelWriting();
}

void CBackupTarget::add(const QString &record)
{
    content += (record + QStringLiteral("\r\n")).toUtf8();
    ++records;
}

QString CBackupTarget::finish(bool complete)
{
    if (complete) {
        write_or_name(chosen, content);
        return QString();
    }
    const QString target = QDir::toNativeSeparators(chosen);
    // Returning before the write also spares an incomplete file left by an earlier run.
    if (records == 0)
        return tr("%1 was left as it was. No parameter was read, so nothing was saved.").arg(target);
    const QString partial = incomplete_path(chosen);
    write_or_name(partial, content);
    // Both paths go into one arg call, so a "%2" within the first path is not replaced.
    return tr("%1 was left as it was. The %n parameters read were saved to %2.", nullptr, records)
        .arg(target, QDir::toNativeSeparators(partial));
}

QString CBackupTarget::incomplete_path(const QString &path)
{
    const QFileInfo info(path);
    // Only the last suffix is split off: "a.b.par" gives "a.b-incomplete.par".
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-incomplete") + suffix);
}
