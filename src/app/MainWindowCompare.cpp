#include "TovoSoftMainWindow.h"

#include "BackgroundWork.h"
#include "CommServer.h"
#include "CommissioningReport.h"
#include "Drive.h"
#include "Menu.h"
#include "compare/CompareDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString REPORT_FILTER = QStringLiteral("HTML (*.html);;PDF (*.pdf)");

std::vector<CDrive *> same_kind_drives(const QStandardItemModel &model, const CDrive &drive)
{
    std::vector<CDrive *> drives;
    for (int row = 0; row < model.rowCount(); ++row) {
        CDrive *other = as_drive(model.item(row));
        if (other && other != &drive && other->type == drive.type && other->db_version == drive.db_version)
            drives.push_back(other);
    }
    return drives;
}

} // namespace

CDrive *CTovoSoftMainWindow::drive_to_compare()
{
    if (connected && active_drive)
        return active_drive;
    return selected_drive(tr("Please Select a drive"), tr("Select the drive to be compared first"));
}

void CTovoSoftMainWindow::on_actionCompare_triggered()
{
    run_guarded("on_actionCompare_triggered", [&] {
        CDrive *drive = drive_to_compare();
        if (!drive)
            return;
        const bool online = connected && drive == active_drive;
        CCompareDialog::Actions actions;
        actions.read_drive = [this, drive]() -> std::optional<CCommServer::ReadOutcome> {
            const CCommServer::BackupPlan plan = CCommServer::backup_plan(*drive);
            CBackgroundWork work(this, tr("Reading %1 for the compare…").arg(drive->text()), 100);
            connect(comm_server, &CCommServer::update_progress_signal, &work, &CBackgroundWork::set_progress);
            CCommServer::ReadOutcome read;
            run_in_background(work, [&] { read = comm_server->read_params(plan, &work.cancel_requested()); });
            if (read.cancelled)
                return std::nullopt;
            if (read.failed > 0)
                prompts_->message(this, QMessageBox::Warning, tr("Compare"),
                                  tr("%1 parameters could not be read; they are missing on the drive's side.")
                                      .arg(read.failed),
                                  QMessageBox::Ok);
            return read;
        };
        actions.choose_backup_file = [this] {
            return prompts_->open_file_name(this, tr("Compare with a backup file"),
                                            open_filter(QStringLiteral("*.par")));
        };
        actions.write_to_drive = [this, drive](const CCommServer::WritePlan &plan) {
            return write_differences(*drive, plan);
        };
        actions.take_into_project = [this, drive](const CCommServer::WritePlan &plan) {
            take_differences_into_project(*drive, plan);
        };
        actions.show_error = [this](const char *where, const QString &message) { show_unknown_error(where, message); };
        CCompareDialog dialog(this, *drive, online, same_kind_drives(*project_model, *drive), std::move(actions));
        dialog.setObjectName(QStringLiteral("CompareDialog"));
        dialog.exec();
    });
}

bool CTovoSoftMainWindow::write_differences(CDrive &drive, const CCommServer::WritePlan &plan)
{
    // Only ever the connected active drive: the dialog of another drive offers no write.
    if (!connected || &drive != active_drive)
        throw std::logic_error("the compared drive is not the connected active drive; nothing was written");
    if (plan.empty())
        return false;
    const QString question = tr("Drive: %1 (%2, node %3)\nParameters: %4\n\nWrite the ticked values to the drive and "
                                "store them there?")
                                 .arg(drive.name, drive.type)
                                 .arg(drive.address)
                                 .arg(int(plan.size()));
    if (!ask_yes(tr("Apply to drive"), question, QMessageBox::Yes | QMessageBox::Cancel))
        return false;
    run_transfer(tr("Writing %1 parameters to %2…").arg(int(plan.size())).arg(drive.text()),
                 [&](const std::atomic<bool> &cancel) { comm_server->write_params(plan, &cancel); });
    return true;
}

void CTovoSoftMainWindow::take_differences_into_project(CDrive &drive, const CCommServer::WritePlan &plan)
{
    if (plan.empty())
        return;
    take_into_project(plan);
    set_project_changed(true);
    if (active_menu && active_menu->drive() == &drive)
        setup_param_viewer(active_menu);
}

void CTovoSoftMainWindow::write_report(const std::vector<const CDrive *> &drives, const QString &proposed_name)
{
    const QMessageBox::StandardButton scope =
        prompts_->message(this, QMessageBox::Question, tr("Commissioning report"),
                          tr("Show every parameter?\n\nYes: every parameter. No: only the parameters that differ "
                             "from their default."),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (scope == QMessageBox::Cancel)
        return;
    QString proposed = proposed_name + QLatin1Char('-')
                       + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
    if (!project_path.isEmpty())
        proposed = QFileInfo(project_path).dir().filePath(proposed);
    const QString path = prompts_->save_file_name(this, tr("Save the commissioning report"), proposed, REPORT_FILTER,
                                                  QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    const CCommissioningReport report(drives,
                                      scope == QMessageBox::Yes ? CCommissioningReport::ALL_PARAMETERS
                                                                : CCommissioningReport::DIFFERING_FROM_DEFAULT,
                                      *port, project_path, QDateTime::currentDateTime());
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        report.write_pdf(path);
        return;
    }
    QFile file(path);
    const QByteArray html = report.html().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html) != html.size() || !file.flush())
        throw std::runtime_error("cannot write the report file " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
}

void CTovoSoftMainWindow::on_actionReportDrive_triggered()
{
    run_guarded("on_actionReportDrive_triggered", [&] {
        CDrive *drive = drive_to_compare();
        if (drive)
            write_report({drive}, drive->type + QLatin1Char('-') + drive->name);
    });
}

void CTovoSoftMainWindow::on_actionReportProject_triggered()
{
    run_guarded("on_actionReportProject_triggered", [&] {
        std::vector<const CDrive *> drives;
        for (int row = 0; row < project_model->rowCount(); ++row)
            if (const CDrive *drive = as_drive(project_model->item(row)))
                drives.push_back(drive);
        if (drives.empty())
            throw std::runtime_error("the project has no drive to report on");
        const QString name = project_path.isEmpty() ? tr("Untitled") : QFileInfo(project_path).completeBaseName();
        write_report(drives, name);
    });
}
