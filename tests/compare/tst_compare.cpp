/*
 * Checks how parameter values from four sources, the drive, the project, the defaults and a backup
 * file, are compared, applied and reported. A simulated drive and a communication server are set
 * up anew for each test, next to a project drive loaded from a database. A typical test changes
 * registers or project records, gathers two parameter sets, has compare_sets turn them into rows,
 * and gives rows picked by number to CApplyCheck, whose plan goes to the server or into the
 * project. Sets have to be gathered after the changes they are meant to show. Report tests go from
 * the project drive, or from a set of read values, straight to HTML or PDF.
 */
#include "ApplyCheck.h"
#include "BackupFile.h"
#include "CommissioningReport.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "Menu.h"
#include "ParamCompare.h"
#include "ParamDbFixture.h"
#include "ParamSet.h"
#include "Parameter.h"
#include "ServerTestSupport.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// "<number> <a>|<b>" for every row of `kind`, in order: the exact differences in one line each.
QStringList rows_of(const std::vector<CParamRow> &rows, CParamRow::Kind kind)
{
    // The texts are taken as they stand, so a known parameter without a unit keeps a blank after
    // its number ("F1.03 100 |65535 "), while a side without a value is empty and a row without a
    // record has no blank ("F4.03 |7"). Expected strings have to match these blanks.
    QStringList lines;
    for (const CParamRow &row : rows)
        if (row.kind == kind)
            lines.append(row.number + QLatin1Char(' ') + row.a_text + QLatin1Char('|') + row.b_text);
    return lines;
}

// Gives the position of the first row with that number, which is also the index CApplyCheck takes
// for a ticked row. It is -1 if no row matches, so a caller that indexes the rows with the result
// must name a number that is there.
int index_of(const std::vector<CParamRow> &rows, const QString &number)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].number == number)
            return int(i);
    return -1;
}

// Looks the parameter up by its number, not by its place in the list: param 10 in row 2 is F2.10.
// In the small fixture database the menu row and the menu number are the same. The result is null
// if the menu lacks the parameter, and callers use it unchecked, so they must name one that
// exists.
ParamPtr record_of(const CDrive &drive, int row, int param)
{
    for (const ParamPtr &p : drive.menu_at(row)->param_list)
        if (p->param == param)
            return p;
    return nullptr;
}

} // namespace

// Parameter sets of the drive (read over the line), the project, the defaults and a backup file,
// their differences, what an apply list holds and writes, and the commissioning report.
class TestCompare : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before all tests, and init and cleanup around each test and each data
    // row, so no row sees values changed by another.
    void initTestCase();
    void init();
    void cleanup();

    void drive_against_project_after_online_and_offline_changes();
    void drive_against_defaults();
    void project_against_a_backup_file();
    void backup_file_with_a_bad_line_names_it();
    void compare_read_can_be_cancelled();
    void applies_only_the_ticked_differences();
    void write_summary_counts_refusals_and_a_cancel();
    void records_never_written_are_not_compared();
    void the_hidden_menu_is_not_compared();
    void apply_checks_data();
    void apply_checks();
    void each_side_with_its_own_modifiers();
    void report_content_data();
    void report_content();
    void report_of_a_drive_read_and_without_the_hidden_menu();
    void report_pdf_data();
    void report_pdf();
    void rows_and_report_with_names_data();
    void rows_and_report_with_names();

private:
    CParamSet read_drive(const std::atomic<bool> *cancel = nullptr);
    CParamSet backup_set(QByteArray content);
    std::unique_ptr<CDrive> load_drive(const QString &path, const QString &type = QStringLiteral("Tovo200"),
                                       const QString &language = QStringLiteral("En"));

    // Declared first and so destroyed last: the fixture databases and the port path given to the
    // rig lie in this directory, which is deleted with the object.
    QTemporaryDir dir;
    QString db_path;
    // Loaded once and handed to the rig in each init, which is how the simulated registers get
    // back to their starting values.
    std::vector<SimParameter> parameters;
    CServerRig<> rig;
    // The project side: tests change its records to stand for offline edits, and it also supplies
    // the limits, units and names used in compares.
    std::unique_ptr<CDrive> drive;
};

void TestCompare::initTestCase()
{
    QVERIFY(dir.isValid());
    db_path = write_param_db(dir.filePath(QStringLiteral("compare.db")));
    parameters = load_sim_parameters(db_path);
}

// Database errors become warnings and the drive is returned all the same, because QVERIFY leaves
// with a plain return and cannot stand in a function that returns a value. Callers have to check
// what they need from the result.
std::unique_ptr<CDrive> TestCompare::load_drive(const QString &path, const QString &type, const QString &language)
{
    auto loaded = std::make_unique<CDrive>(type, 1, 1, QStringLiteral("Pump"));
    QStringList db_errors;
    load_drive_from_database(*loaded, path, language,
                             [&db_errors](const QString &error) { db_errors.append(error); });
    if (!db_errors.isEmpty())
        qWarning("%s", qPrintable(db_errors.join('\n')));
    return loaded;
}

