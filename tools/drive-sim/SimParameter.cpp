#include "SimParameter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <set>
#include <stdexcept>

std::vector<SimParameter> load_sim_parameters(const QString &database_file)
{
    if (!QFileInfo(database_file).isFile())
        throw std::runtime_error("parameter database not found: " + database_file.toStdString());

    // Each load has a connection of its own, so that loads on several threads never share one.
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("tovo_sim_%1").arg(serial++);
    std::vector<SimParameter> parameters;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT MenuID, ParamID, DefaultValue, Minimum, Maximum, Signed, Access, "
                                           "MultiLimit FROM ParameterTable ORDER BY MenuID, ParamID;"))) {
                error = query.lastError().text();
            } else {
                while (query.next()) {
                    SimParameter p;
                    p.menu_id = query.value(0).toInt();
                    p.param = query.value(1).toInt();
                    p.default_value = query.value(2).toInt();
                    p.minimum = query.value(3).toInt();
                    p.maximum = query.value(4).toInt();
                    p.is_signed = query.value(5).toInt() != 0;
                    p.access = query.value(6).toInt();
                    p.multi_limit = query.value(7).toInt() != 0;
                    parameters.push_back(p);
                }
            }
            query.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw std::runtime_error(database_file.toStdString() + ": " + error.toStdString());

    std::set<int> seen;
    for (const SimParameter &p : parameters) {
        // The top bit of the wire menu byte is the store flag, so database IDs stay below 127.
        if (p.menu_id < 0 || p.menu_id > 126 || p.param < 0 || p.param > 255)
            throw std::runtime_error(database_file.toStdString() + ": parameter " + std::to_string(p.menu_id) + "."
                                     + std::to_string(p.param) + " cannot be addressed by a register");
        if (!seen.insert(p.register_address()).second)
            throw std::runtime_error(database_file.toStdString() + ": parameter " + std::to_string(p.menu_id) + "."
                                     + std::to_string(p.param) + " is listed twice");
    }
    return parameters;
}

QString sim_database_path(const QString &root, const QString &type, int version)
{
    const QString folder = root.endsWith('/') ? root : root + '/';
    return QStringLiteral("%1%2/%2_Parameters_V%3.db").arg(folder, type).arg(version, 4, 10, QChar('0'));
}

int sim_latest_database_version(const QString &root, const QString &type)
{
    const QRegularExpression pattern(QStringLiteral("^%1_Parameters_V(\\d+)\\.db$")
                                         .arg(QRegularExpression::escape(type)));
    int latest = -1;
    const QStringList files = QDir(QDir(root).filePath(type)).entryList(QDir::Files);
    for (const QString &file : files) {
        const QRegularExpressionMatch match = pattern.match(file);
        if (match.hasMatch())
            latest = std::max(latest, match.captured(1).toInt());
    }
    return latest;
}
