#include "DriveTestSupport.h"
#include "TransferTexts.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>

namespace {

// Registers of the shipped Tovo200 V0003 database: wire menu number high, parameter low.
constexpr int UPPER_LIMIT = 0x0105;     // F0.05, 0..60000
constexpr int FREQUENCY_TRIM = 0x010E;  // F0.14, signed -1000..1000
constexpr int KP1_BEFORE = 0x0B04;      // FA.04
constexpr int KP1 = 0x0B05;             // FA.05

} // namespace

// The backup and restore commands of the main window, connected to the virtual drive: the file
// dialogs, the proposed name, the file, the progress bar, the log file and the boxes.
class TestBackup : public CDriveWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        init_app_resources();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init() { set_up_with_databases(); }
    void cleanup() { tear_down_all(); }

    void backup_command();
    void backup_cancelled();
    void backup_file_that_cannot_be_created();
    void backup_that_fails_to_write();
    void restore_command_round_trip();
    void restore_file_with_a_bad_line_writes_nothing_data();
    void restore_file_with_a_bad_line_writes_nothing();
    void restore_declined_at_the_question();
    void restore_to_a_running_drive();
    void restore_while_the_state_is_unknown();
    void restore_file_that_cannot_be_opened();

private:
    // Runs the backup command into `path`, answering the summary box.
    void back_up(const QString &path);
    void restore_from(const QString &path, bool summary_expected = true);
    QProgressBar *progress_bar() const { return window->findChild<QProgressBar *>(); }
    // No bar and no figure: nothing runs.
    bool progress_bar_empty() const
    {
        return progress_bar()->value() < progress_bar()->minimum() && progress_bar()->text().isEmpty();
    }
    // Parameters of the active drive that the backup reads, and those it skips.
    std::pair<int, int> writable_and_skipped() const;
    // The one box of a file that cannot be opened: critical, naming the file in the program's
    // language, the system's reason (in the system's language) behind the details button, and Abort.
    void verify_open_failure_box(const QString &file) const
    {
        QCOMPARE(prompts->boxes.size(), 1);
        const CScriptedPrompts::Box &box = prompts->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Failed to open the file"));
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(file)), qPrintable(box.text));
        QVERIFY(!box.details.isEmpty());
        QVERIFY2(!box.text.contains(box.details), qPrintable(box.text));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    }
    QString log_text() const { return QString::fromLocal8Bit(work->read(QStringLiteral("log.txt"))); }
};

std::pair<int, int> TestBackup::writable_and_skipped() const
{
    int writable = 0;
    int skipped = 0;
    CDrive *main = drive(0);
    for (int row = 0; row < main->rowCount(); ++row) {
        for (const ParamPtr &p : main->menu_at(row)->param_list)
            ++(p->read_only() ? skipped : writable);
    }
    return {writable, skipped};
}

void TestBackup::back_up(const QString &path)
{
    prompts->answer_next_file(path);
    prompts->answer_next_box(QMessageBox::Ok);
    action("actionSaveParamsToFile")->trigger();
}

void TestBackup::restore_from(const QString &path, bool summary_expected)
{
    prompts->answer_next_file(path);
    prompts->answer_next_box(QMessageBox::Yes);
    if (summary_expected)
        prompts->answer_next_box(QMessageBox::Ok);
    action("actionLoadParamsToDrive")->trigger();
}

