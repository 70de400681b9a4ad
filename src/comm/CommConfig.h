#pragma once

#include "SerialPort.h"

#include <QDialog>

#include <array>

namespace Ui {
class CommConfig;
}

// The line settings dialog: a serial port or a network gateway (host, TCP port, framing). It
// changes the port object only when the user presses OK; the serial settings are kept while a
// gateway is chosen, and the other way round the last gateway stays in the fields.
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
    void on_cbKind_currentIndexChanged(int index);

private:
    // Entries of the kind box.
    enum Kind { SERIAL_PORT, GATEWAY };
    void select_port_settings();

    Ui::CommConfig *ui;
    CSerialPort &port;
};
