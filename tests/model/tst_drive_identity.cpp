/*
 * Checks how a parameter database is matched to a drive by the product and firmware numbers the
 * drive reports. CIdentityRule::read takes the rule from the IdentityTable of one database file,
 * while databases_fitting and family_identity_registers work over a whole database root. The tests
 * use the shipped databases as they are, or copies in a ScratchRoot whose tables are changed by
 * SQL. Throughout, a database without the table counts as unchecked, whereas a damaged table must
 * raise an exception.
 */
#include "DriveDatabase.h"
#include "DriveIdentity.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

const QString DB_ROOT = QStringLiteral(TOVO_RUN_DIR "/DBFiles/");

// A database root of its own: copies of shipped databases, each changed by SQL if asked.
class ScratchRoot
{
public:
    ScratchRoot() { QVERIFY(dir.isValid()); }

    // The trailing slash is needed because copy() appends the type name directly to this text.
    QString root() const { return dir.path() + QLatin1Char('/'); }

    // Puts the content of one shipped version under any version number: copy("Tovo200", 3, 7)
    // stores the V3 database as V7. Returns the path of the copy. QFile::copy does not overwrite,
    // so each type and version can be made only once per root. Failures throw, since the QVERIFY
    // macros do not fit a function that returns a value.
    QString copy(const QString &type, int shipped_version, int as_version, const QStringList &changes = {})
    {
        QDir().mkpath(root() + type);
        const QString target = db_file_path(root(), type, as_version);
        if (!QFile::copy(db_file_path(DB_ROOT, type, shipped_version), target))
            throw std::runtime_error("cannot copy a shipped database");
        // QFile::copy carries the permissions over, so the copy of a read-only file would refuse
        // the SQL changes.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (!changes.isEmpty()) {
            // Qt keeps connections in one table by name. The counter starts again in each
            // ScratchRoot, which works because the connection is removed before copy() returns.
            const QString name = QStringLiteral("scratch_%1").arg(++serial);
            {
                // This block ends the life of the handle and its queries before removeDatabase(),
                // which otherwise warns that the connection is still in use.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(target);
                if (!db.open())
                    throw std::runtime_error("cannot open the copy");
                for (const QString &sql : changes) {
                    // The SQLite driver runs one statement per exec(), so each change is a list
                    // entry of its own.
                    QSqlQuery query(db);
                    if (!query.exec(sql))
                        throw std::runtime_error(("cannot change the copy: " + query.lastError().text()).toStdString());
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        return target;
    }

private:
    // Deletes the directory and the copies in it when the ScratchRoot goes out of scope.
    QTemporaryDir dir;
    int serial = 0;
};

} // namespace

// Lets DriveIdentity be a column of test data; it has to stand outside any namespace and before
// the first use.
Q_DECLARE_METATYPE(DriveIdentity)

class TestDriveIdentity : public QObject
{
    Q_OBJECT

private slots:
    void shipped_rules_data();
    void shipped_rules();
    void firmware_text_places_data();
    void firmware_text_places();
    void without_table_not_checked();
    void ranges_and_lists();
    void broken_table_throws_data();
    void broken_table_throws();
    void unreadable_file_throws();
    void fitting_databases_data();
    void fitting_databases();
    void fitting_skips_unchecked_and_orders_newest_first();
    void family_registers();
};

void TestDriveIdentity::shipped_rules_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<DriveIdentity>("own");

    // An identity is the product number followed by the raw firmware number, here 102 for firmware
    // 1.02.
    QTest::newRow("Tovo200 V2") << "Tovo200" << 2 << DriveIdentity{200, 102};
    QTest::newRow("Tovo200 V3") << "Tovo200" << 3 << DriveIdentity{200, 110};
    QTest::newRow("Tovo300 V1") << "Tovo300" << 1 << DriveIdentity{300, 100};
}

