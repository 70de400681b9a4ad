/*
 * Creates, opens and saves the project whose drives are held in project_model, and keeps the
 * window title in step with it. project_path and project_changed are the shared state: the path
 * decides whether Save must ask for a name, the flag whether leaving the project raises a
 * question. New and Open first end a live connection, then go through ask_for_saving_project, and
 * only then clear the tree and offline_edits. The file format and the disk access are left to
 * ProjectFile, whose ReadError and SaveError end as messages to the user here.
 */
#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "Drive.h"
#include "ProjectFile.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QStandardItemModel>

#include <iostream>

namespace {

const QString PROJECT_FILTER = QStringLiteral("*.dpj");
const QString PROJECT_SUFFIX = QStringLiteral("dpj");
// New Project and Open Project ask the same question under different titles.
const char *const DISCARD_QUESTION = QT_TRANSLATE_NOOP("CTovoSoftMainWindow",
    "Active drive connected, open another project will disconnect and discard the current project, continue?");

// Diagnostic lines are not translated.
std::string diagnostic_line(const CValueMismatch &mismatch)
{
    // A number that the database lacks loses the value from the file; the other case is a
    // parameter that the file lacks, which keeps its default.
    const QString what = mismatch.kind == CValueMismatch::NOT_IN_DATABASE
                             ? QStringLiteral("not in the database, value %1 dropped").arg(mismatch.value)
                             : QStringLiteral("not in the file, default %1 kept").arg(mismatch.default_value);
    // The three-argument arg fills all places in one pass, so a drive named "%3" is printed as it
    // is and not replaced by the reason.
    return QStringLiteral("Param %1 of drive \"%2\" mismatch: %3")
        .arg(mismatch.number, mismatch.drive, what)
        .toStdString();
}

} // namespace

void CTovoSoftMainWindow::set_project_path(const QString &path)
{
    project_path = path;
    update_window_title();
}

void CTovoSoftMainWindow::set_project_changed(bool changed)
{
    project_changed = changed;
    update_window_title();
}

// With the path work/pump.dpj and a changed project the title reads "pump.dpj* - TovoSoft" where
// the platform marks changes by an asterisk. Qt puts the mark at the "[*]", so the title must keep
// that placeholder.
void CTovoSoftMainWindow::update_window_title()
{
    QString name = project_path.isEmpty() ? tr("Untitled") : QFileInfo(project_path).fileName();
    // A "[*]" of the file name would be taken for the placeholder; doubled, it stands for itself.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(tr("%1[*] - TovoSoft").arg(name));
    setWindowModified(project_changed);
}

QString CTovoSoftMainWindow::open_filter(const QString &filter) const
{
    return filter + QStringLiteral(";;") + tr("All files (*)");
}

// Returns true only once the file is written; a refusal or a failed write leaves saved at false,
// which callers take as a reason to stop.
bool CTovoSoftMainWindow::save_project_file(const QString &path)
{
    bool saved = false;
    run_guarded("save_project_file", [&] {
        if (read_only_connection()) {
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->message(this, QMessageBox::Warning, tr("Project not saved"),
                              tr("While connected read-only, the table holds the values of a drive that the "
                                 "project's database does not describe, and they must not become the project's. "
                                 "Disconnect first: the project's own values come back, and it can be saved."),
                              QMessageBox::Ok);
            return;
        }
        // The whole content is built in memory before the path is touched, so trouble while
        // building cannot damage an existing file.
        const QByteArray bytes = ProjectFile::build(*port, *project_model);
        try {
            ProjectFile::write(path, bytes);
        } catch (const ProjectFile::SaveError &e) {
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->system_failure(this, tr("Failed to save project file"),
                                     tr("Failed to save project file as %1").arg(path) + QStringLiteral("\n\n")
                                         + tr("The file is left as it was. Choose another folder or file name, or "
                                              "make sure that you may write there."),
                                     QString::fromLocal8Bit(e.what()), QMessageBox::Abort);
            return;
        }
        // The project counts as unchanged only after the write has returned without an exception.
        set_project_changed(false);
        offline_edits.clear();
        saved = true;
        prompts_->message(this, QMessageBox::Information, tr("Project Saved successfully!"),
                          tr("Project file is successfully save to ") + path, QMessageBox::Ok);
    });
    return saved;
}

void CTovoSoftMainWindow::clear_project()
{
    clear_param_viewer();
    // The active drive is let go before its row is removed: make_active still calls the old drive
    // to deactivate it, and removeRows deletes the items.
    make_active(nullptr);
    project_model->removeRows(0, project_model->rowCount());
    offline_edits.clear();
}

