#include "CommConfig.h"

#include "SerialPort.h"
#include "ui_CommConfig.h"

CCommConfig::CCommConfig(CSerialPort &port, QWidget *parent)
    : QDialog(parent), ui(new Ui::CommConfig), port(port)
{
    ui->setupUi(this);

    ui->cbPort->addItems(port.listed_ports());
    for (const char *letter : parity_list)
        ui->cbParity->addItem(QString::fromLatin1(letter));
    ui->cbParity->setCurrentIndex(1);
    for (int bits : stop_bit_list)
        ui->cbStopBits->addItem(QString::number(bits), bits);
    ui->cbStopBits->setCurrentIndex(1);
    for (int baud : baud_list)
        ui->cbBaud->addItem(QString::number(baud));
    ui->cbBaud->setCurrentIndex(4);

    select_port_settings();
}

CCommConfig::~CCommConfig()
{
    delete ui;
}

void CCommConfig::select_port_settings()
{
    // A setting that matches no entry leaves the preset selection.
    const auto select_text = [](QComboBox *box, const QString &text) {
        const int index = box->findText(text);
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    if (const std::optional<QString> name = port.port())
        select_text(ui->cbPort, *name);
    const int stop_index = ui->cbStopBits->findData(port.stopbits());
    if (stop_index >= 0)
        ui->cbStopBits->setCurrentIndex(stop_index);
    select_text(ui->cbParity, port.parity());
    select_text(ui->cbBaud, QString::number(port.baudrate()));
    if (const std::optional<double> seconds = port.timeout())
        ui->sbTimeout->setValue(*seconds);
}

void CCommConfig::on_buttonBox_accepted()
{
    port.set_port(ui->cbPort->currentText());
    port.set_baudrate(ui->cbBaud->currentText().toInt());
    port.set_stopbits(stop_bit_list.at(size_t(ui->cbStopBits->currentIndex())));
    port.set_parity(ui->cbParity->currentText());
    port.set_timeout(ui->sbTimeout->value());
}
