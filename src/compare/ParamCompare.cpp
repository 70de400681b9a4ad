/*
 * Lines up two parameter sets key by key and sorts each pair into a kind for the compare table.
 * compare_sets() gathers the keys of both sets, drops those that CComparedLayout leaves out and
 * builds one row for each of the rest; left_out_of() counts with the same filter, so the two
 * agree. Kinds are judged on raw values, while each text uses its own side's modifiers, so a SAME
 * row can show two different numbers.
 */
#include "ParamCompare.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <set>

namespace {

// What a compare of `layout` shows and what it leaves out.
class CComparedLayout
{
public:
    explicit CComparedLayout(const CDrive &layout)
    {
        const std::vector<int> hidden = layout.rows_hidden_in_tree();
        for (int row = 0; row < layout.rowCount(); ++row) {
            const CMenu *menu = layout.menu_at(row);
            // Not every row of the layout has to have a menu.
            if (!menu)
                continue;
            const bool hidden_row = std::find(hidden.begin(), hidden.end(), row) != hidden.end();
            // The menu number is kept besides the single keys, so that a record of the hidden menu
            // is left out even when the database does not list that parameter.
            if (hidden_row)
                hidden_menus.insert(menu->menu);
            for (const ParamPtr &p : menu->param_list) {
                if (hidden_row || p->read_only())
                    never_shown.insert({p->menu, p->param});
                else
                    shown[{p->menu, p->param}] = p;
            }
        }
    }

    // A key of no menu the database has is kept: the user sees what the file holds beyond it.
    bool leaves_out(const CParamSet::Key &key) const
    {
        return key.first < 0 || hidden_menus.count(key.first) > 0 || never_shown.count(key) > 0;
    }

    // Null for a key the database does not show; compare_sets() then treats the parameter as
    // unknown.
    ParamPtr record(const CParamSet::Key &key) const
    {
        const auto found = shown.find(key);
        return found == shown.end() ? nullptr : found->second;
    }

private:
    std::map<CParamSet::Key, ParamPtr> shown;
    std::set<CParamSet::Key> never_shown;
    std::set<int> hidden_menus;
};

// The value as the table shows it with one side's modifiers; a parameter the database lacks has
// no places or unit to go by.
QString value_text(const ParamPtr &record, const std::optional<int> &value, const DpModifiers &modifiers)
{
    // No value gives an empty text, so that it cannot be mistaken for a zero.
    if (!value)
        return QString();
    return record ? record->_get_value_str(record->dp_with(modifiers), *value) : QString::number(*value);
}

QString not_read_text(const QString &reason)
{
    return QCoreApplication::translate("CParamRow", "not read (%1)").arg(reason);
}

} // namespace

QString CParamRow::shown_text(bool from_b) const
{
    const std::optional<int> &v = value(from_b);
    // For an unread side text() holds the reason, which this fallback passes on unchanged.
    if (!v || !record || record->choices.empty())
        return text(from_b);
    return record->choices.text_of(*v, text(from_b).trimmed());
}

QString CParamRow::choice_name(bool from_b) const
{
    const std::optional<int> &v = value(from_b);
    return v && record ? record->choice_name(*v) : QString();
}

std::vector<CParamRow> compare_sets(const CParamSet &a, const CParamSet &b, const CDrive &layout)
{
    const CComparedLayout compared(layout);
    const DpModifiers a_modifiers = a.modifiers(layout);
    const DpModifiers b_modifiers = b.modifiers(layout);
    // The set merges keys found on both sides and sorts them by menu, then parameter: with (0, 7)
    // and (0, 5) in one set and (0, 5) in the other, the rows are (0, 5) and (0, 7).
    std::set<CParamSet::Key> keys;
    for (const CParamSet *set : {&a, &b}) {
        for (const auto &entry : set->all())
            if (!compared.leaves_out(entry.first))
                keys.insert(entry.first);
        // Unread keys are gathered too; a parameter that failed on one side and is absent from the
        // other would otherwise get no row.
        for (const auto &entry : set->all_unread())
            if (!compared.leaves_out(entry.first))
                keys.insert(entry.first);
    }

    std::vector<CParamRow> rows;
    rows.reserve(keys.size());
    for (const CParamSet::Key &key : keys) {
        CParamRow row;
        row.menu_id = key.first;
        row.param = key.second;
        row.a = a.value_of(key.first, key.second);
        row.b = b.value_of(key.first, key.second);
        const std::optional<QString> a_unread = a.unread_reason(key.first, key.second);
        const std::optional<QString> b_unread = b.unread_reason(key.first, key.second);
        // Tested before the ONLY_IN kinds: a value that one side failed to read would otherwise
        // pass for one that side does not have. A reason counts only where there is no value.
        if ((!row.a && a_unread) || (!row.b && b_unread))
            row.kind = CParamRow::NOT_READ;
        else if (!row.a)
            row.kind = CParamRow::ONLY_IN_B;
        else if (!row.b)
            row.kind = CParamRow::ONLY_IN_A;
        else
            row.kind = *row.a == *row.b ? CParamRow::SAME : CParamRow::DIFFERENT;
        row.record = compared.record(key);
        // A record without a parent is dropped and handled like an unknown parameter: its value is
        // shown as a plain number and CApplyCheck::refusal() turns the row down. This has to
        // precede value_text(), which goes by the record.
        if (row.record && row.record->parent) {
            row.number = row.record->table_number();
            row.name = row.record->name;
            row.unit = row.record->sz_unit;
        } else {
            row.record.reset();
            row.number = CParameter::log_label_of(key.first, key.second);
        }
        // The reason is dereferenced only when there is no value but there is a reason; with
        // neither, the text is empty.
        row.a_text = row.a || !a_unread ? value_text(row.record, row.a, a_modifiers) : not_read_text(*a_unread);
        row.b_text = row.b || !b_unread ? value_text(row.record, row.b, b_modifiers) : not_read_text(*b_unread);
        rows.push_back(std::move(row));
    }
    return rows;
}

int left_out_of(const CParamSet &set, const CDrive &layout)
{
    const CComparedLayout compared(layout);
    // Counts values alone; unread entries that the compare leaves out are not included.
    return int(std::count_if(set.all().begin(), set.all().end(),
                             [&compared](const auto &entry) { return compared.leaves_out(entry.first); }));
}

CParamCounts count_rows(const std::vector<CParamRow> &rows)
{
    CParamCounts counts;
    for (const CParamRow &row : rows) {
        // There is no default case: a new kind needs its own line and counter here, or its rows go
        // uncounted.
        switch (row.kind) {
        case CParamRow::SAME: ++counts.same; break;
        case CParamRow::DIFFERENT: ++counts.different; break;
        case CParamRow::ONLY_IN_A: ++counts.only_in_a; break;
        case CParamRow::ONLY_IN_B: ++counts.only_in_b; break;
        case CParamRow::NOT_READ: ++counts.not_read; break;
        }
    }
    return counts;
}