void TestCompare::init()
{
    rig.set_up(parameters, dir.filePath(QStringLiteral("ttyTOVO")));
    drive = load_drive(db_path);
    // A failed load has only warned so far. The count of the fixture's three menus stops the test
    // here, before record_of looks into a menu that is not there.
    QVERIFY(drive->database_menu_count() == 3);
}

void TestCompare::cleanup()
{
    // The rig goes down first, so the records outlive the server that was given them in read and
    // write plans.
    rig.tear_down();
    drive.reset();
}

CParamSet TestCompare::read_drive(const std::atomic<bool> *cancel)
{
    // The plan is built from the project drive's records, but the values come over the line, so
    // project edits made beforehand do not show in the returned set.
    const CCommServer::ReadOutcome read = rig.server->read_params(CCommServer::backup_plan(*drive), cancel);
    return CParamSet::from_drive_read(read, QStringLiteral("drive"));
}

// Takes the bytes by value because QBuffer needs an array it can point to; they are parsed before
// the function returns. A line that is no record makes from_backup throw, and the exception passes
// through to the test.
CParamSet TestCompare::backup_set(QByteArray content)
{
    QBuffer file(&content);
    file.open(QIODevice::ReadOnly);
    return CParamSet::from_backup(file, *drive, QStringLiteral("file"));
}

void TestCompare::drive_against_project_after_online_and_offline_changes()
{
    // Someone changed two values on the drive, and the project two others offline; 0.00 changed
    // on both sides to the same value, which is no difference.
    rig.drive->set_register(1, register_of(0, 5), 2500);
    rig.drive->set_register(1, register_of(1, 3), 100);
    rig.drive->set_register(1, register_of(0, 0), 2);
    record_of(*drive, 0, 6)->value = -20;
    record_of(*drive, 2, 10)->value = 300;
    record_of(*drive, 0, 0)->value = 2;

    // The first set is side a, left of the bar in rows_of, and the second is side b. The project's
    // set is made only now, after the edits above.
    const auto rows = compare_sets(read_drive(), CParamSet::project_values(*drive, QStringLiteral("project")), *drive);
    // Parameter 1.03 is unsigned, so its default reads 65535 and not -1, while 0.06 is signed and
    // keeps its minus.
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT),
             QStringList({QStringLiteral("F0.05 25.00 Hz|10.00 Hz"), QStringLiteral("F0.06 -0.5 %|-2.0 %"),
                          QStringLiteral("F1.03 100 |65535 "), QStringLiteral("F2.10 10.0 s|30.0 s")}));
    QVERIFY(rows_of(rows, CParamRow::ONLY_IN_A).isEmpty());
    QVERIFY(rows_of(rows, CParamRow::ONLY_IN_B).isEmpty());
    // Read-only 0.07 is in neither set.
    QCOMPARE(int(rows.size()), 9);
    const CParamCounts counts = count_rows(rows);
    // Four differences and five equal rows add up to the nine rows, so the equal 0.00 has a row of
    // its own kind and is not dropped.
    QCOMPARE(counts.different, 4);
    QCOMPARE(counts.same, 5);
}

void TestCompare::drive_against_defaults()
{
    // A parameter made of digits: each hexadecimal digit is a setting of its own. Only the second
    // digit from the right leaves the default 0x0101, yet the whole value is one row.
    rig.drive->set_register(1, register_of(1, 2), 0x0111);
    const auto rows = compare_sets(read_drive(), CParamSet::defaults(*drive, QStringLiteral("defaults")), *drive);
    // Progress after each row of the drive as the backup has it (three menus, then the status
    // menu, all read-only); the caller shows the result, so no summary.
    const std::vector<int> progress = rig.recorder->progress();
    QCOMPARE(QVector<int>(progress.begin(), progress.end()), QVector<int>({25, 50, 75, 100}));
    QVERIFY(rig.recorder->notes().empty());
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT), QStringList({QStringLiteral("F1.02 0x0111 |0x0101 ")}));
    QCOMPARE(rows[std::size_t(index_of(rows, QStringLiteral("F1.02")))].name, QStringLiteral("Terminal function digits"));
}

