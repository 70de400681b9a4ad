/*
 * Reads menus, parameters, unit labels and named choices from an SQLite parameter database. The
 * connection is opened by the first read and stays open until the object is destroyed. Failures to
 * open or query are reported through db_err_signal and leave the result empty or incomplete, while
 * a broken value in a row throws std::runtime_error naming the place. Reading a menu's parameters
 * also fetches the unit labels, once per object, and then attaches the choices.
 */
#include "TovoParamDBInterface.h"

#include "Menu.h"
#include "Parameter.h"
#include "SqlInteger.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <map>
#include <limits>
#include <stdexcept>

namespace {

QString next_connection_name()
{
    // Qt finds connections by name, and adding one under a name in use replaces the earlier one,
    // so each reader takes a fresh number.
    static std::atomic<unsigned> serial{0};
    return QStringLiteral("tovo_param_db_%1").arg(serial++);
}

// Where a broken value sits, for the message of the error that stops the attach.
struct RowPlace
{
    // Only a reference, so a RowPlace must not outlive the path string it was made from.
    const QString &db_path;
    QString row;
};

[[noreturn]] void throw_bad_value(const RowPlace &place, const char *column, const QVariant &value,
                                  const QString &expected)
{
    const QString shown = value.isNull() ? QStringLiteral("NULL")
                                         : QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    throw std::runtime_error(QStringLiteral("Parameter database %1, %2: column %3 holds %4, expected %5")
                                 .arg(place.db_path, place.row, QLatin1String(column), shown, expected)
                                 .toStdString());
}

int integer_column(const QSqlQuery &query, int index, const char *column, const RowPlace &place,
                   qint64 low = std::numeric_limits<int>::min(), qint64 high = std::numeric_limits<int>::max())
{
    const QVariant value = query.value(index);
    qint64 n = 0;
    // NULL is refused like any other non-integer. The default bounds are those of int, which keeps
    // the cast below lossless.
    if (value.isNull() || !exact_integer(value, n) || n < low || n > high)
        throw_bad_value(place, column, value, QStringLiteral("an integer from %1 to %2").arg(low).arg(high));
    return static_cast<int>(n);
}

bool flag_column(const QSqlQuery &query, int index, const char *column, const RowPlace &place)
{
    // Any nonzero integer counts as set; NULL or text that is no number throws.
    return integer_column(query, index, column, place) != 0;
}

QString text_column(const QSqlQuery &query, int index)
{
    const QVariant value = query.value(index);
    // Unlike the integer columns, a NULL text is accepted and read as empty.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

CTovoParamDBInterface::CTovoParamDBInterface(QObject *parent, const QString &param_file_path,
                                             const QString &language)
    : CParamDBInterface(parent, param_file_path)
    , language(language)
    , connection_name(next_connection_name())
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name);
    db.setDatabaseName(param_file_path);
    // Opened read-only, so a wrong path fails to open instead of creating an empty database.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // Only the exact text "zh_CN" selects the Chinese columns; any other language reads the
    // English ones.
    const bool chinese = language == QLatin1String("zh_CN");
    name_col_name = chinese ? QStringLiteral("CNName") : QStringLiteral("ENName");
    desc_col_name = chinese ? QStringLiteral("CNDescription") : QStringLiteral("ENDescription");
}

CTovoParamDBInterface::~CTovoParamDBInterface()
{
    db.close();
    // The member handle must be released before removeDatabase, which otherwise warns that the
    // connection is still in use. The queries are local to their methods and are gone by now.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_name);
}

bool CTovoParamDBInterface::open_db()
{
    if (db.isOpen())
        return true;
    if (db.open())
        return true;
    // Nothing is remembered about the failure, so the next read tries to open the file again.
    emit_db_error(db.lastError());
    return false;
}

void CTovoParamDBInterface::emit_db_error(const QSqlError &error)
{
    emit db_err_signal(QString::asprintf("Error %d: %s - %s", static_cast<int>(error.type()),
                                         qUtf8Printable(error.driverText()),
                                         qUtf8Printable(error.databaseText())));
}

QStringList CTovoParamDBInterface::get_unit_list()
{
    QStringList labels;
    if (!open_db())
        return labels;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT ENName FROM UnitTable ORDER BY ID;"))) {
        emit_db_error(query.lastError());
        return labels;
    }
    while (query.next())
        labels << text_column(query, 0);
    return labels;
}

const QStringList &CTovoParamDBInterface::units()
{
    // The flag marks the read as done, not the list's content, so an empty result is not fetched
    // again either.
    if (!unit_list_read) {
        unit_list = get_unit_list();
        unit_list_read = true;
    }
    return unit_list;
}

MenuList CTovoParamDBInterface::get_menu_list()
{
    MenuList menus;
    if (!open_db())
        return menus;
    QSqlQuery query(db);
    if (!query.exec(QString::asprintf("SELECT ID, IDMap, %s FROM MenuTable ORDER BY ID;",
                                      qUtf8Printable(name_col_name)))) {
        emit_db_error(query.lastError());
        return menus;
    }
    while (query.next()) {
        // The number of menus read so far is the ID this row must have: with IDs 0, 1, 3 the third
        // row throws, as 2 was expected.
        const int expected = static_cast<int>(menus.size());
        const RowPlace place{param_file_path, QStringLiteral("MenuTable row %1").arg(expected)};
        // Menus are addressed by row under the drive and by ID on the wire, so the two must agree;
        // the store flag in bit 7 of the wire menu byte caps the ID at 126.
        const int id = integer_column(query, 0, "ID", place, 0, 126);
        if (id != expected)
            throw_bad_value(place, "ID", id, QStringLiteral("%1 (IDs run 0, 1, 2 ... without gaps)").arg(expected));
        menus.push_back(std::make_unique<CMenu>(id, text_column(query, 1), text_column(query, 2)));
    }
    return menus;
}

