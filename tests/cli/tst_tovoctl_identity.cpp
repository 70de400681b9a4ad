/*
 * Runs the tovoctl executable as a child process against a simulated line of four nodes and judges
 * it by exit code, output, request log and register contents. The one simulated drive is shared by
 * the whole run: it is built and started once, then its request log and run source registers are
 * reset before each test function and each data row. A test calls ctl() and afterwards asks the
 * drive what reached it, so a refusal is proved on the drive's side as well as by the message.
 * Which databases tovoctl can find depends on the DBFiles folder below the working folder it is
 * started in.
 */
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// TOVO_RUN_DIR has to be a string literal, since it is joined to the next literal at compile time.
// The closing slash is needed because file names are appended directly.
const QString SHIPPED = QStringLiteral(TOVO_RUN_DIR "/DBFiles/");
// Registers that hold the identity. identity_asked() recognises an identity query by them, and
// identify() accepts requests to no others.
constexpr int PRODUCT = 0x0E09;
constexpr int FIRMWARE = 0x0113;
// F0.01, run command source: 0..2, writable at any time.
constexpr int RUN_SOURCE = 0x0101;

// What each node of the line reports about itself.
constexpr int TOVO200_V3 = 1;
// The values are node numbers on the line, not versions: this one is node 2, which reports product
// 200 and firmware 102, shown as 1.02.
constexpr int TOVO200_V2 = 2;
constexpr int TOVO300_V1 = 3;
// Reports product 200 with firmware 120. The product is a known one, but none of the three
// installed databases fits that firmware.
constexpr int UNKNOWN_FIRMWARE = 4;

// Result of one tovoctl run. The two streams are kept apart because JSON is parsed from out while
// notices and refusals are looked up in err.
struct Outcome
{
    int exit_code = -1;
    QString out;
    QString err;
};

// Copies one shipped database below root, keeping its type folder. QFile::copy does not overwrite,
// so copying the same file twice to one root returns false.
bool copy_shipped(const QString &root, const QString &type, int version)
{
    // The version is padded to four digits: Tovo200 with version 3 gives
    // Tovo200/Tovo200_Parameters_V0003.db.
    const QString name = QStringLiteral("%1/%1_Parameters_V%2.db").arg(type).arg(version, 4, 10, QLatin1Char('0'));
    // The type folder must exist first, because QFile::copy creates no folders; if mkpath fails,
    // the copy is not tried.
    return QDir(root).mkpath(type) && QFile::copy(SHIPPED + name, root + QLatin1Char('/') + name);
}

} // namespace

// tovoctl against drives that report other identities than the database given says: nothing is
// written to a drive its database does not fit, and without a database given the fitting one is taken.
class TestTovoCtlIdentity : public QObject
{
    Q_OBJECT

private:
    // Declared before drive and therefore destroyed after it, so the folder outlasts the drive
    // that was started with a path inside it.
    QTemporaryDir folder;
    // Empty until initTestCase() has run. The helpers below dereference it without a check.
    std::unique_ptr<CVirtualDrive> drive;

    QString path(const QString &name) const { return folder.filePath(name); }

