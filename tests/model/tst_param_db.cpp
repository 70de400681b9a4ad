/*
 * Tests the reading of parameter databases from SQLite: menus and parameter records through
 * CTovoParamDBInterface, the path built for a type and version, and the loading of a whole CDrive.
 * Every test and every data row starts with a freshly written fixture file, which many of them
 * damage with exec_sql before a reader opens it. Two kinds of failure are kept apart: a failed
 * query is reported through db_err_signal or the error callback and gives an empty result, while a
 * broken value in a row throws std::runtime_error naming the column.
 */
#include "ModelTestSupport.h"
#include "ParamDbFixture.h"

#include "DriveDatabase.h"
#include "TovoParamDBInterface.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <stdexcept>

namespace {

// Changes a fixture database behind the reader's back, the way a broken or foreign file would be.
void exec_sql(const QString &path, const QStringList &statements)
{
    // The name is fixed, so the connection must be gone again before the next call; that is why
    // errors are collected and thrown only at the end.
    const QString connection = QStringLiteral("tst_param_db_edit");
    QString error;
    {
        // The inner block destroys the connection object and its queries before removeDatabase().
        // Qt warns that the connection is still in use if any of them is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            error = db.lastError().text();
        // After the first error the remaining statements are skipped. There is no transaction
        // around them, so those that already ran stay in the file.
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            if (error.isEmpty() && !query.exec(sql))
                error = sql + QStringLiteral(": ") + query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

// The named values of fixture parameter 1.00 (0..3): 0 to 2 named, 3 not.
const QStringList choice_table_sql{
    QStringLiteral("CREATE TABLE ChoiceTable (MenuID INTEGER NOT NULL, ParamID INTEGER NOT NULL, Value INTEGER NOT NULL, "
                   "ENName TEXT NOT NULL, CNName TEXT NOT NULL, PRIMARY KEY (MenuID, ParamID, Value))"),
    QStringLiteral("INSERT INTO ChoiceTable VALUES (1, 0, 2, 'AI1', 'AI1模拟量'), (1, 0, 0, 'Keypad', '操作面板'), "
                   "(1, 0, 1, 'Terminals', '端子')")};

// Collects the display texts, which have the form F, menu character, dash, name, as in "F0-Basic
// Settings".
QStringList menu_names(const MenuList &menus)
{
    QStringList names;
    for (const auto &m : menus)
        names << m->text();
    return names;
}

} // namespace

// The tests share nothing but the members below, and init() renews the path and the error list
// each time.
class TestParamDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before every test and again before every data row.
    void init();
    void language_columns_data();
    void language_columns();
    void default_language_is_chinese();
    void record_fields();
    void parameters_in_ascending_order();
    void empty_menu();
    void missing_parameter_table();
    void choices_data();
    void choices();
    void no_choice_table();
    void broken_choice_stops_reading_data();
    void broken_choice_stops_reading();
    void missing_file();
    void opened_read_only();
    void unit_is_a_position_not_an_id();
    void bad_unit_stops_reading_data();
    void bad_unit_stops_reading();
    void broken_number_stops_reading_data();
    void broken_number_stops_reading();
    void null_text_reads_empty_data();
    void null_text_reads_empty();
    void readers_keep_their_own_connection();
    void db_file_path_data();
    void db_file_path();
    void load_drive();
    void load_drive_replaces_menus();
    void load_drive_reports_failed_queries();
    void load_drive_stops_on_broken_row();
    void load_drive_needs_error_receiver();

private:
    QTemporaryDir dir;
    // Database of the running test or data row.
    QString db_path;
    // Filled by the callbacks that the load_drive tests hand over.
    QStringList errors;
};

void TestParamDb::init()
{
    QVERIFY(dir.isValid());
    // The counter gives each run its own file (fixture_0.db, fixture_1.db and so on), so damage
    // done by one data row cannot reach the next.
    static int serial = 0;
    db_path = write_param_db(dir.filePath(QStringLiteral("fixture_%1.db").arg(serial++)));
    errors.clear();
}

// Only the exact text zh_CN selects the Chinese columns. Anything else, including zh_TW and an
// empty language, falls back to English.
void TestParamDb::language_columns_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("chinese");

