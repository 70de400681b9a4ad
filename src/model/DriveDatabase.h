#pragma once

#include <QString>

#include <functional>

class CDrive;

// Drive types arrive in project files from anywhere, and a type names a folder under the database
// root: only a plain folder name may do that (not empty, not "." or "..", no separator, no drive
// letter, nothing absolute, no control characters).
bool is_plain_type_name(const QString &type);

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
