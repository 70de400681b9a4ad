/*
 * Reads from a parameter database which product and firmware values it is made for, and picks the
 * installed databases that fit a drive. CIdentityRule::read() opens one file on a connection of
 * its own and ends in one of three ways: a checked rule, nothing when the file has no
 * IdentityTable, or an exception when something in it is broken. databases_fitting() and
 * family_identity_registers() apply it to the same walk over the installed files, so a single
 * broken database ends either search with an exception.
 */
#include "DriveIdentity.h"

#include "DriveDatabase.h"
#include "Parameter.h"
#include "SqlInteger.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

[[noreturn]] void throw_broken(const QString &db_path, const QString &what)
{
    throw std::runtime_error(QStringLiteral("Parameter database %1: %2")
                                 .arg(QDir::toNativeSeparators(db_path), what)
                                 .toStdString());
}

// One read-only connection of its own for the time of one read, so that reads on several threads
// never share one; the connection is removed only after every handle of it is gone.
class ReadOnlyConnection
{
public:
    explicit ReadOnlyConnection(const QString &db_path)
        : name(QStringLiteral("tovo_identity_%1").arg(serial++))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(db_path);
        // The option must be set before open(), which is when it takes effect.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw_broken(db_path, QStringLiteral("cannot be opened (%1)").arg(db.lastError().text()));
    }
    ~ReadOnlyConnection()
    {
        {
            // The inner block ends the life of this handle before removeDatabase(), which needs
            // the connection to be out of use. The false argument keeps the lookup from opening
            // the connection again.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // A copy would carry the same name, and the first of the two to be destroyed would remove the
    // connection under the other.
    ReadOnlyConnection(const ReadOnlyConnection &) = delete;
    ReadOnlyConnection &operator=(const ReadOnlyConnection &) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

private:
    // Connection names are shared by the whole process, so the counter is atomic: two threads
    // reading at once still get different names.
    static std::atomic<unsigned> serial;
    QString name;
};

std::atomic<unsigned> ReadOnlyConnection::serial{0};

void exec_or_throw(QSqlQuery &query, const QString &sql, const QString &db_path)
{
    if (!query.exec(sql))
        throw_broken(db_path, QStringLiteral("cannot be read (%1)").arg(query.lastError().text()));
}

// Returns the column as an int from low to high, both included, or throws a message naming the
// row, the column and the text found. NULL is refused like any other wrong value.
int column_in(const QSqlQuery &query, int index, const char *column, int low, int high, const QString &db_path,
              int row)
{
    // Held in 64 bits until the range is checked, so that a huge value is refused and not cut down
    // to one that seems to fit.
    qint64 n = 0;
    const QVariant value = query.value(index);
    if (value.isNull() || !exact_integer(value, n) || n < low || n > high)
        throw_broken(db_path, QStringLiteral("IdentityTable row %1: column %2 holds '%3', expected an integer from %4 to %5")
                                  .arg(row)
                                  .arg(QLatin1String(column), value.isNull() ? QStringLiteral("NULL") : value.toString())
                                  .arg(low)
                                  .arg(high));
    return static_cast<int>(n);
}

bool in_any(const std::vector<CIdentityRule::Range> &ranges, int value)
{
    // Both ends belong to the range, and a value that lies in one range is enough. Without ranges
    // nothing fits.
    return std::any_of(ranges.begin(), ranges.end(),
                       [value](const CIdentityRule::Range &r) { return r.first <= value && value <= r.second; });
}

// Every installed database file, as its type, version and path, in the order of the types and
// their version entries.
void for_each_installed_database(const QString &root,
                                 const std::function<void(const QString &, int, const QString &)> &visit)
{
    for (const QString &type : database_types(root)) {
        QList<int> seen;
        for (const QString &entry : database_version_entries(root, type)) {
            const std::optional<int> version = version_of_entry(entry);
            // The same version can turn up twice, through a subfolder or as V2 beside V0002, and
            // is visited once.
            if (!version || seen.contains(*version))
                continue;
            seen << *version;
            // The path is rebuilt from type and version and need not be where the entry was found.
            // A version that exists only in a subfolder, or under a name not padded to four
            // digits, is dropped by the check for a file.
            const QString path = db_file_path(root, type, *version);
            if (QFileInfo(path).isFile())
                visit(type, *version, path);
        }
    }
}

} // namespace