    QTest::newRow("zh_CN") << "zh_CN" << true;
    QTest::newRow("En") << "En" << false;
    QTest::newRow("en_US") << "en_US" << false;
    QTest::newRow("zh_TW") << "zh_TW" << false;
    QTest::newRow("no language") << QString() << false;
}

void TestParamDb::language_columns()
{
    QFETCH(QString, language);
    QFETCH(bool, chinese);

    CTovoParamDBInterface reader(nullptr, db_path, language);
    QCOMPARE(reader.name_col_name, chinese ? QStringLiteral("CNName") : QStringLiteral("ENName"));
    QCOMPARE(reader.desc_col_name, chinese ? QStringLiteral("CNDescription") : QStringLiteral("ENDescription"));

    MenuList menus = reader.get_menu_list();
    QCOMPARE(menus.size(), size_t(3));
    QCOMPARE(menus[0]->name, chinese ? QStringLiteral("基本设置") : QStringLiteral("Basic Settings"));
    QCOMPARE(menus[0]->text(), chinese ? QStringLiteral("F0-基本设置") : QStringLiteral("F0-Basic Settings"));

    const ParamList params = reader.get_param_list(*menus[0]);
    // The index is a position in the list, not a parameter number. Menu 0 holds the numbers 0, 5,
    // 6 and 7, so position 1 is parameter 5.
    const ParamPtr freq = params.at(1);
    QCOMPARE(freq->param, 5);
    QCOMPARE(freq->name, chinese ? QStringLiteral("预置频率") : QStringLiteral("Preset frequency"));
    QCOMPARE(freq->description,
             chinese ? QStringLiteral("预置频率。") : QStringLiteral("Preset frequency of the drive."));
    QCOMPARE(freq->sz_unit, QStringLiteral("Hz"));
}

void TestParamDb::default_language_is_chinese()
{
    // Leaving out the language must behave like zh_CN, while an empty language, tested above,
    // gives English.
    CTovoParamDBInterface reader(nullptr, db_path);
    QCOMPARE(reader.language, QStringLiteral("zh_CN"));
    QCOMPARE(reader.get_menu_list().at(1)->name, QStringLiteral("启动与停止"));
}

void TestParamDb::record_fields()
{
    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    // A spy records only what is emitted after it was created, so it has to exist before the first
    // read.
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList menus = reader.get_menu_list();
    // Reading the menus does not touch the units; the list is filled by the first call of
    // get_param_list.
    QCOMPARE(reader.unit_list, QStringList());

    const ParamList first = reader.get_param_list(*menus[0]);
    QCOMPARE(reader.unit_list, fixture_units());
    QCOMPARE(reader.get_unit_list(), fixture_units());
    const ParamList second = reader.get_param_list(*menus[1]);
    const ParamList third = reader.get_param_list(*menus[2]);
    QCOMPARE(spy.count(), 0);

    const ParamPtr trim = first.at(2);
    // The record points back to the very menu object that was passed in, which is owned by the
    // menus list here.
    QCOMPARE(trim->parent, menus[0].get());
    QCOMPARE(trim->menu, 0);
    QCOMPARE(trim->param, 6);
    QCOMPARE(trim->default_value, -5);
    // The current value starts out as the default until something else is stored in it.
    QCOMPARE(trim->value.load(), -5);
    QCOMPARE(trim->minimum, -100);
    QCOMPARE(trim->maximum, 100);
    QCOMPARE(trim->dp, 1);
    QVERIFY(trim->is_signed);
    QVERIFY(!trim->freqDp && !trim->accDecDp && !trim->hex_limit);
    // The stored unit is an index into unit_list, and sz_unit is the label found at that position.
    QCOMPARE(trim->unit, 3);
    QCOMPARE(trim->sz_unit, QStringLiteral("%"));
    QCOMPARE(trim->size, 1);
    QCOMPARE(trim->access_status.load(), 0);

    QCOMPARE(first.at(3)->access, 2);
    QCOMPARE(first.at(3)->sz_unit, QStringLiteral("kW"));
    QVERIFY(first.at(1)->freqDp);
    QCOMPARE(second.at(0)->access, 1);
    const ParamPtr digits = second.at(1);
    QVERIFY(digits->hex_limit);
    // 0x2131 is 8497 in decimal; the limit is written in hexadecimal here because the record has
    // hex_limit set.
    QCOMPARE(digits->maximum, 0x2131);
    QCOMPARE(digits->sz_unit, QString());
    // The value must stay 65535. Squeezed into a signed 16-bit number it would read -1.
    QCOMPARE(second.at(2)->value.load(), 65535);
    QVERIFY(third.at(0)->accDecDp);
    QCOMPARE(third.at(0)->sz_unit, QStringLiteral("s"));
    QCOMPARE(third.at(1)->menu, 2);
    QCOMPARE(third.at(1)->param, 27);
}

