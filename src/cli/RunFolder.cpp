/*
 * Picks the first candidate folder that holds a DBFiles directory, and falls back to the working
 * directory.
 */
#include "RunFolder.h"

#include <QDir>
#include <QFileInfo>

QString CRunFolder::locate(const QString &working_dir, const QString &executable_dir)
{
    const QStringList candidates{working_dir, executable_dir,
                                 QDir::cleanPath(executable_dir + QStringLiteral("/../share/tovosoft"))};
    // An empty name would turn into "/DBFiles" at the root of the file system.
    for (const QString &folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder + QStringLiteral("/DBFiles")).isDir())
            return folder;
    return working_dir;
}