bool CTovoSoftMainWindow::load_project(const QString &path)
{
    bool read = false;
    std::vector<CValueMismatch> mismatches;
    run_guarded("load_project", [&] {
        set_project_path(QString());
        clear_project();
        try {
            // The flag read is set only after the whole call returns, so a ReadError halfway
            // counts as a failure even if some drives were already appended.
            mismatches = ProjectFile::read(path, *port, [this](CDrive *drive) { append_drive(drive); });
            read = true;
        } catch (const ProjectFile::ReadError &e) {
            show_project_failure(path, e);
        }
    });
    // What a failed read left is not the file's project: without a path, Save asks where to write
    // instead of putting a part of the project (or none) over the file. Nor is it the user's work.
    if (read)
        set_project_path(path);
    // A project whose values did not all match differs from its file until it is saved again.
    set_project_changed(read && !mismatches.empty());
    for (const CValueMismatch &mismatch : mismatches)
        std::cout << diagnostic_line(mismatch) << std::endl;
    // Reported last, when path and changed flag are settled, and in a guard of its own, so the
    // report has no say in the result.
    if (!mismatches.empty())
        run_guarded("load_project", [&] { report_value_mismatches(mismatches, ValueSource::PROJECT_FILE); });
    return read;
}

// True means that the caller may drop the project: it is unchanged, was saved, or the user chose
// to discard it.
bool CTovoSoftMainWindow::ask_for_saving_project()
{
    if (!project_changed)
        return true;
    const QMessageBox::StandardButton answer =
        prompts_->message(this, QMessageBox::Question, tr("Do you want to save the project?"),
                          tr("The project is modified, do you want to save it?"),
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Choosing Save is not enough. If the file dialog is cancelled or the write fails, the result
    // is false and the unsaved work stays open.
    if (answer == QMessageBox::Save)
        return save_project();
    return answer == QMessageBox::Discard;
}

bool CTovoSoftMainWindow::save_project()
{
    // An empty answer leaves the project untitled, and the test below then skips the write.
    if (project_path.isEmpty())
        set_project_path(
            prompts_->save_file_name(this, tr("Save Project to"), QString(), PROJECT_FILTER, PROJECT_SUFFIX));
    return !project_path.isEmpty() && save_project_file(project_path);
}

void CTovoSoftMainWindow::on_actionSaveProject_triggered()
{
    run_guarded("on_actionSaveProject_triggered", [&] { save_project(); });
}

void CTovoSoftMainWindow::on_actionSaveProjectAs_triggered()
{
    run_guarded("on_actionSaveProjectAs_triggered", [&] {
        const QString chosen =
            prompts_->save_file_name(this, tr("Save project as"), QString(), PROJECT_FILTER, PROJECT_SUFFIX);
        // An empty answer must not reach project_path, or a project that already has a file would
        // become untitled.
        if (chosen.isEmpty())
            return;
        set_project_path(chosen);
        save_project_file(project_path);
    });
}

void CTovoSoftMainWindow::on_actionNewProject_triggered()
{
    run_guarded("on_actionNewProject_triggered", [&] {
        // The tree may be emptied only once polling has stopped.
        if (connected && !(ask_yes(tr("Open Project"), tr(DISCARD_QUESTION), QMessageBox::Yes | QMessageBox::No) &&
                           disconnect_via_connect()))
            return;
        // Asked after the disconnect, because save_project_file refuses to write during a
        // read-only connection.
        if (!ask_for_saving_project())
            return;
        clear_project();
        set_project_changed(false);
        // Nothing is written yet. With an empty answer the new project stays untitled, and the
        // first save asks for a name again.
        set_project_path(
            prompts_->save_file_name(this, tr("Save project as"), QString(), PROJECT_FILTER, PROJECT_SUFFIX));
        ui->actionAddDrive->trigger();
    });
}

void CTovoSoftMainWindow::on_actionOpenProject_triggered()
{
    run_guarded("on_actionOpenProject_triggered", [&] {
        if (connected && !ask_yes(tr("Open project"), tr(DISCARD_QUESTION), QMessageBox::Yes | QMessageBox::No))
            return;
        const QString path = prompts_->open_file_name(this, tr("Open project"), open_filter(PROJECT_FILTER));
        // The order matters: without a chosen file the connection stays up, and the disconnect
        // comes before the save question so that a read-only connection cannot block saving.
        // load_project empties the tree, so it runs only when all three steps have agreed.
        if (path.isEmpty() || !disconnect_via_connect() || !ask_for_saving_project())
            return;
        load_project(path);
    });
}

void CTovoSoftMainWindow::closeEvent(QCloseEvent *event)
{
    // Stays false unless both questions are answered in favour of leaving; a refused first
    // question skips the second.
    bool leave = false;
    run_guarded("closeEvent", [&] {
        leave = ask_for_saving_project() && ask_yes(tr("Exit"), tr("Do you really want to exit the application?"),
                                                    QMessageBox::Yes | QMessageBox::No);
    });
    if (leave)
        event->accept();
    else
        event->ignore();
}
