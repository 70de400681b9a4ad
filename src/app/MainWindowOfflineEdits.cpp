#include "TovoSoftMainWindow.h"

#include "BackgroundWork.h"
#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <map>

namespace {

// What one parameter changed offline meets on the drive at a connect.
struct OfflineChange
{
    ParamPtr record;
    int project_value = 0;
    // The places the user saw the project's value with.
    int project_dp = 0;
    std::optional<int> drive_value;
    // Why the project's value may not go to the drive; empty when it may.
    QString refusal;
};

bool fits_register(const CParameter &p, int value)
{
    if (p.size != CCommInterface::PARAM_SIZE_16BIT)
        return true;
    return p.is_signed ? value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()
                       : value >= 0 && value <= std::numeric_limits<quint16>::max();
}

} // namespace

void CTovoSoftMainWindow::note_offline_edit(const ParamPtr &param)
{
    // The first edit since the file was read or written keeps what the file holds.
    offline_edits.emplace(param, param->value.load());
}

ParamList CTovoSoftMainWindow::offline_changes() const
{
    ParamList changed;
    if (!active_drive)
        return changed;
    for (int row = 0; row < active_drive->database_menu_count(); ++row) {
        const CMenu *menu = active_drive->menu_at(row);
        if (!menu)
            continue;
        for (const ParamPtr &p : menu->param_list) {
            const auto edit = offline_edits.find(p);
            if (edit != offline_edits.end() && edit->second != p->value.load())
                changed.push_back(p);
        }
    }
    return changed;
}