void TestCompare::project_against_a_backup_file()
{
    // 0.06 as its 16-bit pattern, 0.05 at its default, 2.10 changed; 4.03 names a menu the
    // database lacks. The file has nothing for the other parameters.
    QByteArray content = "1.6:0xffec\r\n1.5:0x3e8\r\n\r\n3.10:0x5\r\n5.3:0x7\r\n";
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto rows = compare_sets(CParamSet::project_values(*drive, QStringLiteral("project")),
                                   CParamSet::from_backup(file, *drive, QStringLiteral("file")), *drive);
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT),
             QStringList({QStringLiteral("F0.06 -0.5 %|-2.0 %"), QStringLiteral("F2.10 10.0 s|0.5 s")}));
    QCOMPARE(rows_of(rows, CParamRow::ONLY_IN_B), QStringList({QStringLiteral("F4.03 |7")}));
    // Nine parameters can be compared and the file holds three of them, which leaves six on the
    // project's side alone.
    QCOMPARE(rows_of(rows, CParamRow::ONLY_IN_A).size(), 6);
    const CParamRow &unknown = rows[std::size_t(index_of(rows, QStringLiteral("F4.03")))];
    // Rows may have a null record, so code that walks them has to test it before it uses limits,
    // units or names.
    QVERIFY(!unknown.record);
    // A record the database lacks has nowhere to go.
    const CApplyCheck check(*drive, rows, true, CApplyCheck::PROJECT, {}, {});
    QCOMPARE(check.refusal(index_of(rows, QStringLiteral("F4.03")), {}), QStringLiteral("The drive's database has no such parameter."));
    // A plan is all or nothing: one refused row makes plan() throw, so no partial plan can be
    // written by mistake.
    QVERIFY_EXCEPTION_THROWN(check.plan({index_of(rows, QStringLiteral("F4.03"))}), CApplyRefused);
}

void TestCompare::backup_file_with_a_bad_line_names_it()
{
    QByteArray content = "1.6:0xffec\nnot a record\n";
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    try {
        CParamSet::from_backup(file, *drive, QStringLiteral("file"));
        // QFAIL records the failure and returns; it is reached only if from_backup did not throw.
        // An exception of another type is not caught here and fails the test as well.
        QFAIL("a line that is no record was taken");
    } catch (const BackupFile::BadRecord &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("line 2: ")), e.what());
    }
}

void TestCompare::compare_read_can_be_cancelled()
{
    // Atomic because the observer sets it while read_params is looking at it.
    std::atomic<bool> cancel{false};
    // Cancelled from the drive while the third read is being answered: nothing after it is asked.
    rig.drive->set_request_observer([&cancel, this](const CVirtualDrive::Request &) {
        if (rig.drive->requests().size() >= 3)
            cancel = true;
    });
    const CCommServer::ReadOutcome read = rig.server->read_params(CCommServer::backup_plan(*drive), &cancel);
    QVERIFY(read.cancelled);
    // The third answer is still taken in, because the flag is looked at between reads and does not
    // break off one under way. What was read before the cancel stays in the outcome.
    QCOMPARE(int(read.values.size()), 3);
    QCOMPARE(rig.frames(), std::size_t(3));
}

void TestCompare::applies_only_the_ticked_differences()
{
    rig.drive->set_register(1, register_of(0, 5), 2500);
    rig.drive->set_register(1, register_of(1, 3), 100);
    record_of(*drive, 2, 10)->value = 300;
    record_of(*drive, 0, 6)->value = -20;
    // Both sets are kept under a name because their modifiers are needed again below, with the
    // roles of source and target exchanged.
    const CParamSet read = read_drive();
    const CParamSet project = CParamSet::project_values(*drive, QStringLiteral("project"));
    const auto rows = compare_sets(read, project, *drive);
    // Counted after the read, so that the differences below are the frames of the writes alone.
    const std::size_t frames_before = rig.frames();

    // Two of four differences to the drive: the project's values of 0.05 and 0.06.
    const CApplyCheck to_drive(*drive, rows, true, CApplyCheck::DRIVE, project.modifiers(*drive), read.modifiers(*drive));
    const CCommServer::WritePlan plan =
        to_drive.plan({index_of(rows, QStringLiteral("F0.05")), index_of(rows, QStringLiteral("F0.06"))});
    const CCommServer::WriteOutcome outcome = rig.server->write_params(plan);
    QCOMPARE(int(outcome.written.size()), 2);
    QVERIFY(outcome.failed.empty() && outcome.not_sent.empty() && outcome.error.isEmpty());
    const auto requests = rig.requests();
    QCOMPARE(requests.size() - frames_before, std::size_t(2));
    const CVirtualDrive::Request &first = requests[frames_before];
    const CVirtualDrive::Request &second = requests[frames_before + 1];
    QCOMPARE(first.reg, register_of(0, 5));
    QCOMPARE(first.value, 1000);
    QVERIFY(first.store);
    QCOMPARE(second.reg, register_of(0, 6));
    // Both sides are cut to 16 bits, so it does not matter whether the request holds -20 or its
    // register pattern 65516.
    QCOMPARE(second.value & 0xFFFF, -20 & 0xFFFF);
    QVERIFY(second.store);
    QCOMPARE(rig.drive->register_value(1, register_of(0, 5)), 1000);
    QCOMPARE(rig.drive->stored(1, register_of(0, 5)), 1);

    // One into the project: the drive's 1.03.
    const CApplyCheck to_project(*drive, rows, false, CApplyCheck::PROJECT, read.modifiers(*drive),
                                 project.modifiers(*drive));
    take_into_project(to_project.plan({index_of(rows, QStringLiteral("F1.03"))}));
    // The record's value is atomic, and load() gives QCOMPARE the plain int it needs to match the
    // other argument's type.
    QCOMPARE(record_of(*drive, 1, 3)->value.load(), 100);
    // F2.10 differed as well but was not ticked, so the project keeps its 300 and does not take
    // the drive's 100.
    QCOMPARE(record_of(*drive, 2, 10)->value.load(), 300);
    // Still only the two writes to the drive: taking values into the project sends nothing.
    QCOMPARE(rig.frames(), frames_before + 2);
}

