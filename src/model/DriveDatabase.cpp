/*
 * Finds the parameter databases under a root folder and loads one of them into a drive. Types are
 * folder names and versions come from file names, so nothing is opened until
 * load_drive_from_database(). Paths are built by plain concatenation, so the root passed in must
 * end with a separator. A type goes into a path only after is_plain_type_name() has accepted it.
 */
#include "DriveDatabase.h"

#include "Drive.h"
#include "Menu.h"
#include "TovoParamDBInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace {

// Versions are listed folder by folder, each folder's files before its subfolders, by name; hidden
// ones count like any other. The canonical paths already walked stop a symbolic link that points
// back up the tree.
void collect_version_entries(const QString &folder, QSet<QString> &walked, QStringList &entries)
{
    // The canonical path is empty for a folder that does not exist, which is how a type without a
    // folder yields no entries.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || walked.contains(canonical))
        return;
    walked.insert(canonical);

    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString file_name = file.fileName();
        if (!file_name.endsWith(QLatin1String(".db"), Qt::CaseSensitive))
            continue;
        // The version is the third piece between underscores: Tovo200_Parameters_V0002.db loses
        // its last three characters and splits into Tovo200, Parameters and V0002. Names with
        // fewer pieces are passed over.
        const QStringList pieces = file_name.chopped(3).split(QLatin1Char('_'));
        if (pieces.size() >= 3)
            entries << pieces.at(2);
    }
    for (const QFileInfo &sub : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        collect_version_entries(sub.filePath(), walked, entries);
}

} // namespace

const QStringList BUILT_IN_DRIVE_TYPES{QStringLiteral("Tovo200"), QStringLiteral("Tovo300")};

bool is_plain_type_name(const QString &type)
{
    if (type.isEmpty() || type == QLatin1String(".") || type == QLatin1String("..") || QDir::isAbsolutePath(type))
        return false;
    // Refusing the colon keeps out drive letters, also in forms such as C:name that are not
    // absolute.
    for (const QChar c : type)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return true;
}

QStringList database_types(const QString &root)
{
    const QFileInfo folder(root);
    if (!folder.isDir())
        throw std::runtime_error(QStringLiteral("The database folder %1 does not exist")
                                     .arg(QDir::toNativeSeparators(folder.absoluteFilePath()))
                                     .toStdString());
    if (!folder.isReadable())
        throw std::runtime_error(QStringLiteral("The database folder %1 cannot be listed")
                                     .arg(QDir::toNativeSeparators(folder.absoluteFilePath()))
                                     .toStdString());
    QStringList types = BUILT_IN_DRIVE_TYPES;
    for (const QFileInfo &entry : QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString type = entry.fileName();
        // The built-in types are already in the list, so their folders do not add them a second
        // time.
        if (is_plain_type_name(type) && !types.contains(type))
            types.append(type);
    }
    return types;
}

QStringList database_version_entries(const QString &root, const QString &type)
{
    if (!is_plain_type_name(type))
        return {};
    QSet<QString> walked;
    QStringList entries;
    collect_version_entries(root + type, walked, entries);
    return entries;
}

int newest_version_index(const QStringList &entries)
{
    int newest = -1;
    std::optional<int> highest;
    for (int i = 0; i < entries.size(); ++i) {
        const std::optional<int> version = version_of_entry(entries[i]);
        // Only a strictly higher version replaces the one held, so of two equal entries the first
        // keeps its index.
        if (version && (!highest || *version > *highest)) {
            highest = version;
            newest = i;
        }
    }
    return newest;
}

std::optional<int> version_of_entry(const QString &entry)
{
    // The first character is dropped whatever it is; only the rest has to be digits.
    const QString digits = entry.mid(1);
    // Nine digits give at most 999999999, which fits an int, so the conversion at the end cannot
    // overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return digits.toInt();
}

QString db_file_path(const QString &root, const QString &type, int version)
{
    if (!is_plain_type_name(type))
        return QString();
    // The version is padded to four digits, so version 12 of Tovo200 becomes
    // Tovo200/Tovo200_Parameters_V0012.db below the root; longer numbers are not cut. asprintf()
    // takes its %s arguments as UTF-8, hence the conversions.
    return QString::asprintf("%s%s/%s_Parameters_V%04d.db", qUtf8Printable(root), qUtf8Printable(type),
                             qUtf8Printable(type), version);
}

void load_drive_from_database(CDrive &drive, const QString &db_path, const QString &language,
                              const std::function<void(const QString &)> &report_db_error)
{
    if (!report_db_error)
        throw std::invalid_argument("load_drive_from_database needs a receiver for database errors");

    CTovoParamDBInterface reader(nullptr, db_path, language);
    // Connected before the first read, so that errors of the menu query are reported too.
    QObject::connect(&reader, &CTovoParamDBInterface::db_err_signal, &reader, report_db_error);

    MenuList menus = reader.get_menu_list();
    for (const auto &menu : menus)
        menu->param_list = reader.get_param_list(*menu);

    // Only now that everything was read does the drive change, so a broken row leaves it whole.
    drive.remove_menus();
    // release() gives up the menu because appendRow() makes the drive its owner; keeping both
    // owners would delete it twice.
    for (auto &menu : menus)
        drive.appendRow(menu.release());
    // Needs the new menus in place, since it looks for the modifier records in them.
    drive.initiate_status_poll_list();
}