bool CTovoSoftMainWindow::settle_offline_changes()
{
    const ParamList changed = offline_changes();
    if (changed.empty())
        return true;
    CDrive &drive = *active_drive;
    const ParamPtr modifiers[] = {
        drive.freq_dp_param_poll_index >= 0 ? drive.status_poll_list[drive.freq_dp_param_poll_index] : nullptr,
        drive.accdec_time_dp_param_poll_index >= 0 ? drive.status_poll_list[drive.accdec_time_dp_param_poll_index]
                                                   : nullptr};

    // What the drive holds: the changed values, its run state and its decimal-place modifiers.
    // Read into this list only: the project keeps its values until the user has chosen.
    ParamList to_read = changed;
    to_read.push_back(drive.status_param);
    for (const ParamPtr &modifier : modifiers)
        if (modifier)
            to_read.push_back(modifier);
    std::map<ParamPtr, int> held;
    const bool read = read_in_background(tr("Reading the values changed offline from %1…").arg(drive.text()),
                                         [&](const CBackgroundWork &reading) {
                                             for (const ParamPtr &p : to_read) {
                                                 if (reading.cancel_requested())
                                                     return;
                                                 const CommResult result =
                                                     comm_server->read_single_param(drive.address, p);
                                                 if (result.status == CCommInterface::STATUS_OK)
                                                     held[p] = int(result.value);
                                             }
                                         });
    if (!read)
        return false;

    // The checks of an apply, against the state the drive reported: a run state not read counts
    // as running, modifiers not read leave the places unknown.
    const auto status = held.find(drive.status_param);
    drive.run_state = status == held.end() ? 1 : status->second & 1;
    std::vector<OfflineChange> changes;
    for (const ParamPtr &p : changed) {
        OfflineChange change{p, p->value.load(), p->get_dp(), std::nullopt, QString()};
        if (const auto found = held.find(p); found != held.end())
            change.drive_value = found->second;
        changes.push_back(std::move(change));
    }
    bool places_known = true;
    for (const ParamPtr &modifier : modifiers)
        places_known = places_known && (!modifier || held.count(modifier));
    // The drive's places as it reported them; the project's records keep the project's values.
    DpModifiers drive_modifiers = drive.dp_modifiers();
    if (places_known) {
        if (modifiers[0])
            drive_modifiers.freq = held[modifiers[0]];
        if (modifiers[1])
            drive_modifiers.accdec = held[modifiers[1]];
    }
    for (OfflineChange &c : changes) {
        const CParameter &p = *c.record;
        const QString value = p._get_value_str(c.project_dp, c.project_value).trimmed();
        if (c.project_value < p.minimum || c.project_value > p.maximum)
            c.refusal = tr("%1 is outside the limits %2 … %3").arg(value, p._get_value_str(c.project_dp, p.minimum).trimmed(),
                                                                   p._get_value_str(c.project_dp, p.maximum).trimmed());
        else if (!fits_register(p, c.project_value))
            c.refusal = tr("%1 does not fit the drive's 16-bit register").arg(value);
        else if (!p.writable())
            c.refusal = tr("it cannot be written while the drive runs");
        else if ((p.freqDp || p.accDecDp) && !places_known)
            c.refusal = tr("the drive's decimal places for it could not be read");
        else if (p.dp_with(drive_modifiers) != c.project_dp)
            c.refusal = tr("the drive shows it with %1 decimal places, the project with %2")
                            .arg(p.dp_with(drive_modifiers))
                            .arg(c.project_dp);
    }

    QStringList writable;
    QStringList refused;
    for (const OfflineChange &c : changes) {
        const CParameter &p = *c.record;
        const QString line = tr("%1 %2: %3 (drive: %4)")
                                 .arg(p.table_number(), p.name, p._get_value_str(c.project_dp, c.project_value).trimmed(),
                                      c.drive_value ? p._get_value_str(c.project_dp, *c.drive_value).trimmed()
                                                    : tr("not read"));
        if (c.refusal.isEmpty())
            writable << line;
        else
            refused << tr("%1 — %2").arg(line, c.refusal);
    }
    QString text = tr("The project holds values of %1 that were changed offline and that the drive may not hold:")
                       .arg(drive.text());
    if (!writable.isEmpty())
        text += QStringLiteral("\n\n") + writable.join(QLatin1Char('\n'));
    if (!refused.isEmpty())
        text += QStringLiteral("\n\n") + tr("These cannot be written; they take the drive's values:") + QLatin1Char('\n')
                + refused.join(QLatin1Char('\n'));
    text += QStringLiteral("\n\n")
            + tr("Yes: write them to the drive and store them there.\nNo: take the drive's values into the project.\n"
                 "Cancel: do not connect.");
    QMessageBox::StandardButtons buttons = QMessageBox::No | QMessageBox::Cancel;
    if (!writable.isEmpty())
        buttons |= QMessageBox::Yes;
    const QMessageBox::StandardButton answer =
        prompts_->message(this, QMessageBox::Question, tr("Values changed offline"), text, buttons);
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
        drive.run_state = 0;
        return false;
    }

    struct Written
    {
        CommResult result;
        std::optional<CCommServer::ReadBack> read_back;
    };
    std::map<ParamPtr, Written> written;
    if (answer == QMessageBox::Yes) {
        CBackgroundWork writing(this, tr("Writing %1 values changed offline to %2…").arg(writable.size()).arg(drive.text()),
                                0);
        run_in_background(writing, [&] {
            for (const OfflineChange &c : changes) {
                if (!c.refusal.isEmpty())
                    continue;
                Written w{comm_server->write_single_param(drive.address, c.record, c.project_value, true), std::nullopt};
                if (CCommServer::without_good_reply(w.result.status))
                    w.read_back = comm_server->read_back(drive.address, *c.record, c.project_value,
                                                         c.drive_value.value_or(c.project_value));
                written.emplace(c.record, std::move(w));
            }
        });
    }
    // A value the drive took, or the drive's value the user chose or was told of, settles the
    // change; a value whose fate is not known stays in the project marked as changed offline.
    QStringList failed;
    for (const OfflineChange &c : changes) {
        const auto done = written.find(c.record);
        if (done == written.end()) {
            if (!c.drive_value)
                continue;
            c.record->value = *c.drive_value;
        } else if (done->second.result.status != CCommInterface::STATUS_OK) {
            const std::optional<CCommServer::ReadBack> &back = done->second.read_back;
            failed << tr("%1: %2").arg(c.record->table_number(),
                                       back ? back->told : CCommInterface::STATUS_MSG_MAP.value(done->second.result.status));
            if (!back || !back->held)
                continue;
        }
        offline_edits.erase(c.record);
    }
    set_project_changed(true);
    // The editor may still show the value typed offline; it shows the settled one on the next tick.
    forget_editor_value();
    if (active_menu && active_menu->drive() == &drive)
        setup_param_viewer(active_menu);
    if (!failed.isEmpty())
        //: Title of an error box; the user guide's troubleshooting lists every one.
        prompts_->message(this, QMessageBox::Warning, tr("Values changed offline"),
                          tr("These values got no good reply from the drive:\n%1\n\nWhere the drive's value "
                             "could be read, the project now holds it; the others stay marked as changed offline.")
                              .arg(failed.join(QLatin1Char('\n'))),
                          QMessageBox::Ok);
    return true;
}
