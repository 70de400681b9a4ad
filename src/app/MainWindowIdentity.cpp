/*
 * Compares the identity a drive reports with what the project's parameter database describes, and
 * settles what happens when the two do not fit. check_drive_identity reads the registers in the
 * background and ends there on a fit; a mismatch or a failed reading goes on to
 * settle_identity_mismatch, where the user picks another database, a read-only connection or a
 * disconnect. The result stays in drive_identity, from which identity_summary and
 * database_of_connected_drive take their answers. Entering and leaving read-only form a pair
 * around the saved values: the first saves them and refuses writes, the second lifts the refusal
 * and puts them back.
 */
#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "BackgroundWork.h"
#include "CommServer.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "SerialPort.h"

#include <QStringList>

namespace {

// "200" or "102–110" for each range a database serves, in the register's places.
QString ranges_text(const std::vector<CIdentityRule::Range> &ranges, int dp)
{
    QStringList texts;
    for (const auto &[low, high] : ranges)
        texts << (low == high ? firmware_text(low, dp)
                              : QStringLiteral("%1–%2").arg(firmware_text(low, dp), firmware_text(high, dp)));
    return texts.join(QStringLiteral(", "));
}

} // namespace

// ANSWERED lets the connection go on, even where nothing could be compared; CANCELLED means the
// reading was not completed or the mismatch was not settled. Needs an active drive, which is
// dereferenced unchecked.
CTovoSoftMainWindow::ProbeOutcome CTovoSoftMainWindow::check_drive_identity()
{
    // Cleared first, so that no early return leaves the identity of an earlier drive behind.
    drive_identity = {};
    const CDrive &drive = *active_drive;
    const std::optional<CIdentityRule> rule =
        CIdentityRule::read(db_file_path(DB_FILES_ROOT_PATH, drive.type, drive.db_version));
    // Without a rule there is nothing to compare with: the drive is accepted and drive_identity
    // stays cleared.
    if (!rule)
        return ProbeOutcome::ANSWERED;
    // Filled by reference from the background work and used right after it, so the call below may
    // return only once the work has ended.
    IdentityReading reading;
    const int address = drive.address;
    const bool read = read_in_background(
        tr("Reading the identity of %1 (node %2)…").arg(drive.text()).arg(address), [&](const CBackgroundWork &) {
            reading = read_identity([&](int reg) { return comm_server->read_register(address, reg); },
                                    rule->registers());
        });
    if (!read)
        return ProbeOutcome::CANCELLED;
    // The status is tested first, since the identity counts only after a good reading. A failed
    // reading is handled like a mismatch: an unidentified drive is not taken to fit.
    if (reading.status == CCommInterface::STATUS_OK && rule->fits(reading.identity)) {
        drive_identity = {ConnectedIdentity::FITS, reading.identity, rule->registers()};
        return ProbeOutcome::ANSWERED;
    }
    return settle_identity_mismatch(*rule, reading);
}

// Returns ANSWERED with drive_identity filled in for a changed database or a read-only connection,
// and CANCELLED with it still cleared for the rest.
CTovoSoftMainWindow::ProbeOutcome CTovoSoftMainWindow::settle_identity_mismatch(const CIdentityRule &rule,
                                                                                  const IdentityReading &reading)
{
    const CDrive &drive = *active_drive;
    const IdentityRegisters &registers = rule.registers();
    const bool reported = reading.status == CCommInterface::STATUS_OK;
    // Stays empty without a reported identity, which also keeps the offer to change the database
    // out of the dialog.
    const std::vector<DatabaseChoice> fitting =
        reported ? databases_fitting(DB_FILES_ROOT_PATH, reading.identity) : std::vector<DatabaseChoice>();

    // Each arg call fills the lowest places still open, so the calls must keep the order of the
    // numbers.
    QString text = tr("The project says that %1 is a %2 with parameter database V%3, which describes product "
                      "number %4 with firmware %5.")
                       .arg(drive.text(), drive.type)
                       .arg(drive.db_version)
                       .arg(ranges_text(rule.products(), 0), ranges_text(rule.firmwares(), registers.firmware_dp));
    text += QStringLiteral("\n");
    if (reported)
        text += tr("The drive at node %1 reports product number %2 with firmware %3.")
                    .arg(drive.address)
                    .arg(reading.identity.product)
                    .arg(firmware_text(reading.identity.firmware, registers.firmware_dp));
    else
        text += tr("The drive at node %1 did not report its identity: %2.")
                    .arg(drive.address)
                    .arg(CCommInterface::STATUS_MSG_MAP.value(reading.status, tr("no answer")));
    text += QStringLiteral("\n\n");
    // Where several databases fit, the first one is named here, offered on the button and taken on
    // Yes.
    if (!fitting.empty())
        text += tr("The installed database that fits it is %1 V%2.").arg(fitting.front().type).arg(fitting.front().version);
    else if (reported)
        text += tr("No installed parameter database fits it: install the database for product number %1 with "
                   "firmware %2 to edit it.")
                    .arg(reading.identity.product)
                    .arg(firmware_text(reading.identity.firmware, registers.firmware_dp));
    else
        text += tr("Without its identity, no database can be chosen for it.");
    text += QStringLiteral("\n\n")
            + tr("Read-only: the values are read and shown through the project's database, whose names, limits "
                 "and units may not be this drive's; nothing can be written to the drive, and the project keeps "
                 "its own values.");

    QMessageBox::StandardButtons buttons = QMessageBox::No | QMessageBox::Cancel;
    QMap<QMessageBox::StandardButton, QString> labels{{QMessageBox::No, tr("Stay connected read-only")},
                                                      {QMessageBox::Cancel, tr("Disconnect")}};
    // Yes is offered only with a fitting database, so the branch for that answer may use
    // fitting.front() unchecked.
    if (!fitting.empty()) {
        buttons |= QMessageBox::Yes;
        labels.insert(QMessageBox::Yes,
                      tr("Use the database for this drive (%1 V%2)").arg(fitting.front().type).arg(fitting.front().version));
    }
    // Enter takes the answer that changes nothing, neither the project nor the drive.
    const QMessageBox::StandardButton answer =
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->choice(this, QMessageBox::Warning, tr("The drive does not fit the project's database"), text,
                         buttons, labels, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        if (!switch_to_database(fitting.front()))
            return ProbeOutcome::CANCELLED;
        // The identity registers may differ in the database now in use, so its own rule is read;
        // if that fails, the registers of the old rule stand in.
        const std::optional<CIdentityRule> taken =
            CIdentityRule::read(db_file_path(DB_FILES_ROOT_PATH, fitting.front().type, fitting.front().version));
        drive_identity = {ConnectedIdentity::FITS, reading.identity, taken ? taken->registers() : registers};
        return ProbeOutcome::ANSWERED;
    }
    if (answer == QMessageBox::No) {
        // An identity that was not reported is kept as nullopt, so that identity_summary says so
        // and database_of_connected_drive offers nothing.
        drive_identity = {ConnectedIdentity::READ_ONLY,
                          reported ? std::optional<DriveIdentity>(reading.identity) : std::nullopt, registers};
        enter_read_only();
        return ProbeOutcome::ANSWERED;
    }
    return ProbeOutcome::CANCELLED;
}

