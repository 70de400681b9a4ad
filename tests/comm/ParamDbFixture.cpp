/*
 * Supplies sample menus, parameters and unit names as plain lists and writes such lists into a new
 * SQLite file. The three list functions feed write_param_db as its default arguments, and a test
 * can pass its own lists instead. The writer opens a private connection, creates the tables,
 * inserts the rows in one transaction and closes the connection again. The first error stops
 * further statements and is thrown only after the connection has been removed.
 */
#include "ParamDbFixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <stdexcept>

std::vector<FixtureMenu> fixture_menus()
{
    return {
        {0, QStringLiteral("0"), QStringLiteral("Basic Settings"), QStringLiteral("基本设置")},
        {1, QStringLiteral("1"), QStringLiteral("Start and Stop"), QStringLiteral("启动与停止")},
        {2, QStringLiteral("2"), QStringLiteral("Display"), QStringLiteral("显示")},
    };
}

std::vector<FixtureParameter> fixture_parameters()
{
    std::vector<FixtureParameter> list;
    // The numbers go in as default, minimum, maximum. The returned reference points into the
    // vector and is good only until the next add() may reallocate it, so the extra fields are set
    // before another parameter is added.
    auto add = [&list](int menu, int param, const char *en, const char *cn, int def, int min, int max) -> FixtureParameter & {
        FixtureParameter p;
        p.menu = menu;
        p.param = param;
        p.en_name = QString::fromUtf8(en);
        p.cn_name = QString::fromUtf8(cn);
        p.default_value = def;
        p.minimum = min;
        p.maximum = max;
        p.en_description = p.en_name + QStringLiteral(" of the drive.");
        p.cn_description = p.cn_name + QStringLiteral("。");
        list.push_back(p);
        return list.back();
    };
    add(0, 0, "Control source", "控制方式", 0, 0, 2);
    FixtureParameter &freq = add(0, 5, "Preset frequency", "预置频率", 1000, 0, 5000);
    freq.dp = 2;
    freq.freq_dp = true;
    // Unit numbers are positions in fixture_units(): 1 is Hz here, and further down 3 is %, 6 is
    // kW and 2 is s.
    freq.unit = 1;
    FixtureParameter &trim = add(0, 6, "Frequency trim", "频率微调", -5, -100, 100);
    trim.is_signed = true;
    trim.dp = 1;
    trim.unit = 3;
    FixtureParameter &rated = add(0, 7, "Rated power", "额定功率", 75, 0, 5000);
    rated.access = 2;
    rated.dp = 1;
    rated.unit = 6;
    FixtureParameter &start = add(1, 0, "Start mode", "启动方式", 0, 0, 3);
    start.access = 1;
    // Each hexadecimal digit has its own limit: the maximum 0x2131 allows 2, 1, 3 and 1. A value
    // such as 0x0140 is below the maximum as a number, yet its digit 4 exceeds the 3 allowed
    // there.
    FixtureParameter &digits = add(1, 2, "Terminal function digits", "端子功能位", 0x0101, 0x0000, 0x2131);
    digits.multi_limit = true;
    add(1, 3, "Communication word", "通讯字", 65535, 0, 65535);
    FixtureParameter &acc = add(2, 10, "Acceleration time", "加速时间", 100, 1, 60000);
    acc.accdec_dp = true;
    acc.dp = 1;
    acc.unit = 2;
    FixtureParameter &freq_mod = add(2, 27, "Frequency decimal places", "频率小数位", 0, 0, 1);
    freq_mod.access = 1;
    FixtureParameter &acc_mod = add(2, 28, "Acc/dec time decimal places", "加减速时间小数位", 0, 0, 1);
    acc_mod.access = 1;
    return list;
}

// The position in this list becomes the ID in UnitTable. A new unit belongs at the end, or the
// unit numbers set in fixture_parameters() would point at the wrong names.
QStringList fixture_units()
{
    return {QString(), QStringLiteral("Hz"), QStringLiteral("s"), QStringLiteral("%"), QStringLiteral("A"),
            QStringLiteral("V"), QStringLiteral("kW")};
}

