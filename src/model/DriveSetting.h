#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class CDrive;

namespace Ui {
class DriveSetting;
}

// The drive settings dialog: type, name, database version and node address of one drive, chosen
// from the types and versions found under the database root.
class CDriveSetting : public QDialog
{
    Q_OBJECT

public:
    static constexpr int FIRST_ADDRESS = 1;
    static constexpr int LAST_ADDRESS = 247;

    // Throws std::runtime_error when the database root cannot be listed.
    CDriveSetting(CDrive &drive, const QString &db_file_path, QWidget *parent = nullptr);
    ~CDriveSetting() override;

    // Appends every folder under the root whose name is a plain type name and not listed yet.
    void scan_product_types();
    // Fills the version list from the .db files of the type folder and its subfolders; a type that
    // is not a plain folder name, or has no folder, gives no entries.
    void update_db_list(const QString &drive_type);
    QStringList database_entries() const;

private slots:
    // OK: copies the fields into the drive. An empty version list, or an entry without a number
    // after its first character, leaves the drive's db_version as it was.
    void on_buttonBox_accepted();

private:
    void drive_type_changed(int index);
    // An automatic name in the name field follows the type and address shown.
    void follow_automatic_name();
    // A node address outside FIRST_ADDRESS..LAST_ADDRESS (one read from a project file) is shown
    // as it is, and OK is refused with the reason beside it until another address is chosen.
    void check_address(int address);

    std::unique_ptr<Ui::DriveSetting> ui;
    CDrive &drive;
    QString db_file_path;
    // The automatic name for what the dialog shows now.
    QString automatic_name;
};