void TestBackup::backup_command()
{
    // The silence below is scripted register by register: a drive that reads one at a time, which
    // the backup reads exactly as it always did.
    connect_to_virtual_drive("0.2", 1);
    sim->set_register(1, UPPER_LIMIT, 500);
    sim->set_register(1, FREQUENCY_TRIM, -5);
    // FA.05 gets no answer: the drive is silent from the read before it to its fourth attempt.
    std::atomic<int> attempts{0};
    sim->set_request_observer([&](const CVirtualDrive::Request &r) {
        if (r.reg == KP1_BEFORE)
            sim->set_silent(true);
        if (r.reg == KP1 && ++attempts == 4)
            sim->set_silent(false);
    });
    QSignalSpy progress(progress_bar(), &QProgressBar::valueChanged);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    back_up(work->path(QStringLiteral("main.par")));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    sim->set_request_observer(nullptr);

    // The proposed name: beside the project, its name without the suffix, "-", type, "-", name, "-",
    // the local time, ".par".
    QCOMPARE(prompts->file_dialogs.size(), 1);
    const auto dialog = prompts->file_dialogs.first();
    QVERIFY(dialog.save);
    QCOMPARE(dialog.caption, QStringLiteral("Save parameters to file"));
    QCOMPARE(dialog.filter, QStringLiteral("*.par"));
    QCOMPARE(dialog.default_suffix, QStringLiteral("par"));
    const QString prefix = work->path(QStringLiteral("plant-Tovo200-Main-"));
    QVERIFY2(dialog.proposed.startsWith(prefix) && dialog.proposed.endsWith(QLatin1String(".par")),
             qPrintable(dialog.proposed));
    const QDateTime stamp = QDateTime::fromString(dialog.proposed.mid(prefix.size()).chopped(4),
                                                  QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    QVERIFY2(stamp.isValid() && stamp >= before && stamp <= after, qPrintable(dialog.proposed));

    // One read failed: the chosen file is not written, what was read is kept under a name that
    // says it is incomplete.
    QVERIFY(!QFileInfo::exists(work->path(QStringLiteral("main.par"))));
    const QByteArray file = work->read(QStringLiteral("main-incomplete.par"));
    QVERIFY(file.startsWith("1.0:0x0\r\n1.1:0x0\r\n1.2:0x1\r\n1.3:0x1388\r\n1.4:0x1388\r\n1.5:0x1f4\r\n"));
    QVERIFY(file.contains("\r\n1.14:0xfffb\r\n"));
    QVERIFY(file.contains("\r\n11.4:0x3e8\r\n11.6:0xc8\r\n"));
    const QStringList lines = QString::fromLatin1(file).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.last(), QString());
    const QRegularExpression record(QStringLiteral("^[1-9][0-9]*\\.[0-9]+:0x[0-9a-f]+$"));
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(record.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    const auto [writable, skipped] = writable_and_skipped();
    QCOMPARE(lines.size() - 1, writable - 1);

    // 17 database menus and the status menu.
    QCOMPARE(drive(0)->rowCount(), 18);
    QStringList values;
    for (const QList<QVariant> &change : progress)
        values << change.first().toString();
    QCOMPARE(values.join(' '), QStringLiteral("5 11 16 22 27 33 38 44 50 55 61 66 72 77 83 88 94 100"));
    // Emptied once the transfer has ended, not left at a stale 100 %.
    QVERIFY(progress_bar_empty());

    const QString log = log_text();
    QCOMPARE(log.count(QStringLiteral("Skipped param ")), skipped);
    for (int reg = 32; reg <= 39; ++reg)
        QVERIFY(log.contains(QStringLiteral("Skipped param FS.%1 as it is read only\r\n").arg(reg)));
    QVERIFY(log.contains(QStringLiteral("Skipped param F0.17 as it is read only\r\n")));
    QVERIFY(log.contains(QStringLiteral("Failed to read param FA.05: Timeout\r\n")));

    QCOMPARE(prompts->boxes.size(), 1);
    // One read failed: the summary does not look like a clean one.
    QCOMPARE(prompts->boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(prompts->boxes.first().title, QStringLiteral("Communication Message"));
    QCOMPARE(prompts->boxes.first().text,
             saved_summary(writable - 1, 1, skipped) + QStringLiteral("\n\n%1 was left as it was. The %2 parameters read were saved to %3.")
                                                           .arg(QDir::toNativeSeparators(work->path(QStringLiteral("main.par"))))
                                                           .arg(writable - 1)
                                                           .arg(QDir::toNativeSeparators(work->path(QStringLiteral("main-incomplete.par"))))
                 + log_file_line());
    // Polling goes on once the line is free again.
    QVERIFY(window->is_connected());
    const auto frames = sim->counters().frames;
    QTRY_VERIFY(sim->counters().frames > frames + 2);
}

void TestBackup::backup_cancelled()
{
    connect_to_virtual_drive();
    prompts->answer_next_file(QString());
    action("actionSaveParamsToFile")->trigger();
    QVERIFY(prompts->boxes.isEmpty());
    QVERIFY(progress_bar_empty());
    // Only what the connect learned is in the log: no line of a backup.
    const QStringList lines = log_text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("Read limits of the drive: ")), qPrintable(lines.first()));
}

