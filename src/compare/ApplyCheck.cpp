/*
 * Decides which values of a compare may go to the other side, turns the ticked rows into a write
 * plan and words the outcome for the user. plan() first works out the modifiers that would hold
 * after the apply, then puts every ticked row to refusal() with them, so the verdict on one row
 * can depend on which others are ticked. The drive and the rows are held by reference and must
 * outlive the check; an index is a position in that vector.
 */
#include "ApplyCheck.h"

#include "Drive.h"
#include "Menu.h"
#include "ParamSet.h"

#include <algorithm>
#include <set>

namespace {

QString numbers_of(const std::vector<CCommServer::ParamValue> &values)
{
    QStringList numbers;
    for (const CCommServer::ParamValue &v : values)
        numbers.append(v.record->table_number());
    return numbers.join(QStringLiteral(", "));
}

} // namespace

CApplyCheck::CApplyCheck(const CDrive &layout, const std::vector<CParamRow> &rows, bool from_b, Target target,
                         DpModifiers source, DpModifiers target_now)
    : layout(layout)
    , rows(rows)
    , from_b(from_b)
    , target(target)
    , source(source)
    , target_now(target_now)
{
}

bool CApplyCheck::is_modifier(const ParamPtr &record) const
{
    // Records are compared as pointers: a row counts as a modifier if it holds the layout's own
    // object. The null test keeps a row without a record from matching a modifier that the layout
    // lacks.
    return record
        && (record == layout.freq_dp_modifier_record() || record == layout.accdec_time_dp_modifier_record());
}

QString CApplyCheck::refusal(int index, const DpModifiers &after) const
{
    const CParamRow &row = rows.at(std::size_t(index));
    // An empty text here is no permission to write: plan() tests for SAME itself.
    if (row.kind == CParamRow::SAME)
        return QString();
    const ParamPtr &p = row.record;
    if (!p)
        return tr("The drive's database has no such parameter.");
    // Refused even when the side taken has a value, since the unread side may be the one to be
    // replaced.
    if (row.kind == CParamRow::NOT_READ)
        return tr("A value was not read: what it would replace is not known. Compare again.");
    const std::optional<int> &value = row.value(from_b);
    if (!value)
        return tr("The side taken holds no value for it.");
    if (p->read_only())
        return tr("Read-only: it is never written.");
    if (!p->fits_register(*value))
        return tr("%1 does not fit its 16-bit register.").arg(*value);
    const int dp = p->dp_with(after);
    if (!p->within_limits(*value))
        return tr("%1 lies outside the limits %2 … %3.")
            .arg(p->_get_value_str(dp, *value).trimmed(), p->_get_value_str(dp, p->minimum).trimmed(),
                 p->_get_value_str(dp, p->maximum).trimmed());
    // The raw number is what gets written, so both sides must read it with the same places: raw
    // 5000 is 50.00 with two places but 500.0 with one. Ticking the modifier row makes
    // modifiers_after() use its new value, which can remove the difference.
    if (dp != p->dp_with(source)) {
        const ParamPtr modifier = p->freqDp ? layout.freq_dp_modifier_record() : layout.accdec_time_dp_modifier_record();
        return tr("%1 here would be %2 there (other decimal places); tick %3 as well.")
            .arg(p->_get_value_str(p->dp_with(source), *value).trimmed(), p->_get_value_str(dp, *value).trimmed(),
                 modifier ? modifier->table_number() : QString());
    }
    if (target == DRIVE && !p->writable())
        return tr("Writable only while the drive is stopped.");
    return QString();
}

DpModifiers CApplyCheck::modifiers_after(const std::vector<int> &ticked) const
{
    // A modifier that is not ticked, or whose side taken has no value, keeps the target's present
    // setting.
    DpModifiers after = target_now;
    for (int index : ticked) {
        const CParamRow &row = rows.at(std::size_t(index));
        const std::optional<int> &value = row.value(from_b);
        if (!value || !is_modifier(row.record))
            continue;
        if (row.record == layout.freq_dp_modifier_record())
            after.freq = *value;
        else
            after.accdec = *value;
    }
    return after;
}

CCommServer::WritePlan CApplyCheck::plan(const std::vector<int> &ticked) const
{
    const DpModifiers after = modifiers_after(ticked);
    CCommServer::WritePlan plan;
    QStringList refused;
    for (int index : ticked) {
        const CParamRow &row = rows.at(std::size_t(index));
        const QString why = row.kind == CParamRow::SAME ? tr("No difference.") : refusal(index, after);
        // An empty reason means that refusal() found both a record and a value, so the value can
        // be dereferenced. The plan keeps the order of the ticks.
        if (!why.isEmpty())
            refused.append(row.number + QStringLiteral(": ") + why);
        else
            plan.push_back({row.record, *row.value(from_b)});
    }
    if (!refused.isEmpty())
        throw CApplyRefused(refused.join(QLatin1Char('\n')).toStdString());
    return plan;
}

QStringList CApplyCheck::rescaled(const std::vector<int> &ticked) const
{
    const DpModifiers after = modifiers_after(ticked);
    if (after == target_now)
        return {};
    std::set<const CParameter *> applied;
    // A row without a record puts a null pointer in the set, which matches no parameter below.
    for (int index : ticked)
        applied.insert(rows.at(std::size_t(index)).record.get());
    QStringList numbers;
    for (const ParamList &menu : CParamSet::shown_plan(layout))
        for (const ParamPtr &p : menu)
            if (p->follows_modifier() && !p->read_only() && p->dp_with(after) != p->dp_with(target_now)
                && applied.count(p.get()) == 0)
                numbers.append(p->table_number());
    return numbers;
}

QString CApplyCheck::summary(const CCommServer::WriteOutcome &outcome)
{
    QStringList lines;
    lines.append(tr("Written and stored: %1").arg(outcome.written.empty() ? tr("none") : numbers_of(outcome.written)));
    for (const CCommServer::FailedWrite &f : outcome.failed)
        lines.append(tr("Not written: %1 (%2)")
                         .arg(f.param.record->table_number(), CCommInterface::STATUS_MSG_MAP.value(f.status)));
    if (!outcome.not_sent.empty())
        lines.append(tr("Not sent: %1").arg(numbers_of(outcome.not_sent)));
    if (outcome.cancelled)
        lines.append(tr("The writes were cancelled."));
    // When values are left over, the first of them is taken as the one being written at the error,
    // so it is listed as not sent and also named as possibly written.
    if (!outcome.error.isEmpty() && outcome.not_sent.empty())
        lines.append(tr("The writes stopped: %1").arg(outcome.error));
    else if (!outcome.error.isEmpty())
        lines.append(tr("The writes stopped: %1\n%2 was being written and may have reached the drive: compare again "
                        "to see what it holds.")
                         .arg(outcome.error, outcome.not_sent.front().record->table_number()));
    return lines.join(QLatin1Char('\n'));
}

void take_into_project(const CCommServer::WritePlan &plan)
{
    // The records are shared with the project, so this changes them at once, without any check of
    // its own.
    for (const CCommServer::ParamValue &v : plan)
        v.record->value = v.value;
}