void TestParamDb::parameters_in_ascending_order()
{
    std::vector<FixtureParameter> params = fixture_parameters();
    // The rows are written in reverse, so the right order below can only come from the reader and
    // not from the file.
    std::reverse(params.begin(), params.end());
    const QString path = write_param_db(dir.filePath(QStringLiteral("reversed.db")), fixture_menus(), params);

    CTovoParamDBInterface reader(nullptr, path, QStringLiteral("En"));
    MenuList menus = reader.get_menu_list();
    QList<int> numbers;
    for (const auto &menu : menus)
        for (const ParamPtr &p : reader.get_param_list(*menu))
            numbers << p->menu * 100 + p->param;
    QCOMPARE(numbers, (QList<int>{0, 5, 6, 7, 100, 102, 103, 210, 227, 228}));
    // The sizes match, so no row was dropped or read twice.
    QCOMPARE(numbers.size(), int(params.size()));
}

void TestParamDb::empty_menu()
{
    std::vector<FixtureMenu> menus = fixture_menus();
    // The new menu has number 3, and no fixture parameter refers to it.
    menus.push_back({3, QStringLiteral("3"), QStringLiteral("Spare"), QStringLiteral("备用")});
    const QString path = write_param_db(dir.filePath(QStringLiteral("spare.db")), menus);

    CTovoParamDBInterface reader(nullptr, path, QStringLiteral("En"));
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList read = reader.get_menu_list();
    QCOMPARE(read.size(), size_t(4));
    QVERIFY(reader.get_param_list(*read[3]).empty());
    // A menu without parameters is a valid result and must not be reported as an error.
    QCOMPARE(spy.count(), 0);
}

void TestParamDb::missing_parameter_table()
{
    // The menu table stays, so the failure is limited to the parameter queries.
    exec_sql(db_path, {QStringLiteral("DROP TABLE ParameterTable")});

    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList menus = reader.get_menu_list();
    QCOMPARE(menus.size(), size_t(3));
    for (const auto &menu : menus)
        QVERIFY(reader.get_param_list(*menu).empty());

    // One report for each of the three menus: a failed query does not stop the reader from trying
    // the next one.
    QCOMPARE(spy.count(), 3);
    const QString error = spy.at(0).at(0).toString();
    // The middle part comes from the database driver and is left open. The prefix and the SQLite
    // text at the end are fixed.
    QVERIFY2(QRegularExpression(QStringLiteral("^Error 2: .+ - no such table: ParameterTable$")).match(error).hasMatch(),
             qPrintable(error));
}

void TestParamDb::choices_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");

    // The names are expected in the order of their values, 0, 1, 2, although the fixture inserts
    // them as 2, 0, 1.
    QTest::newRow("En") << "En" << QStringList{"Keypad", "Terminals", "AI1"};
    QTest::newRow("zh_CN") << "zh_CN" << QStringList{"操作面板", "端子", "AI1模拟量"};
}