    // Runs tovoctl to its end and returns what it left behind. Without run_folder it starts in the
    // folder with the three installed databases; another folder gives it another set. Port and
    // timeout are appended here, so callers pass only the command and its own options.
    Outcome ctl(const QStringList &arguments, const QString &run_folder = QString()) const
    {
        QProcess process;
        process.setWorkingDirectory(run_folder.isEmpty() ? path(QStringLiteral("run")) : run_folder);
        process.start(QStringLiteral(TOVO_RUN_DIR "/tovoctl"),
                      arguments + QStringList{QStringLiteral("--port"), drive->port_name(), QStringLiteral("--timeout"),
                                              QStringLiteral("0.5")});
        // Blocks for up to two minutes without running this thread's event loop, so the drive has
        // to answer without it. A program that cannot be started also ends here. QVERIFY returns
        // without a value and cannot be used in this function, hence the abort.
        if (!process.waitForFinished(120000))
            qFatal("tovoctl did not finish");
        // After a crash exitCode() is not meaningful, so -1 is returned, which matches none of the
        // codes the tests expect.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Counts the requests since the last clear_requests() whose function is not 3, the Modbus
    // register read. Other function codes count as writes, whichever register they address.
    int writes() const
    {
        int count = 0;
        for (const CVirtualDrive::Request &r : drive->requests())
            count += r.function != 3;
        return count;
    }

    // Compares only the reg field of each logged request, so a request logged under a different
    // register does not count as an identity query.
    bool identity_asked() const
    {
        for (const CVirtualDrive::Request &r : drive->requests())
            if (r.reg == PRODUCT || r.reg == FIRMWARE)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // Just these three databases are installed, which fixes the answers the tests expect, such
        // as none for firmware 1.20.
        const QString root = path(QStringLiteral("run/DBFiles"));
        QVERIFY(copy_shipped(root, QStringLiteral("Tovo200"), 2));
        QVERIFY(copy_shipped(root, QStringLiteral("Tovo200"), 3));
        QVERIFY(copy_shipped(root, QStringLiteral("Tovo300"), 1));

        // The Tovo200 V3 file supplies the registers of the whole line. Node 1 gets no identity of
        // its own below and is expected to report product 200, firmware 1.10.
        const QString v3 = SHIPPED + QStringLiteral("Tovo200/Tovo200_Parameters_V0003.db");
        drive = std::make_unique<CVirtualDrive>(load_sim_parameters(v3),
                                                std::vector<int>{TOVO200_V3, TOVO200_V2, TOVO300_V1, UNKNOWN_FIRMWARE});
        const std::optional<SimIdentity> where = load_sim_identity(v3);
        // Leaves the function when no identity was loaded, since the optional is dereferenced in
        // the next lines.
        QVERIFY(where);
        // Product, then firmware times 100, then node: 102 is shown by tovoctl as 1.02.
        drive->set_identity(*where, 200, 102, TOVO200_V2);
        drive->set_identity(*where, 300, 100, TOVO300_V1);
        drive->set_identity(*where, 200, 120, UNKNOWN_FIRMWARE);
        drive->start(path(QStringLiteral("line")));

        // Source for the restore rows. Its single entry stands for F0.01 with value 2, so a
        // restore that goes through leaves the same value as the write rows do. The file is
        // closed, and so flushed, when par goes out of scope.
        QFile par(path(QStringLiteral("source.par")));
        QVERIFY(par.open(QIODevice::WriteOnly));
        par.write("1.1:0x0002\r\n");
    }

    // Qt Test calls this before each test function and each data row. With the run source back at
    // 0, a later 1 or 2 can only come from the test's own runs, and writes() counts only their
    // requests.
    void init()
    {
        drive->clear_requests();
        for (const int node : {TOVO200_V3, TOVO200_V2, TOVO300_V1, UNKNOWN_FIRMWARE})
            drive->set_register(node, RUN_SOURCE, 0);
    }

    // The database text is used twice: inside the notice on stderr and as the exact value in the
    // JSON identity.
    void without_a_database_the_fitting_one_is_taken_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("database");
        QTest::newRow("Tovo200 firmware 1.10") << TOVO200_V3 << "Tovo200 V3";
        QTest::newRow("Tovo200 firmware 1.02") << TOVO200_V2 << "Tovo200 V2";
        QTest::newRow("Tovo300 firmware 1.00") << TOVO300_V1 << "Tovo300 V1";
    }

    // Neither type nor version is passed, so the choice must come from what the node reports. The
    // register proves the write arrived; the read then shows the same choice in its JSON.
    void without_a_database_the_fitting_one_is_taken()
    {
        QFETCH(int, node);
        QFETCH(QString, database);
        const Outcome write = ctl({QStringLiteral("write"), QString::number(node), QStringLiteral("F0.01=2")});
        QCOMPARE(write.exit_code, 0);
        QVERIFY2(write.err.contains(QStringLiteral("using the database %1").arg(database)), qPrintable(write.err));
        QCOMPARE(drive->register_value(node, RUN_SOURCE), 2);

        const Outcome read = ctl({QStringLiteral("read"), QString::number(node), QStringLiteral("F0.01"), QStringLiteral("--json")});
        QCOMPARE(read.exit_code, 0);
        const QJsonObject identity =
            QJsonDocument::fromJson(read.out.toUtf8()).object().value(QStringLiteral("identity")).toObject();
        QCOMPARE(identity.value(QStringLiteral("database")).toString(), database);
        QCOMPARE(identity.value(QStringLiteral("checked")).toBool(), true);
        QCOMPARE(identity.value(QStringLiteral("fits")).toBool(), true);
    }

