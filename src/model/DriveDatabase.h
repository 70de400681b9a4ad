#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CDrive;

// Drive types arrive in project files from anywhere, and a type names a folder under the database
// root: only a plain folder name may do that (not empty, not "." or "..", no separator, no drive
// letter, nothing absolute, no control characters).
bool is_plain_type_name(const QString &type);

// The types every installation offers, whether their folders exist or not.
extern const QStringList BUILT_IN_DRIVE_TYPES;

// The drive types to choose from under the database root: the built-in ones, then every folder
// whose name is a plain type name, by name. Throws std::runtime_error when the root cannot be listed.
QStringList database_types(const QString &root);

// The version entries ("V0001", …) of the type's database files, found in its folder and the
// folders below it; none for a type that is not a plain folder name or has no folder.
QStringList database_version_entries(const QString &root, const QString &type);

// The index in `entries` of the highest version, which a new drive is offered first; -1 when none
// is a version entry.
int newest_version_index(const QStringList &entries);

// The number of a version entry ("V0002" gives 2); nothing for an entry without digits after its
// first character.
std::optional<int> version_of_entry(const QString &entry);

// root + type + "/" + type + "_Parameters_V%04d.db"; the empty text for a type that is not a plain
// folder name, which callers treat like a database that does not exist.
QString db_file_path(const QString &root, const QString &type, int version);

// Reads the menus and parameters of the database at `db_path` in `language` and makes them the
// drive's children (replacing any it had), then builds its status poll list and status menu.
// Every failed query is passed to `report_db_error` as it happens and reading goes on with what
// was read. A broken row (see CTovoParamDBInterface) throws std::runtime_error and leaves the drive
// as it was. A database with fewer than 17 menus or without parameters 27/28 in its third menu is
// attached as it is; the missing modifiers then stay 0.
void load_drive_from_database(CDrive &drive, const QString &db_path, const QString &language,
                              const std::function<void(const QString &)> &report_db_error);
