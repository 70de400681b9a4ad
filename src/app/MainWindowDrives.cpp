#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "Drive.h"
#include "DriveDatabase.h"
#include "DriveSetting.h"
#include "Menu.h"
#include "ValueMatch.h"

#include <QFileInfo>
#include <QStandardItemModel>

#include <iostream>
#include <memory>
#include <tuple>

namespace {

// A drive made by a command belongs to it until the project tree takes it, also when attaching
// throws on its way.
class CNewDrive
{
public:
    CNewDrive()
        : drive(std::make_unique<CDrive>(QStringLiteral("Tovo200"), 1, 0, QString()))
    {
    }
    ~CNewDrive()
    {
        if (drive->model())
            drive.release();
    }
    CDrive &operator*() const { return *drive; }
    CDrive *operator->() const { return drive.get(); }
    CDrive *get() const { return drive.get(); }

private:
    std::unique_ptr<CDrive> drive;
};

// What the project file stores of a drive besides its values.
struct CStoredDriveSettings
{
    QString type;
    QString name;
    int address;
    int db_version;

    static CStoredDriveSettings of(const CDrive &drive) { return {drive.type, drive.name, drive.address, drive.db_version}; }
    void restore(CDrive &drive) const
    {
        drive.type = type;
        drive.name = name;
        drive.address = address;
        drive.db_version = db_version;
        drive.setText(name);
    }
    bool operator!=(const CStoredDriveSettings &other) const
    {
        return std::tie(type, name, address, db_version) !=
               std::tie(other.type, other.name, other.address, other.db_version);
    }
};

} // namespace

QString CTovoSoftMainWindow::existing_database_path(const CDrive &drive)
{
    const QString path = db_file_path(DB_FILES_ROOT_PATH, drive.type, drive.db_version);
    if (path.isEmpty())
        std::cout << "db path: none, the drive type \"" << drive.type.toStdString() << "\" is no folder name"
                  << std::endl;
    else
        std::cout << "db path: " << path.toStdString() << std::endl;

    // A refused type counts as a missing database: types come from project files of any origin.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Critical, tr("Error"), tr("Database File Not Exist"),
                          QMessageBox::Abort);
        return QString();
    }
    return path;
}

void CTovoSoftMainWindow::hide_rows_of(CDrive &drive)
{
    for (const int row : drive.rows_hidden_in_tree())
        ui->project_view->setRowHidden(row, drive.index(), true);
}

void CTovoSoftMainWindow::append_drive(CDrive *drive)
{
    const QString path = existing_database_path(*drive);
    if (path.isEmpty())
        return;

    // The drive is complete before the tree (and with it the communication thread) can see it.
    load_drive_from_database(*drive, path, language, [this](const QString &error) { show_db_error(error); });
    project_model->appendRow(drive);
    hide_rows_of(*drive);

    if (!active_drive)
        make_active(drive);
    set_project_changed(true);
}

bool CTovoSoftMainWindow::reload_drive_database(CDrive &drive)
{
    const QString path = existing_database_path(drive);
    if (path.isEmpty())
        return false;
    const std::vector<CMenuValues> earlier = values_of(drive);
    // The table and its editors show records of menus that are about to go.
    if (active_menu && active_menu->drive() == &drive)
        clear_param_viewer();
    load_drive_from_database(drive, path, language, [this](const QString &error) { show_db_error(error); });
    hide_rows_of(drive);
    const std::vector<CValueMismatch> mismatches = put_values(drive, earlier, LimitCheck::WITHIN_LIMITS);
    if (!mismatches.empty())
        report_value_mismatches(mismatches, ValueSource::EARLIER_DATABASE);
    return true;
}

bool CTovoSoftMainWindow::reload_or_undo(CDrive &drive, const std::function<void()> &undo)
{
    bool taken = false;
    try {
        taken = reload_drive_database(drive);
    } catch (...) {
        undo();
        throw;
    }
    if (!taken)
        undo();
    return taken;
}

void CTovoSoftMainWindow::show_db_error(const QString &error)
{
    //: Title of an error box; the user guide's troubleshooting lists every one.
    prompts_->message(this, QMessageBox::Critical, tr("Database access error"),
                      tr("Database access error:\n %1").arg(error), QMessageBox::Abort);
}

