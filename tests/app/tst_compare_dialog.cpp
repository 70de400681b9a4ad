/*
 * Opens the compare dialog and the report actions in the application window, with a virtual drive
 * on the other end and scripted answers in place of message boxes and file choosers. A test sets
 * values in the project, the drive or a backup file, queues the answers, registers a lambda for
 * the modal dialog and then triggers the window action, in that order, because the action runs the
 * dialog before it returns. Inside the lambda the helpers read the table by column and press
 * buttons by object name. What reached the drive is judged from the requests the virtual drive
 * logged and from its registers, what reached the project from its parameters and the saved file.
 */
#include "SimWindowFixture.h"

#include "CommServer.h"
#include "DriveTestSupport.h"
#include "compare/CompareDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>

namespace {

// The two arguments are the numbers of the displayed name: F1.03 is register_of(1, 3). Backup
// files count their menus from 1 instead, so the same parameter stands there as 2.3.
int register_of(int menu_id, int param)
{
    return CParameter::register_address_of(menu_id, param);
}

} // namespace

// The compare dialog in the real window against the virtual drive: what it shows, and that only
// the ticked differences reach the drive (with the store flag) or the project.
class TestCompareDialog : public CSimWindowFixture
{
    Q_OBJECT

    static QTableWidget *rows_of(CCompareDialog *dialog) { return dialog->findChild<QTableWidget *>(QStringLiteral("tw_rows")); }

    // One line per table row, built as "number A|B" from columns 1, 4 and 5. The table holds just
    // the rows that pass the current filter and search, so the result changes with them. A value
    // without a unit keeps a trailing space, hence expected texts such as "F0.03 -5 |7 ".
    static QStringList shown(CCompareDialog *dialog)
    {
        QTableWidget *rows = rows_of(dialog);
        QStringList lines;
        for (int r = 0; r < rows->rowCount(); ++r)
            lines.append(rows->item(r, 1)->text() + QLatin1Char(' ') + rows->item(r, 4)->text() + QLatin1Char('|')
                         + rows->item(r, 5)->text());
        return lines;
    }

