#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "BackgroundWork.h"
#include "BusScan.h"
#include "CommConfig.h"
#include "CommServer.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "SerialPort.h"
#include "scan/ScanDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <tuple>

namespace {

// What the project file stores of the port.
auto stored_settings(const CSerialPort &port)
{
    return std::make_tuple(port.port(), port.baudrate(), port.stopbits(), port.parity(), port.timeout(), port.gateway());
}

} // namespace

void CTovoSoftMainWindow::on_actionCommSetting_triggered()
{
    run_guarded("on_actionCommSetting_triggered", [&] {
        const auto before = stored_settings(*port);
        CCommConfig dialog(*port, this);
        if (dialog.exec() == QDialog::Accepted && stored_settings(*port) != before)
            set_project_changed(true);
    });
}

void CTovoSoftMainWindow::on_actionScanBus_triggered()
{
    run_guarded("on_actionScanBus_triggered", [&] {
        if (!port_has_name()) {
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->message(this, QMessageBox::Warning, tr("Scan Bus"),
                              tr("No serial port is chosen. Choose one in Comm Setting first."), QMessageBox::Ok);
            return;
        }
        // The scan changes the line settings under every exchange: it needs the port to itself.
        if (connected
            && !(ask_yes(tr("Scan Bus"),
                         tr("The scan needs the serial port to itself. Disconnect from %1 and scan?")
                             .arg(active_drive ? active_drive->text() : QString()),
                         QMessageBox::Yes | QMessageBox::Cancel)
                 && disconnect_via_connect()))
            return;
        std::vector<int> nodes;
        QString last_type = BUILT_IN_DRIVE_TYPES.constFirst();
        int last_version = 0;
        for (int row = 0; row < project_model->rowCount(); ++row) {
            if (const CDrive *drive = as_drive(project_model->item(row))) {
                nodes.push_back(drive->address);
                last_type = drive->type;
                last_version = drive->db_version;
            }
        }
        CScanDialog::Actions actions;
        actions.scan = [this](const CBusScan::Plan &plan) { return scan_bus(plan); };
        actions.add_drives = [this](const std::vector<CScanDialog::FoundDrive> &found) {
            for (const CScanDialog::FoundDrive &drive : found)
                add_found_drive(drive.type, drive.db_version, drive.node);
        };
        actions.use_line_settings = [this](const ScanHit &hit) {
            const auto before = stored_settings(*port);
            port->set_baudrate(hit.baudrate);
            port->set_parity(hit.parity);
            port->set_stopbits(hit.stopbits);
            if (stored_settings(*port) != before)
                set_project_changed(true);
            update_state_display();
        };
        actions.show_error = [this](const char *where, const QString &message) { show_unknown_error(where, message); };
        CScanDialog dialog(this, port->port().value_or(QString()), DB_FILES_ROOT_PATH, nodes, last_type, last_version,
                           std::move(actions));
        dialog.setObjectName(QStringLiteral("ScanDialog"));
        dialog.exec();
    });
}

std::optional<std::vector<ScanHit>> CTovoSoftMainWindow::scan_bus(const CBusScan::Plan &plan)
{
    try {
        port->open();
    } catch (const CSerialError &error) {
        if (!show_port_failure(error))
            throw;
        return std::nullopt;
    }
    const auto closing = qScopeGuard([this] { port->close(); });
    CBackgroundWork scanning(this, tr("Scanning %1 for drives…").arg(port->line_name()), 100);
    // No interrupt of the line on Cancel: a node's wait is short, the scan stops after it and
    // keeps what it found; an interrupted read would lose the finds with it.
    std::vector<ScanHit> hits;
    run_in_background(scanning, [&] {
        hits = CBusScan(*port).run(
            plan,
            [&scanning](int done, int total) {
                const int percent = int(qint64(done) * 100 / total);
                QMetaObject::invokeMethod(&scanning, [&scanning, percent] { scanning.set_progress(percent); });
            },
            scanning.cancel_requested());
    });
    if (scanning.cancel_requested() && hits.empty())
        return std::nullopt;
    return hits;
}

bool CTovoSoftMainWindow::port_has_name() const
{
    return !port->line_name().isEmpty();
}

void CTovoSoftMainWindow::run_in_background(CBackgroundWork &work, const std::function<void()> &body)
{
    held_notes.emplace();
    try {
        work.run(body);
    } catch (...) {
        show_held_notes();
        throw;
    }
    show_held_notes();
}

void CTovoSoftMainWindow::show_held_notes()
{
    const std::vector<HeldNote> notes = std::move(*held_notes);
    held_notes.reset();
    for (const HeldNote &note : notes)
        on_comm_server_notification(note.type, note.code, note.text);
}

void CTovoSoftMainWindow::on_comm_server_notification(int type, int code, const QString &text)
{
    // A transfer's summary, or the error that ended a probe, comes while its progress dialog is
    // still up: shown once the dialog has gone, in the order they came.
    if (held_notes) {
        held_notes->push_back({type, code, text});
        return;
    }
    const QString hex_code = QStringLiteral("0x") + QString::number(code, 16);
    if (type == CCommServer::NOTIFY_CRITICAL) {
        if (connected) {
            // Stale before the box comes up: the user reads the panel and the table beside it.
            poll_stop_reason = text;
            update_state_display();
            if (active_menu)
                setup_param_viewer(active_menu);
        }
        QString shown = tr("Error Code:") + hex_code + tr("\nError Message:") + text;
        // A lost link does not end the session: the thread keeps asking, and Disconnect stays the
        // user's. A timeout box that comes after a disconnect says nothing of the kind.
        const bool hung_up = connected && port->hung_up();
        const bool keeps_asking = code == CCommInterface::STATUS_TIMEOUT && connected && !hung_up;
        if (keeps_asking)
            shown += tr("\n\nTovoSoft keeps asking the drive and shows its values again once it answers; until "
                        "then they are shown as stale. Disconnect to stop.");
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Critical, tr("Communication Error"), shown, QMessageBox::Ok);
        if (hung_up)
            // The adapter is gone, so nothing more will pass on this line: let go of it. Queued, because the box may come from a backup or restore that holds the
            // transport lock on this thread, and the communication thread cannot confirm a hold
            // before that lock is free.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (connected && port->hung_up())
                        ui->actionConnect->setChecked(false);
                },
                Qt::QueuedConnection);
    } else if (type == CCommServer::NOTIFY_WARNING) {
        // A refused write: the editor shows the drive's value again, not the one it refused.
        forget_editor_value();
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Warning, tr("Communication Warning"),
                          tr("Warning Code: ") + hex_code + tr("\nWarning Message:") + text, QMessageBox::Ok);
    } else {
        // A transfer summary with records that failed must not look like a clean one. It sends the
        // user to the log file: say where that is.
        prompts_->message(this, code == 0 ? QMessageBox::Information : QMessageBox::Warning,
                          //: Title of an error box; the user guide's troubleshooting lists every one.
                          tr("Communication Message"),
                          text + tr("\nLog file: %1")
                                     .arg(QDir::toNativeSeparators(QFileInfo(LOG_FILE_PATH).absoluteFilePath())),
                          QMessageBox::Ok);
    }
}
