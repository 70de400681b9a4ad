#include "RunFolder.h"

#include <QDir>
#include <QFileInfo>

QStringList CRunFolder::candidates(const QString &working_dir, const QString &executable_dir)
{
    return {working_dir, executable_dir,
            QDir::cleanPath(executable_dir + QStringLiteral("/../share/tovosoft"))};
}

QString CRunFolder::locate(const QString &working_dir, const QString &executable_dir)
{
    for (const QString &folder : candidates(working_dir, executable_dir))
        if (!folder.isEmpty() && QFileInfo(folder + QStringLiteral("/DBFiles")).isDir())
            return folder;
    return working_dir;
}