// The reload gets the drive with its new type and version, together with the step that restores
// both. On false the name, the changed mark and the displays are left alone.
bool CTovoSoftMainWindow::switch_to_database(const DatabaseChoice &choice)
{
    CDrive &drive = *active_drive;
    const QString type_before = drive.type;
    const int version_before = drive.db_version;
    drive.type = choice.type;
    drive.db_version = choice.version;
    if (!reload_or_undo(drive, [&] {
            drive.type = type_before;
            drive.db_version = version_before;
        }))
        return false;
    drive.update_name();
    set_project_changed(true);
    retarget_editor();
    update_state_display();
    return true;
}

void CTovoSoftMainWindow::enter_read_only()
{
    // Saved before anything read over this connection can replace the project's values in the same
    // records.
    values_before_read_only = values_of(*active_drive);
    comm_server->refuse_writes(true);
}

// Must run while the drive that was active at the entry still is, because the saved values go into
// the records of active_drive.
void CTovoSoftMainWindow::leave_read_only()
{
    // Makes a call without a read-only connection harmless: no values are put back that were not
    // saved for it.
    if (!comm_server->refusing_writes())
        return;
    comm_server->refuse_writes(false);
    // No limit check: the project gets back exactly what it held, even a value outside the limits.
    if (active_drive)
        put_values(*active_drive, values_before_read_only, LimitCheck::NONE);
    values_before_read_only.clear();
}

bool CTovoSoftMainWindow::read_only_connection() const
{
    return connected && comm_server->refusing_writes();
}

QString CTovoSoftMainWindow::identity_summary() const
{
    const CDrive &drive = *active_drive;
    switch (drive_identity.check) {
    // Both places that set FITS also store the reported identity, so it is dereferenced without a
    // test.
    case ConnectedIdentity::FITS:
        return tr("%1, firmware %2, database V%3")
            .arg(drive.type,
                 firmware_text(drive_identity.reported->firmware, drive_identity.registers.firmware_dp))
            .arg(drive.db_version);
    case ConnectedIdentity::READ_ONLY:
        return drive_identity.reported
                   ? tr("read-only: the drive reports product %1, firmware %2, which %3 V%4 does not describe")
                         .arg(drive_identity.reported->product)
                         .arg(firmware_text(drive_identity.reported->firmware, drive_identity.registers.firmware_dp))
                         .arg(drive.type)
                         .arg(drive.db_version)
                   : tr("read-only: the drive did not report its identity");
    case ConnectedIdentity::NOT_CHECKED:
        break;
    }
    return tr("%1, database V%2, identity not checked").arg(drive.type).arg(drive.db_version);
}

std::optional<DatabaseChoice> CTovoSoftMainWindow::database_of_connected_drive() const
{
    if (!connected || !drive_identity.reported)
        return std::nullopt;
    const std::vector<DatabaseChoice> fitting = databases_fitting(DB_FILES_ROOT_PATH, *drive_identity.reported);
    if (fitting.empty())
        return std::nullopt;
    return fitting.front();
}

void CTovoSoftMainWindow::say_why_writes_are_refused(const QString &why)
{
    // Empty gives the action its own text back as the tool tip.
    ui->actionLoadParamsToDrive->setToolTip(why);
    // An empty status tip, unlike an empty tool tip, has no text to fall back on and shows
    // nothing.
    ui->actionLoadParamsToDrive->setStatusTip(why);
}