void TestCompare::write_summary_counts_refusals_and_a_cancel()
{
    // 0.00 takes 0..2: the drive refuses 9 and keeps what it had.
    const CCommServer::WritePlan plan = {{record_of(*drive, 0, 0), 9}, {record_of(*drive, 1, 3), 5}};
    CCommServer::WriteOutcome outcome = rig.server->write_params(plan);
    // The refused 0.00 comes first in the plan, yet 1.03 is still written: a refusal by the drive
    // does not end the run.
    QCOMPARE(int(outcome.written.size()), 1);
    QCOMPARE(int(outcome.failed.size()), 1);
    QCOMPARE(outcome.failed.front().status, CCommInterface::STATUS_RANGE_EXCEED);
    QCOMPARE(CApplyCheck::summary(outcome),
             QStringLiteral("Written and stored: F1.03\nNot written: F0.00 (Out of Range)"));
    QCOMPARE(rig.drive->register_value(1, register_of(0, 0)), 0);
    QCOMPARE(rig.drive->register_value(1, register_of(1, 3)), 5);

    // Cancelled before the first write: nothing goes out, both are named as not sent.
    std::size_t frames_before = rig.frames();
    const std::atomic<bool> cancel{true};
    outcome = rig.server->write_params(plan, &cancel);
    QCOMPARE(rig.frames(), frames_before);
    QVERIFY(outcome.cancelled);
    // The line for written parameters is there even when it has to say "none", while the line for
    // refused ones is left out if there are none.
    QCOMPARE(CApplyCheck::summary(outcome),
             QStringLiteral("Written and stored: none\nNot sent: F0.00, F1.03\nThe writes were cancelled."));

    // An unexpected failure after the first write: what was written, what was in flight and what
    // never went out are named.
    CCommServer::WriteOutcome stopped;
    stopped.written = {{record_of(*drive, 1, 3), 6}};
    // Order matters here: when an error is set, the summary takes the first entry as the write
    // that was in flight, so 0.06 gets the warning and 0.05 is only listed as not sent.
    stopped.not_sent = {{record_of(*drive, 0, 6), 3}, {record_of(*drive, 0, 5), 7}};
    stopped.error = QStringLiteral("the port went away");
    QCOMPARE(CApplyCheck::summary(stopped),
             QStringLiteral("Written and stored: F1.03\nNot sent: F0.06, F0.05\nThe writes stopped: the port went away\n"
                            "F0.06 was being written and may have reached the drive: compare again to see what it holds."));
}

void TestCompare::records_never_written_are_not_compared()
{
    // A set holding a status register (menu byte 0), the read-only 0.07 and a changed 0.00: only
    // 0.00 is a row; the two others are counted as left out. (A parameter file cannot hold a
    // status register: its reader refuses the file.)
    CParamSet file = backup_set("1.7:0x9\r\n1.0:0x2\r\n");
    // Set directly by menu ID. The ID is one below the menu byte on the line, so -1 stands for
    // menu byte 0.
    file.set(-1, 33, 5);
    const auto rows = compare_sets(CParamSet::project_values(*drive, QStringLiteral("project")), file, *drive);
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT), QStringList({QStringLiteral("F0.00 0 |2 ")}));
    QVERIFY(rows_of(rows, CParamRow::ONLY_IN_B).isEmpty());
    // The two counted are the status register and 0.07. Without the count, the user could not tell
    // that part of the file was passed over.
    QCOMPARE(left_out_of(file, *drive), 2);
}

