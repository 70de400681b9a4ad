/*
 * Adds, configures, activates and removes drives by triggering the main window's actions, and
 * checks the project tree, the parameter table, the changed flag and the saved file. Message
 * boxes, file prompts and the drive dialog appear inside trigger(), so a test queues their answers
 * first and looks at the recorded boxes afterwards. The databases lie under DBFiles in a work
 * folder, where tests add, damage or delete them. The last tests repeat the commands with a
 * virtual drive connected, to see when the user is asked and when the connection ends.
 */
#include "DriveTestSupport.h"
#include "ModelTestSupport.h"
#include "ParamDbFixture.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

namespace {

// Needs a header item in every column, since horizontalHeaderItem gives null for a column without
// one.
QStringList header_texts(const QTableWidget *table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << table->horizontalHeaderItem(column)->text();
    return texts;
}

} // namespace

// Lets a test table carry a whole DriveChoice in one column. It has to stand at global scope,
// ahead of the class that uses it.
Q_DECLARE_METATYPE(DriveChoice)

class TestDrives : public CDriveWindowFixture
{
    Q_OBJECT

private:
    QTableWidget *table() const { return child<QTableWidget>("tb_params"); }

    void show_menu(int drive_row, int menu_row)
    {
        // Emits the view's signal directly, so the menu's row need not be expanded or in sight for
        // a mouse click.
        emit child<QTreeView>("project_view")->doubleClicked(menu(drive_row, menu_row)->index());
    }

    // Clears the changed flag by saving; any box that saving shows is answered with OK.
    void save_as(const QString &name)
    {
        // Both answers are queued before the save starts. A box shown by the save is recorded too,
        // so callers that check boxes by index empty prompts->boxes afterwards.
        prompts->answer_next_file(work->path(name));
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProjectAs")->trigger();
        // Later checks of the changed flag mean something only if it starts out false here.
        QVERIFY(!window->is_project_changed());
    }

    // Checks the one box at the given index. Further boxes do not fail it, so a test that allows
    // only one compares the number of boxes itself.
    void expect_single_box(QMessageBox::Icon icon, const QString &title, const QString &text,
                           QMessageBox::StandardButtons buttons, int index = 0)
    {
        // Comes first because at() must not be called with an index past the end of the list.
        QVERIFY2(prompts->boxes.size() > index, "the box did not come");
        const CScriptedPrompts::Box &box = prompts->boxes.at(index);
        QCOMPARE(box.icon, icon);
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text);
        QCOMPARE(box.buttons, buttons);
    }

