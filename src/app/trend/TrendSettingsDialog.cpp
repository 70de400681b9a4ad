/*
 * Edits a copy of the trend settings: the constructor loads the form from it, and the getter lays
 * the form's values over that copy, so the caller's settings stay untouched.
 */
#include "trend/TrendSettingsDialog.h"
#include "ui_TrendSettings.h"

CTrendSettingsDialog::CTrendSettingsDialog(const CTrendSettings &current_settings, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TrendSettings>())
    , current(current_settings)
{
    ui->setupUi(this);
    // Minutes in the form, seconds in the settings: 600 shows as 10.
    ui->sbTrendBufferMinutes->setValue(current.buffer_seconds / 60);
    ui->sbTrendPreTrip->setValue(current.pre_trip_seconds);
    ui->sbTrendPostTrip->setValue(current.post_trip_seconds);
}

CTrendSettingsDialog::~CTrendSettingsDialog() = default;

CTrendSettings CTrendSettingsDialog::settings() const
{
    CTrendSettings chosen = current;
    chosen.buffer_seconds = ui->sbTrendBufferMinutes->value() * 60;
    chosen.pre_trip_seconds = ui->sbTrendPreTrip->value();
    chosen.post_trip_seconds = ui->sbTrendPostTrip->value();
    return chosen;
}