void TestParamDb::choices()
{
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    // The table has to be added before the reader opens the file, because a default fixture has
    // none.
    exec_sql(db_path, choice_table_sql);

    CTovoParamDBInterface reader(nullptr, db_path, language);
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList menus = reader.get_menu_list();
    const ParamList first = reader.get_param_list(*menus[0]);
    const ParamList second = reader.get_param_list(*menus[1]);
    QCOMPARE(spy.count(), 0);

    // The named values belong to menu 1, so none may turn up on the parameters of menu 0.
    for (const ParamPtr &p : first)
        QVERIFY(p->choices.empty());
    // Parameter 1.00, the one the named values were written for.
    const ParamPtr source = second.at(0);
    QStringList read;
    QList<int> values;
    for (const Choice &c : source->choices.choices()) {
        read << c.name;
        values << c.value;
    }
    QCOMPARE(read, names);
    QCOMPARE(values, (QList<int>{0, 1, 2}));
    // Both names are kept whatever language the reader uses; the language only decides which of
    // them becomes the name shown.
    QCOMPARE(source->choices.choices().at(2).english, QStringLiteral("AI1"));
    QCOMPARE(source->choices.choices().at(2).chinese, QStringLiteral("AI1模拟量"));
    // The range is 0 to 3 but only 0, 1 and 2 have names, so the names do not cover it.
    QVERIFY(!source->choices.covers(source->minimum, source->maximum));
    QCOMPARE(source->shown_value_str(0, 2), QStringLiteral("2: ") + names.at(2));
    // An allowed value without a name is still shown, with a remark in place of the name.
    QCOMPARE(source->shown_value_str(0, 3), QStringLiteral("3 (no name)"));
    QVERIFY(source->unnamed_choice(3));
    QVERIFY(!source->unnamed_choice(1));
    // Files keep the number.
    QCOMPARE(source->_get_value_str(0, 2).trimmed(), QStringLiteral("2"));
    // The next parameter of the same menu must stay free of names, so they are matched by
    // parameter and not only by menu.
    QVERIFY(second.at(1)->choices.empty());
}

// The table is optional: a database without it reads as before and raises no error.
void TestParamDb::no_choice_table()
{
    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList menus = reader.get_menu_list();
    for (const auto &menu : menus)
        for (const ParamPtr &p : reader.get_param_list(*menu)) {
            QVERIFY(p->choices.empty());
            // Without any names the question does not arise, so no value counts as unnamed.
            QVERIFY(!p->unnamed_choice(p->default_value));
            QCOMPARE(p->shown_value_str(p->dp, p->default_value), p->_get_value_str(p->dp, p->default_value).trimmed());
        }
    QCOMPARE(spy.count(), 0);
}

// The target is parameter 1.00 with the range 0 to 3, so 4 and -1 each miss it by one. Menu 1 has
// no parameter 9.
void TestParamDb::broken_choice_stops_reading_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");

    QTest::newRow("value above the maximum") << "INSERT INTO ChoiceTable VALUES (1, 0, 4, 'Four', '四')" << "Value";
    QTest::newRow("value below the minimum") << "INSERT INTO ChoiceTable VALUES (1, 0, -1, 'Minus', '负')" << "Value";
    QTest::newRow("no such parameter") << "INSERT INTO ChoiceTable VALUES (1, 9, 0, 'None', '无')" << "ParamID";
    // SQLite keeps text in an INTEGER column when it cannot be converted, so such a row really can
    // be stored.
    QTest::newRow("text value") << "INSERT INTO ChoiceTable VALUES (1, 0, 'three', 'Three', '三')" << "Value";
    QTest::newRow("no name") << "UPDATE ChoiceTable SET ENName = '' WHERE Value = 1" << "ENName";
}

void TestParamDb::broken_choice_stops_reading()
{
    QFETCH(QString, sql);
    QFETCH(QString, column);
    exec_sql(db_path, choice_table_sql + QStringList{sql});

    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    MenuList menus = reader.get_menu_list();
    // Menu 0 still reads, because named values are checked together with the menu they belong to.
    QVERIFY(!reader.get_param_list(*menus[0]).empty());
    // Caught by hand rather than with QVERIFY_EXCEPTION_THROWN, since the message has to name the
    // table and the column too. QFAIL leaves the test if nothing was thrown.
    try {
        reader.get_param_list(*menus[1]);
        QFAIL("a broken named value was read");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("ChoiceTable")), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("column ") + column), e.what());
    }
}