    void a_mismatch_writes_nothing_data()
    {
        // Command and database stay separate columns so that the test can pick the node and the
        // verb out of the command by position.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("database");
        const QStringList v3{QStringLiteral("--type"), QStringLiteral("Tovo200"), QStringLiteral("--db-version"), QStringLiteral("3")};
        // The node must stay the second element: the rows below replace it there, and
        // a_mismatch_writes_nothing() reads it back from there.
        const QStringList write{QStringLiteral("write"), QString::number(TOVO200_V2), QStringLiteral("F0.01=2")};
        const QStringList restore{QStringLiteral("restore"), QString::number(TOVO200_V2), path(QStringLiteral("source.par"))};
        const QStringList compare{QStringLiteral("compare"), QString::number(TOVO200_V2), QStringLiteral("defaults")};
        QTest::newRow("write, older firmware") << write << v3;
        QTest::newRow("restore, older firmware") << restore << v3;
        QTest::newRow("compare, older firmware") << compare << v3;
        QStringList on_tovo300 = write;
        on_tovo300[1] = QString::number(TOVO300_V1);
        QTest::newRow("write, Tovo300 through Tovo200") << on_tovo300 << v3;
        // With no version given tovoctl picks one itself, so the test checks the message only up
        // to "Tovo200 V".
        QTest::newRow("write, only the type given") << on_tovo300 << QStringList{QStringLiteral("--type"), QStringLiteral("Tovo200")};
        QStringList restore_300 = restore;
        restore_300[1] = QString::number(TOVO300_V1);
        QTest::newRow("restore, Tovo300 through Tovo200") << restore_300 << v3;
    }

    // Runs each command twice: first it must be refused with exit code 8 before anything is
    // written, then --ignore-identity must let it through with a notice on stderr.
    void a_mismatch_writes_nothing()
    {
        QFETCH(QStringList, command);
        QFETCH(QStringList, database);
        const Outcome refused = ctl(command + database);
        QCOMPARE(refused.exit_code, 8);
        QVERIFY2(refused.err.contains(QStringLiteral("Nothing was written")), qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("but the database Tovo200 V")), qPrintable(refused.err));
        QCOMPARE(writes(), 0);
        // Shows that the refusal followed a query to the drive, not just a failure before any
        // contact.
        QVERIFY(identity_asked());