    // Sets the check state on the item itself, which Qt allows whatever the item's flags say. It
    // therefore proves nothing about whether a user could tick the row; tick_by_key() is for that.
    // A number with no row in the table is passed over silently.
    static void tick(CCompareDialog *dialog, const QString &number)
    {
        QTableWidget *rows = rows_of(dialog);
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->item(r, 1)->text() == number)
                rows->item(r, 0)->setCheckState(Qt::Checked);
    }

    // The enabled check comes first because Qt drops mouse clicks on a disabled button, and the
    // test would then fail later for a less clear reason. A failed QVERIFY2 leaves only this
    // helper: the test is marked failed, but the caller goes on.
    static void click(CCompareDialog *dialog, const char *name)
    {
        auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The note of the row numbered `number` in the column that says whether it can be applied.
    static QString note_of(CCompareDialog *dialog, const QString &number)
    {
        QTableWidget *rows = rows_of(dialog);
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->item(r, 1)->text() == number)
                return rows->item(r, 6)->text();
        // A text of its own, so that a row filtered out of the table is not mistaken for a row
        // with an empty note.
        return QStringLiteral("(no row)");
    }

    // A tick as the user gives it: the row made current, then Space.
    static void tick_by_key(CCompareDialog *dialog, const QString &number)
    {
        QTableWidget *rows = rows_of(dialog);
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->item(r, 1)->text() == number) {
                // The key goes to the table's current cell, so the row must be current in column
                // 0, where the check box is. Unlike setCheckState(), Space respects the item's
                // flags and leaves a row that is not checkable as it was.
                rows->setFocus();
                rows->setCurrentCell(r, 0);
                QTest::keyClick(rows, Qt::Key_Space);
            }
    }

    static bool ticked(CCompareDialog *dialog, const QString &number)
    {
        QTableWidget *rows = rows_of(dialog);
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->item(r, 1)->text() == number)
                return rows->item(r, 0)->checkState() == Qt::Checked;
        // A missing row counts as not ticked. A test that expects false should first show that the
        // row is there, for example by its note.
        return false;
    }

    // Writes the file into the test's work folder and returns its path. The QFile is closed when
    // the function returns, so the content is on disk before a dialog opens the path. Failure ends
    // in qFatal() because QVERIFY returns without a value and cannot be used in a function that
    // returns one.
    QString write_file(const QString &name, const QByteArray &content) const
    {
        const QString path = work->path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Copies the write requests out of the drive's log in the order they arrived. The log keeps
    // growing, so a test notes the size before an action and looks only at the entries from that
    // index on.
    std::vector<CVirtualDrive::Request> writes_received() const
    {
        std::vector<CVirtualDrive::Request> found;
        for (const CVirtualDrive::Request &r : sim->requests())
            if (r.function == 6)
                found.push_back(r);
        return found;
    }

private slots:
    void initTestCase() { init_app_resources(); }

    // Qt Test calls init() and cleanup() around each test function, and around each data row of a
    // function that has them, so values changed by one run are not carried into the next.
    void init() { set_up_sim(); }
    void cleanup() { tear_down_sim(); }

    // Walks one comparison through both directions: two of four differences are written to the
    // drive, one is taken into the project, and the fourth, F0.08, is never ticked and must stay
    // as it is on both sides.
    void drive_against_project_and_the_ticked_differences_applied()
    {
        CDrive *drive = prepare();
        // Two changes offline in the project, two on the drive by someone else.
        param(drive, 0, drive_db::TRIM)->value = 7;
        // F1.03 is 3 on the drive, so this makes a difference in a second menu.
        param(drive, 1, 3)->value = 9;
        // Registers hold raw numbers without the decimal point: 2500 is shown as 25.00 Hz, against
        // 50.00 Hz in the project.
        sim->set_register(1, register_of(0, drive_db::FREQUENCY), 2500);
        sim->set_register(1, register_of(0, drive_db::RANGED), 12);
        // Saved, so that taking a value into the project is what marks it changed.
        prompts->answer_next_file(work->path(QStringLiteral("site.dpj")));
        // The answers are queued before the trigger because saving asks its questions while
        // trigger() is still running.
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProjectAs")->trigger();
        QVERIFY(!window->is_project_changed());
        connect_window();

        // Set as the last step of the lambda. A failed QCOMPARE in there returns from the lambda
        // only, so the check of this flag after the trigger also catches a walk cut short or a
        // dialog that never came up.
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            // The first source becomes side A, the left value in shown(), and the second side B.
            // "25.00 Hz|50.00 Hz" is thus drive, then project.
            dialog->choose_sources(CCompareDialog::DRIVE_READ, CCompareDialog::PROJECT);
            click(dialog, "pb_compare");
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F0.01 25.00 Hz|50.00 Hz"), QStringLiteral("F0.03 -5 |7 "),
                                                 QStringLiteral("F0.08 12 s|15 s"), QStringLiteral("F1.03 3 |9 ")}));
            QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("lb_counts"))->text().contains(QStringLiteral("differing 4")));
            // The search looks at more than the number: "trim" is not part of "F0.03", yet finds
            // that row.
            dialog->findChild<QLineEdit *>(QStringLiteral("le_search"))->setText(QStringLiteral("trim"));
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F0.03 -5 |7 ")}));
            dialog->findChild<QLineEdit *>(QStringLiteral("le_search"))->clear();
            // Nothing is ticked yet, so there is nothing to apply and the button must be off.
            QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("pb_apply_to_drive"))->isEnabled());

            // Two to the drive: the confirmation names the drive and the count.
            tick(dialog, QStringLiteral("F0.03"));
            tick(dialog, QStringLiteral("F1.03"));
            const std::size_t writes_before = writes_received().size();
            QString question;
            // An answer may be a function: it receives the box, keeps its text for the checks
            // after the click and returns the button to press. Answers are used in the order
            // queued, here the confirmation first and the summary second.
            prompts->answer_next_box([&question](const CScriptedPrompts::Box &box) {
                question = box.text;
                return QMessageBox::Yes;
            });
            QString summary;
            prompts->answer_next_box([&summary](const CScriptedPrompts::Box &box) {
                summary = box.text;
                return QMessageBox::Ok;
            });
            click(dialog, "pb_apply_to_drive");
            QVERIFY2(question.contains(drive->name) && question.contains(QStringLiteral("Parameters: 2"))
                         && question.contains(QStringLiteral("Values of: Project values")),
                     qPrintable(question));
            QCOMPARE(summary, QStringLiteral("Written and stored: F0.03, F1.03"));
            const auto writes = writes_received();
            // The count is checked before the entries are indexed. With n earlier writes, the new
            // ones are at n and n + 1, in the order of the rows.
            QCOMPARE(writes.size() - writes_before, std::size_t(2));
            QCOMPARE(writes[writes_before].reg, register_of(0, drive_db::TRIM));
            QCOMPARE(writes[writes_before].value, 7);
            QVERIFY(writes[writes_before].store);
            QCOMPARE(writes[writes_before + 1].reg, register_of(1, 3));
            QCOMPARE(writes[writes_before + 1].value, 9);
            QVERIFY(writes[writes_before + 1].store);
            // The drive was read again: what it took is no longer a difference.
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F0.01 25.00 Hz|50.00 Hz"),
                                                 QStringLiteral("F0.08 12 s|15 s")}));

            // One into the project: the drive's frequency.
            dialog->findChild<QPushButton *>(QStringLiteral("pb_untick"))->click();
            tick(dialog, QStringLiteral("F0.01"));
            // Writing to the drive must leave the project unmarked; otherwise the check after the
            // next click would prove nothing.
            QVERIFY(!window->is_project_changed());
            click(dialog, "pb_take_into_project");
            QCOMPARE(param(drive, 0, drive_db::FREQUENCY)->value.load(), 2500);
            QVERIFY(window->is_project_changed());
            // Both sides now hold 2500, so the row is no longer a difference.
            QVERIFY(!shown(dialog).join(',').contains(QStringLiteral("F0.01")));
            // Still the two writes from before: taking a value into the project sends nothing to
            // the drive.
            QCOMPARE(writes_received().size(), writes_before + 2);
            walked = true;
            dialog->reject();
        });
        action("actionCompare")->trigger();
        QVERIFY(walked);
        // Nothing else reached the drive afterwards either.
        QCOMPARE(sim->register_value(1, register_of(0, drive_db::RANGED)), 12);
    }

    // Compares without a connection, where the project and a file are the sources at hand, and
    // checks how a record unknown to the database and a negative value are treated.
    void offline_project_against_a_backup_file()
    {
        CDrive *drive = prepare();
        const QString path = work->path(QStringLiteral("site.par"));
        QFile file(path);
        // Each record is menu counted from 1, parameter, then the value in hex. 1.8:0x11 is F0.08
        // = 17; 1.3:0xfffb is F0.03 with 65531, which as a signed 16-bit number is 65531 - 65536 =
        // -5; 9.1 is F8.01.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // F0.08 changed, F0.03 as a 16-bit pattern at its default, and a menu the database lacks.
        file.write("1.8:0x11\r\n1.3:0xfffb\r\n9.1:0x2\r\n");
        // Closed here so that the buffered records are in the file before the dialog reads it.
        file.close();
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            // findData() gives -1 for an entry that is not in the list: with no drive connected,
            // reading from one is not offered.
            QVERIFY(dialog->findChild<QComboBox *>(QStringLiteral("cb_source_a"))->findData(CCompareDialog::DRIVE_READ) < 0);
            dialog->choose_sources(CCompareDialog::PROJECT, CCompareDialog::BACKUP_FILE);
            prompts->answer_next_file(path);
            click(dialog, "pb_compare");
            // Each side by its own name: the file's, not the source list's entry.
            QCOMPARE(rows_of(dialog)->horizontalHeaderItem(4)->text(), QStringLiteral("Project values"));
            QCOMPARE(rows_of(dialog)->horizontalHeaderItem(5)->text(), QStringLiteral("site.par"));
            QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("pb_take_into_project"))->text(),
                     QStringLiteral("Take “site.par” into the project"));
            auto *filter = dialog->findChild<QComboBox *>(QStringLiteral("cb_filter"));
            filter->setCurrentIndex(CCompareDialog::ONLY_IN_B);
            QCOMPARE(shown(dialog), QStringList({QStringLiteral("F8.01 (none)|2")}));
            // No parameter behind it: it cannot be ticked.
            QVERIFY(!(rows_of(dialog)->item(0, 0)->flags() & Qt::ItemIsUserCheckable));
            // F0.08 differs as 15 against 17. F0.03 must be absent, which holds only if 0xfffb is
            // read as -5 and not as 65531.
            filter->setCurrentIndex(CCompareDialog::DIFFERING);
            QVERIFY(shown(dialog).contains(QStringLiteral("F0.08 15 s|17 s")));
            QVERIFY(!shown(dialog).join(',').contains(QStringLiteral("F0.03")));
            walked = true;
            dialog->reject();
        });
        // With no connection to point to a drive, the drive is made current in the project tree
        // before the action is triggered.
        window->findChild<QTreeView *>(QStringLiteral("project_view"))->setCurrentIndex(drive->index());
        action("actionCompare")->trigger();
        QVERIFY(walked);
    }

    // A register the drive refuses is a value not read, not one the drive lacks: it says why, is
    // counted apart and can be applied from neither side.
    void a_value_not_read_says_why_and_is_never_applied()
    {
        // A drive that lacks F1.03 refuses to read it.
        sim.reset();
        // The virtual drive is started again from the usual list less F1.03, before the window
        // connects, so the refusal is met at the first read. The database the window uses still
        // has the parameter.
        std::vector<SimParameter> parameters = load_sim_parameters(db_path);
        parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                        [](const SimParameter &p) { return p.menu_id == 1 && p.param == 3; }),
                         parameters.end());
        start_sim(std::move(parameters));
        CDrive *drive = prepare();
        // The project has a value for F1.03, so the row shows a known side next to the one not
        // read.
        param(drive, 1, 3)->value = 9;
        connect_window();
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            dialog->choose_sources(CCompareDialog::DRIVE_READ, CCompareDialog::PROJECT);
            QString warning;
            // The warning comes up during the comparison itself, so its answer must be waiting
            // before the button is pressed.
            prompts->answer_next_box([&warning](const CScriptedPrompts::Box &box) {
                warning = box.text;
                return QMessageBox::Ok;
            });
            click(dialog, "pb_compare");
            QVERIFY2(warning.startsWith(QStringLiteral("1 parameters could not be read")), qPrintable(warning));
            // Only the fixed start of the heading is compared; the rest depends on the reading.
            QVERIFY2(rows_of(dialog)->horizontalHeaderItem(4)->text().startsWith(QStringLiteral("Drive (read ")),
                     qPrintable(rows_of(dialog)->horizontalHeaderItem(4)->text()));
            QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("pb_apply_to_drive"))->text(),
                     QStringLiteral("Write “Project values” to the drive…"));
            QVERIFY2(shown(dialog).contains(QStringLiteral("F1.03 not read (refused: Not Exist)|9 ")),
                     qPrintable(shown(dialog).join(',')));
            QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("lb_counts"))->text().contains(QStringLiteral("1 not read")));
            // Neither target takes it: the drive's side, nor the project's.
            QCOMPARE(note_of(dialog, QStringLiteral("F1.03")),
                     QStringLiteral("To the drive: A value was not read: what it would replace is not known. Compare "
                                    "again.\nInto the project: A value was not read: what it would replace is not "
                                    "known. Compare again."));
            // Ticking all shown rows must leave this one out. Its note was found just above, so
            // false from ticked() means an unticked row and not a missing one.
            click(dialog, "pb_tick_shown");
            QVERIFY(!ticked(dialog, QStringLiteral("F1.03")));
            walked = true;
            dialog->reject();
        });
        action("actionCompare")->trigger();
        QVERIFY(walked);
        // Taken over the whole log and not as a difference: connecting and comparing must not
        // write either.
        QVERIFY(writes_received().empty());
    }

    // Named values read by name on both sides; what is taken into the project, and the project
    // file saved from it, keeps the numbers.
    void named_values_shown_and_taken_as_numbers()
    {
        CDrive *drive = prepare();
        // 1.12:0x5 is F0.12 = 5, a number without a name in the database, and 1.13:0x1 is F0.13 =
        // 1, which is named Reverse.
        const QString path = write_file(QStringLiteral("named.par"), "1.12:0x5\r\n1.13:0x1\r\n");
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            dialog->choose_sources(CCompareDialog::PROJECT, CCompareDialog::BACKUP_FILE);
            prompts->answer_next_file(path);
            click(dialog, "pb_compare");
            // The file holds these two; the project's other values are only in A.
            const QStringList both = shown(dialog).filter(QRegularExpression(QStringLiteral("^F0\\.1[23] ")));
            // A number without a name is shown as "5 (no name)" and remains a value that can be
            // ticked and taken.
            QCOMPARE(both, QStringList({QStringLiteral("F0.12 1: Terminals|5 (no name)"),
                                        QStringLiteral("F0.13 0: Forward|1: Reverse")}));
            tick(dialog, QStringLiteral("F0.12"));
            tick(dialog, QStringLiteral("F0.13"));
            click(dialog, "pb_take_into_project");
            walked = true;
            dialog->reject();
        });
        window->findChild<QTreeView *>(QStringLiteral("project_view"))->setCurrentIndex(drive->index());
        action("actionCompare")->trigger();
        QVERIFY(walked);
        QCOMPARE(param(drive, 0, drive_db::SOURCE)->value.load(), 5);
        QCOMPARE(param(drive, 0, drive_db::DIRECTION)->value.load(), 1);

        const QString project = work->path(QStringLiteral("named.dpj"));
        prompts->answer_next_file(project);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProjectAs")->trigger();
        QFile saved(project);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray xml = saved.readAll();
        // Read back from the file's text and not from the window, keyed by menu and parameter, so
        // this covers what was saved as well as what is in memory.
        const auto values = stored_values(xml, drive->name);
        QCOMPARE(values.at({0, drive_db::SOURCE}), 5);
        QCOMPARE(values.at({0, drive_db::DIRECTION}), 1);
        QVERIFY(!xml.contains("Reverse"));
    }

    // One file with three kinds of record: one that is not compared at all, one shown but refused,
    // and one that can be written. Only the last may reach the drive, whichever way the ticks are
    // attempted.
    void refused_records_cannot_be_ticked_and_nothing_of_them_is_sent()
    {
        prepare();
        // The read-only F0.04, F0.08 outside 10..20, and one good value. (A status register or a
        // value beyond 16 bits makes the file no parameter file at all: the reader refuses it whole.)
        const QString path = write_file(QStringLiteral("site.par"), "1.4:0x9\r\n1.8:0x63\r\n2.3:0x9\r\n");
        connect_window();
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            dialog->choose_sources(CCompareDialog::DRIVE_READ, CCompareDialog::BACKUP_FILE);
            prompts->answer_next_file(path);
            click(dialog, "pb_compare");
            dialog->findChild<QLineEdit *>(QStringLiteral("le_search"))->setText(QStringLiteral("F"));
            auto *filter = dialog->findChild<QComboBox *>(QStringLiteral("cb_filter"));
            filter->setCurrentIndex(CCompareDialog::ONLY_IN_A);
            // Counted under the same search text as the next filter, so that the two row counts
            // can be compared.
            const int only_in_a = rows_of(dialog)->rowCount();
            filter->setCurrentIndex(CCompareDialog::DIFFERING);
            // F0.04 is no row; it is counted as not compared.
            const QStringList lines = shown(dialog);
            // The differing filter also lists rows that only one side has. The expected count is
            // therefore those of side A plus the two parameters whose values differ, F0.08 and
            // F1.03.
            QCOMPARE(lines.size(), only_in_a + 2);
            for (const QString &line : {QStringLiteral("F0.08 15 s|99 s"), QStringLiteral("F1.03 3 |9 ")})
                QVERIFY2(lines.contains(line), qPrintable(lines.join(',')));
            QVERIFY(!lines.join(',').contains(QStringLiteral("F0.04")));
            const QString counts = dialog->findChild<QLabel *>(QStringLiteral("lb_counts"))->text();
            QVERIFY2(counts.contains(QStringLiteral("1 value(s) of read-only, status or hidden parameters not compared")),
                     qPrintable(counts));

            // The refused rows say why and take no tick, from a key or from "tick shown".
            QCOMPARE(note_of(dialog, QStringLiteral("F0.08")), QStringLiteral("99 s lies outside the limits 10 s … 20 s."));
            QCOMPARE(note_of(dialog, QStringLiteral("F1.03")), QStringLiteral("yes"));
            tick_by_key(dialog, QStringLiteral("F0.08"));
            QVERIFY(!ticked(dialog, QStringLiteral("F0.08")));
            // The refused tick must not count as a selection either, so the button stays off until
            // F1.03 is ticked.
            QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("pb_apply_to_drive"))->isEnabled());
            tick_by_key(dialog, QStringLiteral("F1.03"));
            QVERIFY(ticked(dialog, QStringLiteral("F1.03")));
            // Rows that only the drive has are in view as well. The single write checked below
            // shows that they are not sent: the file has no value for them.
            click(dialog, "pb_tick_shown");
            QVERIFY(!ticked(dialog, QStringLiteral("F0.08")));

            const std::size_t writes_before = writes_received().size();
            prompts->answer_next_box(QMessageBox::Yes);
            QString summary;
            prompts->answer_next_box([&summary](const CScriptedPrompts::Box &box) {
                summary = box.text;
                return QMessageBox::Ok;
            });
            click(dialog, "pb_apply_to_drive");
            QCOMPARE(summary, QStringLiteral("Written and stored: F1.03"));
            const auto writes = writes_received();
            QCOMPARE(writes.size() - writes_before, std::size_t(1));
            QCOMPARE(writes.back().reg, register_of(1, 3));
            QCOMPARE(writes.back().value, 9);
            walked = true;
            dialog->reject();
        });
        action("actionCompare")->trigger();
        QVERIFY(walked);
        // The value the drive had from the start: the 99 never arrived.
        QCOMPARE(sim->register_value(1, register_of(0, drive_db::RANGED)), 15);
    }

    // The modifier F2.27 sets how many decimal places a frequency has, so the same raw number
    // means different frequencies on the two sides. The test checks that F0.01 can go over only
    // together with F2.27, and that changing F2.27 alone is warned of.
    void a_changed_modifier_is_warned_of_and_values_keep_their_meaning()
    {
        CDrive *drive = prepare();
        // Taken with F2.27 = 1: the file's 0x1f4 of F0.01 is 50.0 Hz, the drive's 5000 50.00 Hz.
        const QString path = write_file(QStringLiteral("site.par"), "1.1:0x1f4\r\n3.27:0x1\r\n1.2:0x64\r\n");
        connect_window();
        bool walked = false;
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            dialog->choose_sources(CCompareDialog::DRIVE_READ, CCompareDialog::BACKUP_FILE);
            prompts->answer_next_file(path);
            click(dialog, "pb_compare");
            // 5000 with two places and 500 with one are both 50 Hz, yet the row is listed, since
            // the raw numbers and their places differ.
            QVERIFY2(shown(dialog).contains(QStringLiteral("F0.01 50.00 Hz|50.0 Hz")), qPrintable(shown(dialog).join(',')));
            // Alone, the raw 500 would be 5.00 Hz on the drive.
            QCOMPARE(note_of(dialog, QStringLiteral("F0.01")),
                     QStringLiteral("50.0 Hz here would be 5.00 Hz there (other decimal places); tick F2.27 as well."));
            tick_by_key(dialog, QStringLiteral("F0.01"));
            QVERIFY(!ticked(dialog, QStringLiteral("F0.01")));

            // F2.27 alone: the warning names the frequency whose meaning changes; declined, nothing goes out.
            const std::size_t writes_before = writes_received().size();
            // Writable once polling has shown the drive stopped.
            QTRY_COMPARE(note_of(dialog, QStringLiteral("F2.27")), QStringLiteral("yes"));
            // Ticked while a search shows it alone: the tick stays when the search is cleared.
            auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("le_search"));
            search->setText(QStringLiteral("F2.2"));
            tick_by_key(dialog, QStringLiteral("F2.27"));
            search->clear();
            QVERIFY(ticked(dialog, QStringLiteral("F2.27")));
            // The note depends on the other ticks: with F2.27 going along, 500 will mean 50.0 Hz
            // on the drive too, so F0.01 becomes applicable.
            QCOMPARE(note_of(dialog, QStringLiteral("F0.01")), QStringLiteral("yes"));
            QString question;
            prompts->answer_next_box([&question](const CScriptedPrompts::Box &box) {
                question = box.text;
                return QMessageBox::Cancel;
            });
            click(dialog, "pb_apply_to_drive");
            QVERIFY2(question.contains(QStringLiteral("modifier")) && question.contains(QStringLiteral("F0.01")),
                     qPrintable(question));
            // Cancel in the confirmation must stop everything, so the log has not grown.
            QCOMPARE(writes_received().size(), writes_before);

            // With F0.01: it keeps its meaning and is no longer named.
            tick_by_key(dialog, QStringLiteral("F0.01"));
            QVERIFY(ticked(dialog, QStringLiteral("F0.01")));
            // Overwrites the text of the declined question, so the check below sees only the
            // second confirmation.
            prompts->answer_next_box([&question](const CScriptedPrompts::Box &box) {
                question = box.text;
                return QMessageBox::Yes;
            });
            prompts->answer_next_box(QMessageBox::Ok);
            click(dialog, "pb_apply_to_drive");
            QVERIFY2(!question.contains(QStringLiteral("F0.01")), qPrintable(question));
            // Exactly F0.01 and F2.27. The drive must end up with the file's raw 500 and modifier
            // 1, not with a converted 5000.
            QCOMPARE(writes_received().size(), writes_before + 2);
            QCOMPARE(sim->register_value(1, register_of(0, drive_db::FREQUENCY)), 500);
            QCOMPARE(sim->register_value(1, register_of(drive_db::FREQ_MODIFIER_MENU, drive_db::FREQ_MODIFIER_PARAM)), 1);
            walked = true;
            dialog->reject();
        });
        action("actionCompare")->trigger();
        QVERIFY(walked);
        // The window formats with the drive's new modifier as soon as it is polled.
        QTRY_COMPARE(param(drive, 0, drive_db::FREQUENCY)->get_dp(), 1);
    }

    // The reference 500 reads 50.0 Hz only if the panel uses the drive's modifier of 1; with two
    // decimal places it would read 5.00 Hz. QTRY_COMPARE keeps the event loop running until
    // polling has brought both values.
    void status_panel_follows_the_drive_modifier_with_no_menu_open()
    {
        prepare();
        sim->set_register(1, register_of(drive_db::FREQ_MODIFIER_MENU, drive_db::FREQ_MODIFIER_PARAM), 1);
        sim->set_reference(500);
        connect_window();
        QTRY_COMPARE(text_of("lbFreqReference"), QStringLiteral("50.0 Hz"));
    }

    // Qt Test pairs this with the test of the same name without "_data" and runs that test once
    // per row.
    void report_of_the_project_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("html") << QStringLiteral("html");
        QTest::newRow("pdf") << QStringLiteral("pdf");
    }

    void report_of_the_project()
    {
        QFETCH(QString, suffix);
        CDrive *drive = prepare();
        // Moves F0.08 from 15 to 11. It must appear in the report, while the untouched F0.01 must
        // not.
        param(drive, 0, drive_db::RANGED)->value = 11;
        const QString path = work->path(QStringLiteral("report.") + suffix);
        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_file(path);
        action("actionReportProject")->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A PDF is checked by its signature alone, since its text cannot be searched as plain
        // bytes. The content checks below run for HTML.
        if (suffix == QLatin1String("pdf")) {
            QVERIFY(bytes.startsWith("%PDF-"));
            return;
        }
        const QString html = QString::fromUtf8(bytes);
        QVERIFY(html.contains(QStringLiteral("F0.08")));
        QVERIFY(html.contains(drive->name));
        QVERIFY(!html.contains(QStringLiteral("F0.01")));
        // The apostrophe may be written as it is or as a character reference; both are the same
        // text to a browser, so either passes.
        QVERIFY(html.contains(QStringLiteral("Values: the project&#x27;s values, not read from the drive"))
                || html.contains(QStringLiteral("Values: the project's values, not read from the drive")));
    }

    void report_of_the_connected_drive_reads_it()
    {
        CDrive *drive = prepare();
        // The project still holds 15 from before; the drive holds 12.
        sim->set_register(1, register_of(0, drive_db::RANGED), 12);
        connect_window();
        // Set after connecting, so whatever the connection did to the project's value, it is 15
        // when the report starts and cannot be confused with the drive's 12.
        param(drive, 0, drive_db::RANGED)->value = 15;
        const QString path = work->path(QStringLiteral("report.html"));
        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_file(path);
        action("actionReportDrive")->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(html.contains(QStringLiteral("Values: read from the drive at ")));
        // 12 can only have come from the drive, which shows that the report reads it afresh and
        // does not print the project's 15.
        QVERIFY2(html.contains(QStringLiteral("<td>12 s</td>")), qPrintable(html));
    }

    // Qt Test finds data by function name, so this test needs its own function even though the
    // rows are the same.
    void a_report_that_cannot_be_written_is_said_and_the_old_file_kept_data()
    {
        report_of_the_project_data();
    }

    // Puts an older report at the target path and then makes writing fail, for both formats. The
    // user must be told which file it was, and the old content must survive in full, so a
    // half-written report may not replace it.
    void a_report_that_cannot_be_written_is_said_and_the_old_file_kept()
    {
        QFETCH(QString, suffix);
        prepare();
        const QString path = write_file(QStringLiteral("report.") + suffix, "the report of last week");
        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_file(path);
        // The third answer is for the error message that the failed write brings up.
        prompts->answer_next_box(QMessageBox::Ok);
        {
            // Less than any report needs, as on a full disk.
            const CFileSizeLimit limit(200);
            // The limit object lives for this block only, so it covers the writing of the report
            // and not the checks that follow.
            action("actionReportProject")->trigger();
        }
        QCOMPARE(prompts->boxes.last().icon, QMessageBox::Critical);
        QVERIFY2(prompts->boxes.last().text.contains(path), qPrintable(prompts->boxes.last().text));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the report of last week"));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc file is
// included after it because a class with Q_OBJECT defined in a .cpp needs its generated code in
// the same translation unit.
QTEST_MAIN(TestCompareDialog)
#include "tst_compare_dialog.moc"
