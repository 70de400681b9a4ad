/*
 * Loads one drive's settings into the dialog's fields and copies them back when OK is pressed;
 * until then the drive is only read. The chosen type decides which versions are listed, and type
 * and address together decide the automatic name. The constructor fills everything by direct calls
 * and connects its change handlers last. The dialog keeps a reference to the drive, so the drive
 * must outlive it.
 */
#include "DriveSetting.h"
#include "ui_DriveSetting.h"

#include "Drive.h"
#include "DriveDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>


CDriveSetting::CDriveSetting(CDrive &drive, const QString &db_file_path, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DriveSetting>())
    , drive(drive)
    , db_file_path(db_file_path)
{
    // setupUi connects on_buttonBox_accepted by its name, so renaming that slot or the button box
    // breaks the link.
    ui->setupUi(this);
    ui->cbDriveType->addItems(BUILT_IN_DRIVE_TYPES);
    scan_product_types();

    const int type_index = ui->cbDriveType->findText(drive.type);
    if (type_index >= 0)
        ui->cbDriveType->setCurrentIndex(type_index);
    // Uses the type the box shows, which is not the drive's own when that one is missing from the
    // list.
    update_db_list(ui->cbDriveType->currentText());

    ui->le_drive_name->setText(drive.name);
    // A drive whose version is not installed (a new one, say) is offered the newest.
    const int version_index = ui->cbVersion->findText(QString::asprintf("V%04d", drive.db_version));
    ui->cbVersion->setCurrentIndex(version_index >= 0 ? version_index : newest_version_index(database_entries()));
    // The range is widened before setValue, because a spin box clamps values to its range: address
    // 300 gives 1 to 300, address 0 gives 0 to 247.
    ui->sbAddress->setRange(std::min(FIRST_ADDRESS, drive.address), std::max(LAST_ADDRESS, drive.address));
    ui->sbAddress->setValue(drive.address);
    automatic_name = CDrive::automatic_name(drive.type, drive.address);
    check_address(drive.address);

    // Connected only now, so that filling the lists above does not walk the folders again.
    connect(ui->cbDriveType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CDriveSetting::drive_type_changed);
    connect(ui->sbAddress, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int address) {
        check_address(address);
        follow_automatic_name();
    });
}

CDriveSetting::~CDriveSetting() = default;

void CDriveSetting::scan_product_types()
{
    for (const QString &type : database_types(db_file_path))
        if (ui->cbDriveType->findText(type) < 0)
            ui->cbDriveType->addItem(type);
}

void CDriveSetting::update_db_list(const QString &drive_type)
{
    // addItems appends, so without the clear the versions of the previous type would stay listed.
    ui->cbVersion->clear();
    ui->cbVersion->addItems(database_version_entries(db_file_path, drive_type));
}

QStringList CDriveSetting::database_entries() const
{
    // Keeps the order of the box, so an index into this list is also an index into the box.
    QStringList entries;
    for (int i = 0; i < ui->cbVersion->count(); ++i)
        entries.append(ui->cbVersion->itemText(i));
    return entries;
}

void CDriveSetting::drive_type_changed(int index)
{
    update_db_list(ui->cbDriveType->itemText(index));
    ui->cbVersion->setCurrentIndex(newest_version_index(database_entries()));
    follow_automatic_name();
}

void CDriveSetting::follow_automatic_name()
{
    const QString now = CDrive::automatic_name(ui->cbDriveType->currentText(), ui->sbAddress->value());
    // The field is compared with the previous automatic name, so this must run before
    // automatic_name is replaced. A name typed by hand differs from it and stays.
    if (ui->le_drive_name->text() == automatic_name)
        ui->le_drive_name->setText(now);
    automatic_name = now;
}

void CDriveSetting::check_address(int address)
{
    // Both limits are allowed: 1 and 247 pass, 0 and 248 are refused.
    const bool refused = address < FIRST_ADDRESS || address > LAST_ADDRESS;
    ui->lbAddressRefused->setText(refused ? tr("Node address %1 is outside %2 to %3: choose another one.")
                                                .arg(address)
                                                .arg(FIRST_ADDRESS)
                                                .arg(LAST_ADDRESS)
                                          : QString());
    ui->lbAddressRefused->setVisible(refused);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!refused);
}

void CDriveSetting::on_buttonBox_accepted()
{
    drive.type = ui->cbDriveType->currentText();
    drive.name = ui->le_drive_name->text();
    if (const std::optional<int> version = version_of_entry(ui->cbVersion->currentText()))
        drive.db_version = *version;
    drive.address = ui->sbAddress->value();
    accept();
}
