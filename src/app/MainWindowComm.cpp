#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "BackgroundWork.h"
#include "CommConfig.h"
#include "CommServer.h"
#include "SerialPort.h"

#include <tuple>

namespace {

// What the project file stores of the port.
auto stored_settings(const CSerialPort &port)
{
    return std::make_tuple(port.port(), port.baudrate(), port.stopbits(), port.parity(), port.timeout());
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

bool CTovoSoftMainWindow::port_has_name() const
{
    const std::optional<QString> name = port->port();
    return name && !name->isEmpty();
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
            poll_stop_reason = text;
            update_state_display();
        }
        prompts_->message(this, QMessageBox::Critical, tr("Communication Error"),
                          tr("Error Code:") + hex_code + tr("\nError Message:") + text, QMessageBox::Ok);
        // The timeout box may come after the user has already disconnected; then nothing more happens.
        if (code == CCommInterface::STATUS_TIMEOUT && connected)
            ui->actionConnect->setChecked(false);
        else if (connected && port->hung_up())
            // The adapter is gone, so nothing more will pass on this line: let go of it as on a
            // timeout. Queued, because the box may come from a backup or restore that holds the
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
        prompts_->message(this, QMessageBox::Warning, tr("Communication Warning"),
                          tr("Warning Code: ") + hex_code + tr("\nWarning Message:") + text, QMessageBox::Ok);
    } else {
        // A transfer summary with records that failed must not look like a clean one.
        prompts_->message(this, code == 0 ? QMessageBox::Information : QMessageBox::Warning,
                          tr("Communication Message"), text, QMessageBox::Ok);
    }
}
