/*
 * Reads the drive's parameters and identity registers from an SQLite database, and works out
 * database file names and raw firmware numbers. The loaders go through query_database(), which
 * opens the file read only, feeds the rows to a callback and throws when anything fails. What they
 * return is checked against the register layout, so that the drive can use a parameter's register
 * address as a unique key.
 */
#include "SimParameter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>

namespace {

// Runs one query on the database, read only, and hands every row to `take_row`. Each query has a
// connection of its own, so that loads on several threads never share one.
void query_database(const QString &database_file, const QString &sql, const std::function<void(const QSqlQuery &)> &take_row)
{
    // Checked first so that a missing path, or a folder, gets a message of its own instead of the
    // database driver's.
    if (!QFileInfo(database_file).isFile())
        throw std::runtime_error("parameter database not found: " + database_file.toStdString());

    // The counter is atomic because two threads may load at once. Connection names are global in
    // Qt, and adding one that exists would replace the connection another thread is using.
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("tovo_sim_%1").arg(serial++);
    // Errors are kept as text and thrown only at the end, since a throw at the point of failure
    // would skip removeDatabase() and leave the connection registered.
    QString error;
    {
        // The inner block destroys db, and query before it, ahead of removeDatabase(), which must
        // not be called while an object still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql)) {
                error = query.lastError().text();
            } else {
                while (query.next())
                    take_row(query);
            }
            query.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // A query that fails part way may already have handed over rows, so callers must drop what
    // they collected when this throws.
    if (!error.isEmpty())
        throw std::runtime_error(database_file.toStdString() + ": " + error.toStdString());
}

} // namespace

std::vector<SimParameter> load_sim_parameters(const QString &database_file)
{
    std::vector<SimParameter> parameters;
    query_database(database_file,
                   QStringLiteral("SELECT MenuID, ParamID, DefaultValue, Minimum, Maximum, Signed, Access, "
                                  "MultiLimit, ENName, Dp FROM ParameterTable ORDER BY MenuID, ParamID;"),
                   [&parameters](const QSqlQuery &query) {
                       SimParameter p;
                       p.menu_id = query.value(0).toInt();
                       p.param = query.value(1).toInt();
                       p.default_value = query.value(2).toInt();
                       p.minimum = query.value(3).toInt();
                       p.maximum = query.value(4).toInt();
                       p.is_signed = query.value(5).toInt() != 0;
                       p.access = query.value(6).toInt();
                       p.multi_limit = query.value(7).toInt() != 0;
                       p.english_name = query.value(8).toString();
                       p.dp = query.value(9).toInt();
                       parameters.push_back(p);
                   });

    // Holds the register addresses met so far. Menu 1, parameter 5 gives (1 + 1) * 256 + 5 = 517,
    // and with parameters limited to 255 no two menu and parameter pairs share an address.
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
    // Version 12 is padded to four digits, "V0012". The first arg() fills %1 and both places of
    // %2, and leaves %3 for the number.
    return QStringLiteral("%1%2/%2_Parameters_V%3.db").arg(folder, type).arg(version, 4, 10, QChar('0'));
}

int sim_latest_database_version(const QString &root, const QString &type)
{
    // The type is escaped so that a dot or bracket in it matches only itself, and the anchors keep
    // out names with something before or after, such as a backup copy.
    const QRegularExpression pattern(QStringLiteral("^%1_Parameters_V(\\d+)\\.db$")
                                         .arg(QRegularExpression::escape(type)));
    int latest = -1;
    // A folder that does not exist lists no files, so the result stays -1.
    const QStringList files = QDir(QDir(root).filePath(type)).entryList(QDir::Files);
    for (const QString &file : files) {
        const QRegularExpressionMatch match = pattern.match(file);
        // Versions are compared as numbers, so 10 beats 9 even without leading zeros.
        if (match.hasMatch())
            latest = std::max(latest, match.captured(1).toInt());
    }
    return latest;
}

std::optional<SimIdentity> load_sim_identity(const QString &database_file)
{
    // The table is looked for first because a SELECT on a missing table is a query error, and a
    // database without one is a valid case here.
    bool has_table = false;
    query_database(database_file,
                   QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'IdentityTable';"),
                   [&has_table](const QSqlQuery &) { has_table = true; });
    if (!has_table)
        return std::nullopt;
    SimIdentity identity;
    // The join drops a row whose parameter is not in ParameterTable. Its register then stays -1,
    // and the check after the query reports it.
    query_database(database_file,
                   QStringLiteral("SELECT i.Role, i.MenuID, i.ParamID, p.Dp FROM IdentityTable AS i "
                                  "JOIN ParameterTable AS p ON p.MenuID = i.MenuID AND p.ParamID = i.ParamID;"),
                   [&identity](const QSqlQuery &query) {
                       // The same sum as SimParameter::register_address(); the two must stay
                       // alike, because the drive looks the identity up under that address.
                       const int reg = ((query.value(1).toInt() + 1) << 8) | query.value(2).toInt();
                       if (query.value(0).toString() == QLatin1String("product")) {
                           identity.product_register = reg;
                       } else if (query.value(0).toString() == QLatin1String("firmware")) {
                           identity.firmware_register = reg;
                           identity.firmware_dp = query.value(3).toInt();
                       }
                   });
    if (identity.product_register < 0 || identity.firmware_register < 0)
        throw std::runtime_error(database_file.toStdString() + ": the identity table names no product or no firmware "
                                                               "parameter of the database");
    return identity;
}

int sim_firmware_raw(const QString &text, int dp)
{
    // "1.1" is 1.10: the text is a number, not a pattern of digits.
    static const QRegularExpression decimal(QStringLiteral("^\\d+(\\.\\d+)?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = decimal.match(trimmed);
    // The captured part includes the point, hence the - 1: "1.10" captures ".10" and has 2 places,
    // and "1" captures nothing and has 0.
    const int places = match.hasMatch() && !match.captured(1).isEmpty() ? match.captured(1).size() - 1 : 0;
    const double raw = trimmed.toDouble() * std::pow(10.0, dp);
    // Too many places are refused, not rounded: with dp 2, "1.105" is an error, while "1.1" and
    // "1.10" both give 110. A sign or an exponent already fails the pattern.
    if (!match.hasMatch() || places > dp || raw > 65535.5)
        throw std::invalid_argument(QStringLiteral("a firmware version has at most %1 decimal places and stays within "
                                                   "a register, not \"%2\"")
                                        .arg(dp)
                                        .arg(text)
                                        .toStdString());
    // Multiplying can land just beside the whole number, so the result is rounded, not cut.
    return static_cast<int>(std::lround(raw));
}
