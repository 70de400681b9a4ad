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
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// "<number> <a>|<b>" for every row of `kind`, in order: the exact differences in one line each.
QStringList rows_of(const std::vector<CParamRow> &rows, CParamRow::Kind kind)
{
    QStringList lines;
    for (const CParamRow &row : rows)
        if (row.kind == kind)
            lines.append(row.number + QLatin1Char(' ') + row.a_text + QLatin1Char('|') + row.b_text);
    return lines;
}

int index_of(const std::vector<CParamRow> &rows, const QString &number)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].number == number)
            return int(i);
    return -1;
}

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
    void report_content_data();
    void report_content();
    void report_pdf_data();
    void report_pdf();

private:
    CParamSet read_drive(const std::atomic<bool> *cancel = nullptr);
    std::unique_ptr<CDrive> load_drive(const QString &path, const QString &type = QStringLiteral("Tovo200"));

    QTemporaryDir dir;
    QString db_path;
    std::vector<SimParameter> parameters;
    CServerRig<> rig;
    std::unique_ptr<CDrive> drive;
};

void TestCompare::initTestCase()
{
    QVERIFY(dir.isValid());
    db_path = write_param_db(dir.filePath(QStringLiteral("compare.db")));
    parameters = load_sim_parameters(db_path);
}

std::unique_ptr<CDrive> TestCompare::load_drive(const QString &path, const QString &type)
{
    auto loaded = std::make_unique<CDrive>(type, 1, 1, QStringLiteral("Pump"));
    QStringList db_errors;
    load_drive_from_database(*loaded, path, QStringLiteral("En"),
                             [&db_errors](const QString &error) { db_errors.append(error); });
    if (!db_errors.isEmpty())
        qWarning("%s", qPrintable(db_errors.join('\n')));
    return loaded;
}

void TestCompare::init()
{
    rig.set_up(parameters, dir.filePath(QStringLiteral("ttyTOVO")));
    drive = load_drive(db_path);
    QVERIFY(drive->database_menu_count() == 3);
}

void TestCompare::cleanup()
{
    rig.tear_down();
    drive.reset();
}

CParamSet TestCompare::read_drive(const std::atomic<bool> *cancel)
{
    const CCommServer::ReadOutcome read = rig.server->read_params(CCommServer::backup_plan(*drive), cancel);
    return CParamSet::from_drive_read(read, QStringLiteral("drive"));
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

    const auto rows = compare_sets(read_drive(), CParamSet::project_values(*drive, QStringLiteral("project")), *drive);
    QCOMPARE(rows_of(rows, CParamRow::DIFFERENT),
             QStringList({QStringLiteral("F0.05 25.00 Hz|10.00 Hz"), QStringLiteral("F0.06 -0.5 %|-2.0 %"),
                          QStringLiteral("F1.03 100 |65535 "), QStringLiteral("F2.10 10.0 s|30.0 s")}));
    QVERIFY(rows_of(rows, CParamRow::ONLY_IN_A).isEmpty());
    QVERIFY(rows_of(rows, CParamRow::ONLY_IN_B).isEmpty());
    // Read-only 0.07 is in neither set.
    QCOMPARE(int(rows.size()), 9);
    const CParamCounts counts = count_rows(rows);
    QCOMPARE(counts.different, 4);
    QCOMPARE(counts.same, 5);
}

void TestCompare::drive_against_defaults()
{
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
    QCOMPARE(rows_of(rows, CParamRow::ONLY_IN_A).size(), 6);
    const CParamRow &unknown = rows[std::size_t(index_of(rows, QStringLiteral("F4.03")))];
    QVERIFY(!unknown.record);
    // A record the database lacks has nowhere to go.
    QVERIFY(apply_list(rows, {index_of(rows, QStringLiteral("F4.03"))}, true).empty());
}

void TestCompare::backup_file_with_a_bad_line_names_it()
{
    QByteArray content = "1.6:0xffec\nnot a record\n";
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    try {
        CParamSet::from_backup(file, *drive, QStringLiteral("file"));
        QFAIL("a line that is no record was taken");
    } catch (const BackupFile::BadRecord &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("line 2: ")), e.what());
    }
}

void TestCompare::compare_read_can_be_cancelled()
{
    std::atomic<bool> cancel{false};
    // Cancelled from the drive while the third read is being answered: nothing after it is asked.
    rig.drive->set_request_observer([&cancel, this](const CVirtualDrive::Request &) {
        if (rig.drive->requests().size() >= 3)
            cancel = true;
    });
    const CCommServer::ReadOutcome read = rig.server->read_params(CCommServer::backup_plan(*drive), &cancel);
    QVERIFY(read.cancelled);
    QCOMPARE(int(read.values.size()), 3);
    QCOMPARE(rig.frames(), std::size_t(3));
}

