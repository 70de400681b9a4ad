/*
 * Fills a dialog with the line settings of a port object and, when the user accepts, writes them
 * back to that object. The constructor loads the choice lists and presets, then
 * select_port_settings() overrides the presets with what the port currently holds. The kind box
 * decides which group of fields can be edited and whether a gateway is stored. Until the accept
 * slot runs, the port is only read.
 */
#include "CommConfig.h"

#include "SerialPort.h"
#include "ui_CommConfig.h"

CCommConfig::CCommConfig(CSerialPort &port, QWidget *parent)
    : QDialog(parent), ui(new Ui::CommConfig), port(port)
{
    ui->setupUi(this);

    ui->cbKind->addItem(tr("Serial port"));
    ui->cbKind->addItem(tr("Network gateway"));
    // In the order of CGateway::Framing.
    ui->cbFraming->addItem(tr("Modbus TCP"), int(CGateway::Framing::Mbap));
    ui->cbFraming->addItem(tr("RTU over TCP"), int(CGateway::Framing::Rtu));

    ui->cbPort->addItems(port.listed_ports());
    for (const char *letter : parity_list)
        ui->cbParity->addItem(QString::fromLatin1(letter));
    // A preset index counts in the order the entries were added, so it shifts if the offered list
    // changes. It stays selected where the port's own setting matches no entry.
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
    // findData() gives -1 for a value not in the list; setting that index would clear the
    // selection.
    if (stop_index >= 0)
        ui->cbStopBits->setCurrentIndex(stop_index);
    select_text(ui->cbParity, port.parity());
    select_text(ui->cbBaud, QString::number(port.baudrate()));
    if (const std::optional<double> seconds = port.timeout())
        ui->sbTimeout->setValue(*seconds);
    const std::optional<CGateway> gateway = port.gateway();
    if (gateway) {
        ui->leHost->setText(gateway->host);
        ui->sbTcpPort->setValue(gateway->tcp_port);
        ui->cbFraming->setCurrentIndex(ui->cbFraming->findData(int(gateway->framing)));
    }
    ui->cbKind->setCurrentIndex(gateway ? GATEWAY : SERIAL_PORT);
    // Called directly because a box already at SERIAL_PORT emits no change signal when it is set
    // to it again, and the fields would keep their initial enabled state.
    on_cbKind_currentIndexChanged(ui->cbKind->currentIndex());
}

void CCommConfig::on_cbKind_currentIndexChanged(int index)
{
    const bool gateway = index == GATEWAY;
    for (QWidget *serial : std::initializer_list<QWidget *>{ui->cbPort, ui->cbBaud, ui->cbStopBits, ui->cbParity})
        serial->setEnabled(!gateway);
    for (QWidget *network : std::initializer_list<QWidget *>{ui->leHost, ui->sbTcpPort, ui->cbFraming})
        network->setEnabled(gateway);
}

void CCommConfig::on_buttonBox_accepted()
{
    port.set_port(ui->cbPort->currentText());
    port.set_baudrate(ui->cbBaud->currentText().toInt());
    // The entries were added in list order, so the box index is also the position in
    // stop_bit_list.
    port.set_stopbits(stop_bit_list.at(size_t(ui->cbStopBits->currentIndex())));
    port.set_parity(ui->cbParity->currentText());
    port.set_timeout(ui->sbTimeout->value());
    if (ui->cbKind->currentIndex() == GATEWAY)
        port.set_gateway(CGateway{ui->leHost->text().trimmed(), ui->sbTcpPort->value(),
                                  CGateway::Framing(ui->cbFraming->currentData().toInt())});
    else
        port.set_gateway(std::nullopt);
}
