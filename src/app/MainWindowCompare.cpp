/*
 * Compares one drive with another source of values and writes commissioning reports. The compare
 * opens a modal dialog that does no transfers itself: it calls back into the window through a set
 * of actions for reading, choosing a backup file, writing to the drive or taking values into the
 * project. Both the compare and the report read a connected drive through read_shown_menus, which
 * runs in the background behind a cancellable progress dialog. Both report actions end in
 * write_report, which asks for scope and path before it reads anything. Connection state, active
 * drive and project path are the window's own members, shared with its other source files.
 */
#include "TovoSoftMainWindow.h"

#include "ApplyCheck.h"
#include "BackgroundWork.h"
#include "CommServer.h"
#include "CommissioningReport.h"
#include "Drive.h"
#include "Menu.h"
#include "WholeFile.h"
#include "compare/CompareDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <stdexcept>

namespace {

const QString REPORT_FILTER = QStringLiteral("HTML (*.html);;PDF (*.pdf)");

// Lists the other drives of the project that can be compared parameter by parameter: type and
// database version must both match. The drive itself is left out by its address, so a second drive
// with the same name still counts. Rows that hold no drive are skipped, and the order is that of
// the model's rows.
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

// While connected, the active drive wins over whatever is selected in the project tree. Otherwise
// the selection decides, and the result can be null, so callers test it before use.
CDrive *CTovoSoftMainWindow::drive_to_compare()
{
    if (connected && active_drive)
        return active_drive;
    //: Title of an error box; the user guide's troubleshooting lists every one.
    return selected_drive(tr("Please Select a drive"), tr("Select the drive to be compared first"));
}

void CTovoSoftMainWindow::on_actionCompare_triggered()
{
    run_guarded("on_actionCompare_triggered", [&] {
        CDrive *drive = drive_to_compare();
        if (!drive)
            return;
        // Taken once, when the dialog opens. write_differences therefore tests the connection
        // again before it sends anything.
        const bool online = connected && drive == active_drive;
        CCompareDialog::Actions actions;
        // The actions hold the drive by pointer, not by reference to the local variable. Read-only
        // parameters are left out of this read (false), while the report asks for them.
        actions.read_drive = [this, drive] {
            return read_shown_menus(*drive, tr("Reading %1 for the compare…").arg(drive->text()), false);
        };
        actions.choose_backup_file = [this] {
            return prompts_->open_file_name(this, tr("Compare with a backup file"),
                                            open_filter(QStringLiteral("*.par")));
        };
        actions.write_to_drive = [this, drive](const CCommServer::WritePlan &plan, const QStringList &rescaled,
                                               const QString &source) {
            return write_differences(*drive, plan, rescaled, source);
        };
        actions.take_into_project = [this, drive](const CCommServer::WritePlan &plan, const QStringList &rescaled,
                                                  const QString &source) {
            return take_differences_into_project(*drive, plan, rescaled, source);
        };
        actions.show_error = [this](const char *where, const QString &message) { show_unknown_error(where, message); };
        // The refusal text is set only for an online drive on a read-only connection; in the other
        // cases the field keeps its default.
        if (online && read_only_connection())
            actions.drive_write_refusal = CCommServer::refused_write_text();
        CCompareDialog dialog(this, *drive, online, same_kind_drives(*project_model, *drive), std::move(actions));
        dialog.setObjectName(QStringLiteral("CompareDialog"));
        dialog.exec();
    });
}

namespace {

// The warning of an apply that changes a decimal-place modifier, or nothing when it changes none.
QString rescaled_warning(const QStringList &rescaled)
{
    if (rescaled.isEmpty())
        return QString();
    // A free function has no tr() of its own, so the class name is given as the context in which
    // the translation is looked up.
    return QCoreApplication::translate("CTovoSoftMainWindow",
                                       "\n\nThis changes a decimal-place modifier: the stored values of %1 stay, so they "
                                       "will mean something else (tenfold or a tenth).")
        .arg(rescaled.join(QStringLiteral(", ")));
}

} // namespace

// Returns nothing when the user cancels, even if some parameters had been read by then. Parameters
// that failed do not make the read fail: the user gets one warning with their count, and the
// outcome is returned with them listed in it.
std::optional<CCommServer::ReadOutcome> CTovoSoftMainWindow::read_shown_menus(CDrive &drive, const QString &label,
                                                                            bool with_read_only)
{
    const CCommServer::BackupPlan plan = CParamSet::shown_plan(drive);
    // Declared before the progress dialog so that it runs after the dialog is destroyed, on every
    // way out, an exception included.
    const auto empty_bar = qScopeGuard([this] { empty_progress_bar(); });
    CBackgroundWork work(this, label, 100);
    connect(comm_server, &CCommServer::update_progress_signal, &work, &CBackgroundWork::set_progress);
    CCommServer::ReadOutcome read;
    run_in_background(work, [&] { read = comm_server->read_params(plan, &work.cancel_requested(), with_read_only); });
    if (read.cancelled)
        return std::nullopt;
    if (!read.failed.empty())
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Warning, tr("Read from the drive"),
                          tr("%1 parameters could not be read; they show as \"not read\" with the reason, and are "
                             "never applied.").arg(int(read.failed.size())),
                          QMessageBox::Ok);
    return read;
}

