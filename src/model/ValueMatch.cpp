/*
 * Takes raw parameter values out of a drive as plain lists and puts such lists into a drive,
 * matching by menu id and parameter number instead of by position. values_of builds the lists;
 * put_values assigns what fits, then words the reports on the rest and sorts them. That order
 * matters because the texts depend on decimal places, which the values being assigned can
 * themselves change.
 */
#include "ValueMatch.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace {

QString value_text(const CParameter &record, int raw)
{
    return record._get_value_str(record.get_dp(), raw).trimmed();
}

// Reads the texts from the record as it stands at the call, so put_values calls this only once its
// assignments are finished.
CValueMismatch about_record(CValueMismatch::Kind kind, const CDrive &drive, const CParameter &record, int raw)
{
    return {kind,
            drive.name,
            record.menu,
            record.param,
            record.table_number(),
            value_text(record, raw),
            record.get_default_value_str().trimmed(),
            value_text(record, record.minimum),
            value_text(record, record.maximum)};
}

CValueMismatch not_in_database(const CDrive &drive, const CMenuValues &source, const CMenuValues::Value &value)
{
    // The database knows nothing of this parameter, not even its decimal places: the raw number.
    return {CValueMismatch::NOT_IN_DATABASE,
            drive.name,
            source.menu,
            value.param,
            CParameter::table_number_of(source.number_prefix, value.param),
            QString::number(value.value),
            QString(),
            QString(),
            QString()};
}

} // namespace

std::vector<CMenuValues> values_of(const CDrive &drive)
{
    std::vector<CMenuValues> menus;
    for (int row = 0; row < drive.database_menu_count(); ++row) {
        const CMenu *menu = drive.menu_at(row);
        if (!menu)
            continue;
        CMenuValues values{menu->menu, menu->sz_menu_index, {}};
        for (const ParamPtr &p : menu->param_list)
            values.values.push_back({p->param, p->value.load()});
        menus.push_back(std::move(values));
    }
    return menus;
}

std::vector<CValueMismatch> put_values(CDrive &drive, const std::vector<CMenuValues> &values, LimitCheck check)
{
    std::map<int, CMenu *> database_menus;
    for (int row = 0; row < drive.database_menu_count(); ++row)
        if (CMenu *menu = drive.menu_at(row))
            database_menus.emplace(menu->menu, menu);

    std::vector<CValueMismatch> mismatches;
    // Texts are made once every value is in: a decimal-place modifier put later changes how the
    // values before it read.
    struct Pending
    {
        CValueMismatch::Kind kind;
        const CParameter *record;
        int raw;
    };
    std::vector<Pending> pending;
    std::set<int> named_menus;
    for (const CMenuValues &source : values) {
        named_menus.insert(source.menu);
        const auto found = database_menus.find(source.menu);
        CMenu *menu = found == database_menus.end() ? nullptr : found->second;

        // Stays empty when the drive lacks this menu, so the loop below reports the source's
        // values for it as not in the database.
        std::unordered_map<int, CParameter *> records;
        if (menu)
            for (const ParamPtr &p : menu->param_list)
                records.emplace(p->param, p.get());
        std::set<int> given;
        for (const CMenuValues::Value &value : source.values) {
            const auto record = records.find(value.param);
            if (record == records.end()) {
                mismatches.push_back(not_in_database(drive, source, value));
                continue;
            }
            CParameter &target = *record->second;
            // Marked before the limit check, so that a refused value is reported once as
            // OUTSIDE_LIMITS and not a second time as NOT_IN_SOURCE. The limits themselves are
            // accepted: with a minimum of 0 and a maximum of 50, a raw 50 is stored and 51 goes to
            // pending.
            given.insert(value.param);
            if (check == LimitCheck::WITHIN_LIMITS && (value.value < target.minimum || value.value > target.maximum))
                pending.push_back({CValueMismatch::OUTSIDE_LIMITS, &target, value.value});
            else
                target.value = value.value;
        }
        if (menu)
            for (const ParamPtr &p : menu->param_list)
                if (!given.count(p->param))
                    pending.push_back({CValueMismatch::NOT_IN_SOURCE, p.get(), 0});
    }
    for (const auto &[id, menu] : database_menus)
        if (!named_menus.count(id))
            for (const ParamPtr &p : menu->param_list)
                pending.push_back({CValueMismatch::NOT_IN_SOURCE, p.get(), 0});
    // A refused value was not stored, so its report needs the raw number carried along. For
    // NOT_IN_SOURCE the carried 0 is only a filler, and the value the record holds now is shown.
    for (const Pending &p : pending)
        mismatches.push_back(about_record(p.kind, drive, *p.record,
                                          p.kind == CValueMismatch::NOT_IN_SOURCE ? p.record->value.load() : p.raw));

    // Reports on parameters without a record were added first and the pending ones after them, so
    // it takes this sort to bring the entries of one menu together.
    std::stable_sort(mismatches.begin(), mismatches.end(), [](const CValueMismatch &a, const CValueMismatch &b) {
        return a.menu != b.menu ? a.menu < b.menu : a.param < b.param;
    });
    return mismatches;
}