void TestParamDb::missing_file()
{
    const QString path = dir.filePath(QStringLiteral("absent.db"));
    CTovoParamDBInterface reader(nullptr, path, QStringLiteral("En"));
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);

    // A file that is not there gives an empty list and one reported error, not an exception.
    QVERIFY(reader.get_menu_list().empty());
    QCOMPARE(spy.count(), 1);
    QVERIFY2(spy.at(0).at(0).toString().startsWith(QStringLiteral("Error 1: ")), qPrintable(spy.at(0).at(0).toString()));
    // Read only: a reader never creates a database where there was none.
    QVERIFY(!QFileInfo::exists(path));
}

void TestParamDb::opened_read_only()
{
    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    // A successful read first makes sure that the DELETE below is not refused merely because the
    // file never opened.
    QCOMPARE(reader.get_menu_list().size(), size_t(3));
    // Uses the reader's own connection, since the write protection belongs to that connection and
    // not to the file.
    QSqlQuery query(reader.db);
    QVERIFY(!query.exec(QStringLiteral("DELETE FROM MenuTable")));
    QVERIFY2(query.lastError().databaseText().contains(QStringLiteral("readonly")),
             qPrintable(query.lastError().databaseText()));
}

void TestParamDb::unit_is_a_position_not_an_id()
{
    // Gives the units new IDs with gaps while keeping their order: 0 becomes 100 and then 5, 1
    // becomes 101 and then 15. The detour over 100 keeps new IDs from meeting old ones while the
    // rows are being updated.
    exec_sql(db_path, {QStringLiteral("UPDATE UnitTable SET ID = ID + 100"),
                       QStringLiteral("UPDATE UnitTable SET ID = (ID - 100) * 10 + 5")});

    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    MenuList menus = reader.get_menu_list();
    const ParamList params = reader.get_param_list(*menus[0]);
    QCOMPARE(params.at(0)->unit, 0);
    QCOMPARE(params.at(0)->sz_unit, QString());
    // Unit 1 is still Hz although that row now has ID 15, so the number counts rows in order of
    // ID.
    QCOMPARE(params.at(1)->unit, 1);
    QCOMPARE(params.at(1)->sz_unit, QStringLiteral("Hz"));
}

void TestParamDb::bad_unit_stops_reading_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("db_errors");

    QTest::newRow("index past the list") << QStringList{QStringLiteral("UPDATE ParameterTable SET Unit = 7 WHERE ParamID = 6")} << 0;
    QTest::newRow("negative index") << QStringList{QStringLiteral("UPDATE ParameterTable SET Unit = -1 WHERE ParamID = 6")} << 0;
    // The query itself succeeds, so nothing is signalled, but without entries even index 0 is past
    // the end and the read must throw.
    QTest::newRow("empty unit list") << QStringList{QStringLiteral("DELETE FROM UnitTable")} << 0;
    // Here both happen: the failed query is signalled once, and the first unit lookup then throws.
    QTest::newRow("no unit table") << QStringList{QStringLiteral("DROP TABLE UnitTable")} << 1;
}

void TestParamDb::bad_unit_stops_reading()
{
    QFETCH(QStringList, sql);
    QFETCH(int, db_errors);
    exec_sql(db_path, sql);

    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList menus = reader.get_menu_list();
    try {
        reader.get_param_list(*menus[0]);
        QFAIL("a parameter without a unit was read");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("column Unit")), e.what());
        // The file path is part of the message, so the user can tell which database is broken.
        QVERIFY2(QString::fromUtf8(e.what()).contains(db_path), e.what());
    }
    QCOMPARE(spy.count(), db_errors);
}