bool CTovoSoftMainWindow::disconnect_via_connect()
{
    if (connected)
        ui->actionConnect->trigger();
    return !connected;
}

CDrive *CTovoSoftMainWindow::selected_drive(const QString &warning_title, const QString &warning_text)
{
    QStandardItem *item = project_model->itemFromIndex(ui->project_view->currentIndex());
    if (CDrive *drive = as_drive(item))
        return drive;
    if (CMenu *menu = as_menu(item))
        return menu->drive();
    prompts_->message(this, QMessageBox::Warning, warning_title, warning_text, QMessageBox::Abort);
    return nullptr;
}

bool CTovoSoftMainWindow::ask_yes(const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
{
    return prompts_->message(this, QMessageBox::Question, title, text, buttons) == QMessageBox::Yes;
}

void CTovoSoftMainWindow::on_actionAddDrive_triggered()
{
    run_guarded("on_actionAddDrive_triggered", [&] {
        CNewDrive drive;
        // While connected, the drive on the line is the likeliest one to be added: its database first.
        if (const std::optional<DatabaseChoice> fitting = database_of_connected_drive()) {
            drive->type = fitting->type;
            drive->db_version = fitting->version;
        }
        CDriveSetting dialog(*drive, DB_FILES_ROOT_PATH, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        drive->update_name();
        append_drive(drive.get());
    });
}

void CTovoSoftMainWindow::add_found_drive(const QString &type, int db_version, int node)
{
    CNewDrive drive;
    drive->type = type;
    drive->db_version = db_version;
    drive->address = node;
    drive->update_name();
    append_drive(drive.get());
}

void CTovoSoftMainWindow::on_actionRemoveDrive_triggered()
{
    run_guarded("on_actionRemoveDrive_triggered", [&] {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        CDrive *drive = selected_drive(tr("Please select the drive to be deleted"),
                                       tr("Please select the drive to be deleted first"));
        if (!drive || !ask_yes(tr("Do you really want to remove the drive?"),
                               tr("Confirm to remove  drive:") + drive->text() + QStringLiteral("?"),
                               QMessageBox::No | QMessageBox::Yes))
            return;

        // Polling stops before the drive leaves the tree, and a failed disconnect leaves it there.
        if (drive == active_drive && !disconnect_via_connect())
            return;
        if (active_menu && active_menu->drive() == drive)
            clear_param_viewer();
        if (drive == active_drive)
            make_active(nullptr);
        project_model->removeRow(drive->row());
        set_project_changed(true);
        retarget_editor();
    });
}

void CTovoSoftMainWindow::on_actionConfigDrive_triggered()
{
    run_guarded("on_actionConfigDrive_triggered", [&] {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        CDrive *drive = selected_drive(tr("Selected the drive to be configured"),
                                       tr("Selected the drive to be configured first"));
        if (!drive)
            return;
        if (connected && drive == active_drive &&
            !(ask_yes(tr("Do you want to disconnect?"),
                      tr("Drive is connected, setup the drive will disconnect it first continue?"),
                      QMessageBox::Yes | QMessageBox::Abort) &&
              disconnect_via_connect()))
            return;
        const CStoredDriveSettings before = CStoredDriveSettings::of(*drive);
        CDriveSetting dialog(*drive, DB_FILES_ROOT_PATH, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        drive->update_name();
        // A drive whose new database cannot be taken stays the drive it was, as a whole.
        if (drive->type != before.type || drive->db_version != before.db_version)
            reload_or_undo(*drive, [&] { before.restore(*drive); });
        if (CStoredDriveSettings::of(*drive) != before)
            set_project_changed(true);
        // The shown parameter may be another one now, or have other limits.
        retarget_editor();
    });
}

void CTovoSoftMainWindow::on_actionSetDriveAsActive_triggered()
{
    run_guarded("on_actionSetDriveAsActive_triggered", [&] {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        CDrive *drive = selected_drive(tr("Please Select a drive"), tr("Select the drive to be setup first"));
        if (!drive || drive == active_drive)
            return;
        if (connected &&
            !(ask_yes(tr("Disconnecting"),
                      tr("Drive is connected, set another drive as active will disconnect from the current drive "
                         "first, continue?"),
                      QMessageBox::Yes | QMessageBox::Abort) &&
              disconnect_via_connect()))
            return;
        make_active(drive);
        retarget_editor();
    });
}
