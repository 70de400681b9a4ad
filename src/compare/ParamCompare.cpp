#include "ParamCompare.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <map>

namespace {

// The value as the table shows it; a parameter the database lacks has no places or unit to go by.
QString value_text(const ParamPtr &record, const std::optional<int> &value)
{
    if (!value)
        return QString();
    return record ? record->_get_value_str(record->get_dp(), *value) : QString::number(*value);
}

std::map<CParamSet::Key, ParamPtr> records_by_key(const CDrive &layout)
{
    std::map<CParamSet::Key, ParamPtr> records;
    for (const ParamList &menu : CCommServer::backup_plan(layout))
        for (const ParamPtr &p : menu)
            records[{p->menu, p->param}] = p;
    return records;
}

std::optional<int> value_in(const CParamSet &set, const CParamSet::Key &key)
{
    const auto found = set.all().find(key);
    return found == set.all().end() ? std::nullopt : std::optional<int>(found->second);
}

} // namespace

std::vector<CParamRow> compare_sets(const CParamSet &a, const CParamSet &b, const CDrive &layout)
{
    const std::map<CParamSet::Key, ParamPtr> records = records_by_key(layout);
    std::map<CParamSet::Key, bool> keys;
    for (const auto &entry : a.all())
        keys[entry.first];
    for (const auto &entry : b.all())
        keys[entry.first];

    std::vector<CParamRow> rows;
    rows.reserve(keys.size());
    for (const auto &entry : keys) {
        const CParamSet::Key &key = entry.first;
        CParamRow row;
        row.menu_id = key.first;
        row.param = key.second;
        row.a = value_in(a, key);
        row.b = value_in(b, key);
        if (!row.a)
            row.kind = CParamRow::ONLY_IN_B;
        else if (!row.b)
            row.kind = CParamRow::ONLY_IN_A;
        else
            row.kind = *row.a == *row.b ? CParamRow::SAME : CParamRow::DIFFERENT;
        const auto found = records.find(key);
        if (found != records.end() && found->second->parent) {
            row.record = found->second;
            row.number = row.record->table_number();
            row.name = row.record->name;
            row.unit = row.record->sz_unit;
        } else {
            row.number = CParameter::log_label_of(key.first, key.second);
        }
        row.a_text = value_text(row.record, row.a);
        row.b_text = value_text(row.record, row.b);
        rows.push_back(std::move(row));
    }
    return rows;
}

CParamCounts count_rows(const std::vector<CParamRow> &rows)
{
    CParamCounts counts;
    for (const CParamRow &row : rows) {
        switch (row.kind) {
        case CParamRow::SAME: ++counts.same; break;
        case CParamRow::DIFFERENT: ++counts.different; break;
        case CParamRow::ONLY_IN_A: ++counts.only_in_a; break;
        case CParamRow::ONLY_IN_B: ++counts.only_in_b; break;
        }
    }
    return counts;
}

CCommServer::WritePlan apply_list(const std::vector<CParamRow> &rows, const std::vector<int> &ticked, bool from_b)
{
    CCommServer::WritePlan plan;
    for (int index : ticked) {
        const CParamRow &row = rows.at(std::size_t(index));
        const std::optional<int> &value = from_b ? row.b : row.a;
        if (row.record && value)
            plan.push_back({row.record, *value});
    }
    return plan;
}

void take_into_project(const CCommServer::WritePlan &plan)
{
    for (const CCommServer::ParamValue &v : plan)
        v.record->value = v.value;
}