// The tables are created without IF NOT EXISTS, so a file that already holds them makes the call
// throw. Give each database a fresh path.
QString write_param_db(const QString &path, const std::vector<FixtureMenu> &menus,
                       const std::vector<FixtureParameter> &parameters, const QStringList &units)
{
    // Qt keeps connections by name and replaces one that is added again under the same name. The
    // counter gives each call its own, also when calls run in parallel.
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("param_db_fixture_%1").arg(serial++);
    QString error;
    {
        // The database handle and the query live in this inner block because both must be gone
        // before removeDatabase() below; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            error = db.lastError().text();
        QSqlQuery query(db);
        // Does nothing once an error is set, so the calls below need no checks of their own and
        // the first cause is the one reported. A failed open() is covered in the same way.
        const auto run = [&](const QString &sql, const QVariantList &values = {}) {
            if (!error.isEmpty())
                return;
            query.prepare(sql);
            // Values bind to the question marks by position. They must follow the column order of
            // the table, in which the Chinese name comes before the English one, unlike in the
            // structs.
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (!query.exec())
                error = sql + QStringLiteral(": ") + query.lastError().text();
        };
        run(QStringLiteral("CREATE TABLE MenuTable (ID INTEGER PRIMARY KEY, IDMap TEXT, CNName TEXT, ENName TEXT)"));
        run(QStringLiteral("CREATE TABLE ParameterTable (MenuID INTEGER, ParamID INTEGER, CNName TEXT, ENName TEXT, "
                           "CNDescription TEXT, ENDescription TEXT, DefaultValue INTEGER, Minimum INTEGER, "
                           "Maximum INTEGER, Dp INTEGER, frqDp INTEGER, AccDecDp INTEGER, Signed INTEGER, "
                           "Access INTEGER, MultiLimit INTEGER, Unit INTEGER)"));
        run(QStringLiteral("CREATE TABLE UnitTable (ID INTEGER PRIMARY KEY, ENName TEXT)"));
        run(QStringLiteral("CREATE TABLE AccessTable (Value INTEGER, Abbr TEXT)"));
        const bool with_choices = std::any_of(parameters.begin(), parameters.end(),
                                              [](const FixtureParameter &p) { return !p.choices.empty(); });
        if (with_choices)
            run(QStringLiteral("CREATE TABLE ChoiceTable (MenuID INTEGER, ParamID INTEGER, Value INTEGER, ENName TEXT, "
                               "CNName TEXT)"));
        // One transaction spares SQLite a commit to disk for each row. After a failed insert the
        // COMMIT is skipped too, and closing the connection discards the rows.
        run(QStringLiteral("BEGIN"));
        for (const FixtureMenu &m : menus)
            run(QStringLiteral("INSERT INTO MenuTable VALUES (?, ?, ?, ?)"), {m.id, m.id_map, m.cn_name, m.en_name});
        for (const FixtureParameter &p : parameters)
            run(QStringLiteral("INSERT INTO ParameterTable VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {p.menu, p.param, p.cn_name, p.en_name, p.cn_description, p.en_description, p.default_value,
                 p.minimum, p.maximum, p.dp, int(p.freq_dp), int(p.accdec_dp), int(p.is_signed), p.access,
                 int(p.multi_limit), p.unit});
        // Without choices in the list the inner loop never runs, so the ChoiceTable that was not
        // created is not touched.
        for (const FixtureParameter &p : parameters)
            for (const FixtureChoice &c : p.choices)
                run(QStringLiteral("INSERT INTO ChoiceTable VALUES (?, ?, ?, ?, ?)"), {p.menu, p.param, c.value, c.en_name, c.cn_name});
        for (int i = 0; i < units.size(); ++i)
            run(QStringLiteral("INSERT INTO UnitTable VALUES (?, ?)"), {i, units[i]});
        // These values are what FixtureParameter::access holds: the rated power with access 2 is
        // RO.
        run(QStringLiteral("INSERT INTO AccessTable VALUES (0, 'RW'), (1, 'SW'), (2, 'RO')"));
        run(QStringLiteral("COMMIT"));
        query.finish();
        db.close();
    }
    // Comes before the throw, so that a failure leaves no connection registered either.
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw std::runtime_error("cannot write the fixture database " + path.toStdString() + ": " + error.toStdString());
    return path;
}
