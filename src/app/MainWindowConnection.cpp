#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "BackgroundWork.h"
#include "Parameter.h"
#include "SerialPort.h"

#include <QLabel>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

constexpr int PROBE_READS = 3;

QString value_text(const ParamPtr &param)
{
    return param ? param->get_value_str() : QString();
}

} // namespace

void CTovoSoftMainWindow::on_actionConnect_toggled(bool checked)
{
    run_guarded("on_actionConnect_toggled", [&] {
        try {
            if (connected)
                disconnect_from_drive();
            else if (checked)
                connect_to_drive();
        } catch (const CSerialError &e) {
            if (!show_port_failure(e))
                throw;
        }
    });
}

void CTovoSoftMainWindow::uncheck_connect()
{
    const QSignalBlocker blocker(ui->actionConnect);
    ui->actionConnect->setChecked(false);
}

void CTovoSoftMainWindow::connect_to_drive()
{
    if (!port_has_name()) {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Critical, tr("Communication port invalid"), tr("Setup the comm port first!"),
                          QMessageBox::Abort);
        uncheck_connect();
        return;
    }
    if (!active_drive) {
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Critical, tr("No Active Drive"), tr("Set one of the drive as active first"),
                          QMessageBox::Abort);
        uncheck_connect();
        return;
    }

    ProbeOutcome outcome = ProbeOutcome::CANCELLED;
    try {
        const QScopedValueRollback<bool> probing(connecting, true);
        update_state_display();
        port->open();
        outcome = probe_active_drive();
        if (outcome == ProbeOutcome::ANSWERED)
            outcome = check_drive_identity();
        // Read-only, the values changed offline stay in the project for a drive that fits it.
        if (outcome == ProbeOutcome::ANSWERED && !comm_server->refusing_writes() && !settle_offline_changes())
            outcome = ProbeOutcome::CANCELLED;
        if (outcome == ProbeOutcome::ANSWERED)
            learn_read_limits();
    } catch (...) {
        // The attempt failed half-way (the port may be open already): leave everything as before
        // it, then let the handler show the error.
        leave_read_only();
        port->clear_interrupt();
        port->close();
        uncheck_connect();
        throw;
    }
    if (outcome != ProbeOutcome::ANSWERED) {
        if (outcome == ProbeOutcome::TIMED_OUT)
            //: Title of an error box; the user guide's troubleshooting lists every one.
            prompts_->message(this, QMessageBox::Critical, tr("Connection timeout"),
                              tr("Timeout when trying to connect to the drive, please check the comm setting and "
                                 "node address"),
                              QMessageBox::Abort);
        leave_read_only();
        port->close();
        uncheck_connect();
        update_state_display();
        return;
    }

    active_drive->forget_status();
    poll_stop_reason.clear();
    connected_at = std::chrono::steady_clock::now();
    start_trend();
    emit start_param_poll_signal(active_drive->address, initiate_poll_list(active_menu));
    ui->actionLoadParamsToDrive->setEnabled(!comm_server->refusing_writes());
    say_why_writes_are_refused(comm_server->refusing_writes() ? CCommServer::refused_write_text() : QString());
    ui->actionSaveParamsToFile->setEnabled(true);
    update_params_timer_id = startTimer(REFRESH_INTERVAL_MS);
    connected = true;
    restart_plant();
    editors_follow_connection();
    update_state_display();
}