// Each shipped database fits the identity its own defaults report, and none of the others'.
void TestDriveIdentity::shipped_rules()
{
    QFETCH(QString, type);
    QFETCH(int, version);
    QFETCH(DriveIdentity, own);

    const std::optional<CIdentityRule> rule = CIdentityRule::read(db_file_path(DB_ROOT, type, version));
    QVERIFY(rule);
    // An address has the table's MenuID plus one in the high byte and the ParamID in the low byte:
    // product (13, 9) becomes 0x0E09 and firmware (0, 19) becomes 0x0113.
    QCOMPARE(rule->registers(), (IdentityRegisters{0x0E09, 0x0113, 2}));
    QVERIFY(rule->fits(own));
    // The list also holds the database's own identity, which is skipped below. {300, 110} joins a
    // product and a firmware that are each known, but from different databases, so matching only
    // one of the two is not enough.
    for (const DriveIdentity &other : {DriveIdentity{200, 102}, DriveIdentity{200, 110}, DriveIdentity{300, 100},
                                       DriveIdentity{300, 110}, DriveIdentity{200, 100}})
        if (other != own)
            QVERIFY2(!rule->fits(other), qPrintable(QStringLiteral("%1/%2").arg(other.product).arg(other.firmware)));
}

void TestDriveIdentity::firmware_text_places_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("dp");
    QTest::addColumn<QString>("text");

    QTest::newRow("1.10") << 110 << 2 << "1.10";
    QTest::newRow("1.02") << 102 << 2 << "1.02";
    // The fraction is padded to its full width: 5 with two places is 0 and 05, not 0.5.
    QTest::newRow("0.05") << 5 << 2 << "0.05";
    QTest::newRow("0.00") << 0 << 2 << "0.00";
    QTest::newRow("12.3") << 123 << 1 << "12.3";
    QTest::newRow("no places") << 110 << 0 << "110";
    // 65535 is the most a 16-bit register can hold.
    QTest::newRow("largest") << 65535 << 3 << "65.535";
}

void TestDriveIdentity::firmware_text_places()
{
    QFETCH(int, raw);
    QFETCH(int, dp);
    QFETCH(QString, text);
    QCOMPARE(firmware_text(raw, dp), text);
}

void TestDriveIdentity::without_table_not_checked()
{
    ScratchRoot scratch;
    const QString path = scratch.copy(QStringLiteral("Tovo200"), 3, 3, {QStringLiteral("DROP TABLE IdentityTable")});
    // A missing table gives an empty result and no exception, so callers can tell "not checked"
    // from "broken".
    QVERIFY(!CIdentityRule::read(path));
}