std::optional<CIdentityRule> CIdentityRule::read(const QString &db_path)
{
    // Opening read-only never creates the file: a missing one fails here instead of reading empty.
    if (!QFileInfo(db_path).isFile())
        throw_broken(db_path, QStringLiteral("does not exist"));
    ReadOnlyConnection connection(db_path);
    // Declared after the connection and so destroyed before it, on a return as well as on an
    // exception; the connection is then removed with no query left on it.
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    exec_or_throw(query,
                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'IdentityTable'"),
                  db_path);
    // No IdentityTable means the database makes no statement about drives, which is a normal
    // result and no error.
    if (!query.next() || query.value(0).toInt() == 0)
        return std::nullopt;

    // The firmware's decimal places are those of its parameter, so that the version reads as the
    // drive's own display shows it; a register that is no parameter of the database is a broken row.
    exec_or_throw(query,
                  QStringLiteral("SELECT i.Role, i.MenuID, i.ParamID, i.Minimum, i.Maximum, p.Dp "
                                 "FROM IdentityTable AS i LEFT JOIN ParameterTable AS p "
                                 "ON p.MenuID = i.MenuID AND p.ParamID = i.ParamID ORDER BY i.rowid"),
                  db_path);
    CIdentityRule rule;
    std::optional<int> product_register;
    std::optional<int> firmware_register;
    int row = 0;
    while (query.next()) {
        // Counted from 1 in rowid order for the messages; it is not the rowid itself, which may
        // have gaps.
        ++row;
        const QString role = query.value(0).toString();
        const bool product = role == QLatin1String("product");
        if (!product && role != QLatin1String("firmware"))
            throw_broken(db_path, QStringLiteral("IdentityTable row %1: role '%2' is neither 'product' nor 'firmware'")
                                      .arg(row)
                                      .arg(role));
        const int menu = column_in(query, 1, "MenuID", 0, 126, db_path, row);
        const int param = column_in(query, 2, "ParamID", 0, 255, db_path, row);
        const int low = column_in(query, 3, "Minimum", 0, 65535, db_path, row);
        // The row's own minimum is the lower limit here, so a reversed range is refused: with
        // Minimum 100, a Maximum of 50 is reported as expected from 100 to 65535.
        const int high = column_in(query, 4, "Maximum", low, 65535, db_path, row);
        // The LEFT JOIN keeps a row whose register has no match in ParameterTable and leaves Dp
        // NULL, so it can be reported here; an inner join would drop it silently. A parameter
        // whose own Dp is NULL is refused as well.
        if (query.value(5).isNull())
            throw_broken(db_path, QStringLiteral("IdentityTable row %1: register %2.%3 is no parameter of the database")
                                      .arg(row)
                                      .arg(menu)
                                      .arg(param));
        const int dp = column_in(query, 5, "Dp", 0, 9, db_path, row);
        const int reg = CParameter::register_address_of(menu, param);
        // A reference to the register of this row's role, so that the check and the assignment
        // below serve both roles.
        std::optional<int> &known = product ? product_register : firmware_register;
        // A role may have several rows, each adding a range, but all of them must name the same
        // register, since a rule keeps just one for each role.
        if (known && *known != reg)
            throw_broken(db_path, QStringLiteral("IdentityTable row %1: the %2 is read from two registers")
                                      .arg(row)
                                      .arg(role));
        known = reg;
        if (product) {
            rule.product_ranges.emplace_back(low, high);
        } else {
            rule.firmware_ranges.emplace_back(low, high);
            rule.identity_registers.firmware_dp = dp;
        }
    }
    // Reached with an empty table too, which is therefore an error, unlike a missing one. When
    // both roles are missing, the message names the product.
    if (!product_register || !firmware_register)
        throw_broken(db_path, QStringLiteral("IdentityTable names no %1 register")
                                  .arg(product_register ? QStringLiteral("firmware") : QStringLiteral("product")));
    rule.identity_registers.product = *product_register;
    rule.identity_registers.firmware = *firmware_register;
    return rule;
}

const IdentityRegisters &CIdentityRule::registers() const
{
    return identity_registers;
}

bool CIdentityRule::fits(const DriveIdentity &identity) const
{
    // The ranges of the two roles are not paired: any product range goes with any firmware range.
    return in_any(product_ranges, identity.product) && in_any(firmware_ranges, identity.firmware);
}

const std::vector<CIdentityRule::Range> &CIdentityRule::products() const
{
    return product_ranges;
}

const std::vector<CIdentityRule::Range> &CIdentityRule::firmwares() const
{
    return firmware_ranges;
}

QString firmware_text(int raw, int dp)
{
    if (dp <= 0)
        return QString::number(raw);
    // Padding to one digit more than the decimal places guarantees a digit before the point: 5
    // with two places becomes 005 and then 0.05, and 1234 becomes 12.34. The sign is taken off
    // first so that it does not count as a digit, which makes -5 read -0.05.
    const QString digits = QString::number(std::abs(raw)).rightJustified(dp + 1, QLatin1Char('0'));
    return (raw < 0 ? QStringLiteral("-") : QString()) + digits.left(digits.size() - dp) + QLatin1Char('.')
        + digits.right(dp);
}

std::vector<DatabaseChoice> databases_fitting(const QString &root, const DriveIdentity &identity)
{
    std::vector<DatabaseChoice> choices;
    for_each_installed_database(root, [&](const QString &type, int version, const QString &path) {
        const std::optional<CIdentityRule> rule = CIdentityRule::read(path);
        // A database without a rule is left out: it cannot be said to fit.
        if (rule && rule->fits(identity))
            choices.push_back({type, version});
    });
    // Highest version first. The sort is stable, so equal versions of different types stay in the
    // order of database_types(): Tovo200 version 3 comes before Tovo300 version 3, and both before
    // any version 2.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const DatabaseChoice &a, const DatabaseChoice &b) { return a.version > b.version; });
    return choices;
}

std::optional<IdentityRegisters> family_identity_registers(const QString &root)
{
    std::optional<IdentityRegisters> family;
    QString first_path;
    for_each_installed_database(root, [&](const QString &, int, const QString &path) {
        const std::optional<CIdentityRule> rule = CIdentityRule::read(path);
        // A database without a rule has no say in which registers the family uses.
        if (!rule)
            return;
        // The first rule found sets the registers, and every later one is compared with it; its
        // path is kept for the message about a mismatch.
        if (!family) {
            family = rule->registers();
            first_path = path;
        } else if (*family != rule->registers()) {
            throw std::runtime_error(
                QStringLiteral("The parameter databases %1 and %2 name different identity registers")
                    .arg(QDir::toNativeSeparators(first_path), QDir::toNativeSeparators(path))
                    .toStdString());
        }
    });
    // Empty when none of the installed databases has an IdentityTable.
    return family;
}
