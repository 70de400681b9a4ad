#pragma once

#include "TrendRecorder.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TrendSettings;
}

// The trend's recording length and the windows a capture keeps around a trip.
class CTrendSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CTrendSettingsDialog(const CTrendSettings &current, QWidget *parent = nullptr);
    ~CTrendSettingsDialog() override;

    // The settings the dialog was opened with, changed by what the user chose; those it does
    // not show pass through unchanged.
    CTrendSettings settings() const;

private:
    std::unique_ptr<Ui::TrendSettings> ui;
    CTrendSettings current;
};