void TestCompare::the_hidden_menu_is_not_compared()
{
    auto big = load_drive(QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo300/Tovo300_Parameters_V0001.db"),
                          QStringLiteral("Tovo300"));
    const CMenu *hidden = big->menu_at(CDrive::HIDDEN_MENU_ROW);
    const ParamPtr password = hidden->param_list.front();
    // Moved off its default on purpose: if the hidden menu were compared, this would be a second
    // difference and the count below would be 2.
    password->value = password->default_value + 1;
    const ParamPtr shown = big->menu_at(0)->param_list.front();
    // Picks a limit that surely differs from the default, provided the two limits differ. With a
    // range of 0 to 2, a default of 0 gives 2, and a default of 1 gives 0.
    shown->value = shown->default_value == shown->minimum ? shown->maximum : shown->minimum;
    // The hidden menu's record in a file too (wire menu = ID + 1).
    QByteArray content = QStringLiteral("%1:0x1\r\n").arg(CParameter::backup_index_of(password->menu, password->param)).toUtf8();
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const CParamSet from_file = CParamSet::from_backup(file, *big, QStringLiteral("file"));
    const CParamSet project = CParamSet::project_values(*big, QStringLiteral("project"));
    const auto rows = compare_sets(project, CParamSet::defaults(*big, QStringLiteral("defaults")), *big);
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT).size(), 1);
    QVERIFY(rows_of(rows, CParamRow::DIFFERENT).front().startsWith(shown->table_number()));
    // The file holds nothing but the hidden record, so the rows are just the project's shown
    // parameters, as many as in the compare with the defaults.
    QVERIFY(compare_sets(project, from_file, *big).size() == rows.size());
    QCOMPARE(left_out_of(from_file, *big), 1);
    // Nor does a compare read ask the drive for it.
    for (const ParamList &menu : CParamSet::shown_plan(*big))
        QVERIFY(std::none_of(menu.begin(), menu.end(), [&](const ParamPtr &p) { return p == password; }));
}

// The last two columns hold the exact refusal expected for each target; an empty text means that
// the row may be applied.
void TestCompare::apply_checks_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("to_drive");
    QTest::addColumn<QString>("to_project");

    const QString ok;
    QTest::newRow("a good value") << "0.6=3" << "F0.06" << false << ok << ok;
    // With one decimal place, 101 is 10.1 %, one step above the upper limit of 100. The limit
    // belongs to the parameter, so both targets refuse.
    QTest::newRow("outside the limits") << "0.6=101" << "F0.06" << false
                                        << "10.1 % lies outside the limits -10.0 % … 10.0 %."
                                        << "10.1 % lies outside the limits -10.0 % … 10.0 %.";
    // 131071 is 0x1FFFF and needs 17 bits. Cut to 16 it would become 65535, a different but valid
    // value, so it has to be refused before any cutting.
    QTest::newRow("more than 16 bits") << "1.3=131071" << "F1.03" << false
                                       << "131071 does not fit its 16-bit register."
                                       << "131071 does not fit its 16-bit register.";
    // 321 is 0x0141, which as a whole number is well below 0x2131. Digit by digit, though, its 4
    // exceeds the 3 allowed in that place, so comparing whole numbers would let it through.
    QTest::newRow("a digit outside its limits") << "1.2=321" << "F1.02" << false
                                                << "0x0141 lies outside the limits 0x0000 … 0x2131."
                                                << "0x0141 lies outside the limits 0x0000 … 0x2131.";
    // Only the drive as target refuses: the project is just data and can take the value whether
    // the drive runs or not.
    QTest::newRow("level 1 while running") << "1.0=2" << "F1.00" << true
                                           << "Writable only while the drive is stopped." << ok;
    QTest::newRow("level 1 while stopped") << "1.0=2" << "F1.00" << false << ok << ok;
    // The other set has 2.27 = 1, so its 500 means 50.0 Hz. The target still has 2.27 = 0 and
    // would read the same 500 as 5.00 Hz. Only F0.05 is ticked, hence the advice to tick F2.27
    // too.
    QTest::newRow("other decimal places") << "0.5=500 2.27=1" << "F0.05" << false
                                          << "50.0 Hz here would be 5.00 Hz there (other decimal places); tick F2.27 as well."
                                          << "50.0 Hz here would be 5.00 Hz there (other decimal places); tick F2.27 as well.";
}

