#include "TovoSoftMainWindow.h"

#include "CommServer.h"
#include "Drive.h"

#include <QDateTime>
#include <QFile>

#include <stdexcept>

namespace {

// A buffered file would take the records into memory and write them only when flushed or closed,
// where a failure (a full disk, a removed stick) can go unnoticed: unbuffered, every record's
// write is checked by the transfer as it happens.
constexpr QIODevice::OpenMode BACKUP_WRITE_MODE = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
const QString BACKUP_FILTER = QStringLiteral("*.par");
const QString BACKUP_SUFFIX = QStringLiteral("par");

} // namespace

void CTovoSoftMainWindow::on_actionSaveParamsToFile_triggered()
{
    run_guarded("on_actionSaveParamsToFile_triggered", [&] {
        if (!active_drive)
            throw std::runtime_error("there is no active drive to back up");
        // Straight after the project file's path, no separator: the backup lands beside the project.
        QString proposed = project_path + active_drive->type + QLatin1Char('-') + active_drive->name;
        if (proposed.isEmpty())
            proposed = QStringLiteral("par");
        proposed += QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))
                    + QStringLiteral(".par");

        const QString path =
            prompts_->save_file_name(this, tr("Save parameters to file"), proposed, BACKUP_FILTER, BACKUP_SUFFIX);
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(BACKUP_WRITE_MODE)) {
            prompts_->message(this, QMessageBox::Critical, tr("Failed to open the file"), file.errorString(),
                              QMessageBox::Abort);
            return;
        }
        comm_server->on_save_all_params_requested(file, *active_drive);
    });
}

void CTovoSoftMainWindow::on_actionLoadParamsToDrive_triggered()
{
    run_guarded("on_actionLoadParamsToDrive_triggered", [&] {
        const QString path =
            prompts_->open_file_name(this, tr("Load parameters from file"), open_filter(BACKUP_FILTER));
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            prompts_->message(this, QMessageBox::Critical, tr("Failed to open the file"), file.errorString(),
                              QMessageBox::Abort);
            return;
        }
        comm_server->on_load_all_params_requested(file, active_drive);
    });
}
