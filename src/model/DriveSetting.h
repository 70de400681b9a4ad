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
    static const QStringList BUILT_IN_TYPES;

    // Throws std::runtime_error when the database root cannot be listed.
    CDriveSetting(CDrive &drive, const QString &db_file_path, QWidget *parent = nullptr);
    ~CDriveSetting() override;

    // Appends every folder under the root whose name is a plain type name and not listed yet.
    void scan_product_types();
    // Fills the version list from the .db files of the type folder and its subfolders; a type that
    // is not a plain folder name, or has no folder, gives no entries.
    void update_db_list(const QString &drive_type);

private slots:
    // OK: copies the fields into the drive. An empty version list, or an entry without a number
    // after its first character, leaves the drive's db_version as it was.
    void on_buttonBox_accepted();

private:
    void drive_type_changed(int index);

    std::unique_ptr<Ui::DriveSetting> ui;
    CDrive &drive;
    QString db_file_path;
};