void TestCompare::apply_checks()
{
    QFETCH(QString, values);
    QFETCH(QString, number);
    QFETCH(bool, running);
    QFETCH(QString, to_drive);
    QFETCH(QString, to_project);

    // The running state comes from the project drive's status record, so the value is set first
    // and update_status called after it.
    drive->status_param->value = running ? 1 : 0;
    drive->update_status();
    const CParamSet read = read_drive();
    // "menu.param=value" by database menu ID: values no reader has checked, as any source may hold.
    CParamSet backup(QStringLiteral("other"));
    for (const QString &entry : values.split(QLatin1Char(' '))) {
        // Splits at the dot and the equals sign: "0.5=500" gives 0, 5 and 500. The menu here is
        // the database ID, not the number one higher that a backup file uses.
        const QStringList parts = entry.split(QRegularExpression(QStringLiteral("[.=]")));
        backup.set(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    }
    const auto rows = compare_sets(read, backup, *drive);
    const int index = index_of(rows, number);
    QVERIFY(index >= 0);
    // The two checks differ in their target alone, so a difference between their answers comes
    // from the target and not from the value.
    const CApplyCheck drive_check(*drive, rows, true, CApplyCheck::DRIVE, backup.modifiers(*drive), read.modifiers(*drive));
    const CApplyCheck project_check(*drive, rows, true, CApplyCheck::PROJECT, backup.modifiers(*drive),
                                    read.modifiers(*drive));
    // modifiers_after gives the modifiers the target will have once the ticked rows are applied.
    // With this one row ticked, a changed 2.27 in the source does not count.
    QCOMPARE(drive_check.refusal(index, drive_check.modifiers_after({index})), to_drive);
    QCOMPARE(project_check.refusal(index, project_check.modifiers_after({index})), to_project);

    // Refused: nothing goes out, and the refusal names the row.
    const std::size_t frames_before = rig.frames();
    try {
        const CCommServer::WritePlan plan = drive_check.plan({index});
        QVERIFY2(to_drive.isEmpty(), "a refused row was planned");
        QCOMPARE(int(plan.size()), 1);
        QCOMPARE(plan.front().record, rows[std::size_t(index)].record);
    } catch (const CApplyRefused &e) {
        // This also catches a good row refused by mistake: to_drive is then empty and cannot equal
        // the message with its reason.
        QCOMPARE(QString::fromUtf8(e.what()), number + QStringLiteral(": ") + to_drive);
    }
    QCOMPARE(rig.frames(), frames_before);
}

void TestCompare::each_side_with_its_own_modifiers()
{
    // The file was taken with 2.27 = 1: its 0x1f4 of 0.05 is 50.0 Hz, the drive's 5000 50.00 Hz.
    rig.drive->set_register(1, register_of(0, 5), 5000);
    const CParamSet read = read_drive();
    const CParamSet backup = backup_set("1.5:0x1f4\r\n3.27:0x1\r\n");
    const auto rows = compare_sets(read, backup, *drive);
    // Each text is made with the modifiers of its own set: 5000 with two decimal places is 50.00
    // Hz, 500 with one is 50.0 Hz. The frequency is the same, but the raw numbers differ, so the
    // row counts as different.
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT),
             QStringList({QStringLiteral("F0.05 50.00 Hz|50.0 Hz"), QStringLiteral("F2.27 0 |1 ")}));

    const CApplyCheck check(*drive, rows, true, CApplyCheck::DRIVE, backup.modifiers(*drive), read.modifiers(*drive));
    const int freq = index_of(rows, QStringLiteral("F0.05"));
    const int modifier = index_of(rows, QStringLiteral("F2.27"));
    // Alone it would store 5.00 Hz; with 2.27 it keeps its meaning.
    QVERIFY_EXCEPTION_THROWN(check.plan({freq}), CApplyRefused);
    // Ticked together, the rows pass, because the check judges 500 by the 2.27 = 1 that the drive
    // will hold afterwards.
    QCOMPARE(int(check.plan({freq, modifier}).size()), 2);
    QVERIFY(check.refusal(freq, check.modifiers_after({freq, modifier})).isEmpty());
    // 2.27 changes what the drive's other stored frequencies mean; the one applied with it is not named.
    QCOMPARE(check.rescaled({freq, modifier}), QStringList());
    // With 2.27 alone, the 5000 left in the drive would read 500.0 Hz instead of 50.00 Hz, so
    // F0.05 is named. Ticking only F0.05 changes no modifier and rescales nothing.
    QCOMPARE(check.rescaled({modifier}), QStringList({QStringLiteral("F0.05")}));
    QCOMPARE(check.rescaled({index_of(rows, QStringLiteral("F0.05"))}), QStringList());
}

void TestCompare::report_content_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("source");
    QTest::newRow("English") << QString() << QStringLiteral("Commissioning report")
                             << QStringLiteral("Values: the project's values, not read from the drive");
    QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QStringLiteral("调试报告") << QStringLiteral("参数值：工程中的数值，未从变频器读取");
}

void TestCompare::report_content()
{
    QFETCH(QString, language);
    QFETCH(QString, heading);
    QFETCH(QString, source);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language, QStringLiteral(TOVO_RUN_DIR)));
        QCoreApplication::installTranslator(&translator);
    }
    record_of(*drive, 0, 5)->value = 2500;
    record_of(*drive, 1, 3)->value = 7;
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Each entry is a drive, a set of read values and the time of the read. With the last two
    // empty, the report uses the project's values and says so.
    const CCommissioningReport differing({{drive.get(), {}, {}}}, CCommissioningReport::DIFFERING_FROM_DEFAULT, *rig.port,
                                         QStringLiteral("/site/line4.dpj"), date);
    // The text has to be made while the translator is installed; it is taken off right after,
    // since the checks work on the finished string.
    const QString html = differing.html();
    QCoreApplication::removeTranslator(&translator);

    for (const QString &text : {heading, source, QStringLiteral("line4.dpj"), QStringLiteral("2026-03-04T05:06:07"),
                                QStringLiteral("Pump"), QStringLiteral("Tovo200"), QStringLiteral("19200"),
                                rig.port->port().value(), QStringLiteral("F0.05"), QStringLiteral("25.00 Hz"),
                                QStringLiteral("10.00 Hz"), QStringLiteral("F1.03")})
        QVERIFY2(html.contains(text), qPrintable(text));
    // At their defaults, so not in the report.
    for (const QString &text : {QStringLiteral("F0.06"), QStringLiteral("F2.10"), QStringLiteral("F0.00")})
        QVERIFY2(!html.contains(text), qPrintable(text));
    QCOMPARE(differing.parameter_count(), 2);

    const CCommissioningReport all({{drive.get(), {}, {}}}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    QVERIFY(all.html().contains(QStringLiteral("F2.10")));
    QVERIFY(all.html().contains(QStringLiteral("F0.07")));
    // The nine parameters a compare would have, plus the read-only 0.07: a report shows that one,
    // although it can never be applied.
    QCOMPARE(all.parameter_count(), 10);
}