// Returns false when nothing was sent (an empty plan or a declined question) and true once a
// transfer has run, even if only part of the plan was written.
bool CTovoSoftMainWindow::write_differences(CDrive &drive, const CCommServer::WritePlan &plan, const QStringList &rescaled,
                                            const QString &source)
{
    // Only ever the connected active drive: the dialog of another drive offers no write.
    if (!connected || &drive != active_drive)
        throw std::logic_error("the compared drive is not the connected active drive; nothing was written");
    if (plan.empty())
        return false;
    const QString question = tr("Drive: %1 (%2, node %3)\nParameters: %4\nValues of: %5\n\nWrite the ticked values to "
                                "the drive and store them there?")
                                 .arg(drive.name, drive.type)
                                 .arg(drive.address)
                                 .arg(int(plan.size()))
                                 .arg(source)
                             + rescaled_warning(rescaled);
    if (!ask_yes(tr("Apply to drive"), question, QMessageBox::Yes | QMessageBox::Cancel))
        return false;
    CCommServer::WriteOutcome outcome;
    run_transfer(tr("Writing %1 parameters to %2…").arg(int(plan.size())).arg(drive.text()),
                 [&](const std::atomic<bool> &cancel) { outcome = comm_server->write_params(plan, &cancel); });
    // Compares counts: 12 planned and 11 written shows the summary as a warning, as does a
    // transfer cancelled half-way.
    const bool whole = outcome.written.size() == plan.size();
    //: Title of an error box; the user guide's troubleshooting lists every one.
    prompts_->message(this, whole ? QMessageBox::Information : QMessageBox::Warning, tr("Apply to drive"),
                      CApplyCheck::summary(outcome), QMessageBox::Ok);
    return true;
}

bool CTovoSoftMainWindow::take_differences_into_project(CDrive &drive, const CCommServer::WritePlan &plan,
                                                        const QStringList &rescaled, const QString &source)
{
    if (plan.empty())
        return false;
    // Only a changed decimal-place modifier needs a question here; without one the values are
    // taken at once.
    if (!rescaled.isEmpty()
        && !ask_yes(tr("Take into project"),
                    tr("Take %n value(s) of %1 into the project?", nullptr, int(plan.size())).arg(source)
                        + rescaled_warning(rescaled),
                    QMessageBox::Yes | QMessageBox::Cancel))
        return false;
    take_into_project(plan);
    set_project_changed(true);
    // The table is filled again only if the menu on show belongs to this drive; otherwise nothing
    // visible has changed.
    if (active_menu && active_menu->drive() == &drive)
        setup_param_viewer(active_menu);
    return true;
}

// Cancelling the scope question, the file dialog or the read of the drive ends the report with no
// file written.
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
    // With a saved project the proposal moves into the project's folder; without one it stays a
    // bare file name.
    if (!project_path.isEmpty())
        proposed = QFileInfo(project_path).dir().filePath(proposed);
    const QString path = prompts_->save_file_name(this, tr("Save the commissioning report"), proposed, REPORT_FILTER,
                                                  QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    // The connected active drive is read now, so that the report shows what it holds; the others
    // are reported with the project's values, and the report says which is which.
    std::vector<CReportedDrive> reported;
    for (const CDrive *drive : drives) {
        CReportedDrive entry;
        entry.drive = drive;
        if (connected && drive == active_drive) {
            // The test above makes both pointers the same drive; active_drive is passed because
            // the read needs a non-const one.
            const auto read = read_shown_menus(*active_drive, tr("Reading %1 for the report…").arg(drive->text()), true);
            if (!read)
                return;
            entry.read = CParamSet::from_drive_read(*read, drive->name);
            // Stamped after the read has ended, so a slow read does not make the values look older
            // than they are.
            entry.read_at = QDateTime::currentDateTime();
        }
        reported.push_back(std::move(entry));
    }
    const CCommissioningReport report(std::move(reported),
                                      scope == QMessageBox::Yes ? CCommissioningReport::ALL_PARAMETERS
                                                                : CCommissioningReport::DIFFERING_FROM_DEFAULT,
                                      *port, project_path, QDateTime::currentDateTime());
    // The ending of the path alone picks the format: "plant.PDF" gives a PDF, and every other
    // ending gives HTML.
    const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    try {
        write_whole_file(path, pdf ? report.pdf() : report.html().toUtf8());
    } catch (const std::runtime_error &e) {
        // The file that was there before (if any) is as it was.
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->system_failure(this, tr("Commissioning report"),
                                 tr("The report could not be written to %1.\n\nChoose another folder or file name.")
                                     .arg(QDir::toNativeSeparators(path)),
                                 QString::fromLocal8Bit(e.what()));
    }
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
        // The suffix is dropped, so a project saved as "plant.x" proposes "plant-<date>.pdf".
        const QString name = project_path.isEmpty() ? tr("Untitled") : QFileInfo(project_path).completeBaseName();
        write_report(drives, name);
    });
}