void TestDriveIdentity::ranges_and_lists()
{
    ScratchRoot scratch;
    const QString path = scratch.copy(
        QStringLiteral("Tovo200"), 3, 3,
        {QStringLiteral("DELETE FROM IdentityTable WHERE Role = 'firmware'"),
         QStringLiteral("INSERT INTO IdentityTable VALUES ('firmware', 0, 19, 110, 119), ('firmware', 0, 19, 130, 130)"),
         QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 9, 201, 201)")});
    // Rows with the same role and register are alternatives. The rule now takes product 200 or
    // 201, and firmware 110 to 119 or exactly 130.
    const std::optional<CIdentityRule> rule = CIdentityRule::read(path);
    QVERIFY(rule);
    QVERIFY(rule->fits({200, 110}));
    QVERIFY(rule->fits({200, 119}));
    // Product and firmware are judged separately, so the second product goes with the second
    // firmware range.
    QVERIFY(rule->fits({201, 130}));
    // 120 lies in the gap between the two firmware ranges, and 109 below sits just under the
    // first.
    QVERIFY(!rule->fits({200, 120}));
    QVERIFY(!rule->fits({200, 109}));
    QVERIFY(!rule->fits({202, 110}));
}

void TestDriveIdentity::broken_table_throws_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("message");

    // The build's checks keep these out of shipped databases; a copied or hand-made one may hold them.
    const QString recreate = QStringLiteral(
        "CREATE TABLE IdentityTable (Role TEXT, MenuID INTEGER, ParamID INTEGER, Minimum INTEGER, Maximum INTEGER)");
    const QString drop = QStringLiteral("DROP TABLE IdentityTable");
    QTest::newRow("empty") << QStringList{drop, recreate} << "names no product register";
    QTest::newRow("no firmware")
        << QStringList{QStringLiteral("DELETE FROM IdentityTable WHERE Role = 'firmware'")} << "names no firmware register";
    // There is no product row here either, yet the message expected is about the role: a bad row
    // is reported ahead of a missing register. Several rows below rely on the same order.
    QTest::newRow("unknown role")
        << QStringList{drop, recreate, QStringLiteral("INSERT INTO IdentityTable VALUES ('serial', 13, 9, 1, 1)")}
        << "role 'serial'";
    // The row is well formed, but its register must also exist as a parameter in the same
    // database.
    QTest::newRow("not a parameter")
        << QStringList{drop, recreate, QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 200, 1, 1)")}
        << "no parameter of the database";
    // A role may have several ranges but only one register. The firmware row is there so that a
    // missing firmware register cannot be the cause of the error.
    QTest::newRow("two product registers")
        << QStringList{drop, recreate,
                       QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 9, 200, 200), "
                                      "('firmware', 0, 19, 1, 1), ('product', 0, 18, 200, 200)")}
        << "read from two registers";
    // The minimum is fine by itself; the maximum is blamed because 200 is below 300.
    QTest::newRow("range upside down")
        << QStringList{drop, recreate, QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 9, 300, 200)")}
        << "column Maximum holds '200'";
    QTest::newRow("NULL")
        << QStringList{drop, recreate, QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 9, NULL, 200)")}
        << "column Minimum holds 'NULL'";
    // SQLite keeps 'two' as text even in an INTEGER column, so the reader has to check the type
    // itself.
    QTest::newRow("text value")
        << QStringList{drop, recreate, QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 9, 'two', 200)")}
        << "column Minimum holds 'two'";
    QTest::newRow("beyond a register")
        << QStringList{drop, recreate, QStringLiteral("INSERT INTO IdentityTable VALUES ('product', 13, 9, 1, 70000)")}
        << "column Maximum holds '70000'";
    QTest::newRow("columns missing")
        << QStringList{drop, QStringLiteral("CREATE TABLE IdentityTable (Role TEXT)")} << "cannot be read";
}

void TestDriveIdentity::broken_table_throws()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, message);

    ScratchRoot scratch;
    const QString path = scratch.copy(QStringLiteral("Tovo200"), 3, 3, changes);
    try {
        CIdentityRule::read(path);
        QFAIL("a broken identity table was read");
    } catch (const std::runtime_error &error) {
        const QString text = QString::fromStdString(error.what());
        QVERIFY2(text.contains(message), qPrintable(text));
        // The message must name the file as well as the fault, with the separators of the
        // platform.
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    }
}

void TestDriveIdentity::unreadable_file_throws()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    QVERIFY_EXCEPTION_THROWN(CIdentityRule::read(missing), std::runtime_error);
    // Reading read-only never leaves an empty database behind in place of the missing one.
    QVERIFY(!QFile::exists(missing));

    const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // SQLite does not look at the header when it opens a file, so this content shows up only at
    // the first query. That failure must not pass for a database without an identity table.
    file.write(QByteArray(4096, 'x'));
    file.close();
    QVERIFY_EXCEPTION_THROWN(CIdentityRule::read(garbage), std::runtime_error);
}

void TestDriveIdentity::fitting_databases_data()
{
    QTest::addColumn<DriveIdentity>("identity");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");

    QTest::newRow("Tovo200 1.02") << DriveIdentity{200, 102} << "Tovo200" << 2;
    QTest::newRow("Tovo200 1.10") << DriveIdentity{200, 110} << "Tovo200" << 3;
    QTest::newRow("Tovo300 1.00") << DriveIdentity{300, 100} << "Tovo300" << 1;
    // An empty type with version 0 means that no database is expected to fit.
    QTest::newRow("unknown firmware") << DriveIdentity{200, 120} << "" << 0;
    QTest::newRow("unknown product") << DriveIdentity{400, 100} << "" << 0;
}