void TestBackup::backup_file_that_cannot_be_created()
{
    connect_to_virtual_drive();
    const QString file = work->path(QStringLiteral("no such folder/main.par"));
    prompts->answer_next_file(file);
    prompts->answer_next_box(QMessageBox::Abort);
    action("actionSaveParamsToFile")->trigger();
    verify_open_failure_box(file);
    QVERIFY(progress_bar_empty());
}

void TestBackup::backup_that_fails_to_write()
{
    connect_to_virtual_drive();
    // The folder goes away while the records are read: they cannot go where they should.
    QVERIFY(QDir(work->path(QString())).mkdir(QStringLiteral("site")));
    work->write(QStringLiteral("site/main.par"), "old");
    // Once the first menu is read, well after the file was found writable.
    bool moved = false;
    const auto mover = connect(progress_bar(), &QProgressBar::valueChanged, this, [&](int value) {
        if (!moved && value > 0)
            moved = QDir(work->path(QString())).rename(QStringLiteral("site"), QStringLiteral("moved"));
    });
    prompts->answer_next_file(work->path(QStringLiteral("site/main.par")));
    prompts->answer_next_box(QMessageBox::Ok);
    action("actionSaveParamsToFile")->trigger();
    disconnect(mover);
    QVERIFY(moved);
    // The error box, naming the file, and no summary; the old file as it was.
    QCOMPARE(prompts->boxes.size(), 1);
    QCOMPARE(prompts->boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(prompts->boxes.first().title, QStringLiteral("Communication Error"));
    QVERIFY2(prompts->boxes.first().text.startsWith(
                 QStringLiteral("Error Code:0xff\nError Message:Parameter Saving exception:cannot write %1")
                     .arg(QDir::toNativeSeparators(work->path(QStringLiteral("site/main.par"))))),
             qPrintable(prompts->boxes.first().text));
    QCOMPARE(work->read(QStringLiteral("moved/main.par")), QByteArray("old"));
    QCOMPARE(QDir(work->path(QStringLiteral("moved"))).entryList(QDir::Files), QStringList{QStringLiteral("main.par")});
    QVERIFY(window->is_connected());
}

void TestBackup::restore_command_round_trip()
{
    connect_to_virtual_drive();
    sim->set_register(1, FREQUENCY_TRIM, -5);
    const QString path = work->path(QStringLiteral("main.par"));
    back_up(path);
    const QByteArray backup = work->read(QStringLiteral("main.par"));
    const QList<QByteArray> records = backup.trimmed().split('\n');

    // Every backed-up parameter gets another value in the drive.
    std::vector<std::pair<int, int>> kept;
    for (const QByteArray &line : records) {
        const QList<QByteArray> index = line.left(line.indexOf(':')).split('.');
        const int reg = (index[0].toInt() << 8) | index[1].toInt();
        kept.emplace_back(reg, sim->register_value(1, reg));
        sim->set_register(1, reg, kept.back().second == 1 ? 0 : 1);
    }
    QCOMPARE(sim->register_value(1, FREQUENCY_TRIM), 1);

    // Known to be stopped: the question has nothing to say of refusals.
    QTRY_COMPARE(window->get_active_drive()->run_state, 0);
    QSignalSpy progress(progress_bar(), &QProgressBar::valueChanged);
    restore_from(path);
    QCOMPARE(prompts->file_dialogs.size(), 2);
    QVERIFY(!prompts->file_dialogs.last().save);
    QCOMPARE(prompts->file_dialogs.last().caption, QStringLiteral("Load parameters from file"));
    QCOMPARE(prompts->file_dialogs.last().filter, QStringLiteral("*.par;;All files (*)"));
    const CScriptedPrompts::Box question = prompts->boxes.at(prompts->boxes.size() - 2);
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.title, QStringLiteral("Restore parameters"));
    QCOMPARE(question.text, QStringLiteral("File: %1\nDrive: Main (Tovo200, node 1)\nRecords: %2\n\nWrite these records "
                                           "to the drive and store them there?")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(records.size()));
    QCOMPARE(question.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::Cancel));

    for (const auto &[reg, value] : kept) {
        QCOMPARE(sim->register_value(1, reg), value);
        QVERIFY(sim->stored(1, reg) >= 1);
    }
    QCOMPARE(sim->register_value(1, FREQUENCY_TRIM), 0xFFFB);
    QCOMPARE(prompts->boxes.last().title, QStringLiteral("Communication Message"));
    QCOMPARE(prompts->boxes.last().icon, QMessageBox::Information);
    QCOMPARE(prompts->boxes.last().text, loaded_summary(int(records.size()), 0, 0) + log_file_line());
    // Sent before each record: the bar rises record by record to 100.
    QVERIFY(progress.size() > 50);
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i].first().toInt() > progress[i - 1].first().toInt());
    QCOMPARE(progress.last().first().toInt(), 100);
    QVERIFY(progress_bar_empty());
    QVERIFY(!log_text().contains(QStringLiteral("Failed to write")));
}

