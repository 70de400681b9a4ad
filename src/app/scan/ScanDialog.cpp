/*
 * Scans a serial line for drives with the ticked settings and adds the chosen ones to the project.
 * plan() reads the widgets for both the time estimate and the scan, and show_hits turns the hits
 * into one table row per node. Table row and index into found are the same number, and the
 * commands on a row rely on it, so neither may be reordered alone. The identity registers are
 * taken from the databases once, in the constructor; they decide whether a scan also reads
 * identities and can propose a fitting database.
 */
#include "scan/ScanDialog.h"
#include "ui_ScanDialog.h"

#include "DriveDatabase.h"
#include "IdentityRead.h"
#include "Parameter.h"
#include "SerialPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidgetItem>

#include <algorithm>
#include <stdexcept>

CScanDialog::CScanDialog(QWidget *parent, const QString &port_name, const QString &db_root,
                         std::vector<int> nodes_in_project, const QString &default_type, int default_version,
                         Actions actions)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ScanDialog>())
    , db_root(db_root)
    , nodes_in_project(std::move(nodes_in_project))
    , default_type(default_type)
    , default_version(default_version)
    , actions(std::move(actions))
{
    ui->setupUi(this);
    ui->lb_port->setText(port_name);
    // Databases that disagree about the identity registers leave the scan as it was without it, and say why.
    QString identity_problem;
    try {
        // If this throws, identity_registers stays empty: plan() then asks for no extra registers
        // and identity_text answers "not checked".
        identity_registers = family_identity_registers(db_root);
    } catch (const std::runtime_error &e) {
        identity_problem = tr("The drives' identity will not be read: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    const CBusScan::Plan defaults = CBusScan::default_plan();
    for (int baudrate : CSerialPort::OFFERED_BAUDRATES) {
        auto *box = new QCheckBox(QString::number(baudrate), this);
        box->setChecked(true);
        ui->layout_baudrates->addWidget(box);
        baudrate_boxes.emplace_back(baudrate, box);
    }
    ui->layout_baudrates->addStretch();
    for (const char *letter : CSerialPort::OFFERED_PARITIES) {
        auto *box = new QCheckBox(QString::fromLatin1(letter), this);
        box->setChecked(true);
        ui->layout_parities->addWidget(box);
        parity_boxes.emplace_back(QString::fromLatin1(letter), box);
    }
    ui->layout_parities->addStretch();
    // The range comes before the values: a spin box starts with 0 to 99 and would cut a greater
    // value down to that.
    for (QSpinBox *box : {ui->sb_first_node, ui->sb_last_node})
        box->setRange(CBusScan::FIRST_NODE, CBusScan::LAST_NODE);
    ui->sb_first_node->setValue(defaults.first_node);
    ui->sb_last_node->setValue(defaults.last_node);
    for (int bits : CSerialPort::OFFERED_STOPBITS)
        ui->cb_stopbits->addItem(QString::number(bits), bits);
    // In milliseconds, as plan() takes it.
    ui->sb_node_timeout->setRange(5, 2000);
    ui->sb_node_timeout->setValue(int(defaults.node_timeout.count()));
    ui->tw_found->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    connect(ui->pb_start, &QPushButton::clicked, this, [this] { guarded("start_scan", [this] { start_scan(); }); });
    connect(ui->pb_add, &QPushButton::clicked, this, [this] { guarded("add_ticked", [this] { add_ticked(); }); });
    connect(ui->pb_use_settings, &QPushButton::clicked, this,
            [this] { guarded("use_current_line_settings", [this] { use_current_line_settings(); }); });
    // Connected only now that the widgets hold their first values, so the estimate is worked out
    // once below and not for each box as it is set.
    for (const auto &entry : baudrate_boxes)
        connect(entry.second, &QCheckBox::toggled, this, &CScanDialog::update_estimate);
    for (const auto &entry : parity_boxes)
        connect(entry.second, &QCheckBox::toggled, this, &CScanDialog::update_estimate);
    for (QSpinBox *box : {ui->sb_first_node, ui->sb_last_node, ui->sb_node_timeout})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &CScanDialog::update_estimate);
    update_estimate();
    // Covers the ticks, while the next connection covers the selected row; update_buttons depends
    // on both.
    connect(ui->tw_found, &QTableWidget::itemChanged, this, [this] { update_buttons(); });
    connect(ui->tw_found, &QTableWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    update_buttons();
    ui->lb_summary->setText(identity_problem);
}

CScanDialog::~CScanDialog() = default;

CBusScan::Plan CScanDialog::plan() const
{
    // Starting from the defaults keeps the fields that have no widget here, such as the probe
    // register. The lists are cleared first, because the boxes alone decide what they hold.
    CBusScan::Plan plan = CBusScan::default_plan();
    plan.baudrates.clear();
    for (const auto &[baudrate, box] : baudrate_boxes)
        if (box->isChecked())
            plan.baudrates.push_back(baudrate);
    plan.parities.clear();
    for (const auto &[parity, box] : parity_boxes)
        if (box->isChecked())
            plan.parities.append(parity);
    plan.first_node = ui->sb_first_node->value();
    plan.last_node = ui->sb_last_node->value();
    plan.stopbits = ui->cb_stopbits->currentData().toInt();
    plan.node_timeout = std::chrono::milliseconds(ui->sb_node_timeout->value());
    // With known identity registers the scan reads them along with the probe, so no second pass
    // over the line is needed.
    if (identity_registers)
        plan.read_registers = identity_scan_registers(*identity_registers);
    return plan;
}

// Adds up the worst case, in which no node answers and each probe waits its full time. If
// node_timeout_at gives 100 ms for a baud rate, nodes 1 to 10 with two parities add 100 ms * 10 *
// 2 = 2 s for it.
void CScanDialog::update_estimate()
{
    const CBusScan::Plan chosen = plan();
    // The user may set the first node above the last while editing: 5 to 3 would give -1 and
    // counts as 0.
    const int nodes = std::max(0, chosen.last_node - chosen.first_node + 1);
    std::chrono::microseconds longest{0};
    for (int baudrate : chosen.baudrates)
        longest += CBusScan::node_timeout_at(chosen, baudrate) * nodes * int(chosen.parities.size());
    ui->lb_scan_time->setText(tr("a silent line takes %1 s").arg(std::chrono::duration<double>(longest).count(), 0, 'f', 1));
}

void CScanDialog::start_scan()
{
    const CBusScan::Plan chosen = plan();
    // plan() passes on whatever the widgets hold, so an empty choice or a reversed range is caught
    // here with a message before the line is used.
    if (chosen.baudrates.empty() || chosen.parities.isEmpty()) {
        ui->lb_summary->setText(tr("Tick at least one baud rate and one parity."));
        return;
    }
    if (chosen.first_node > chosen.last_node) {
        ui->lb_summary->setText(tr("The first node must not be above the last one."));
        return;
    }
    CBusScan::check(chosen);
    const std::optional<std::vector<ScanHit>> hits = actions.scan(chosen);
    // No value means cancelled with nothing found, and the table keeps the previous scan's rows.
    // An empty list is a finished scan without answers and goes on to show_hits.
    if (!hits) {
        ui->lb_summary->setText(tr("The scan was cancelled before it found anything."));
        return;
    }
    show_hits(*hits, chosen.probe_register);
}

void CScanDialog::show_hits(const std::vector<ScanHit> &hits, int probe_register)
{
    // The register holds the menu in the high byte and the parameter in the low one: 0x1203 splits
    // into 0x12 and 3.
    const QString probe_label =
        CParameter::log_label_of(CParameter::menu_id_from_wire(probe_register >> 8), probe_register & 0xFF);
    // Replaced together with the rows, which are added below in the same order, so found[row]
    // belongs to table row row.
    found = scan_nodes(hits);
    // Keeps update_buttons from running on half-built rows. The selection made at the end is
    // silent too, hence the direct call to update_buttons there.
    const QSignalBlocker quiet(ui->tw_found);
    ui->tw_found->setRowCount(0);
    const QStringList types = database_types(db_root);
    for (const ScanNode &node : found) {
        const int row = ui->tw_found->rowCount();
        ui->tw_found->insertRow(row);
        const bool in_project
            = std::find(nodes_in_project.begin(), nodes_in_project.end(), node.node) != nodes_in_project.end();
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A node the project already has starts without a tick, so that adding everything proposed
        // does not add it twice.
        tick->setCheckState(in_project ? Qt::Unchecked : Qt::Checked);
        ui->tw_found->setItem(row, ADD, tick);
        ui->tw_found->setItem(row, NODE, new QTableWidgetItem(QString::number(node.node)));
        QStringList baudrates;
        QStringList parities;
        QStringList answers;
        for (const ScanHit &hit : node.answers) {
            baudrates.append(QString::number(hit.baudrate));
            // Several answers of a node often share a parity or a text; each is listed once.
            if (!parities.contains(hit.parity))
                parities.append(hit.parity);
            const QString answer = hit.refused ? tr("refused the probe (exception %1)").arg(hit.code)
                                               : tr("answered: value %1 of %2").arg(hit.code).arg(probe_label);
            if (!answers.contains(answer))
                answers.append(answer);
        }
        ui->tw_found->setItem(row, BAUDRATE, new QTableWidgetItem(baudrates.join(QStringLiteral(", "))));
        ui->tw_found->setItem(row, PARITY, new QTableWidgetItem(parities.join(QStringLiteral(", "))));
        // A node that answered at several settings gets a box to choose from, with entries such as
        // "19200 8E1". They keep the order of node.answers, because use_current_line_settings
        // takes the box's index as an index into it.
        if (node.answers.size() > 1) {
            auto *settings = new QComboBox(ui->tw_found);
            for (const ScanHit &hit : node.answers)
                settings->addItem(QStringLiteral("%1 8%2%3").arg(hit.baudrate).arg(hit.parity).arg(hit.stopbits));
            settings->setToolTip(tr("The drive answered at each of these line settings; choose the one to use."));
            ui->tw_found->setCellWidget(row, BAUDRATE, settings);
        }
        QString answer = answers.join(QStringLiteral("; "));
        if (in_project)
            answer += tr("; a drive of the project has this node");
        ui->tw_found->setItem(row, ANSWER, new QTableWidgetItem(answer));
        std::vector<DatabaseChoice> fitting;
        // Only the first answer is used for the identity. The call also fills fitting, so it has
        // to come before the proposals below.
        ui->tw_found->setItem(row, IDENTITY, new QTableWidgetItem(identity_text(node.answers.front(), fitting)));
        // The first fitting database is proposed; without one, the type and version the dialog was
        // opened with.
        const QString proposed_type = fitting.empty() ? default_type : fitting.front().type;
        const int proposed_version = fitting.empty() ? default_version : fitting.front().version;
        auto *type = new QComboBox(ui->tw_found);
        type->addItems(types);
        // indexOf gives -1 for a type that is not installed, which becomes the first entry.
        type->setCurrentIndex(std::max(0, int(types.indexOf(proposed_type))));
        ui->tw_found->setCellWidget(row, TYPE, type);
        // Both boxes have to be in their cells before fill_versions runs, as it finds them through
        // combo_at.
        ui->tw_found->setCellWidget(row, VERSION, new QComboBox(ui->tw_found));
        // Padded to four digits so that it can match an entry's text: version 203 becomes "V0203".
        fill_versions(row, QString::asprintf("V%04d", proposed_version));
        // The rows stay as they are until the next scan rebuilds the table with its combo boxes.
        connect(type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, row] { fill_versions(row, QString()); });
    }
    ui->lb_summary->setText(found.empty() ? tr("No drive answered. Check the wiring, the port and the scanned settings.")
                                          : tr("%n drive(s) found.", nullptr, int(found.size())));
    if (!found.empty())
        ui->tw_found->selectRow(0);
    update_buttons();
}

// Returns the text for the identity column and, only after a successful read, the databases that
// fit. In the earlier exits fitting stays as the caller passed it, which show_hits takes as no
// proposal.
QString CScanDialog::identity_text(const ScanHit &hit, std::vector<DatabaseChoice> &fitting) const
{
    if (!identity_registers)
        return tr("not checked");
    const std::optional<IdentityReading> reading = identity_from_scan(hit, *identity_registers);
    if (!reading)
        return tr("not read");
    // A timeout and a damaged transmission both count as no answer; any other failure is shown as
    // a refusal with its message, or with the bare number if the map has none.
    if (reading->status == CCommInterface::STATUS_TIMEOUT || reading->status == CCommInterface::STATUS_TRANSMISSION_ERROR)
        return tr("no answer to the identity reads");
    if (reading->status != CCommInterface::STATUS_OK)
        return tr("refused the identity reads (%1)")
            .arg(CCommInterface::STATUS_MSG_MAP.value(reading->status, QString::number(reading->status)));
    fitting = databases_fitting(db_root, reading->identity);
    const QString firmware = firmware_text(reading->identity.firmware, identity_registers->firmware_dp);
    if (fitting.empty())
        return tr("product %1, firmware %2: no installed database fits").arg(reading->identity.product).arg(firmware);
    return tr("%1, firmware %2, database V%3").arg(fitting.front().type, firmware).arg(fitting.front().version);
}

// Refills the version box for the type now chosen in the same row. A preferred entry that is not
// in the list falls back to the newest.
void CScanDialog::fill_versions(int row, const QString &preferred)
{
    QComboBox *versions = combo_at(row, VERSION);
    versions->clear();
    const QStringList entries = database_version_entries(db_root, combo_at(row, TYPE)->currentText());
    versions->addItems(entries);
    const int index = versions->findText(preferred);
    versions->setCurrentIndex(index >= 0 ? index : newest_version_index(entries));
}

// Null when the cell holds no box. That is normal for BAUDRATE, which has one only for nodes with
// several answers.
QComboBox *CScanDialog::combo_at(int row, Column column) const
{
    return qobject_cast<QComboBox *>(ui->tw_found->cellWidget(row, column));
}

// Works in two passes: first all ticked rows are collected and checked, then they are added in one
// call. A row without an installed database throws before add_drives, so the project never gets
// just some of the ticked drives.
void CScanDialog::add_ticked()
{
    std::vector<FoundDrive> drives;
    for (int row = 0; row < ui->tw_found->rowCount(); ++row) {
        if (ui->tw_found->item(row, ADD)->checkState() != Qt::Checked)
            continue;
        const std::optional<int> version = version_of_entry(combo_at(row, VERSION)->currentText());
        if (!version)
            throw std::runtime_error(QStringLiteral("no parameter database of type %1 is installed for node %2")
                                         .arg(combo_at(row, TYPE)->currentText())
                                         .arg(found.at(std::size_t(row)).node)
                                         .toStdString());
        drives.push_back({found.at(std::size_t(row)).node, combo_at(row, TYPE)->currentText(), *version});
    }
    // The rows are marked only after this returns; if it throws, the ticks stay as they were.
    actions.add_drives(drives);
    // Added once: a second click must not add them again.
    const QSignalBlocker quiet(ui->tw_found);
    for (int row = 0; row < ui->tw_found->rowCount(); ++row) {
        QTableWidgetItem *tick = ui->tw_found->item(row, ADD);
        if (tick->checkState() == Qt::Checked) {
            tick->setCheckState(Qt::Unchecked);
            ui->tw_found->item(row, ANSWER)->setText(ui->tw_found->item(row, ANSWER)->text() + tr("; added"));
            // Remembered so that another scan in this dialog shows the node as one of the
            // project's and leaves it unticked.
            nodes_in_project.push_back(found.at(std::size_t(row)).node);
        }
    }
    ui->lb_summary->setText(tr("%n drive(s) added to the project.", nullptr, int(drives.size())));
    update_buttons();
}

void CScanDialog::use_current_line_settings()
{
    const int row = ui->tw_found->currentRow();
    // currentRow is -1 while no row is current.
    if (row < 0)
        return;
    const ScanNode &node = found.at(std::size_t(row));
    const QComboBox *settings = combo_at(row, BAUDRATE);
    // Without a settings box there is a single answer, at index 0.
    const ScanHit &hit = node.answers.at(settings ? std::size_t(settings->currentIndex()) : 0);
    actions.use_line_settings(hit);
    ui->lb_summary->setText(tr("The port now uses %1 baud, parity %2, %3 stop bit(s).")
                                .arg(hit.baudrate)
                                .arg(hit.parity)
                                .arg(hit.stopbits));
}

// Reads the ADD item of each row without testing it, so a row must have that item before this
// runs.
void CScanDialog::update_buttons()
{
    bool any_ticked = false;
    for (int row = 0; row < ui->tw_found->rowCount(); ++row)
        any_ticked = any_ticked || ui->tw_found->item(row, ADD)->checkState() == Qt::Checked;
    ui->pb_add->setEnabled(any_ticked);
    ui->pb_use_settings->setEnabled(ui->tw_found->currentRow() >= 0);
}

// Runs a button's command so that an exception from it, such as the missing database in
// add_ticked, is reported through the window's show_error.
void CScanDialog::guarded(const char *where, const std::function<void()> &command)
{
    run_reported(where, command, actions.show_error);
}