void TestDriveIdentity::fitting_databases()
{
    QFETCH(DriveIdentity, identity);
    QFETCH(QString, type);
    QFETCH(int, version);

    const std::vector<DatabaseChoice> choices = databases_fitting(DB_ROOT, identity);
    if (type.isEmpty()) {
        QVERIFY(choices.empty());
    } else {
        // Exactly one match is required, so two shipped databases that accept the same identity
        // would fail here.
        QCOMPARE(choices.size(), std::size_t{1});
        QCOMPARE(choices.front(), (DatabaseChoice{type, version}));
    }
}

void TestDriveIdentity::fitting_skips_unchecked_and_orders_newest_first()
{
    ScratchRoot scratch;
    scratch.copy(QStringLiteral("Tovo200"), 3, 3);
    scratch.copy(QStringLiteral("Tovo200"), 3, 7);
    scratch.copy(QStringLiteral("Tovo200"), 3, 5);
    scratch.copy(QStringLiteral("Tovo200"), 2, 2);
    // V9 would be the newest match, but without its table it must be left out instead of offered.
    scratch.copy(QStringLiteral("Tovo200"), 3, 9, {QStringLiteral("DROP TABLE IdentityTable")});
    scratch.copy(QStringLiteral("Tovo300"), 1, 1);

    const std::vector<DatabaseChoice> choices = databases_fitting(scratch.root(), {200, 110});
    // The copies were made in the order 3, 7, 5 and must come back by falling version. V2 is
    // absent because its firmware is 102, and Tovo300 because of its product.
    const std::vector<DatabaseChoice> expected{{QStringLiteral("Tovo200"), 7},
                                               {QStringLiteral("Tovo200"), 5},
                                               {QStringLiteral("Tovo200"), 3}};
    QVERIFY(choices == expected);

    // One broken database is an error, not a database that silently does not fit.
    scratch.copy(QStringLiteral("Tovo300"), 1, 2, {QStringLiteral("DELETE FROM IdentityTable WHERE Role = 'product'")});
    // The broken database is a Tovo300, which could not fit product 200 anyway, but it still stops
    // the search. It stays in the root, so this check has to come last.
    QVERIFY_EXCEPTION_THROWN(databases_fitting(scratch.root(), {200, 110}), std::runtime_error);
}

void TestDriveIdentity::family_registers()
{
    // No identity is passed in: the result is the pair of registers that the databases under the
    // root agree on, which can then be read from a drive of unknown type.
    const std::optional<IdentityRegisters> shipped = family_identity_registers(DB_ROOT);
    QVERIFY(shipped);
    QCOMPARE(*shipped, (IdentityRegisters{0x0E09, 0x0113, 2}));

    ScratchRoot none;
    none.copy(QStringLiteral("Tovo200"), 3, 3, {QStringLiteral("DROP TABLE IdentityTable")});
    // With no identity table under the root there is nothing to read, which is an empty result and
    // not an error.
    QVERIFY(!family_identity_registers(none.root()));

    ScratchRoot differing;
    differing.copy(QStringLiteral("Tovo200"), 3, 3);
    // Moves the firmware register of Tovo300 to parameter 18 while Tovo200 keeps 19, so there is
    // no common address and the call must throw.
    differing.copy(QStringLiteral("Tovo300"), 1, 1, {QStringLiteral("UPDATE IdentityTable SET ParamID = 18 WHERE Role = 'firmware'")});
    QVERIFY_EXCEPTION_THROWN(family_identity_registers(differing.root()), std::runtime_error);
}

// Creates a QCoreApplication without a window system; Qt needs the application object to find the
// SQLite driver plugin.
QTEST_GUILESS_MAIN(TestDriveIdentity)
#include "tst_drive_identity.moc"
