#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

// A copy of translations/zh_CN.ts at `copy`, brought in step with the sources exactly as the
// tovo_update_translations target would, so that a text added since the last lupdate counts.
// Returns what went wrong, empty when the copy is ready. Needs TOVO_SOURCE_DIR and TOVO_LUPDATE.
inline QString make_catalogue_copy(const QString &copy)
{
    if (!QFile::copy(QStringLiteral(TOVO_SOURCE_DIR "/translations/zh_CN.ts"), copy))
        return QStringLiteral("cannot copy the catalogue to %1").arg(copy);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(TOVO_SOURCE_DIR));
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(TOVO_LUPDATE),
                  {QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("src"), QStringLiteral("forms"), QStringLiteral("-ts"), copy});
    if (!lupdate.waitForFinished(120000))
        return QStringLiteral("lupdate did not finish");
    const QByteArray output = lupdate.readAll();
    if (lupdate.exitStatus() != QProcess::NormalExit || lupdate.exitCode() != 0)
        return QString::fromLocal8Bit(output);
    return QString();
}