void TestCompare::report_of_a_drive_read_and_without_the_hidden_menu()
{
    // The largest shipped database has a hidden menu (with the factory password) in its tree.
    auto big = load_drive(QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo300/Tovo300_Parameters_V0001.db"),
                          QStringLiteral("Tovo300"));
    const CMenu *hidden = big->menu_at(CDrive::HIDDEN_MENU_ROW);
    QVERIFY(hidden && !hidden->param_list.empty());
    const QString hidden_number = hidden->param_list.front()->table_number();
    const QString hidden_name = hidden->param_list.front()->name;
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
    const CCommissioningReport project({{big.get(), {}, {}}}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    const QString project_html = project.html();
    // The "<" ties the match to the end of a table cell, so a longer number that begins with the
    // same characters does not count as the hidden one.
    QVERIFY2(!project_html.contains(hidden_number + QStringLiteral("<")), qPrintable(hidden_number));
    QVERIFY(!project_html.contains(hidden_name.toHtmlEscaped()));
    QVERIFY(!project_html.contains(hidden->text().toHtmlEscaped()));

    // The values of a drive read, with the modifier the drive holds: 2.27 = 1 shows 0.05's 500 as
    // 50.0 Hz whatever the project holds; a parameter not read says so.
    CParamSet read(QStringLiteral("drive"));
    read.set(0, 5, 500);
    read.set(2, 27, 1);
    record_of(*drive, 0, 5)->value = 500;
    const QDateTime read_at(QDate(2026, 3, 4), QTime(5, 6, 0));
    const CCommissioningReport from_drive({{drive.get(), read, read_at}}, CCommissioningReport::ALL_PARAMETERS, *rig.port,
                                          QString(), date);
    const QString html = from_drive.html();
    for (const QString &text : {QStringLiteral("Values: read from the drive at 2026-03-04T05:06:00"),
                                QStringLiteral("<td>50.0 Hz</td>"), QStringLiteral("(not read)")})
        QVERIFY2(html.contains(text), qPrintable(text));
    // The project has the same 500 but 2.27 = 0, which would give 5.00 Hz. Finding that text would
    // mean that the project's modifier had been used for the drive's value.
    QVERIFY(!html.contains(QStringLiteral("5.00 Hz</td>")));
}

void TestCompare::report_pdf_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QString();
    QTest::newRow("Chinese") << QStringLiteral("zh_CN");
}