// All rows damage parameter 5 of menu 0. SQLite accepts these values because column types are not
// enforced, so the reader has to check each number itself.
void TestParamDb::broken_number_stops_reading_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");

    QTest::newRow("NULL minimum") << "UPDATE ParameterTable SET Minimum = NULL WHERE ParamID = 5" << "Minimum";
    QTest::newRow("text decimal places") << "UPDATE ParameterTable SET Dp = 'two' WHERE ParamID = 5" << "Dp";
    // A fraction must be refused, not cut down to 2.
    QTest::newRow("fraction in default") << "UPDATE ParameterTable SET DefaultValue = 2.5 WHERE ParamID = 5" << "DefaultValue";
    // The largest signed 32-bit number is 2147483647, so 3000000000 would wrap if it were simply
    // converted.
    QTest::newRow("default beyond 32 bits") << "UPDATE ParameterTable SET DefaultValue = 3000000000 WHERE ParamID = 5" << "DefaultValue";
    QTest::newRow("blob in maximum") << "UPDATE ParameterTable SET Maximum = x'0102' WHERE ParamID = 5" << "Maximum";
    QTest::newRow("NULL flag") << "UPDATE ParameterTable SET Signed = NULL WHERE ParamID = 5" << "Signed";
    QTest::newRow("NULL access") << "UPDATE ParameterTable SET Access = NULL WHERE ParamID = 5" << "Access";
    // One past 255, the largest number that fits into a byte.
    QTest::newRow("parameter number 256") << "UPDATE ParameterTable SET ParamID = 256 WHERE ParamID = 5" << "ParamID";
    QTest::newRow("negative decimal places") << "UPDATE ParameterTable SET Dp = -1 WHERE ParamID = 5" << "Dp";
}

void TestParamDb::broken_number_stops_reading()
{
    QFETCH(QString, sql);
    QFETCH(QString, column);
    exec_sql(db_path, {sql});

    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    MenuList menus = reader.get_menu_list();
    try {
        reader.get_param_list(*menus[0]);
        QFAIL("a broken number was read");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("column ") + column), e.what());
    }
}

// Missing text is harmless and reads as empty, in contrast to NULL in a number column, which stops
// the reading.
void TestParamDb::null_text_reads_empty_data()
{
    QTest::addColumn<QString>("sql");

    QTest::newRow("name") << "UPDATE ParameterTable SET ENName = NULL WHERE ParamID = 5";
    QTest::newRow("description") << "UPDATE ParameterTable SET ENDescription = NULL WHERE ParamID = 5";
    QTest::newRow("unit label") << "UPDATE UnitTable SET ENName = NULL WHERE ID = 1";
}

void TestParamDb::null_text_reads_empty()
{
    QFETCH(QString, sql);
    // The menu loses its character and name in every row, so its text shrinks to the fixed parts,
    // "F-".
    exec_sql(db_path, {sql, QStringLiteral("UPDATE MenuTable SET IDMap = NULL, ENName = NULL WHERE ID = 0")});

    CTovoParamDBInterface reader(nullptr, db_path, QStringLiteral("En"));
    QSignalSpy spy(&reader, &CTovoParamDBInterface::db_err_signal);
    MenuList menus = reader.get_menu_list();
    QCOMPARE(menus[0]->menu_char, QString());
    QCOMPARE(menus[0]->text(), QStringLiteral("F-"));
    const ParamPtr freq = reader.get_param_list(*menus[0]).at(1);
    // The row's tag tells which field was set to NULL. Each comparison works both ways: that field
    // must be empty and the other two must not be.
    const QString field = QTest::currentDataTag();
    QCOMPARE(freq->name.isEmpty(), field == QLatin1String("name"));
    QCOMPARE(freq->description.isEmpty(), field == QLatin1String("description"));
    QCOMPARE(freq->sz_unit.isEmpty(), field == QLatin1String("unit label"));
    QCOMPARE(freq->value.load(), 1000);
    QCOMPARE(spy.count(), 0);
}