        drive->clear_requests();
        const Outcome ignored = ctl(command + database + QStringList{QStringLiteral("--ignore-identity")});
        // Both 0 and 7 pass here, so the exit code alone does not prove a write; the register
        // check below does that.
        QVERIFY2(ignored.exit_code == 0 || ignored.exit_code == 7, qPrintable(ignored.err));
        QVERIFY2(ignored.err.contains(QStringLiteral("--ignore-identity")), qPrintable(ignored.err));
        // A compare leaves the register alone. The write rows and source.par both carry the value
        // 2, so one expectation serves both, and init() had set 0.
        if (command.first() != QLatin1String("compare"))
            QCOMPARE(drive->register_value(command[1].toInt(), RUN_SOURCE), 2);
    }

    // Counterpart to the refusals: naming the database that matches node 2 must write without a
    // mismatch message. The value 1 differs from the 0 set by init().
    void the_fitting_database_given_goes_ahead()
    {
        const Outcome write = ctl({QStringLiteral("write"), QString::number(TOVO200_V2), QStringLiteral("F0.01=1"),
                                   QStringLiteral("--type"), QStringLiteral("Tovo200"), QStringLiteral("--db-version"),
                                   QStringLiteral("2")});
        QCOMPARE(write.exit_code, 0);
        QCOMPARE(drive->register_value(TOVO200_V2, RUN_SOURCE), 1);
        QVERIFY(!write.err.contains(QStringLiteral("but the database")));
    }

    // The type alone is not enough for a fit: product 200 is installed in two versions, yet
    // firmware 1.20 must be refused. The drive is checked both by its request log and by its
    // unchanged register.
    void no_installed_database_fits()
    {
        const Outcome write = ctl({QStringLiteral("write"), QString::number(UNKNOWN_FIRMWARE), QStringLiteral("F0.01=2")});
        QCOMPARE(write.exit_code, 8);
        QVERIFY2(write.err.contains(QStringLiteral("reports product 200, firmware 1.20; no installed parameter database fits it")),
                 qPrintable(write.err));
        QCOMPARE(writes(), 0);
        QCOMPARE(drive->register_value(UNKNOWN_FIRMWARE, RUN_SOURCE), 0);
    }

    // A mismatch that stops a write with exit code 8 only produces a message when reading: the
    // exit code stays 0 and the JSON carries fits as false.
    void reading_shows_a_mismatch_without_refusing()
    {
        const Outcome read = ctl({QStringLiteral("read"), QString::number(TOVO300_V1), QStringLiteral("F0.01"),
                                  QStringLiteral("--type"), QStringLiteral("Tovo200"), QStringLiteral("--json")});
        QCOMPARE(read.exit_code, 0);
        QVERIFY2(read.err.contains(QStringLiteral("Node 3 reports product 300, firmware 1.00, but the database Tovo200 V3 "
                                                  "is for product 200, firmware 1.10.")),
                 qPrintable(read.err));
        const QJsonObject identity =
            QJsonDocument::fromJson(read.out.toUtf8()).object().value(QStringLiteral("identity")).toObject();
        QCOMPARE(identity.value(QStringLiteral("fits")).toBool(), false);
        QCOMPARE(identity.value(QStringLiteral("product")).toInt(), 300);
        QCOMPARE(identity.value(QStringLiteral("firmware")).toString(), QStringLiteral("1.00"));
        // The raw register value next to its text form: 100 is shown as 1.00.
        QCOMPARE(identity.value(QStringLiteral("firmware_raw")).toInt(), 100);

        // A count of 1 leaves a single sample on stdout, which can then be parsed as one JSON
        // document.
        const Outcome monitor = ctl({QStringLiteral("monitor"), QString::number(TOVO200_V2), QStringLiteral("--count"),
                                     QStringLiteral("1"), QStringLiteral("--json")});
        QCOMPARE(monitor.exit_code, 0);
        const QJsonObject sample = QJsonDocument::fromJson(monitor.out.trimmed().toUtf8()).object();
        QCOMPARE(sample.value(QStringLiteral("identity")).toObject().value(QStringLiteral("database")).toString(),
                 QStringLiteral("Tovo200 V2"));
        // The log was not cleared in between, so this covers both the read and the monitor run.
        QCOMPARE(writes(), 0);
    }

    // The text is the whole of stdout and is compared exactly, line ends included. An empty type
    // marks the node for which no database fits.
    void identify_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::newRow("Tovo200 1.10") << TOVO200_V3 << "Node 1: Tovo200, product 200, firmware 1.10\nDatabase: Tovo200 V3\n"
                                      << "Tovo200";
        QTest::newRow("Tovo300 1.00") << TOVO300_V1 << "Node 3: Tovo300, product 300, firmware 1.00\nDatabase: Tovo300 V1\n"
                                      << "Tovo300";
        QTest::newRow("unknown firmware")
            << UNKNOWN_FIRMWARE << "Node 4: unknown type, product 200, firmware 1.20\nDatabase: no installed database fits.\n"
            << "";
    }

    void identify()
    {
        QFETCH(int, node);
        QFETCH(QString, text);
        QFETCH(QString, type);
        const Outcome plain = ctl({QStringLiteral("identify"), QString::number(node)});
        QCOMPARE(plain.exit_code, 0);
        QCOMPARE(plain.out, text);

        const Outcome json = ctl({QStringLiteral("identify"), QString::number(node), QStringLiteral("--json")});
        QCOMPARE(json.exit_code, 0);
        const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("type")).toString(), type);
        // One fitting database is expected per known node, although two Tovo200 versions are
        // installed; the unknown firmware gives an empty list.
        QCOMPARE(doc.value(QStringLiteral("databases")).toArray().size(), type.isEmpty() ? 0 : 1);
        // Reads only, and only of the identity.
        for (const CVirtualDrive::Request &r : drive->requests()) {
            QCOMPARE(r.function, 3);
            QVERIFY(r.reg == PRODUCT || r.reg == FIRMWARE);
        }

        // Only node 1 fits Tovo200 V3. For the others the misfit is the answer asked for, not an
        // error, so the exit code is still 0.
        const Outcome given = ctl({QStringLiteral("identify"), QString::number(node), QStringLiteral("--type"),
                                   QStringLiteral("Tovo200"), QStringLiteral("--db-version"), QStringLiteral("3")});
        QCOMPARE(given.exit_code, 0);
        QVERIFY2(given.out.endsWith(node == TOVO200_V3 ? QStringLiteral("Tovo200 V3: fits.\n")
                                                       : QStringLiteral("Tovo200 V3: does not fit.\n")),
                 qPrintable(given.out));
    }

    void scan_says_what_each_drive_reports()
    {
        // One baud rate and one parity keep the scan to a single line setting. It runs to node 6,
        // beyond the four that exist, so the found count below also shows that nodes 5 and 6 are
        // not reported.
        const QStringList plan{QStringLiteral("--bauds"), QStringLiteral("9600"), QStringLiteral("--parities"),
                               QStringLiteral("N"), QStringLiteral("--last"), QStringLiteral("6"),
                               QStringLiteral("--node-timeout"), QStringLiteral("500")};
        const Outcome text = ctl(QStringList{QStringLiteral("scan")} + plan);
        QCOMPARE(text.exit_code, 0);
        for (const QString &line : {QStringLiteral("node 1  9600 8N1  answered (value 0)  product 200, firmware 1.10, database Tovo200 V3\n"),
                                    QStringLiteral("node 2  9600 8N1  answered (value 0)  product 200, firmware 1.02, database Tovo200 V2\n"),
                                    QStringLiteral("node 3  9600 8N1  answered (value 0)  product 300, firmware 1.00, database Tovo300 V1\n"),
                                    QStringLiteral("node 4  9600 8N1  answered (value 0)  product 200, firmware 1.20, database none fits\n")})
            QVERIFY2(text.out.contains(line), qPrintable(text.out));

        const Outcome json = ctl(QStringList{QStringLiteral("scan"), QStringLiteral("--json")} + plan);
        QCOMPARE(json.exit_code, 0);
        const QJsonArray found = QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("found")).toArray();
        QCOMPARE(found.size(), 4);
        // Index 2 is node 3, which relies on the nodes being listed in ascending order.
        const QJsonObject tovo300 = found[2].toObject().value(QStringLiteral("identity")).toObject();
        QCOMPARE(tovo300.value(QStringLiteral("product")).toInt(), 300);
        QCOMPARE(tovo300.value(QStringLiteral("firmware")).toString(), QStringLiteral("1.00"));
        QCOMPARE(tovo300.value(QStringLiteral("databases")).toArray().first().toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("Tovo300"));
        QCOMPARE(writes(), 0);
    }

    // Databases without the identity table work as before: nothing is asked, nothing refused.
    void without_identity_tables_nothing_is_checked()
    {
        // A run folder of its own, so that dropping the table does not touch the databases the
        // other tests use.
        const QString run = path(QStringLiteral("untabled"));
        QVERIFY(copy_shipped(run + QStringLiteral("/DBFiles"), QStringLiteral("Tovo200"), 3));
        const QString db = run + QStringLiteral("/DBFiles/Tovo200/Tovo200_Parameters_V0003.db");
        // QFile::copy takes over the permissions of the source, so a read-only shipped file would
        // give a read-only copy, and the DROP TABLE below needs to write.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            // The inner block ends the life of the connection object and its query before
            // removeDatabase(), which Qt requires to be called with no such object still in use.
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("untable"));
            sql.setDatabaseName(db);
            QVERIFY(sql.open());
            QVERIFY(QSqlQuery(sql).exec(QStringLiteral("DROP TABLE IdentityTable")));
            sql.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("untable"));

        // The only database in this folder is a Tovo200 one, yet the write to the Tovo300 node
        // goes through, because there is no identity to compare with.
        const Outcome automatic = ctl({QStringLiteral("write"), QString::number(TOVO300_V1), QStringLiteral("F0.01=2")}, run);
        QCOMPARE(automatic.exit_code, 0);
        QCOMPARE(drive->register_value(TOVO300_V1, RUN_SOURCE), 2);
        const Outcome given = ctl({QStringLiteral("write"), QString::number(TOVO200_V2), QStringLiteral("F0.01=1"),
                                   QStringLiteral("--type"), QStringLiteral("Tovo200")},
                                  run);
        QCOMPARE(given.exit_code, 0);
        QVERIFY2(given.err.contains(QStringLiteral("identity not checked")), qPrintable(given.err));
        QCOMPARE(drive->register_value(TOVO200_V2, RUN_SOURCE), 1);
        // Covers both writes above and has to stay ahead of the identify run, whose requests would
        // go into the same log.
        QVERIFY(!identity_asked());

        // Identifying is impossible without the table, so here the missing check is an error with
        // exit code 6, whereas the writes only mention it.
        const Outcome identify = ctl({QStringLiteral("identify"), QString::number(TOVO200_V3)}, run);
        QCOMPARE(identify.exit_code, 6);
        QVERIFY2(identify.err.contains(QStringLiteral("identity not checked")), qPrintable(identify.err));
    }

    // Called once after the last test; destroys the drive while the temporary folder still exists.
    void cleanupTestCase() { drive.reset(); }
};

// Supplies a main() with a QCoreApplication and no GUI. The moc file is included because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestTovoCtlIdentity)
#include "tst_tovoctl_identity.moc"