CTovoSoftMainWindow::ProbeOutcome CTovoSoftMainWindow::probe_active_drive()
{
    const CMenu *first_menu = active_drive->menu_at(0);
    if (!first_menu || first_menu->param_list.empty())
        throw std::runtime_error("the active drive has no parameter to probe the line with");
    const ParamPtr probe = first_menu->param_list.front();
    const int address = active_drive->address;
    // Any answer counts, an error status of the drive too: only silence means no drive.
    int status = CCommInterface::STATUS_TIMEOUT;
    const bool probed = read_in_background(
        tr("Connecting to %1 (node %2) on %3…").arg(active_drive->text()).arg(address).arg(port->line_name()),
        [&](const CBackgroundWork &probing) {
            for (int read = 0; read < PROBE_READS && status == CCommInterface::STATUS_TIMEOUT; ++read) {
                if (probing.cancel_requested())
                    break;
                status = comm_server->read_single_param(address, probe).status;
            }
        });
    if (!probed)
        return ProbeOutcome::CANCELLED;
    return status == CCommInterface::STATUS_TIMEOUT ? ProbeOutcome::TIMED_OUT : ProbeOutcome::ANSWERED;
}

void CTovoSoftMainWindow::learn_read_limits()
{
    const std::set<int> registers = CCommServer::database_registers(*active_drive);
    const int address = active_drive->address;
    const bool learned = read_in_background(tr("Learning what %1 (node %2) reads at once…").arg(active_drive->text()).arg(address),
                                            [&](const CBackgroundWork &) { comm_server->learn_read_limits(address, registers); });
    // What was not learned is not assumed.
    if (!learned)
        comm_server->set_read_limits(ReadLimits(), {});
}

QString CTovoSoftMainWindow::read_limits_text() const
{
    const ReadLimits limits = comm_server->read_limits();
    if (limits.largest_run <= 1)
        return tr("Reads: one register at a time");
    return limits.gaps_allowed ? tr("Reads: up to %1 registers at once, also over missing numbers").arg(limits.largest_run)
                               : tr("Reads: up to %1 registers at once, stopping at missing numbers").arg(limits.largest_run);
}

bool CTovoSoftMainWindow::read_in_background(const QString &what,
                                             const std::function<void(const CBackgroundWork &)> &reads)
{
    CBackgroundWork work(this, what, 0);
    // A silent line holds a read for four times the port's timeout: Cancel cuts it short.
    work.on_cancel([this] { port->interrupt(); });
    bool interrupted = false;
    run_in_background(work, [&] {
        try {
            reads(work);
        } catch (const CSerialInterrupted &) {
            interrupted = true;
        }
    });
    port->clear_interrupt();
    return !interrupted && !work.cancel_requested();
}

void CTovoSoftMainWindow::wait_for_poll_held() const
{
    // The thread confirms before its next parameter, so at most a background write and a read,
    // each up to four attempts of the port's timeout, are under way. Events are not handled
    // meanwhile: nothing may start another exchange before the port closes.
    const double timeout = port->timeout().value_or(1.0);
    const auto limit = std::chrono::milliseconds(static_cast<long long>((8 * timeout + 5) * 1000));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!comm_server->pollHeld()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the communication thread did not stop polling; the port stays open");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CTovoSoftMainWindow::disconnect_from_drive()
{
    emit hold_param_poll_signal();
    wait_for_poll_held();
    port->close();
    killTimer(update_params_timer_id);
    // What was read since the last tick, then the time offline as a gap in the recording that the
    // next connect to this drive continues.
    trend_recorder->sample();
    trend_recorder->finish_pending();
    trend_recorder->gap();
    disable_param_edit();
    ui->actionLoadParamsToDrive->setEnabled(false);
    ui->actionSaveParamsToFile->setEnabled(false);
    connected = false;
    leave_read_only();
    say_why_writes_are_refused(QString());
    drive_identity = {};
    // The last polled state is no longer the drive's: a drive that is not there does not run, so
    // its stop-only parameters are editable in the project again.
    if (active_drive)
        active_drive->run_state = 0;
    set_drive_status_as_default();
    // A toggle that turned Connect on while connected still ends disconnected.
    uncheck_connect();
    update_state_display();
}

void CTovoSoftMainWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != update_params_timer_id) {
        QMainWindow::timerEvent(event);
        return;
    }
    if (refreshing)
        return;
    const QScopedValueRollback<bool> busy(refreshing, true);
    run_guarded("timerEvent", [&] {
        // The run state counts wherever a value is applied (the compare too), with a menu shown or not.
        if (active_drive)
            active_drive->update_status();
        CDrive *menu_drive = active_menu ? active_menu->drive() : nullptr;
        if (menu_drive && menu_drive->active) {
            setup_param_viewer(active_menu);
            follow_polled_values();
        }
        update_drive_status();
        if (connected)
            trend_tick();
    });
}