void TestCompare::applies_only_the_ticked_differences()
{
    rig.drive->set_register(1, register_of(0, 5), 2500);
    rig.drive->set_register(1, register_of(1, 3), 100);
    record_of(*drive, 2, 10)->value = 300;
    record_of(*drive, 0, 6)->value = -20;
    const auto rows = compare_sets(read_drive(), CParamSet::project_values(*drive, QStringLiteral("project")), *drive);
    const std::size_t frames_before = rig.frames();

    // Two of four differences to the drive: the project's values of 0.05 and 0.06.
    const CCommServer::WritePlan to_drive =
        apply_list(rows, {index_of(rows, QStringLiteral("F0.05")), index_of(rows, QStringLiteral("F0.06"))}, true);
    rig.server->write_params(to_drive);
    const auto requests = rig.requests();
    QCOMPARE(requests.size() - frames_before, std::size_t(2));
    const CVirtualDrive::Request &first = requests[frames_before];
    const CVirtualDrive::Request &second = requests[frames_before + 1];
    QCOMPARE(first.reg, register_of(0, 5));
    QCOMPARE(first.value, 1000);
    QVERIFY(first.store);
    QCOMPARE(second.reg, register_of(0, 6));
    QCOMPARE(second.value & 0xFFFF, -20 & 0xFFFF);
    QVERIFY(second.store);
    QCOMPARE(rig.drive->register_value(1, register_of(0, 5)), 1000);
    QCOMPARE(rig.drive->stored(1, register_of(0, 5)), 1);
    QCOMPARE(rig.recorder->notes().back().code, 0);

    // One into the project: the drive's 1.03.
    take_into_project(apply_list(rows, {index_of(rows, QStringLiteral("F1.03"))}, false));
    QCOMPARE(record_of(*drive, 1, 3)->value.load(), 100);
    QCOMPARE(record_of(*drive, 2, 10)->value.load(), 300);
    QCOMPARE(rig.frames(), frames_before + 2);
}

void TestCompare::write_summary_counts_refusals_and_a_cancel()
{
    // 0.00 takes 0..2: the drive refuses 9 and keeps what it had.
    const CCommServer::WritePlan plan = {{record_of(*drive, 0, 0), 9}, {record_of(*drive, 1, 3), 5}};
    rig.server->write_params(plan);
    QCOMPARE(rig.recorder->notes().back().code, 1);
    QVERIFY2(rig.recorder->notes().back().text.contains(QStringLiteral("Failed:1")),
             qPrintable(rig.recorder->notes().back().text));
    QCOMPARE(rig.drive->register_value(1, register_of(0, 0)), 0);
    QCOMPARE(rig.drive->register_value(1, register_of(1, 3)), 5);

    // Cancelled before the first write: nothing goes out, both count as not written.
    const std::size_t frames_before = rig.frames();
    const std::atomic<bool> cancel{true};
    rig.server->write_params(plan, &cancel);
    QCOMPARE(rig.frames(), frames_before);
    QCOMPARE(rig.recorder->notes().back().code, 2);
    QVERIFY(rig.recorder->notes().back().text.startsWith(QStringLiteral("Writing cancelled!")));
}

void TestCompare::report_content_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("heading");
    QTest::newRow("English") << QString() << QStringLiteral("Commissioning report");
    QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QStringLiteral("调试报告");
}

void TestCompare::report_content()
{
    QFETCH(QString, language);
    QFETCH(QString, heading);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language, QStringLiteral(TOVO_RUN_DIR)));
        QCoreApplication::installTranslator(&translator);
    }
    record_of(*drive, 0, 5)->value = 2500;
    record_of(*drive, 1, 3)->value = 7;
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
    const CCommissioningReport differing({drive.get()}, CCommissioningReport::DIFFERING_FROM_DEFAULT, *rig.port,
                                         QStringLiteral("/site/line4.dpj"), date);
    const QString html = differing.html();
    QCoreApplication::removeTranslator(&translator);

    for (const QString &text : {heading, QStringLiteral("line4.dpj"), QStringLiteral("2026-03-04T05:06:07"),
                                QStringLiteral("Pump"), QStringLiteral("Tovo200"), QStringLiteral("19200"),
                                rig.port->port().value(), QStringLiteral("F0.05"), QStringLiteral("25.00 Hz"),
                                QStringLiteral("10.00 Hz"), QStringLiteral("F1.03")})
        QVERIFY2(html.contains(text), qPrintable(text));
    // At their defaults, so not in the report.
    for (const QString &text : {QStringLiteral("F0.06"), QStringLiteral("F2.10"), QStringLiteral("F0.00")})
        QVERIFY2(!html.contains(text), qPrintable(text));
    QCOMPARE(differing.parameter_count(), 2);

    const CCommissioningReport all({drive.get()}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    QVERIFY(all.html().contains(QStringLiteral("F2.10")));
    QVERIFY(all.html().contains(QStringLiteral("F0.07")));
    QCOMPARE(all.parameter_count(), 10);
}

void TestCompare::report_pdf_data()
{
    report_content_data();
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
    const CCommissioningReport all({big.get()}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    const CCommissioningReport small({drive.get()}, CCommissioningReport::ALL_PARAMETERS, *rig.port, QString(), date);
    const QString all_path = dir.filePath(QStringLiteral("all-%1.pdf").arg(language));
    const QString small_path = dir.filePath(QStringLiteral("small-%1.pdf").arg(language));
    const int all_pages = all.write_pdf(all_path);
    const int small_pages = small.write_pdf(small_path);
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(all.parameter_count(), 485);
    QCOMPARE(small_pages, 1);
    // A4 holds a few dozen rows: 485 parameters need at least ten pages and fewer than one per row.
    QVERIFY2(all_pages >= 10 && all_pages < 485, qPrintable(QString::number(all_pages)));
    for (const auto &file : {std::make_pair(all_path, all_pages), std::make_pair(small_path, small_pages)}) {
        QFile pdf(file.first);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), file.second);
    }
}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