void TestCompare::report_pdf()
{
    QFETCH(QString, language);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language, QStringLiteral(TOVO_RUN_DIR)));
        QCoreApplication::installTranslator(&translator);
    }
    // The largest shipped database, every parameter: many pages, and more than the few of one menu.
    auto big = load_drive(QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo300/Tovo300_Parameters_V0001.db"),
                          QStringLiteral("Tovo300"));
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
    const CCommissioningReport all({{big.get(), {}, {}}}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    const CCommissioningReport small({{drive.get(), {}, {}}}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    int all_pages = 0;
    int small_pages = 0;
    const QByteArray all_pdf = all.pdf(&all_pages);
    const QByteArray small_pdf = small.pdf(&small_pages);
    QCoreApplication::removeTranslator(&translator);

    // Every parameter the tree shows: the hidden menu is not in it.
    QCOMPARE(all.parameter_count(), 485 - int(big->menu_at(CDrive::HIDDEN_MENU_ROW)->param_list.size()));
    QCOMPARE(small_pages, 1);
    // A4 holds a few dozen rows: so many parameters need at least ten pages and fewer than one per row.
    QVERIFY2(all_pages >= 10 && all_pages < 485, qPrintable(QString::number(all_pages)));
    for (const auto &file : {std::make_pair(all_pdf, all_pages), std::make_pair(small_pdf, small_pages)}) {
        const QByteArray &bytes = file.first;
        QVERIFY(bytes.startsWith("%PDF-"));
        // Counts the page objects in the raw bytes and compares them with the number pdf()
        // reported. The character after "Page" matters: without it, the "/Type /Pages" node of the
        // page tree would be counted as well.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), file.second);
    }
}

void TestCompare::rows_and_report_with_names_data()
{
    // Used twice: to choose the language of the names read from the database and, except for
    // English, as the name of the translation file.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("keypad");
    QTest::addColumn<QString>("terminals");
    QTest::addColumn<QString>("unnamed");
    QTest::newRow("English") << "En" << "0: Keypad" << "1: Terminals" << "2 (no name)";
    QTest::newRow("Chinese") << "zh_CN" << "0: 操作面板" << "1: 端子" << "2（无名称）";
}

// A parameter with named values shows them on both sides of a compare and in the report, in the
// language its database was read in, while the rows keep the numbers an apply writes.
void TestCompare::rows_and_report_with_names()
{
    QFETCH(QString, language);
    QFETCH(QString, keypad);
    QFETCH(QString, terminals);
    QFETCH(QString, unnamed);
    std::vector<FixtureParameter> named = fixture_parameters();
    for (FixtureParameter &p : named)
        if (p.menu == 0 && p.param == 0)
            p.choices = {{0, QStringLiteral("Keypad"), QStringLiteral("操作面板")},
                         {1, QStringLiteral("Terminals"), QStringLiteral("端子")}};
    const QString path = write_param_db(dir.filePath(QStringLiteral("named-%1.db").arg(language)), fixture_menus(), named);
    QTranslator translator;
    if (language != QStringLiteral("En")) {
        QVERIFY(translator.load(language, QStringLiteral(TOVO_RUN_DIR)));
        QCoreApplication::installTranslator(&translator);
    }
    // A failing check returns from the function at once, so the guard is what takes the translator
    // off on each way out. It is declared after the translator and therefore runs before that is
    // destroyed.
    const auto restore_language = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    auto with_names = load_drive(path, QStringLiteral("Tovo200"), language);
    record_of(*with_names, 0, 0)->value = 1;

    const CParamSet defaults = CParamSet::defaults(*with_names, QStringLiteral("defaults"));
    CParamSet file(QStringLiteral("file"));
    file.set(0, 0, 2);
    const auto rows = compare_sets(CParamSet::project_values(*with_names, QStringLiteral("project")), defaults, *with_names);
    const CParamRow &row = rows[std::size_t(index_of(rows, QStringLiteral("F0.00")))];
    QCOMPARE(row.kind, CParamRow::DIFFERENT);
    // The argument chooses the side: false is a, here the project with 1, and true is b, the
    // defaults with 0.
    QCOMPARE(row.shown_text(false), terminals);
    QCOMPARE(row.shown_text(true), keypad);
    // mid(3) cuts off the number, colon and blank, so "1: Terminals" leaves "Terminals".
    QCOMPARE(row.choice_name(false), terminals.mid(3));
    QCOMPARE(*row.a, 1);
    QCOMPARE(row.a_text.trimmed(), QStringLiteral("1"));
    // Parameters without named values read as before.
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT), QStringList({QStringLiteral("F0.00 1 |0 ")}));
    QCOMPARE(rows[std::size_t(index_of(rows, QStringLiteral("F0.06")))].shown_text(false), QStringLiteral("-0.5 %"));

    const auto against_file = compare_sets(defaults, file, *with_names);
    const CParamRow &unnamed_row = against_file[std::size_t(index_of(against_file, QStringLiteral("F0.00")))];
    // The file's 2 is valid but has no name: shown_text says so next to the number, while
    // choice_name stays empty, so callers can tell the two cases apart.
    QCOMPARE(unnamed_row.shown_text(true), unnamed);
    QCOMPARE(unnamed_row.choice_name(true), QString());
    QCOMPARE(unnamed_row.shown_text(false), keypad);
    // A side without a value has no text.
    const CParamRow &only_a = against_file[std::size_t(index_of(against_file, QStringLiteral("F0.05")))];
    QCOMPARE(only_a.shown_text(true), QString());

    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
    const CCommissioningReport report({{with_names.get(), {}, {}}}, CCommissioningReport::DIFFERING_FROM_DEFAULT,
                                      *rig.port, QString(), date);
    const QString html = report.html();
    // Fixes the order of the cells: number, name, value, default. The translated texts are put in
    // as they stand, so the same pattern serves both languages.
    QVERIFY2(html.contains(QStringLiteral("<td>F0.00</td><td>%1</td><td>%2</td><td>%3</td>")
                               .arg(record_of(*with_names, 0, 0)->name, terminals, keypad)),
             qPrintable(html));
    // The report is not built again: html() reads the record when it is called, so a change made
    // after construction shows in the next text.
    record_of(*with_names, 0, 0)->value = 2;
    QVERIFY2(report.html().contains(QStringLiteral("<td>%1</td><td>%2</td>").arg(unnamed, keypad)), qPrintable(report.html()));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included at the
// end; without it the test slots have no meta-object and the program does not link.
QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