private slots:
    void initTestCase() { init_app_resources(); }
    // Runs ahead of every test and data row; some tests damage or delete databases, so the next
    // one needs them set up anew.
    void init() { set_up_with_databases(); }
    void cleanup() { tear_down_all(); }

    void dialog_offers_the_shipped_databases()
    {
        // The choice gives type, name, version, address and whether to accept. Nothing is chosen
        // here and the dialog is cancelled, so seen holds what the dialog offered by itself.
        const auto seen = answer_next_dialog({QString(), QString(), QString(), 0, false});
        action("actionAddDrive")->trigger();

        QVERIFY(seen->shown);
        // The scanned folders are the built-in types, which are not listed twice.
        QCOMPARE(seen->types, (QStringList{"Tovo200", "Tovo300"}));
        QCOMPARE(seen->type, QStringLiteral("Tovo200"));
        QCOMPARE(seen->versions, (QStringList{"V0002", "V0003"}));
        // The newest database is the likeliest for a drive added today.
        QCOMPARE(seen->version, QStringLiteral("V0003"));
        QCOMPARE(seen->name, QString());
        // An empty project starts at address 1.
        QCOMPARE(seen->address, 1);
    }

    void add_drive_cancel_changes_nothing()
    {
        // Every field that could leave a trace is filled in before the cancel, on a project that
        // is still empty.
        answer_next_dialog({QStringLiteral("Tovo300"), QStringLiteral("Fan"), QString(), 7, false});
        action("actionAddDrive")->trigger();
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->is_project_changed());
        QVERIFY(!window->get_active_drive());

        configure_port();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        // Adding a drive set the changed flag. Saving clears it, so the second cancel is tested on
        // a project with a drive and no pending change.
        save_as(QStringLiteral("a.dpj"));
        answer_next_dialog({QStringLiteral("Tovo300"), QString(), QString(), 7, false});
        action("actionAddDrive")->trigger();
        QCOMPARE(drive_count(), 1);
        QVERIFY(!window->is_project_changed());
    }

    void add_drive_attaches_the_database()
    {
        // Has to exist before the drive is added, because the path is printed during the attach.
        CoutCapture out;
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        QVERIFY(QString::fromStdString(out.text()).contains("db path: ./DBFiles/Tovo200/Tovo200_Parameters_V0003.db\n"));

        QCOMPARE(drive_count(), 1);
        CDrive *first = drive(0);
        QCOMPARE(first->text(), QStringLiteral("Tovo200@5"));
        QCOMPARE(first->address, 5);
        // The version name "V0003" is kept as the number 3.
        QCOMPARE(first->db_version, 3);
        QVERIFY(first->font().bold());
        // The first drive attached to a project without an active one becomes the active drive,
        // which the bold font marks.
        QCOMPARE(window->get_active_drive(), first);
        QVERIFY(window->is_project_changed());

        // Seventeen menus in database order, then the status menu; row 16 and the status menu hidden.
        QCOMPARE(first->rowCount(), 18);
        QCOMPARE(menu(0, 0)->text(), QStringLiteral("F0-Basic Settings"));
        QCOMPARE(menu(0, 11)->text(), QStringLiteral("Fb-Communication"));
        QCOMPARE(menu(0, 0)->param_list.size(), size_t(22));
        QCOMPARE(menu(0, 0)->param_list.at(3)->value.load(), 5000);
        // Rows 0 to 16 are the seventeen menus of the database, so the status menu comes last, at
        // row 17.
        QCOMPARE(menu(0, 17), first->status_menu);
        for (int row = 0; row < 18; ++row)
            QCOMPARE(row_hidden(first, row), row == 16 || row == 17);
        // The modifiers are polled with the status registers.
        QCOMPARE(first->status_poll_list.size(), size_t(10));

        // This drive has a name given, where the first one got its automatic name from type and
        // address.
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0001"), 7, QStringLiteral("Fan"));
        CDrive *second = drive(1);
        QCOMPARE(second->text(), QStringLiteral("Fan"));
        // Attaching a second drive does not take the active role from the first.
        QVERIFY(!second->font().bold());
        QCOMPARE(window->get_active_drive(), first);
        // Tovo300 has eighteen menus: its eighteenth stays visible.
        QCOMPARE(second->rowCount(), 19);
        for (int row = 0; row < 19; ++row)
            QCOMPARE(row_hidden(second, row), row == 16 || row == 18);
    }

    void attaching_takes_the_language_of_the_moment()
    {
        // Each switch says what waits for a restart.
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSelectChinese")->trigger();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 1);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSelectEnglish")->trigger();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 2);

        // The first drive keeps the texts of its attach; units are English in both.
        QCOMPARE(menu(0, 0)->text(), QString::fromUtf8("F0-基本参数"));
        QCOMPARE(menu(1, 0)->text(), QStringLiteral("F0-Basic Settings"));
        const CParameter &chinese = *menu(0, 0)->param_list.at(3);
        const CParameter &english = *menu(1, 0)->param_list.at(3);
        // U+4E00 begins the main block of Chinese characters, so the check tells Chinese from
        // English without fixing the wording. The test for an empty name goes first because at(0)
        // needs a character.
        QVERIFY2(!chinese.name.isEmpty() && chinese.name.at(0).unicode() >= 0x4e00, qPrintable(chinese.name));
        QVERIFY2(chinese.description.at(0).unicode() >= 0x4e00, qPrintable(chinese.description));
        QCOMPARE(english.name, QStringLiteral("Digital frequency setting"));
        QCOMPARE(chinese.sz_unit, QStringLiteral("Hz"));
        QCOMPARE(english.sz_unit, QStringLiteral("Hz"));
    }

    void version_only_in_a_subfolder_is_not_attached()
    {
        // Puts a real database for V0009 on disk, but one folder below the place where the attach
        // looks, DBFiles/Tovo300 itself.
        copy_file(shipped("Tovo300/Tovo300_Parameters_V0001.db"),
                  QStringLiteral("DBFiles/Tovo300/old/Tovo300_Parameters_V0009.db"));
        // The dialog accepts this version, so the refusal below comes from the attach and not from
        // the dialog.
        const auto seen = answer_next_dialog({QStringLiteral("Tovo300"), QString(), QStringLiteral("V0009"), 3, true});
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionAddDrive")->trigger();

        QVERIFY(seen->shown);
        expect_single_box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Database File Not Exist"),
                          QMessageBox::Abort);
        // The refusal leaves no half-made drive behind, and the project does not count as changed.
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->get_active_drive());
        QVERIFY(!window->is_project_changed());
    }

    void type_with_a_path_is_refused_data()
    {
        QTest::addColumn<QString>("type");
        // Where each type would lead without the guard; the test puts a real database there.
        QTest::addColumn<QString>("unguarded_target");
        // The type goes into the path twice: ./DBFiles/../evil/../evil_Parameters_V0003.db, which
        // comes down to evil_Parameters_V0003.db in the work folder.
        QTest::newRow("parent folder") << "../evil" << "evil_Parameters_V0003.db";
        QTest::newRow("dot dot") << ".." << ".._Parameters_V0003.db";
        QTest::newRow("dot") << "." << "DBFiles/._Parameters_V0003.db";
        QTest::newRow("backslash") << "a\\b" << "DBFiles/a\\b/a\\b_Parameters_V0003.db";
    }

    void type_with_a_path_is_refused()
    {
        QFETCH(QString, type);
        QFETCH(QString, unguarded_target);
        // The path for "../evil" passes through the folder evil and back out, which resolves only
        // if that folder exists.
        QVERIFY(QDir(work->path(QString())).mkpath(QStringLiteral("evil")));
        copy_file(shipped("Tovo200/Tovo200_Parameters_V0003.db"), unguarded_target);
        // arg() replaces both %1 marks, giving the folder and the start of the file name.
        const QString unguarded = QStringLiteral("./DBFiles/%1/%1_Parameters_V0003.db").arg(type);
        // Shows that the file is really there under the unguarded path. The later refusal is then
        // due to the type and not to a missing file.
        QVERIFY2(QFileInfo(unguarded).isFile(), "the test would not show the guard at work");

        // Drive y has a type that other tests attach without trouble. It stands after x, so its
        // absence shows that reading stopped at x.
        work->write(QStringLiteral("mail.dpj"),
                    project_text(QStringLiteral("/dev/null"),
                                 drive_text("x", type.toUtf8(), 1, 3) + drive_text("y", "Tovo200", 2, 3)));
        // Two boxes come: one for the database that was not found, then one for the project that
        // could not be read.
        prompts->answer_next_box(QMessageBox::Abort);
        prompts->answer_next_box(QMessageBox::Abort);
        CoutCapture out;
        QVERIFY(!window->load_project(work->path(QStringLiteral("mail.dpj"))));

        expect_single_box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Database File Not Exist"),
                          QMessageBox::Abort);
        QCOMPARE(prompts->boxes.at(1).title, QStringLiteral("Parameter database missing"));
        QVERIFY2(prompts->boxes.at(1).details.contains("drive \"x\""), qPrintable(prompts->boxes.at(1).details));
        // The attach reports that it has no path at all, although a database lies at the unguarded
        // one.
        QVERIFY(QString::fromStdString(out.text()).contains("db path: none"));
        // A drive that cannot be attached is a reading failure: nothing after it is read.
        QCOMPARE(drive_count(), 0);
        // A project that failed to load does not become the window's current project file.
        QVERIFY(window->get_project_path().isEmpty());
    }

    void database_errors_show_once_per_query()
    {
        const QString path = work->path(QStringLiteral("DBFiles/Tovo300/Tovo300_Parameters_V0007.db"));
        write_param_db(path);
        // The menus can still be read without this table, but each query for a menu's parameters
        // fails.
        drop_table(QStringLiteral("ParameterTable"), path);

        // Parameters are queried menu by menu and the fixture has three menus, so three boxes have
        // to be answered.
        for (int menu_row = 0; menu_row < 3; ++menu_row)
            prompts->answer_next_box(QMessageBox::Abort);
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0007"), 4);

        QCOMPARE(prompts->boxes.size(), 3);
        for (const CScriptedPrompts::Box &box : prompts->boxes) {
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.title, QStringLiteral("Database access error"));
            QVERIFY2(box.text.startsWith("Database access error:\n Error 2: "), qPrintable(box.text));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        }
        // Attached with what could be read: three empty menus (fewer than seventeen), then the status menu.
        QCOMPARE(drive_count(), 1);
        QCOMPARE(drive(0)->rowCount(), 4);
        for (int row = 0; row < 3; ++row) {
            QVERIFY(menu(0, row)->param_list.empty());
            QVERIFY(!row_hidden(drive(0), row));
        }
        // With only three menus there is no row 16 to hide, so the status menu at row 3 is the
        // only hidden one.
        QVERIFY(row_hidden(drive(0), 3));
        QCOMPARE(window->get_active_drive(), drive(0));
    }

    void broken_row_stops_the_attach()
    {
        std::vector<FixtureParameter> parameters = fixture_parameters();
        // Gives the second parameter a unit that the attach does not accept. Its row can be
        // queried, but no parameter can be made from it.
        parameters.at(1).unit = 99;
        write_param_db(work->path(QStringLiteral("DBFiles/Tovo300/Tovo300_Parameters_V0008.db")), fixture_menus(),
                       parameters);
        prompts->answer_next_box(QMessageBox::Abort);
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0008"), 4);

        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes.at(0).title, QStringLiteral("Unknown Error"));
        // The error travels up to the slot of the action, which names itself in the box.
        QVERIFY(prompts->boxes.at(0).text.contains("on_actionAddDrive_triggered"));
        // Unlike a failed query, which leaves the drive attached with empty menus, a bad row gives
        // up the whole drive.
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->get_active_drive());
        QVERIFY(!window->is_project_changed());
    }

    void add_drive_without_a_database_root()
    {
        // No dialog answer is queued in this test, because the command ends with the error box
        // before a dialog opens.
        QVERIFY(QDir(work->path(QStringLiteral("DBFiles"))).removeRecursively());
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionAddDrive")->trigger();
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes.at(0).title, QStringLiteral("Unknown Error"));
        QCOMPARE(drive_count(), 0);
    }

    void commands_need_a_current_item_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("Remove Drive") << "actionRemoveDrive" << "Please select the drive to be deleted"
                                      << "Please select the drive to be deleted first";
        QTest::newRow("Drive Setting") << "actionConfigDrive" << "Selected the drive to be configured"
                                       << "Selected the drive to be configured first";
        QTest::newRow("Set As Active") << "actionSetDriveAsActive" << "Please Select a drive"
                                       << "Select the drive to be setup first";
    }

    void commands_need_a_current_item()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, text);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0002"), 6);
        // An invalid index clears the current item, whatever adding the drives left selected.
        child<QTreeView>("project_view")->setCurrentIndex(QModelIndex());

        prompts->answer_next_box(QMessageBox::Abort);
        action(qPrintable(command))->trigger();

        expect_single_box(QMessageBox::Warning, title, text, QMessageBox::Abort);
        QCOMPARE(drive_count(), 2);
        QCOMPARE(window->get_active_drive(), drive(0));
        // The second drive keeps its automatic name, so the refused command did not touch it
        // either.
        QCOMPARE(drive(1)->text(), QStringLiteral("Tovo200@6"));
    }

    void remove_drive_asks_first_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("from_menu");
        QTest::addColumn<bool>("removed");
        QTest::newRow("No, drive current") << int(QMessageBox::No) << false << false;
        // NoButton stands for a box closed without a choice, which has to count as No.
        QTest::newRow("box closed") << int(QMessageBox::NoButton) << false << false;
        QTest::newRow("Yes, drive current") << int(QMessageBox::Yes) << false << true;
        // With a menu current, the command means the drive that the menu belongs to.
        QTest::newRow("Yes, menu current") << int(QMessageBox::Yes) << true << true;
    }

    void remove_drive_asks_first()
    {
        QFETCH(int, answer);
        QFETCH(bool, from_menu);
        QFETCH(bool, removed);
        configure_port();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        // The characters & < > show that the name reaches the question unchanged, neither escaped
        // nor read as markup.
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0001"), 6, QStringLiteral("Fan & <Pump>"));
        save_as(QStringLiteral("before.dpj"));
        // Drops any box recorded by the save, so that the question about removal stands at index
        // 0.
        prompts->boxes.clear();

        // The cast gives both branches of the conditional a common type, the item class that menus
        // and drives share.
        make_current(from_menu ? static_cast<QStandardItem *>(menu(1, 4)) : drive(1));
        prompts->answer_next_box(QMessageBox::StandardButton(answer));
        action("actionRemoveDrive")->trigger();

        expect_single_box(QMessageBox::Question, QStringLiteral("Do you really want to remove the drive?"),
                          QStringLiteral("Confirm to remove  drive:Fan & <Pump>?"),
                          QMessageBox::No | QMessageBox::Yes);
        QCOMPARE(drive_count(), removed ? 1 : 2);
        QCOMPARE(drive(0)->text(), QStringLiteral("Tovo200@5"));
        // The project was saved just before, so the flag can only come from the removal.
        QCOMPARE(window->is_project_changed(), removed);
        // The removed drive is the second one, so the first stays active whatever the answer.
        QCOMPARE(window->get_active_drive(), drive(0));
    }

    void removing_a_drive_clears_the_table_only_for_its_menu()
    {
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0002"), 6);
        show_menu(0, 0);
        QCOMPARE(table()->rowCount(), 22);
        // Kept to show that the table's contents survive the next removal, not just its number of
        // rows.
        const QString first_value = table()->item(3, 1)->text();

        // The table shows a menu of the other drive, so this removal must leave it alone.
        make_current(drive(1));
        prompts->answer_next_box(QMessageBox::Yes);
        action("actionRemoveDrive")->trigger();
        QCOMPARE(drive_count(), 1);
        QCOMPARE(table()->rowCount(), 22);
        QCOMPARE(table()->item(3, 1)->text(), first_value);

        // Now the drive whose menu is on show goes, so the table may not keep rows for its
        // parameters.
        make_current(menu(0, 0));
        prompts->answer_next_box(QMessageBox::Yes);
        action("actionRemoveDrive")->trigger();
        QCOMPARE(drive_count(), 0);
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(header_texts(table()), (QStringList{"Param Number", "Param Value", "Param Name"}));
        // isHidden asks for the widget's own hidden state, so the result does not depend on
        // whether the main window itself is on screen.
        for (const char *editor : {"frame_sb", "frame_cb", "sp_value", "dsp_value"})
            QVERIFY2(child<QWidget>(editor)->isHidden(), editor);
        QVERIFY(!window->get_active_drive());
    }

    void removing_the_active_drive_leaves_none()
    {
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0002"), 6);
        make_current(drive(0));
        prompts->answer_next_box(QMessageBox::Yes);
        action("actionRemoveDrive")->trigger();

        // The remaining drive is not promoted. The project has no active drive until one is
        // attached or set as active.
        QVERIFY(!window->get_active_drive());
        QVERIFY(!drive(0)->font().bold());
        // The next drive attached becomes active.
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0001"), 7);
        QCOMPARE(window->get_active_drive(), drive(1));
        QVERIFY(drive(1)->font().bold());
        QVERIFY(!drive(0)->font().bold());
    }

    void drive_setting_changes_what_the_file_stores_data()
    {
        QTest::addColumn<DriveChoice>("choice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("changed");
        // An absent name (nullopt) and an address of 0 leave those fields as the dialog shows
        // them, while an empty name clears the field. Pressing OK on unchanged fields is not a
        // change.
        QTest::newRow("OK without a change") << DriveChoice{QString(), std::nullopt, QString(), 0, true} << "Tovo200@5" << 5 << false;
        // Fills in a new name and a new address, so a cancel that still applied either of them
        // would show.
        QTest::newRow("Cancel") << DriveChoice{QString(), QStringLiteral("Kept"), QString(), 11, false} << "Tovo200@5" << 5 << false;
        QTest::newRow("new name") << DriveChoice{QString(), QStringLiteral("Kiln fan"), QString(), 0, true} << "Kiln fan" << 5 << true;
        // The automatic name follows the address; an emptied one is made again from it.
        QTest::newRow("new address") << DriveChoice{QString(), std::nullopt, QString(), 9, true} << "Tovo200@9" << 9 << true;
        QTest::newRow("emptied name") << DriveChoice{QString(), QString(), QString(), 11, true} << "Tovo200@11" << 11 << true;
    }

    void drive_setting_changes_what_the_file_stores()
    {
        QFETCH(DriveChoice, choice);
        QFETCH(QString, text);
        QFETCH(int, address);
        QFETCH(bool, changed);
        configure_port();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        save_as(QStringLiteral("plant.dpj"));
        prompts->boxes.clear();
        // The saved bytes are the baseline for the file comparison at the end.
        const QByteArray saved = work->read(QStringLiteral("plant.dpj"));
        // Keeps the address of the menu object. If the database were attached again, the drive
        // would get new menus and the comparison below would fail.
        CMenu *const first_menu = menu(0, 0);

        make_current(menu(0, 2));
        const auto seen = answer_next_dialog(choice);
        action("actionConfigDrive")->trigger();
        flush_dialog_answer();

        QVERIFY(seen->shown);
        // seen holds the dialog's fields as they stood when it opened, before the choice was
        // entered.
        QCOMPARE(seen->name, QStringLiteral("Tovo200@5"));
        QCOMPARE(drive(0)->text(), text);
        QCOMPARE(drive(0)->address, address);
        // Type and version stayed, so the menus did too.
        QCOMPARE(menu(0, 0), first_menu);
        QCOMPARE(window->is_project_changed(), changed);
        // The window's modified mark has to agree with the project's own flag.
        QCOMPARE(window->isWindowModified(), changed);
        QVERIFY(prompts->boxes.isEmpty());

        if (changed) {
            prompts->answer_next_box(QMessageBox::Ok);
            action("actionSaveProject")->trigger();
            // Only the name and the address may differ from the first save; the rest has to match
            // byte for byte. For the new address, "Tovo200@5" becomes "Tovo200@9" and 5 becomes 9.
            // For the new name, the second replacement puts back the same 5.
            QByteArray expected = saved;
            expected.replace("<drive name=\"Tovo200@5\">", "<drive name=\"" + text.toUtf8() + "\">")
                .replace("<address>5</address>", "<address>" + QByteArray::number(address) + "</address>");
            QCOMPARE(work->read(QStringLiteral("plant.dpj")), expected);
        }
    }

    void drive_setting_takes_the_new_database_at_once()
    {
        configure_port();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0002"), 5);
        save_as(QStringLiteral("plant.dpj"));
        prompts->boxes.clear();
        // F0.03 fits every database; F1.06 lies outside its limits 1 to 100 (a project file may hold that).
        menu(0, 0)->param_list.at(3)->value = 4500;
        menu(0, 1)->param_list.at(6)->value = 500;
        show_menu(0, 0);
        QCOMPARE(table()->rowCount(), 22);

        // V0002 to V0003: four parameters more.
        make_current(menu(0, 2));
        // The report on values that were not carried over comes inside the action, after the
        // dialog has been accepted.
        prompts->answer_next_box(QMessageBox::Ok);
        auto seen = answer_next_dialog({QString(), std::nullopt, QStringLiteral("V0003"), 0, true});
        action("actionConfigDrive")->trigger();

        QVERIFY(seen->shown);
        QCOMPARE(drive(0)->db_version, 3);
        // V0002 has nine parameters in this menu, and Fb.09 and Fb.10 bring it to eleven.
        QCOMPARE(menu(0, 11)->param_list.size(), std::size_t(11));
        // Values are carried over by menu and parameter: F0.03 keeps its 4500, while F1.06 at 500
        // breaks its limit of 100 and takes the default 20.
        QCOMPARE(menu(0, 0)->param_list.at(3)->value.load(), 4500);
        QCOMPARE(menu(0, 1)->param_list.at(6)->value.load(), 20);
        // The menus have been built anew, so the hiding of row 16 and of the status menu has to be
        // applied again.
        QVERIFY(row_hidden(drive(0), 16));
        QVERIFY(row_hidden(drive(0), drive(0)->rowCount() - 1));
        // The table showed a menu that is gone.
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->is_project_changed());
        QCOMPARE(prompts->boxes.size(), 1);
        const CScriptedPrompts::Box box = prompts->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Values not carried over"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Five lines: one value out of range and the four parameters that only V0003 has. That is
        // short enough to be listed in full, which is why the details stay empty.
        QCOMPARE(box.text, QStringLiteral("The values of 5 parameters did not carry over to the new parameter database. "
                                          "All other values did.\n\n"
                                          "Tovo200@5 F1.06: the value 500 is outside 1 to 100; takes its default 20\n"
                                          "Tovo200@5 Fb.09: new in this parameter database; takes its default 0\n"
                                          "Tovo200@5 Fb.10: new in this parameter database; takes its default 0\n"
                                          "Tovo200@5 FC.23: new in this parameter database; takes its default 0\n"
                                          "Tovo200@5 FC.24: new in this parameter database; takes its default 5.0 s"));
        QVERIFY(box.details.isEmpty());

        // To another type: its menus differ by far more than a box can list.
        prompts->answer_next_box(QMessageBox::Ok);
        // The name is left alone, but an automatic name contains the type, so it turns into
        // "Tovo300@5" by itself.
        seen = answer_next_dialog({QStringLiteral("Tovo300"), std::nullopt, QStringLiteral("V0001"), 0, true});
        action("actionConfigDrive")->trigger();

        QCOMPARE(drive(0)->text(), QStringLiteral("Tovo300@5"));
        // Counts the menus of the database without the status menu, which the tree holds as one
        // row more.
        QCOMPARE(drive(0)->database_menu_count(), 18);
        QCOMPARE(menu(0, 0)->param_list.at(3)->value.load(), 4500);
        const CScriptedPrompts::Box second = prompts->boxes.last();
        // A long report is cut short in the box and continues in the details.
        QVERIFY2(second.text.contains("\n... and "), qPrintable(second.text));
        QVERIFY2(second.details.contains("Tovo300@5 FH.00: new in this parameter database; takes its default 0"),
                 qPrintable(second.details));

        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QByteArray file = work->read(QStringLiteral("plant.dpj"));
        QVERIFY(file.contains("\t\t\t<drive name=\"Tovo300@5\">\r\n\t\t\t\t<type>Tovo300</type>\r\n"
                              "\t\t\t\t<address>5</address>\r\n\t\t\t\t<db_version>1</db_version>\r\n"));
        auto values = stored_values(file, QStringLiteral("Tovo300@5"));
        // Every parameter of the new database, and the eight status registers.
        QCOMPARE(int(values.size()), 485 + 8);
        QCOMPARE(values.at({0, 3}), 4500);
        // The default taken at the first switch is an ordinary value by now and is carried over
        // like the others.
        QCOMPARE(values.at({1, 6}), 20);
        QCOMPARE(values.at({17, 0}), 0);

        // And back: what the older database lacks is dropped.
        menu(0, 17)->param_list.at(2)->value = 1200;
        prompts->answer_next_box(QMessageBox::Ok);
        answer_next_dialog({QStringLiteral("Tovo200"), std::nullopt, QStringLiteral("V0002"), 0, true});
        action("actionConfigDrive")->trigger();
        QCOMPARE(drive(0)->text(), QStringLiteral("Tovo200@5"));
        QVERIFY2(prompts->boxes.last().details.contains(
                     "Tovo200@5 FH.02: not in the parameter database; the value 1200 was dropped"),
                 qPrintable(prompts->boxes.last().details));

        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        file = work->read(QStringLiteral("plant.dpj"));
        values = stored_values(file, QStringLiteral("Tovo200@5"));
        QCOMPARE(int(values.size()), 365 + 8);
        QCOMPARE(values.at({0, 3}), 4500);
        // {17, 2} is the dropped FH.02, and {11, 9} is Fb.09, which V0002 does not have. Neither
        // may linger in the saved file.
        QCOMPARE(values.count({17, 2}), std::size_t(0));
        QCOMPARE(values.count({11, 9}), std::size_t(0));
        QVERIFY(!window->is_project_changed());
    }

    void drive_setting_with_a_missing_database_changes_nothing()
    {
        // The same layout as in version_only_in_a_subfolder_is_not_attached: the version can be
        // chosen, but its file is not in the type's own folder.
        copy_file(shipped("Tovo200/Tovo200_Parameters_V0003.db"),
                  QStringLiteral("DBFiles/Tovo200/old/Tovo200_Parameters_V0009.db"));
        configure_port();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        save_as(QStringLiteral("plant.dpj"));
        prompts->boxes.clear();
        CMenu *const first_menu = menu(0, 0);

        make_current(drive(0));
        prompts->answer_next_box(QMessageBox::Abort);
        // Asks for a new address together with the missing version. The address has to stay 5 as
        // well, since the change is taken as a whole or not at all.
        answer_next_dialog({QString(), std::nullopt, QStringLiteral("V0009"), 8, true});
        action("actionConfigDrive")->trigger();

        expect_single_box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Database File Not Exist"),
                          QMessageBox::Abort);
        QCOMPARE(drive(0)->db_version, 3);
        QCOMPARE(drive(0)->address, 5);
        QCOMPARE(drive(0)->text(), QStringLiteral("Tovo200@5"));
        // The same menu object shows that the old menus were not taken down before the new
        // database was found to be missing.
        QCOMPARE(menu(0, 0), first_menu);
        QVERIFY(!window->is_project_changed());
    }

    void set_as_active_moves_the_bold()
    {
        configure_port();
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 6);
        save_as(QStringLiteral("plant.dpj"));

        // A menu of the second drive is current, so the command has to find the drive it belongs
        // to.
        make_current(menu(1, 3));
        action("actionSetDriveAsActive")->trigger();
        QCOMPARE(window->get_active_drive(), drive(1));
        QVERIFY(drive(1)->font().bold());
        QVERIFY(!drive(0)->font().bold());
        // Which drive is active does not count as a change to the project, so there is nothing new
        // to save.
        QVERIFY(!window->is_project_changed());

        // Already active: nothing happens, no prompt.
        action("actionSetDriveAsActive")->trigger();
        QCOMPARE(window->get_active_drive(), drive(1));
        QVERIFY(drive(1)->font().bold());
    }
    void remove_drive_while_connected_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("the active drive") << 0 << true;
        QTest::newRow("another drive") << 1 << false;
    }

    void remove_drive_while_connected()
    {
        QFETCH(int, row);
        QFETCH(bool, disconnects);
        // Gives a project of two drives, with the first one active and connected.
        connect_to_virtual_drive();
        show_menu(0, 0);
        const QString shown_value = table()->item(3, 1)->text();

        make_current(drive(row));
        // The answer is worked out when the box appears. If the connection were already down by
        // then, the answer would be No and the drive count below would fail.
        prompts->answer_next_box([this](const CScriptedPrompts::Box &) {
            // Asked before anything is undone.
            return window->is_connected() ? QMessageBox::Yes : QMessageBox::No;
        });
        action("actionRemoveDrive")->trigger();

        QCOMPARE(drive_count(), 1);
        // Only the removal of the connected drive ends the connection, and the Connect action
        // follows that state.
        QCOMPARE(window->is_connected(), !disconnects);
        QCOMPARE(action("actionConnect")->isChecked(), !disconnects);
        QCOMPARE(table()->rowCount(), disconnects ? 0 : 22);
        if (disconnects) {
            QVERIFY(!window->get_active_drive());
            // The second drive has moved up to row 0, and it is not made active in place of the
            // removed one.
            QCOMPARE(drive(0)->name, QStringLiteral("Aux"));
            QVERIFY(!drive(0)->font().bold());
        } else {
            QCOMPARE(window->get_active_drive(), drive(0));
            QCOMPARE(table()->item(3, 1)->text(), shown_value);
        }
        // One question covers both the removal and the disconnecting.
        QCOMPARE(prompts->boxes.size(), 1);
    }

    void drive_setting_while_connected_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("still_connected");
        QTest::newRow("active drive, Abort") << 0 << true << int(QMessageBox::Abort) << false << true;
        // Yes disconnects before the dialog opens. The dialog is then cancelled, and the
        // connection still stays down.
        QTest::newRow("active drive, Yes") << 0 << true << int(QMessageBox::Yes) << true << false;
        // No question comes for a drive that is not connected, so the answer of 0 in this row goes
        // unused.
        QTest::newRow("another drive") << 1 << false << 0 << true << true;
    }

    void drive_setting_while_connected()
    {
        QFETCH(int, row);
        QFETCH(bool, asked);
        QFETCH(int, answer);
        QFETCH(bool, dialog);
        QFETCH(bool, still_connected);
        connect_to_virtual_drive();

        make_current(menu(row, 5));
        if (asked)
            prompts->answer_next_box(QMessageBox::StandardButton(answer));
        // Queued even for the row where no dialog may open: seen->shown then tells whether one
        // came up.
        const auto seen = answer_next_dialog({QString(), QString(), QString(), 0, false});
        action("actionConfigDrive")->trigger();
        flush_dialog_answer();

        QCOMPARE(prompts->boxes.size(), asked ? 1 : 0);
        if (asked)
            expect_single_box(QMessageBox::Question, QStringLiteral("Do you want to disconnect?"),
                              QStringLiteral("Drive is connected, setup the drive will disconnect it first continue?"),
                              QMessageBox::Yes | QMessageBox::Abort);
        QCOMPARE(seen->shown, dialog);
        QCOMPARE(window->is_connected(), still_connected);
        QCOMPARE(action("actionConnect")->isChecked(), still_connected);
    }

    void set_as_active_while_connected_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("active_row");
        QTest::addColumn<bool>("still_connected");
        QTest::newRow("another drive, Abort") << 1 << true << int(QMessageBox::Abort) << 0 << true;
        // Yes ends the old connection and moves the active role, but does not connect to the new
        // drive.
        QTest::newRow("another drive, Yes") << 1 << true << int(QMessageBox::Yes) << 1 << false;
        // The drive is active already, so there is neither a question nor a disconnect.
        QTest::newRow("the active drive") << 0 << false << 0 << 0 << true;
    }

    void set_as_active_while_connected()
    {
        QFETCH(int, row);
        QFETCH(bool, asked);
        QFETCH(int, answer);
        QFETCH(int, active_row);
        QFETCH(bool, still_connected);
        connect_to_virtual_drive();

        make_current(drive(row));
        if (asked)
            prompts->answer_next_box(QMessageBox::StandardButton(answer));
        action("actionSetDriveAsActive")->trigger();

        QCOMPARE(prompts->boxes.size(), asked ? 1 : 0);
        if (asked)
            expect_single_box(QMessageBox::Question, QStringLiteral("Disconnecting"),
                              QStringLiteral("Drive is connected, set another drive as active will disconnect from "
                                             "the current drive first, continue?"),
                              QMessageBox::Yes | QMessageBox::Abort);
        QCOMPARE(window->get_active_drive(), drive(active_row));
        QVERIFY(drive(active_row)->font().bold());
        // With two drives in rows 0 and 1, 1 - active_row is the other one.
        QVERIFY(!drive(1 - active_row)->font().bold());
        QCOMPARE(window->is_connected(), still_connected);
    }
};

QTEST_MAIN(TestDrives)
#include "tst_drives.moc"
