#include "ParamSet.h"

#include "BackupFile.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <QIODevice>

#include <functional>
#include <set>

namespace {

void for_each_storable(const CDrive &drive, const std::function<void(const CParameter &)> &visit)
{
    for (const ParamList &menu : CCommServer::backup_plan(drive))
        for (const ParamPtr &p : menu)
            if (!p->read_only())
                visit(*p);
}

} // namespace

CParamSet CParamSet::project_values(const CDrive &drive, const QString &source)
{
    CParamSet set(source);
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
    return set;
}

CParamSet CParamSet::from_backup(QIODevice &file, const CDrive &layout, const QString &source)
{
    std::set<Key> signed_records;
    for_each_storable(layout, [&signed_records](const CParameter &p) {
        if (p.is_signed)
            signed_records.insert({p.menu, p.param});
    });
    CParamSet set(source);
    for (const BackupFile::Entry &record : BackupFile::read(file)) {
        int value = record.value;
        if (signed_records.count({record.menu_id(), record.param}) && value > 0x7FFF)
            value -= 0x10000;
        set.set(record.menu_id(), record.param, value);
    }
    return set;
}
