#pragma once

#include <QDialog>

#include <array>

class CSerialPort;

namespace Ui {
class CommConfig;
}

// The serial port settings dialog. It changes the port object only when the user presses OK.
// Runs on the GUI thread; the port object takes the new line settings at its next exchange.
class CCommConfig : public QDialog
{
    Q_OBJECT

public:
    static constexpr std::array<int, 8> baud_list{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    static constexpr std::array<const char *, 3> parity_list{"N", "E", "O"};
    static constexpr std::array<int, 2> stop_bit_list{1, 2};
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
