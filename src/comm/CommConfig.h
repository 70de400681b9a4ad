#pragma once

#include "SerialPort.h"

#include <QDialog>

#include <array>

namespace Ui {
class CommConfig;
}

// The serial port settings dialog. It changes the port object only when the user presses OK.
// Runs on the GUI thread; the port object takes the new line settings at its next exchange.
class CCommConfig : public QDialog
{
    Q_OBJECT

public:
    static constexpr auto baud_list = CSerialPort::OFFERED_BAUDRATES;
    static constexpr auto parity_list = CSerialPort::OFFERED_PARITIES;
    static constexpr auto stop_bit_list = CSerialPort::OFFERED_STOPBITS;
    // Seconds: what the timeout box holds when the dialog is built.
    static constexpr double DEFAULT_TIMEOUT = 0.04;

    CCommConfig(CSerialPort &port, QWidget *parent = nullptr);
    ~CCommConfig() override;

private slots:
    void on_buttonBox_accepted();

private:
    void select_port_settings();

    Ui::CommConfig *ui;
    CSerialPort &port;
};