void TestParamDb::readers_keep_their_own_connection()
{
    std::vector<FixtureMenu> other_menus = {{0, QStringLiteral("9"), QStringLiteral("Other"), QStringLiteral("其他")}};
    const QString other = write_param_db(dir.filePath(QStringLiteral("other.db")), other_menus, {});
    // Taken before the readers exist, to show later that each one adds a connection and removes it
    // again.
    const QStringList before = QSqlDatabase::connectionNames();
    {
        CTovoParamDBInterface first(nullptr, db_path, QStringLiteral("En"));
        CTovoParamDBInterface second(nullptr, other, QStringLiteral("En"));
        // The second reader is used before the first. With a shared connection the first would
        // then return the menus of the other file.
        QCOMPARE(menu_names(second.get_menu_list()), QStringList{QStringLiteral("F9-Other")});
        QCOMPARE(menu_names(first.get_menu_list()),
                 (QStringList{QStringLiteral("F0-Basic Settings"), QStringLiteral("F1-Start and Stop"),
                              QStringLiteral("F2-Display")}));
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 2);
    }
    // The readers went out of scope with the block above, and their connections must be gone with
    // them.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

// A type name becomes part of a path, so anything that is not a plain folder name gives an empty
// path. Both kinds of slash are refused.
void TestParamDb::db_file_path_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("path");

    QTest::newRow("Tovo200 V3") << "Tovo200" << 3 << "./DBFiles/Tovo200/Tovo200_Parameters_V0003.db";
    // The version is padded to at least four digits, so 3 becomes 0003, while 12345 is not cut.
    QTest::newRow("five digits kept whole") << "Tovo300" << 12345 << "./DBFiles/Tovo300/Tovo300_Parameters_V12345.db";
    QTest::newRow("empty type") << "" << 3 << "";
    QTest::newRow("dot") << "." << 3 << "";
    QTest::newRow("dot dot") << ".." << 3 << "";
    QTest::newRow("climbs out") << "../Tovo200" << 3 << "";
    QTest::newRow("subfolder") << "Tovo200/old" << 3 << "";
    QTest::newRow("backslash") << "..\\Tovo200" << 3 << "";
    QTest::newRow("absolute") << "/etc" << 3 << "";
    QTest::newRow("drive letter") << "C:Tovo200" << 3 << "";
    QTest::newRow("control character") << "Tovo\n200" << 3 << "";
}

void TestParamDb::db_file_path()
{
    QFETCH(QString, type);
    QFETCH(int, version);
    QFETCH(QString, path);
    // The leading colons are needed because the test slot has the same name and would hide the
    // free function.
    QCOMPARE(::db_file_path(QStringLiteral("./DBFiles/"), type, version), path);
    // The name check must agree with the path function: a name is plain exactly when a path comes
    // back.
    QCOMPARE(is_plain_type_name(type), !path.isEmpty());
}

void TestParamDb::load_drive()
{
    CDrive drive;
    load_drive_from_database(drive, db_path, QStringLiteral("En"), [this](const QString &e) { errors << e; });

    QCOMPARE(errors, QStringList());
    // Three menus from the database and the drive's own status menu, which comes last at row 3.
    QCOMPARE(drive.rowCount(), 4);
    QCOMPARE(drive.database_menu_count(), 3);
    QCOMPARE(drive.menu_at(1)->text(), QStringLiteral("F1-Start and Stop"));
    QCOMPARE(drive.menu_at(1)->drive(), &drive);
    QCOMPARE(drive.menu_at(0)->param_list.size(), size_t(4));
    QCOMPARE(drive.child(3), drive.status_menu);
    // Two parameters of menu 2 come first in the list; the other eight remain even when no
    // parameters could be read, as the test with failed queries shows.
    QCOMPARE(drive.status_poll_list.size(), size_t(10));
    QCOMPARE(drive.status_poll_list[0], param_of(drive, 2, 27));
    QCOMPARE(drive.status_poll_list[1], param_of(drive, 2, 28));
    QCOMPARE(drive.rows_hidden_in_tree(), std::vector<int>{3});

    // The frequency of menu 0 follows the drive's modifier once attached.
    const ParamPtr freq = param_of(drive, 0, 5);
    // The stored value is 1000, shown with two decimals as 10.00.
    QCOMPARE(freq->get_value_str(), QStringLiteral("10.00 Hz"));
    // Parameter 2.27 acts as the modifier. With the value 1 and after update_status(), the same
    // 1000 is shown with one decimal fewer, as 100.0.
    param_of(drive, 2, 27)->value = 1;
    drive.update_status();
    QCOMPARE(freq->get_value_str(), QStringLiteral("100.0 Hz"));
}

