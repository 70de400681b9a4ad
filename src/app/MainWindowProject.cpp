#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "Drive.h"
#include "ProjectFile.h"

#include <QCloseEvent>
#include <QStandardItemModel>

#include <iostream>

namespace {

const QString PROJECT_FILTER = QStringLiteral("*.dpj");
// New Project and Open Project ask the same question under different titles.
const char *const DISCARD_QUESTION = QT_TRANSLATE_NOOP("CTovoSoftMainWindow",
    "Active drive connected, open another project will disconnect and discard the current project, continue?");

} // namespace

void CTovoSoftMainWindow::save_project_file(const QString &path)
{
    run_guarded("save_project_file", [&] {
        // Building fails while the port has no settings, before anything is opened.
        const QByteArray bytes = ProjectFile::build(*port, *project_model);
        try {
            ProjectFile::write(path, bytes);
        } catch (const ProjectFile::SaveError &e) {
            prompts_->message(this, QMessageBox::Critical, tr("Failed to save project file"),
                              tr("Failed to save project file as %1")
                                  .arg(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(e.what()))),
                              QMessageBox::Abort);
            return;
        }
        project_changed = false;
        prompts_->message(this, QMessageBox::Information, tr("Project Saved successfully!"),
                          tr("Project file is successfully save to ") + path, QMessageBox::Ok);
    });
}

void CTovoSoftMainWindow::clear_project()
{
    clear_param_viewer();
    active_drive = nullptr;
    project_model->removeRows(0, project_model->rowCount());
}

void CTovoSoftMainWindow::load_project(const QString &path)
{
    run_guarded("load_project", [&] {
        project_path = path;
        clear_project();

        ProjectFile::ReadHooks hooks;
        hooks.append_drive = [this](CDrive *drive) { append_drive(drive); };
        hooks.port_configured = [this] { port_configured = true; };
        hooks.diagnostic = [](const QString &line) { std::cout << line.toStdString() << std::endl; };
        try {
            ProjectFile::read(path, *port, hooks);
        } catch (const ProjectFile::FormatError &) {
            prompts_->message(this, QMessageBox::Critical, tr("Project file incorrect"), tr("Unknown project file"),
                              QMessageBox::Abort);
        }
    });
}

void CTovoSoftMainWindow::ask_for_saving_project()
{
    if (!project_changed)
        return;
    if (ask_yes(tr("Do you want to save the project?"), tr("The project is modified, do you want to save it?"),
                QMessageBox::Yes | QMessageBox::No))
        on_actionSaveProject_triggered();
}

void CTovoSoftMainWindow::on_actionSaveProject_triggered()
{
    run_guarded("on_actionSaveProject_triggered", [&] {
        if (project_path.isEmpty())
            project_path = prompts_->save_file_name(this, tr("Save Project to"), QString(), PROJECT_FILTER);
        if (project_path.isEmpty())
            return;
        save_project_file(project_path);
    });
}

void CTovoSoftMainWindow::on_actionSaveProjectAs_triggered()
{
    run_guarded("on_actionSaveProjectAs_triggered", [&] {
        const QString chosen = prompts_->save_file_name(this, tr("Save project as"), QString(), PROJECT_FILTER);
        if (chosen.isEmpty())
            return;
        project_path = chosen;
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
        ask_for_saving_project();
        clear_project();
        project_path = prompts_->save_file_name(this, tr("Save project as"), QString(), PROJECT_FILTER);
        ui->actionAddDrive->trigger();
    });
}

void CTovoSoftMainWindow::on_actionOpenProject_triggered()
{
    run_guarded("on_actionOpenProject_triggered", [&] {
        if (connected && !ask_yes(tr("Open project"), tr(DISCARD_QUESTION), QMessageBox::Yes | QMessageBox::No))
            return;
        const QString path = prompts_->open_file_name(this, tr("Open project"), PROJECT_FILTER);
        if (path.isEmpty() || !disconnect_via_connect())
            return;
        ask_for_saving_project();
        load_project(path);
    });
}

void CTovoSoftMainWindow::closeEvent(QCloseEvent *event)
{
    bool leave = false;
    run_guarded("closeEvent", [&] {
        ask_for_saving_project();
        leave = ask_yes(tr("Exit"), tr("Do you really want to exit the application?"),
                        QMessageBox::Yes | QMessageBox::No);
    });
    if (leave)
        event->accept();
    else
        event->ignore();
}
