#pragma once

#include "BusScan.h"
#include "DriveIdentity.h"
#include "ReportedCommand.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;

namespace Ui {
class ScanDialog;
}

// Drive ▸ Scan Bus…: what to scan, what answered, and which of the found drives join the project.
// The scan itself and what becomes of the results are the window's, through Actions.
class CScanDialog : public QDialog
{
    Q_OBJECT

public:
    // A found drive the user ticked, with the database chosen for it.
    struct FoundDrive
    {
        int node = 0;
        QString type;
        int db_version = 0;
    };

    struct Actions
    {
        // Runs the scan; nothing when the user cancelled it before anything was found.
        std::function<std::optional<std::vector<ScanHit>>(const CBusScan::Plan &)> scan;
        std::function<void(const std::vector<FoundDrive> &)> add_drives;
        std::function<void(const ScanHit &)> use_line_settings;
        ErrorReport show_error;
    };

    // Columns of the table of found drives: one row per node. A node that answered at several line
    // settings lists them all, and a choice among them in BAUDRATE for "Use line settings".
    // IDENTITY: what the drive reports about itself, read once after the probes.
    enum Column { ADD, NODE, BAUDRATE, PARITY, ANSWER, IDENTITY, TYPE, VERSION };

    // `port_name` is what the scan runs on; `nodes_in_project` are not ticked when found; a found
    // drive is offered the newest installed database that fits the identity it reports, else
    // `default_type` and `default_version`.
    CScanDialog(QWidget *parent, const QString &port_name, const QString &db_root, std::vector<int> nodes_in_project,
                const QString &default_type, int default_version, Actions actions);
    ~CScanDialog() override;

    // The plan the form shows; throws std::invalid_argument for one that cannot be scanned.
    CBusScan::Plan plan() const;

private:
    // How long the plan takes when nothing answers: every node of every combination waits.
    void update_estimate();
    void start_scan();
    void show_hits(const std::vector<ScanHit> &hits, int probe_register);
    void add_ticked();
    void use_current_line_settings();
    void update_buttons();
    // Fills a row's version list for the type it shows.
    void fill_versions(int row, const QString &preferred);
    // What the node reported at `hit`, for its row, and the databases that fit it.
    QString identity_text(const ScanHit &hit, std::vector<DatabaseChoice> &fitting) const;
    QComboBox *combo_at(int row, Column column) const;
    // Runs a button's command; what it throws is shown, never lost.
    void guarded(const char *where, const std::function<void()> &command);

    std::unique_ptr<Ui::ScanDialog> ui;
    QString db_root;
    std::vector<int> nodes_in_project;
    QString default_type;
    int default_version;
    Actions actions;
    // The registers every found drive is asked for its identity; none when no installed database
    // names them (the identity is then not checked).
    std::optional<IdentityRegisters> identity_registers;
    std::vector<std::pair<int, QCheckBox *>> baudrate_boxes;
    std::vector<std::pair<QString, QCheckBox *>> parity_boxes;
    // One entry per node, whatever number of line settings it answered at.
    std::vector<ScanNode> found;
};
