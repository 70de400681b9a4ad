/*
 * Makes drives with the menus of their parameter database, either one from a type and version or
 * those of a project, and looks up records in them. Both ways go through load(), which turns a
 * missing or broken database into a CCliFailure: a single drive passes that failure on, while a
 * project read leaves the drive out and continues. Loaded drives hang in the tree, so the
 * references handed out last as long as this object.
 */
#include "CliDrives.h"

#include "CliFailure.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "Menu.h"
#include "Parameter.h"
#include "ProjectFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

CCliDrives::CCliDrives(QString db_root, QString language, Report report)
    : db_root(std::move(db_root))
    , language(std::move(language))
    , report(std::move(report))
{
}

// Compares versions as numbers, so 10 beats 9. Entries without a version, or whose database file
// does not exist, are passed over; -1 means nothing was found.
int CCliDrives::newest_version(const QString &type) const
{
    int newest = -1;
    for (const QString &entry : database_version_entries(db_root, type)) {
        const std::optional<int> version = version_of_entry(entry);
        if (version && QFileInfo(db_file_path(db_root, type, *version)).isFile())
            newest = std::max(newest, *version);
    }
    return newest;
}

void CCliDrives::load(CDrive &drive)
{
    const QString path = db_file_path(db_root, drive.type, drive.db_version);
    // An empty path has nothing to show the user, so the message then names the database root
    // instead.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw CCliFailure(CliExit::FILE_ERROR,
                          tr("There is no parameter database for type %1, version %2 (looked for %3).")
                              .arg(drive.type)
                              .arg(drive.db_version)
                              .arg(QDir::toNativeSeparators(path.isEmpty() ? db_root : path)));
    try {
        load_drive_from_database(drive, path, language, report);
    } catch (const std::runtime_error &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("The parameter database %1 is broken: %2")
                                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
}

CDrive &CCliDrives::from_database(const QString &type, int version, int address)
{
    if (version < 0)
        version = newest_version(type);
    if (version < 0)
        throw CCliFailure(CliExit::FILE_ERROR, tr("There is no parameter database for type %1 in %2.")
                                                   .arg(type, QDir::toNativeSeparators(db_root)));
    // The unique_ptr frees the drive if load() throws, so a drive without its menus never reaches
    // the tree.
    auto drive = std::make_unique<CDrive>(type, address, version);
    load(*drive);
    drive->update_name();
    tree.appendRow(drive.get());
    // The tree has owned the drive since appendRow(); release() only keeps the unique_ptr from
    // deleting it a second time.
    return *drive.release();
}

// The path is not compared on later calls: one object serves one project, and port gets its
// settings on the first read only.
void CCliDrives::read_project(const QString &path, CSerialPort &port)
{
    if (project_read)
        return;
    project_read = true;
    try {
        // A CCliFailure from load() costs just the one drive, whereas a ReadError ends the whole
        // read.
        ProjectFile::read(path, port, [this](CDrive *drive) {
            try {
                load(*drive);
            } catch (const CCliFailure &) {
                // Left outside the tree: the reader names the drive whose database is missing.
                return;
            }
            tree.appendRow(drive);
        });
    } catch (const ProjectFile::ReadError &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("Cannot read the project %1: %2")
                                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
}

std::vector<int> CCliDrives::project_nodes(const QString &path, CSerialPort &port)
{
    read_project(path, port);
    std::vector<int> nodes;
    for (int row = 0; row < tree.rowCount(); ++row) {
        const CDrive *drive = as_drive(tree.item(row));
        // Nodes 2, 1, 2 give 2, 1: the first occurrence sets the place.
        if (drive && std::find(nodes.begin(), nodes.end(), drive->address) == nodes.end())
            nodes.push_back(drive->address);
    }
    return nodes;
}

CDrive &CCliDrives::from_project(const QString &path, CSerialPort &port, int address)
{
    read_project(path, port);
    for (int row = 0; row < tree.rowCount(); ++row) {
        CDrive *drive = as_drive(tree.item(row));
        // If two drives share an address, the first in project order is returned.
        if (drive && drive->address == address)
            return *drive;
    }
    throw CCliFailure(CliExit::USAGE, tr("The project %1 has no drive at node %2.")
                                          .arg(QDir::toNativeSeparators(path))
                                          .arg(address));
}

ParamPtr CCliDrives::find(const CDrive &drive, const QString &number)
{
    for (int row = 0; row < drive.rowCount(); ++row) {
        const CMenu *menu = drive.menu_at(row);
        if (!menu)
            continue;
        // The log label counts only for records with a negative menu; for others the table number
        // alone decides. The first match in menu order wins.
        for (const ParamPtr &p : menu->param_list)
            if (p->table_number().compare(number, Qt::CaseInsensitive) == 0
                || (p->menu < 0 && p->log_label().compare(number, Qt::CaseInsensitive) == 0))
                return p;
    }
    return nullptr;
}