ParamList CTovoParamDBInterface::get_param_list(CMenu &menu)
{
    ParamList params;
    if (!open_db())
        return params;
    QSqlQuery query(db);
    // The query.value positions below follow this column order, so a column added or moved here
    // shifts the indexes there.
    const QString sql = QString::asprintf(
        "SELECT ParamID,%s,DefaultValue,Minimum,Maximum,Dp,frqDp,AccDecDp,Signed,Access,MultiLimit,Unit,%s "
        "FROM ParameterTable WHERE MenuID=%d ORDER BY ParamID;",
        qUtf8Printable(name_col_name), qUtf8Printable(desc_col_name), menu.menu);
    if (!query.exec(sql)) {
        emit_db_error(query.lastError());
        return params;
    }
    while (query.next()) {
        // Fetched inside the loop so that a menu without parameters does not need the unit table;
        // later rows get the kept list.
        const QStringList &labels = units();
        RowPlace place{param_file_path, QStringLiteral("menu %1").arg(menu.menu)};
        auto p = std::make_shared<CParameter>(&menu);
        p->menu = menu.menu;
        p->param = integer_column(query, 0, "ParamID", place, 0, 255);
        // Added once the number is known, so errors in the remaining columns name the parameter
        // too.
        place.row += QStringLiteral(", parameter %1").arg(p->param);
        p->name = text_column(query, 1);
        p->default_value = integer_column(query, 2, "DefaultValue", place);
        // The record shows its default until another value is set.
        p->value = p->default_value;
        p->minimum = integer_column(query, 3, "Minimum", place);
        p->maximum = integer_column(query, 4, "Maximum", place);
        p->dp = integer_column(query, 5, "Dp", place, 0, 9);
        p->freqDp = flag_column(query, 6, "frqDp", place);
        p->accDecDp = flag_column(query, 7, "AccDecDp", place);
        p->is_signed = flag_column(query, 8, "Signed", place);
        p->access = integer_column(query, 9, "Access", place);
        p->hex_limit = flag_column(query, 10, "MultiLimit", place);
        // Checked apart because the range below would read 0 to -1 for an empty list and give a
        // senseless message.
        if (labels.isEmpty())
            throw_bad_value(place, "Unit", query.value(11), QStringLiteral("a position in the unit list, which is empty"));
        // Unit is a zero-based position in the labels sorted by ID, not an ID itself: 0 means the
        // first label, whatever its ID.
        p->unit = integer_column(query, 11, "Unit", place, 0, labels.size() - 1);
        p->sz_unit = labels.at(p->unit);
        p->description = text_column(query, 12);
        params.push_back(std::move(p));
    }
    // Runs after the loop because each choice row is matched with a finished parameter and checked
    // against its limits.
    read_choices(menu, params);
    return params;
}

bool CTovoParamDBInterface::has_choice_table()
{
    // The answer is kept only after the query succeeded; a failed one returns false now and is
    // asked again for the next menu.
    if (!choice_table_known) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ChoiceTable'"))
            || !query.next()) {
            emit_db_error(query.lastError());
            return false;
        }
        choice_table = query.value(0).toInt() > 0;
        choice_table_known = true;
    }
    return choice_table;
}

void CTovoParamDBInterface::read_choices(const CMenu &menu, ParamList &params)
{
    // A database without ChoiceTable is valid: its parameters keep empty choice lists and show
    // plain numbers.
    if (params.empty() || !has_choice_table())
        return;
    QSqlQuery query(db);
    const QString sql = QString::asprintf(
        "SELECT ParamID, Value, ENName, CNName FROM ChoiceTable WHERE MenuID=%d ORDER BY ParamID, Value;", menu.menu);
    if (!query.exec(sql)) {
        emit_db_error(query.lastError());
        return;
    }
    // Collects the choices by parameter number; the query's order leaves each list ascending by
    // value.
    std::map<int, std::vector<Choice>> lists;
    // Taken from the column chosen in the constructor, so choice names and parameter names share
    // one language.
    const bool chinese = name_col_name == QLatin1String("CNName");
    while (query.next()) {
        RowPlace place{param_file_path, QStringLiteral("ChoiceTable, menu %1").arg(menu.menu)};
        const int param = integer_column(query, 0, "ParamID", place, 0, 255);
        place.row += QStringLiteral(", parameter %1").arg(param);
        const auto owner = std::find_if(params.begin(), params.end(), [param](const ParamPtr &p) { return p->param == param; });
        // A choice for a parameter the menu does not have stops the read instead of being skipped.
        if (owner == params.end())
            throw_bad_value(place, "ParamID", param, QStringLiteral("a parameter of the menu"));
        Choice choice;
        // The value must lie within the owner's limits: for a parameter from 0 to 3, a choice with
        // value 4 throws.
        choice.value = integer_column(query, 1, "Value", place, (*owner)->minimum, (*owner)->maximum);
        choice.english = text_column(query, 2);
        choice.chinese = text_column(query, 3);
        choice.name = chinese ? choice.chinese : choice.english;
        // Only the name in the chosen language is required; the other one may be empty.
        if (choice.name.isEmpty())
            throw_bad_value(place, chinese ? "CNName" : "ENName", query.value(chinese ? 3 : 2), QStringLiteral("a name"));
        lists[param].push_back(std::move(choice));
    }
    for (ParamPtr &p : params) {
        auto it = lists.find(p->param);
        // Parameters without choice rows are left as plain numbers.
        if (it != lists.end())
            p->choices = CChoiceList(std::move(it->second));
    }
}