void CTovoSoftMainWindow::update_drive_status()
{
    if (!active_drive || !active_drive->active || !connected)
        return;
    if (values_stale()) {
        show_drive_status_stale();
        return;
    }
    const CDrive::Status status = active_drive->get_status();
    switch (status.status) {
    case CDrive::DRIVE_STATUS_FAULT: {
        const int code = active_drive->falut_code_param ? active_drive->falut_code_param->value.load() : 0;
        ui->lbStatusIcon->setPixmap(QPixmap(FAULT_ICON_PATH));
        ui->lbStatusText->setText(code >= 0 && code < trip_string_table.size() ? trip_string_table.at(code)
                                                                                 : tr("%1: Unknown fault").arg(code));
        break;
    }
    case CDrive::DRIVE_STATUS_RUNNING_FWD:
        ui->lbStatusIcon->setPixmap(QPixmap(FWD_ICON_PATH));
        ui->lbStatusText->setText(tr("Running Forward"));
        break;
    case CDrive::DRIVE_STATUS_RUNNING_REV:
        ui->lbStatusIcon->setPixmap(QPixmap(REV_ICON_PATH));
        ui->lbStatusText->setText(tr("Running Reverse"));
        break;
    default:
        ui->lbStatusIcon->setPixmap(QPixmap(READY_ICON_PATH));
        ui->lbStatusText->setText(tr("Ready"));
        break;
    }

    if (status.warning) {
        const int code = active_drive->warning_code_param ? active_drive->warning_code_param->value.load() : 0;
        ui->lbWarningIcon->setPixmap(QPixmap(WARNING_ICON_PATH));
        ui->lbWarningText->setText(code >= 0 && code < warning_string_table.size()
                                       ? warning_string_table.at(code)
                                       : tr("%1: Unknown warning").arg(code));
    } else {
        ui->lbWarningIcon->clear();
        ui->lbWarningText->clear();
    }

    ui->lbDCBus->setText(value_text(active_drive->DCBus_param));
    ui->lbFreqReference->setText(value_text(active_drive->freq_reference_param));
    ui->lbOutputCurrent->setText(value_text(active_drive->output_current_param));
    ui->lbOutputFrequency->setText(value_text(active_drive->freq_feedback_param));
    ui->lbOutputVoltage->setText(value_text(active_drive->output_voltage_param));
}

void CTovoSoftMainWindow::show_drive_status_stale()
{
    // The last answers may say "running" of a drive that has stopped since: no state is shown.
    const QString unknown = QStringLiteral("—");
    ui->lbStatusIcon->clear();
    ui->lbStatusText->setText(tr("State unknown: no answer"));
    ui->lbWarningIcon->clear();
    ui->lbWarningText->clear();
    for (QLabel *number : {ui->lbDCBus, ui->lbFreqReference, ui->lbOutputCurrent, ui->lbOutputFrequency,
                           ui->lbOutputVoltage})
        number->setText(unknown);
}

void CTovoSoftMainWindow::set_drive_status_as_default()
{
    // No state picture: "Ready" would claim a drive that nobody is talking to.
    ui->lbStatusIcon->clear();
    ui->lbStatusText->setText(tr("Not connected"));
    ui->lbWarningIcon->clear();
    ui->lbWarningText->clear();
    ui->lbDCBus->clear();
    ui->lbFreqReference->clear();
    ui->lbOutputCurrent->clear();
    ui->lbOutputFrequency->clear();
    ui->lbOutputVoltage->clear();
}
