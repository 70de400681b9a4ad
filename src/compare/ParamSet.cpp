/*
 * Builds parameter sets, keyed by menu and parameter number, from the project, the database
 * defaults, a drive read or a backup file. The first two go through for_each_storable() and so
 * hold no hidden or read-only parameters; the other two take in what their source delivers, and
 * compare_sets() filters them later. A failed read is kept as a reason apart from the values, so
 * it can be told from a parameter the source does not have.
 */
#include "ParamSet.h"

#include "BackupFile.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <QCoreApplication>
#include <QIODevice>

#include <functional>
#include <set>

namespace {

void for_each_storable(const CDrive &drive, const std::function<void(const CParameter &)> &visit)
{
    for (const ParamList &menu : CParamSet::shown_plan(drive))
        for (const ParamPtr &p : menu)
            if (!p->read_only())
                visit(*p);
}

QString unread_reason_of(int status)
{
    switch (status) {
    case CCommInterface::STATUS_TIMEOUT:
        return QCoreApplication::translate("CParamSet", "no reply");
    case CCommInterface::STATUS_TRANSMISSION_ERROR:
        return QCoreApplication::translate("CParamSet", "garbled reply");
    // Any status but the two above is worded as a refusal.
    default:
        return QCoreApplication::translate("CParamSet", "refused: %1").arg(CCommInterface::STATUS_MSG_MAP.value(status));
    }
}

} // namespace

CCommServer::BackupPlan CParamSet::shown_plan(const CDrive &drive)
{
    const std::vector<int> hidden = drive.rows_hidden_in_tree();
    CCommServer::BackupPlan plan = CCommServer::backup_plan(drive);
    // Erased from the back so that the remaining row numbers stay valid: with rows 2 and 5 hidden,
    // removing 2 first would move 5 to place 4. This relies on the hidden rows being in ascending
    // order and on the plan having one entry per menu row.
    for (auto row = hidden.rbegin(); row != hidden.rend(); ++row)
        if (std::size_t(*row) < plan.size())
            plan.erase(plan.begin() + *row);
    return plan;
}

std::optional<int> CParamSet::value_of(int menu_id, int param) const
{
    // A missing key gives an empty optional, which callers can tell from a stored 0.
    const auto found = values.find({menu_id, param});
    return found == values.end() ? std::nullopt : std::optional<int>(found->second);
}

std::optional<QString> CParamSet::unread_reason(int menu_id, int param) const
{
    const auto found = unread.find({menu_id, param});
    return found == unread.end() ? std::nullopt : std::optional<QString>(found->second);
}

DpModifiers CParamSet::modifiers(const CDrive &layout) const
{
    // Starts from the layout's current modifiers, so a set without a modifier's value, such as a
    // partial backup, is read with the layout's places.
    DpModifiers modifiers = layout.dp_modifiers();
    if (const ParamPtr record = layout.freq_dp_modifier_record())
        modifiers.freq = value_of(record->menu, record->param).value_or(modifiers.freq);
    if (const ParamPtr record = layout.accdec_time_dp_modifier_record())
        modifiers.accdec = value_of(record->menu, record->param).value_or(modifiers.accdec);
    return modifiers;
}

CParamSet CParamSet::project_values(const CDrive &drive, const QString &source)
{
    CParamSet set(source);
    // The values are copied as they are now; later edits in the project do not reach the set.
    for_each_storable(drive, [&set](const CParameter &p) { set.set(p.menu, p.param, p.value.load()); });
    return set;
}

CParamSet CParamSet::defaults(const CDrive &drive, const QString &source)
{
    CParamSet set(source);
    for_each_storable(drive, [&set](const CParameter &p) { set.set(p.menu, p.param, p.default_value); });
    return set;
}

CParamSet CParamSet::from_drive_read(const CCommServer::ReadOutcome &read, const QString &source)
{
    CParamSet set(source);
    for (const CCommServer::ParamValue &v : read.values)
        set.set(v.record->menu, v.record->param, v.value);
    for (const CCommServer::FailedRead &f : read.failed)
        set.set_unread(f.record->menu, f.record->param, unread_reason_of(f.status));
    return set;
}

CParamSet CParamSet::from_backup(QIODevice &file, const CDrive &layout, const QString &source)
{
    // The sign is looked up in the layout, by parameter. A record that for_each_storable() does
    // not visit is not in this set and keeps its number as read.
    std::set<Key> signed_records;
    for_each_storable(layout, [&signed_records](const CParameter &p) {
        if (p.is_signed)
            signed_records.insert({p.menu, p.param});
    });
    CParamSet set(source);
    for (const BackupFile::Entry &record : BackupFile::read(file)) {
        int value = record.value;
        // Turns a 16-bit register into its signed value: 65535 becomes -1 and 32768 becomes
        // -32768, while 32767 stays. For an unsigned parameter 40000 remains 40000.
        if (signed_records.count({record.menu_id(), record.param}) && value > 0x7FFF)
            value -= 0x10000;
        set.set(record.menu_id(), record.param, value);
    }
    return set;
}
