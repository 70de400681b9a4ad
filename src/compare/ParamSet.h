#pragma once

#include "CommServer.h"
#include "Parameter.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>

class CDrive;
class QIODevice;

// The values of one drive type and version, keyed by database menu ID and parameter number, with
// where they came from. Read-only parameters are never part of a set: a backup leaves them out,
// and nothing could be applied to them.
class CParamSet
{
public:
    using Key = std::pair<int, int>;

    CParamSet() = default;
    explicit CParamSet(QString source) : source(std::move(source)) {}

    // The menus of `drive` the tree shows, in the drive's order: what a compare reads and shows.
    static CCommServer::BackupPlan shown_plan(const CDrive &drive);

    // What the project holds for `drive` (for the active drive, what was last polled).
    static CParamSet project_values(const CDrive &drive, const QString &source);
    static CParamSet defaults(const CDrive &drive, const QString &source);
    // The values a compare read got from the drive.
    static CParamSet from_drive_read(const CCommServer::ReadOutcome &read, const QString &source);
    // The records of a backup file, open for reading. Values of the signed parameters of `layout`
    // are taken back from their 16-bit pattern; records that `layout` lacks are kept as written.
    // Read by BackupFile::read: a file with a bad line throws BackupFile::BadFile naming it.
    static CParamSet from_backup(QIODevice &file, const CDrive &layout, const QString &source);

    void set(int menu_id, int param, int value) { values[{menu_id, param}] = value; }
    std::optional<int> value_of(int menu_id, int param) const;
    // A value the source has but could not give (a drive's read that failed), with the reason in
    // the user's words: the compare must not take it for a parameter the source lacks.
    void set_unread(int menu_id, int param, const QString &reason) { unread[{menu_id, param}] = reason; }
    std::optional<QString> unread_reason(int menu_id, int param) const;
    const std::map<Key, QString> &all_unread() const { return unread; }
    // The decimal-place modifiers these values give `layout`'s parameters: the set's own values of
    // the modifier parameters, and where the set lacks one, the drive's current value.
    DpModifiers modifiers(const CDrive &layout) const;
    const std::map<Key, int> &all() const { return values; }
    const QString &name() const { return source; }

private:
    QString source;
    std::map<Key, int> values;
    std::map<Key, QString> unread;
};