// The question says beforehand what the drive will refuse while it runs, and the count it gives
// is what the drive then refuses; the summary's headline says that records failed.
void TestBackup::restore_to_a_running_drive()
{
    connect_to_virtual_drive();
    const QString path = work->path(QStringLiteral("main.par"));
    back_up(path);
    const int records = int(work->read(QStringLiteral("main.par")).trimmed().split('\n').size());
    sim->set_run_state(CVirtualDrive::RunState::Forward);
    QTRY_COMPARE(child<QLabel>("lbStatusText")->text(), QStringLiteral("Running Forward"));
    QTRY_COMPARE(window->get_active_drive()->run_state, 1);
    const auto refusals_before = sim->counters().exceptions;

    restore_from(path);
    const int refused = int(sim->counters().exceptions - refusals_before);
    QVERIFY(refused > 0 && refused < records);
    const CScriptedPrompts::Box question = prompts->boxes.at(prompts->boxes.size() - 2);
    QCOMPARE(question.title, QStringLiteral("Restore parameters"));
    QVERIFY2(question.text.endsWith(QStringLiteral("\n\nThe drive is running: it will refuse the %1 records of "
                                                   "parameters that can be changed only while it is stopped. Stop "
                                                   "the drive first to restore every record.")
                                        .arg(refused)),
             qPrintable(question.text));
    QCOMPARE(prompts->boxes.last().icon, QMessageBox::Warning);
    QCOMPARE(prompts->boxes.last().text, loaded_summary(records - refused, refused, 0) + log_file_line());
    QVERIFY(prompts->boxes.last().text.startsWith(
        QStringLiteral("Restore incomplete: %1 of %2 records failed!\n").arg(refused).arg(records)));

    // Stopped, the same file needs no warning and is written whole.
    sim->set_run_state(CVirtualDrive::RunState::Stopped);
    QTRY_COMPARE(window->get_active_drive()->run_state, 0);
    restore_from(path);
    QVERIFY(prompts->boxes.at(prompts->boxes.size() - 2).text.endsWith(QStringLiteral("store them there?")));
    QCOMPARE(prompts->boxes.last().text, loaded_summary(records, 0, 0) + log_file_line());
}

