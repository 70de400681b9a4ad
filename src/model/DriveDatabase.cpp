#include "DriveDatabase.h"

#include "Drive.h"
#include "Menu.h"
#include "TovoParamDBInterface.h"

#include <QDir>

#include <stdexcept>

bool is_plain_type_name(const QString &type)
{
    if (type.isEmpty() || type == QLatin1String(".") || type == QLatin1String("..") || QDir::isAbsolutePath(type))
        return false;
    for (const QChar c : type)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    return true;
}

QString db_file_path(const QString &root, const QString &type, int version)
{
    if (!is_plain_type_name(type))
        return QString();
    return QString::asprintf("%s%s/%s_Parameters_V%04d.db", qUtf8Printable(root), qUtf8Printable(type),
                             qUtf8Printable(type), version);
}

void load_drive_from_database(CDrive &drive, const QString &db_path, const QString &language,
                              const std::function<void(const QString &)> &report_db_error)
{
    if (!report_db_error)
        throw std::invalid_argument("load_drive_from_database needs a receiver for database errors");

    CTovoParamDBInterface reader(nullptr, db_path, language);
    QObject::connect(&reader, &CTovoParamDBInterface::db_err_signal, &reader, report_db_error);

    MenuList menus = reader.get_menu_list();
    for (const auto &menu : menus)
        menu->param_list = reader.get_param_list(*menu);

    // Only now that everything was read does the drive change, so a broken row leaves it whole.
    drive.remove_menus();
    for (auto &menu : menus)
        drive.appendRow(menu.release());
    drive.initiate_status_poll_list();
}
