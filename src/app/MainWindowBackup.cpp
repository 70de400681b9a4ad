#include "TovoSoftMainWindow.h"

#include "BackgroundWork.h"
#include "BackupFile.h"
#include "BackupTarget.h"
#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QString BACKUP_FILTER = QStringLiteral("*.par");
const QString BACKUP_SUFFIX = QStringLiteral("par");

// The records a running drive refuses: those of its parameters that change only while it stops.
int stop_only_records(const CDrive &drive, const std::vector<BackupFile::Entry> &records)
{
    std::set<std::pair<int, int>> stop_only;
    for (int row = 0; row < drive.rowCount(); ++row)
        if (const CMenu *menu = drive.menu_at(row))
            for (const ParamPtr &p : menu->param_list)
                if (p->access == 1)
                    stop_only.insert({p->menu, p->param});
    return int(std::count_if(records.begin(), records.end(), [&stop_only](const BackupFile::Entry &record) {
        return stop_only.count({record.menu_id(), record.param}) > 0;
    }));
}

} // namespace

void CTovoSoftMainWindow::empty_progress_bar()
{
    // However the work ended (finished, cancelled or failed), no stale figure stays: the progress
    // the communication thread sent before it stopped is still queued, and would fill the bar again.
    QCoreApplication::sendPostedEvents(progressBar, QEvent::MetaCall);
    progressBar->reset();
}

void CTovoSoftMainWindow::run_transfer(const QString &label,
                                       const std::function<void(const std::atomic<bool> &)> &transfer)
{
    const auto empty_bar = qScopeGuard([this] { empty_progress_bar(); });
    CBackgroundWork work(this, label, 100);
    connect(comm_server, &CCommServer::update_progress_signal, &work, &CBackgroundWork::set_progress);
    run_in_background(work, [&] { transfer(work.cancel_requested()); });
}

void CTovoSoftMainWindow::on_actionSaveParamsToFile_triggered()
{
    run_guarded("on_actionSaveParamsToFile_triggered", [&] {
        if (!active_drive)
            throw std::runtime_error("there is no active drive to back up");
        // Beside the project, named after it without its suffix: "plant-Tovo200-Main-<time>.par".
        QString proposed = active_drive->type + QLatin1Char('-') + active_drive->name;
        if (!project_path.isEmpty()) {
            const QFileInfo project(project_path);
            proposed = project.dir().filePath(project.completeBaseName() + QLatin1Char('-') + proposed);
        }
        proposed += QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))
                    + QStringLiteral(".par");

        const QString path =
            prompts_->save_file_name(this, tr("Save parameters to file"), proposed, BACKUP_FILTER, BACKUP_SUFFIX);
        if (path.isEmpty())
            return;
        CBackupTarget target(path);
        try {
            target.check_writable();
        } catch (const CFileWriteError &e) {
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->system_failure(this, tr("Failed to open the file"),
                                     tr("%1 cannot be written.\n\nChoose another folder or file name, or make sure "
                                        "that you may write there.")
                                         .arg(QDir::toNativeSeparators(path)),
                                     QString::fromLocal8Bit(e.what()), QMessageBox::Abort);
            return;
        }
        const CCommServer::BackupPlan plan = CCommServer::backup_plan(*active_drive);
        run_transfer(tr("Backing up %1 to %2…").arg(active_drive->text(), QDir::toNativeSeparators(path)),
                     [&](const std::atomic<bool> &cancel) { comm_server->save_params(target, plan, &cancel); });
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
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->system_failure(this, tr("Failed to open the file"),
                                     tr("%1 cannot be opened.\n\nMake sure that the file is there and that you may "
                                        "read it.")
                                         .arg(QDir::toNativeSeparators(path)),
                                     file.errorString(), QMessageBox::Abort);
            return;
        }
        if (!active_drive)
            throw std::runtime_error("there is no active drive to restore to");
        // The whole file is checked before the question: a file with one bad line is not written at all.
        std::vector<BackupFile::Entry> records;
        try {
            records = BackupFile::read(file);
        } catch (const BackupFile::BadFile &e) {
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->message(this, QMessageBox::Critical, tr("Not a parameter file"),
                              tr("%1 cannot be restored: %2\n\nNothing was written to the drive.")
                                  .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())),
                              QMessageBox::Abort);
            return;
        }
        // Every record is stored in the drive's memory: the user says yes to this file and this
        // drive first.
        QString question =
            tr("File: %1\nDrive: %2 (%3, node %4)\nRecords: %5\n\nWrite these records to the drive and store them "
               "there?")
                .arg(QDir::toNativeSeparators(path), active_drive->name, active_drive->type)
                .arg(active_drive->address)
                .arg(int(records.size()));
        // Said before the user agrees, not only in the summary's failures afterwards. Before its
        // status word is read, or while it does not answer, the drive may be running or not.
        const int stop_only = stop_only_records(*active_drive, records);
        const bool state_known = active_drive->status_param
            && active_drive->status_param->access_status.load() != CParameter::NOT_READ_YET && !values_stale();
        if (stop_only > 0 && (!state_known || active_drive->run_state != 0))
            question += QStringLiteral("\n\n")
                        + (state_known ? tr("The drive is running: it will refuse the %1 records of parameters that "
                                            "can be changed only while it is stopped. Stop the drive first to "
                                            "restore every record.")
                                       : tr("Whether the drive is running is not known: if it is, it will refuse "
                                            "the %1 records of parameters that can be changed only while it is "
                                            "stopped."))
                              .arg(stop_only);
        if (!ask_yes(tr("Restore parameters"), question, QMessageBox::Yes | QMessageBox::Cancel))
            return;
        run_transfer(tr("Restoring %1 from %2…").arg(active_drive->text(), QDir::toNativeSeparators(path)),
                     [&](const std::atomic<bool> &cancel) {
                         comm_server->on_load_all_params_requested(records, &cancel);
                     });
    });
}