void TestParamDb::load_drive_replaces_menus()
{
    CDrive drive;
    const auto report = [this](const QString &e) { errors << e; };
    load_drive_from_database(drive, db_path, QStringLiteral("En"), report);
    // Makes a menu active so that the second load has to let go of it; otherwise active_menu would
    // refer to a menu that was replaced.
    drive.activate_menu(drive.menu_at(0));
    // Keeps hold of the old record across the second load, so its state can be examined
    // afterwards.
    const ParamPtr old_record = param_of(drive, 0, 5);

    load_drive_from_database(drive, db_path, QStringLiteral("zh_CN"), report);
    // Still four rows: the old menus were replaced, not added to.
    QCOMPARE(drive.rowCount(), 4);
    QCOMPARE(drive.menu_at(0)->name, QStringLiteral("基本设置"));
    QVERIFY(!drive.active_menu);
    QVERIFY(param_of(drive, 0, 5) != old_record);
    // The old menu is gone, so a record that lives on must no longer point to it.
    QVERIFY(!old_record->parent);
    // Ten again, so the entries for the old records were dropped before the new ones were added.
    QCOMPARE(drive.status_poll_list.size(), size_t(10));
}

void TestParamDb::load_drive_reports_failed_queries()
{
    exec_sql(db_path, {QStringLiteral("DROP TABLE ParameterTable")});
    CDrive drive;
    load_drive_from_database(drive, db_path, QStringLiteral("En"), [this](const QString &e) { errors << e; });

    // One error for each menu. The load carries on and still puts the menus into the drive, only
    // without parameters.
    QCOMPARE(errors.size(), 3);
    QCOMPARE(drive.rowCount(), 4);
    for (int row = 0; row < 3; ++row)
        QVERIFY(drive.menu_at(row)->param_list.empty());
    QCOMPARE(drive.status_poll_list.size(), size_t(8));
}

void TestParamDb::load_drive_stops_on_broken_row()
{
    CDrive drive;
    const auto report = [this](const QString &e) { errors << e; };
    load_drive_from_database(drive, db_path, QStringLiteral("En"), report);
    const ParamPtr kept = param_of(drive, 1, 2);

    // Only the last menu is damaged, so the first two can be read before the failure occurs.
    exec_sql(db_path, {QStringLiteral("UPDATE ParameterTable SET Unit = 99 WHERE MenuID = 2 AND ParamID = 27")});
    // The second load asks for Chinese, so any menu replaced before the exception would show up by
    // its name.
    QVERIFY_EXCEPTION_THROWN(load_drive_from_database(drive, db_path, QStringLiteral("zh_CN"), report),
                             std::runtime_error);

    QCOMPARE(drive.rowCount(), 4);
    // The name is still English: a failed load leaves the drive as it was, down to the same
    // records and their parents.
    QCOMPARE(drive.menu_at(0)->name, QStringLiteral("Basic Settings"));
    QCOMPARE(param_of(drive, 1, 2), kept);
    QCOMPARE(kept->parent, drive.menu_at(1));
    QCOMPARE(drive.status_poll_list.size(), size_t(10));
}

void TestParamDb::load_drive_needs_error_receiver()
{
    CDrive drive;
    // An empty callback is refused before anything is loaded, since failed queries would otherwise
    // go unreported.
    QVERIFY_EXCEPTION_THROWN(load_drive_from_database(drive, db_path, QStringLiteral("En"), nullptr),
                             std::invalid_argument);
    QCOMPARE(drive.rowCount(), 0);
}

// Needs no widgets, so this variant creates a QCoreApplication and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestParamDb)
#include "tst_param_db.moc"