// A drive that does not answer may have started since: the question says that it may refuse.
void TestBackup::restore_while_the_state_is_unknown()
{
    connect_to_virtual_drive();
    const QString path = work->path(QStringLiteral("main.par"));
    back_up(path);
    QTRY_COMPARE(window->get_active_drive()->run_state, 0);
    sim->set_silent(true);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("lbStatusText")->text(), QStringLiteral("State unknown: no answer"), 20000);
    const auto frames = sim->requests().size();
    prompts->answer_next_file(path);
    prompts->answer_next_box(QMessageBox::Cancel);
    action("actionLoadParamsToDrive")->trigger();
    const QString question = prompts->boxes.last().text;
    QCOMPARE(prompts->boxes.last().title, QStringLiteral("Restore parameters"));
    QVERIFY2(question.contains(QRegularExpression(
                 QStringLiteral("\\?\n\nWhether the drive is running is not known: if it is, it will refuse the [1-9][0-9]* "
                                "records of parameters that can be changed only while it is stopped\\.$"))),
             qPrintable(question));
    // Declined: nothing but the poll's reads reached the line.
    for (std::size_t k = frames; k < sim->requests().size(); ++k)
        QCOMPARE(sim->requests()[k].function, 3);
}

void TestBackup::restore_file_with_a_bad_line_writes_nothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");
    QTest::newRow("no record") << QByteArray("1.5:0x1f4\r\n\r\nnot a record\r\n3.7:0x1A\r\n") << "line 3: no ':'";
    QTest::newRow("fits no register") << QByteArray("1.5:0x10\r\n1.5:-1\r\n") << "line 2: the value does not fit 16 bits";
    QTest::newRow("store flag in the menu") << QByteArray("1.3:0x1388\r\n129.4:0x1388\r\n")
                                            << "line 2: the menu 129 is outside 1 to 127";
    QTest::newRow("parameter twice") << QByteArray("1.3:0xffff\r\n1.3:0x1388\r\n") << "line 2: 1.3 is there a second time";
}

void TestBackup::restore_file_with_a_bad_line_writes_nothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    connect_to_virtual_drive();
    work->write(QStringLiteral("broken.par"), content);
    prompts->answer_next_file(work->path(QStringLiteral("broken.par")));
    prompts->answer_next_box(QMessageBox::Abort);
    action("actionLoadParamsToDrive")->trigger();
    // One box, before any question: which line is wrong, and that nothing was written.
    QCOMPARE(prompts->boxes.size(), 1);
    QCOMPARE(prompts->boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(prompts->boxes.first().title, QStringLiteral("Not a parameter file"));
    const QString text = prompts->boxes.first().text;
    QVERIFY2(text.contains(named) && text.endsWith(QStringLiteral("Nothing was written to the drive.")), qPrintable(text));
    for (const CVirtualDrive::Request &r : sim->requests())
        QVERIFY(r.function != 6);
    QCOMPARE(sim->register_value(1, UPPER_LIMIT), 5000);
    QVERIFY(window->is_connected());
}

void TestBackup::restore_declined_at_the_question()
{
    connect_to_virtual_drive();
    work->write(QStringLiteral("one.par"), "1.5:0x1f4\r\n");
    const auto frames = sim->counters().frames;
    prompts->answer_next_file(work->path(QStringLiteral("one.par")));
    prompts->answer_next_box(QMessageBox::Cancel);
    action("actionLoadParamsToDrive")->trigger();
    QCOMPARE(prompts->boxes.size(), 1);
    QVERIFY(prompts->boxes.first().text.contains(QStringLiteral("\nRecords: 1\n")));
    // Polling goes on, and no write went out.
    QTRY_VERIFY(sim->counters().frames > frames + 2);
    for (const CVirtualDrive::Request &r : sim->requests())
        QVERIFY(r.function != 6);
    QCOMPARE(sim->register_value(1, UPPER_LIMIT), 5000);
}

void TestBackup::restore_file_that_cannot_be_opened()
{
    connect_to_virtual_drive();
    const QString file = work->path(QStringLiteral("missing.par"));
    prompts->answer_next_file(file);
    prompts->answer_next_box(QMessageBox::Abort);
    action("actionLoadParamsToDrive")->trigger();
    verify_open_failure_box(file);
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
