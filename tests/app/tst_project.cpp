/*
 * Drives the real main window of a desktop application through its project commands (new, open,
 * save, save as, close) and checks the result in the window, in the recorded prompts and in the
 * bytes on disk. File dialogs and message boxes are scripted: a test queues its answers first, in
 * the order the command will ask, and then triggers the action, which runs to its end before the
 * checks follow. The scripted prompts record what was shown, so titles and captions also prove the
 * order and number of the questions. Project files live in a work folder, and several tests
 * replace the window by a fresh one to prove that a value came from the file and not from memory.
 */
#include "DriveTestSupport.h"
#include "ModelTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QTableWidget>
#include <QtTest>


namespace {

// Every record of every database menu of the drive gets a value of its own, negative ones too.
void set_distinct_values(CDrive &drive, int seed)
{
    // Only the database menus are filled. A drive can have further rows behind them, such as the
    // status menu, and those keep what they had.
    for (int row = 0; row < drive.database_menu_count(); ++row)
        for (const ParamPtr &p : drive.menu_at(row)->param_list)
            p->value = seed + row * 1000 + p->param * 7 - 50;
}

// Recomputes the formula of set_distinct_values, so both must change together and the seed must be
// the one used for filling. A failing QCOMPARE returns from this helper only: the test is marked
// as failed, but the calling function runs on.
void compare_values(const CDrive &drive, int seed)
{
    for (int row = 0; row < drive.database_menu_count(); ++row)
        for (const ParamPtr &p : drive.menu_at(row)->param_list)
            QCOMPARE(p->value.load(), seed + row * 1000 + p->param * 7 - 50);
}

// A project whose port settings differ from every default of the serial port object.
QByteArray port_only_project()
{
    return project_text(QStringLiteral("/dev/ttyS7"), QByteArray())
        .replace("<baud>9600<", "<baud>19200<")
        .replace("<stopbits>1<", "<stopbits>2.0<")
        .replace("<parity>E<", "<parity>O<")
        .replace("<timeout>0.2<", "<timeout>0.25<");
}

} // namespace

// QtTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test of the same name. init() and cleanup() run around each row, so no window, prompt or
// file carries over from one row to the next. The private helpers above the slots queue the
// answers and trigger the actions.
class TestProject : public CDriveWindowFixture
{
    Q_OBJECT

private:
    // The parameter table of the open menu. It has no rows while no menu is open, which the tests
    // use to see that a replaced project no longer shows its old parameters.
    QTableWidget *table() const { return child<QTableWidget>("tb_params"); }

    // Titles in the order the boxes were shown, counted from the start of the test or from the
    // last time it cleared prompts->boxes. Comparing the whole list also catches a box too many or
    // one too few.
    QStringList box_titles() const
    {
        QStringList titles;
        for (const CScriptedPrompts::Box &box : prompts->boxes)
            titles << box.title;
        return titles;
    }

    // Captions in the order the file dialogs were shown. They tell the commands apart: "Save
    // Project to" comes from Save on a project without a path, "Save project as" from Save As and
    // from New.
    QStringList dialog_captions() const
    {
        QStringList captions;
        for (const CScriptedPrompts::FileDialog &dialog : prompts->file_dialogs)
            captions << dialog.caption;
        return captions;
    }

    // The path must be queued before the trigger, because the dialog opens and is answered inside
    // trigger(). A project with changes also asks the save question, and a damaged file shows its
    // own box, so those answers have to be queued by the caller beforehand.
    void open_project(const QString &path)
    {
        prompts->answer_next_file(path);
        action("actionOpenProject")->trigger();
    }

    // For a save that succeeds: the queued Ok answers the box that reports it. A save that is
    // cancelled or fails needs its own script, as the tests for those cases show.
    void save_as(const QString &path)
    {
        prompts->answer_next_file(path);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProjectAs")->trigger();
    }

    // Two drives with a value of their own in every parameter, saved to `path`.
    void build_and_save_project(const QString &path)
    {
        // The port settings come in by loading a file that has no drives, so they differ from the
        // defaults before the drives are added. Loading replaces the project, so it has to come
        // first.
        work->write(QStringLiteral("port.dpj"), port_only_project());
        window->load_project(work->path(QStringLiteral("port.dpj")));
        // The name holds the characters that XML must escape in an attribute: quotes, an ampersand
        // and angle brackets. The second drive's name is outside ASCII, which tests the encoding.
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5, QStringLiteral("Pump \"1\" & <Main>"));
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0001"), 12, QString::fromUtf8("泵站二"));
        // Seeds 30000 apart keep the two drives' values apart, so values read into the wrong drive
        // are noticed. Parameter 5 of row 0 is -15 in the first drive and 29985 in the second.
        set_distinct_values(*drive(0), 0);
        set_distinct_values(*drive(1), 30000);
        save_as(path);
    }

private slots:
    void initTestCase()
    {
        init_app_resources();
        // A closed window must not end the event loops that later dialogs run.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // The window has to be visible, since tests check isVisible() after a refused close and send
    // key presses to it.
    void init()
    {
        set_up_with_databases();
        window->show();
    }
    void cleanup() { tear_down_all(); }

    // Saves a project, opens it in a fresh window and saves it again under another name. The
    // second file must equal the first byte for byte, which covers all that the file stores,
    // including what is not compared one by one here.
    void round_trip_through_the_window()
    {
        const QString first = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(first);
        QCOMPARE(prompts->boxes.last().icon, QMessageBox::Information);
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Project Saved successfully!"));
        QCOMPARE(prompts->boxes.last().text, QStringLiteral("Project file is successfully save to ") + first);
        QCOMPARE(prompts->file_dialogs.last().caption, QStringLiteral("Save project as"));
        QCOMPARE(prompts->file_dialogs.last().filter, QStringLiteral("*.dpj"));
        QCOMPARE(prompts->file_dialogs.last().default_suffix, QStringLiteral("dpj"));
        QVERIFY(!window->is_project_changed());
        QCOMPARE(window->get_project_path(), first);
        const QByteArray written = work->read(QStringLiteral("plant.dpj"));
        // The port file said 2.0 and 0.25. The writer gives the shortest form, so 2.0 comes back
        // as 2 while 0.25 stays whole, each behind tabs and with a CRLF line end.
        QVERIFY(written.contains("\t\t\t<stopbits>2</stopbits>\r\n"));
        QVERIFY(written.contains("\t\t\t<timeout>0.25</timeout>\r\n"));
        QVERIFY(written.contains("<drive name=\"Pump &quot;1&quot; &amp; &lt;Main&gt;\">"));

        // A fresh window knows nothing of the port: what the second save writes comes from the file.
        window.reset();
        start(QStringLiteral("en_US"));
        open_project(first);

        QCOMPARE(prompts->file_dialogs.last().caption, QStringLiteral("Open project"));
        QCOMPARE(prompts->file_dialogs.last().filter, QStringLiteral("*.dpj;;All files (*)"));
        QCOMPARE(drive_count(), 2);
        QCOMPARE(drive(0)->name, QStringLiteral("Pump \"1\" & <Main>"));
        QCOMPARE(drive(1)->name, QString::fromUtf8("泵站二"));
        QCOMPARE(drive(1)->address, 12);
        QCOMPARE(drive(1)->db_version, 1);
        compare_values(*drive(0), 0);
        compare_values(*drive(1), 30000);
        // Opening makes the first drive the active one and shows it in bold, but opens no menu, so
        // the table stays empty until one is double-clicked.
        QCOMPARE(window->get_active_drive(), drive(0));
        QVERIFY(drive(0)->font().bold());
        QVERIFY(!drive(1)->font().bold());
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(window->get_project_path(), first);
        // Just read, the project is its file's.
        QVERIFY(!window->is_project_changed());
        QCOMPARE(window->windowTitle(), QStringLiteral("plant.dpj[*] - TovoSoft"));
        QVERIFY(!window->isWindowModified());
        QVERIFY(row_hidden(drive(1), 16));

        // This save moves the project to the new path, and the content must not depend on it: any
        // value lost or changed while reading would show as a difference here.
        const QString second = work->path(QStringLiteral("copy.dpj"));
        save_as(second);
        QCOMPARE(work->read(QStringLiteral("copy.dpj")), written);
    }

    // The first two rows keep the right root element and spoil its version; the third keeps
    // version 3 and changes the element's name. Either alone must be enough for the file to be
    // refused.
    void wrong_root_or_version_data()
    {
        QTest::addColumn<QByteArray>("root_attribute");
        QTest::addColumn<QByteArray>("root_name");
        QTest::newRow("version 2") << QByteArray("version=\"2\"") << QByteArray("TovoSoftProject");
        QTest::newRow("no version") << QByteArray("name=\"x\"") << QByteArray("TovoSoftProject");
        QTest::newRow("another root") << QByteArray("version=\"3\"") << QByteArray("TovoSoft_Config");
    }

    // A file that is refused still ends the old project: by the time the file is read, the user
    // has already chosen to discard the changes. Two drives and an open menu are set up first, so
    // that an empty window at the end means they were removed.
    void wrong_root_or_version()
    {
        QFETCH(QByteArray, root_attribute);
        QFETCH(QByteArray, root_name);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 6);
        // Emitting the view's signal opens the first drive's first menu without needing screen
        // coordinates. The 22 rows prove that the table was filled, so the later 0 is a real
        // change.
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        QCOMPARE(table()->rowCount(), 22);

        work->write(QStringLiteral("old.dpj"),
                    project_text(QStringLiteral("COM1"), drive_text("x", "Tovo200", 1, 3), root_attribute)
                        .replace("TovoSoftProject", root_name));
        // Answers are used in the order they are queued: Discard goes to the save question about
        // the two added drives, Abort to the box that refuses the file.
        prompts->answer_next_box(QMessageBox::Discard);
        prompts->answer_next_box(QMessageBox::Abort);
        open_project(work->path(QStringLiteral("old.dpj")));

        QCOMPARE(box_titles(), (QStringList{"Do you want to save the project?", "Project file incorrect"}));
        QCOMPARE(prompts->boxes.last().text,
                 QStringLiteral("%1 is not a TovoSoft project file.\n\nChoose a project file (*.dpj) saved by this "
                                "version of TovoSoft.")
                     .arg(QDir::toNativeSeparators(work->path(QStringLiteral("old.dpj")))));
        QVERIFY(!prompts->boxes.last().details.isEmpty());
        QCOMPARE(prompts->boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(prompts->boxes.last().buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->get_active_drive());
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->get_project_path().isEmpty());
    }

    // Each row is a file that cannot be read in full, with the boxes expected and the number of
    // drives that stay. Drives read before the fault remain in the window: 0 when the file is
    // refused as a whole, otherwise as many as came before the faulty place.
    void failed_read_never_sets_up_an_overwrite_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("drives_left");
        // Four drives in file order. "Gone" asks for version 9, for which there is no database, so
        // as it stands the reading ends at the second drive and only "A" is left.
        const QByteArray four = project_text(QStringLiteral("COM1"),
                                             drive_text("A", "Tovo200", 1, 3, menu_text(0, {{0, 2}})) +
                                                 drive_text("Gone", "Tovo200", 2, 9) + drive_text("C", "Tovo300", 3, 1) +
                                                 drive_text("D", "Tovo200", 4, 2));
        QTest::newRow("a backup file") << QByteArray("1.0:0x0\r\n1.1:0x2\r\n1.3:0x1388\r\n")
                                       << QStringList{"Project file incorrect"} << 0;
        // replace() edits the array it is called on, so each row works on a copy of `four` and the
        // rows after it still get the unspoiled text.
        QTest::newRow("version 2") << QByteArray(four).replace("version=\"3\"", "version=\"2\"")
                                   << QStringList{"Project file incorrect"} << 0;
        QTest::newRow("one database of four missing") << four << QStringList{"Error", "Parameter database missing"}
                                                      << 1;
        // Version 9 becomes 3, so the second drive can now be read, and the third drive's address
        // becomes a word. The reading therefore stops one drive later than in the row above, with
        // "A" and "Gone" left: 2.
        QTest::newRow("a broken value mid-file") << QByteArray(four).replace("<db_version>9<", "<db_version>3<")
                                                        .replace("<address>3<", "<address>three<")
                                                 << QStringList{"Project file damaged"} << 2;
        // Index 17 of a Tovo200 V0003 names its status menu.
        QTest::newRow("the status menu's row")
            << project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3, menu_text(17, {{32, 5}})))
            << QStringList{"Project file damaged"} << 1;
    }

    // After a partial read the window must not be tied to the file. If it kept the path, the next
    // Save would write the few drives that were read over a file that still holds all of them. So
    // the project is untitled and unchanged, Save has to ask for a path, and the file keeps its
    // bytes.
    void failed_read_never_sets_up_an_overwrite()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, boxes);
        QFETCH(int, drives_left);
        work->write(QStringLiteral("bad.dpj"), bytes);
        // One Abort for each expected box; the row with the missing database shows two in a row.
        for (int i = 0; i < boxes.size(); ++i)
            prompts->answer_next_box(QMessageBox::Abort);
        open_project(work->path(QStringLiteral("bad.dpj")));

        QCOMPARE(box_titles(), boxes);
        QCOMPARE(drive_count(), drives_left);
        QVERIFY(window->get_project_path().isEmpty());
        QVERIFY(!window->is_project_changed());
        QCOMPARE(window->windowTitle(), QStringLiteral("Untitled[*] - TovoSoft"));
        QVERIFY(!window->isWindowModified());
        // The last row of the drive must still hold zero: a file must not bring values into it,
        // also not when the file names that row itself.
        if (drives_left > 0)
            QVERIFY(!drive(0)->menu_at(drive(0)->rowCount() - 1)->param_list.at(0)->value.load());

        // Ctrl+S asks where to write, and closing has nothing to save.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // An empty path stands for a cancelled dialog. The dialog's caption alone shows that Save
        // had no path to write to.
        prompts->answer_next_file(QString());
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialog_captions(), (QStringList{"Open project", "Save Project to"}));
        // Only the exit question comes, without the save question before it, because a failed read
        // leaves nothing marked as changed. No keeps the window for the checks below.
        prompts->answer_next_box(QMessageBox::No);
        QVERIFY(!window->close());
        QCOMPARE(box_titles(), boxes + QStringList{"Exit"});
        QCOMPARE(work->read(QStringLiteral("bad.dpj")), bytes);
    }

    // One edit gives two mismatches: the file has a parameter the database lacks, and the database
    // has one the file lacks. Both go into a single box, one line each, while the rest is read as
    // usual. The project then counts as changed, and saving it writes the default for the one and
    // drops the other.
    void unmatched_values_are_listed_once()
    {
        const QString path = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(path);
        const QByteArray written = work->read(QStringLiteral("plant.dpj"));
        // The first drive's F0.05 (the file's first Param 5) becomes a parameter its database lacks.
        QByteArray edited = written;
        const int at = edited.indexOf("<Param index=\"5\">");
        // 17 is the length of the text found, so exactly that tag is replaced. Its value stays in
        // place: 5 * 7 - 50 = -15, the number the warning has to name as dropped.
        edited.replace(at, 17, "<Param index=\"99\">");
        work->write(QStringLiteral("edited.dpj"), edited);
        window.reset();
        start(QStringLiteral("en_US"));
        // Building the project recorded its own success box, which would otherwise stand first in
        // the list compared below.
        prompts->boxes.clear();

        prompts->answer_next_box(QMessageBox::Ok);
        // The capture has to be in place before the file is opened, since the mismatch is also
        // written to standard output during the reading.
        CoutCapture out;
        open_project(work->path(QStringLiteral("edited.dpj")));

        QCOMPARE(box_titles(), QStringList{"Values not matched"});
        const CScriptedPrompts::Box box = prompts->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        const ParamPtr f005 = menu(0, 0)->param_list.at(5);
        QCOMPARE(box.text, QStringLiteral("The values of 2 parameters did not match the parameter database. All other "
                                          "values were read.\n\n"
                                          "Pump \"1\" & <Main> F0.05: not in the project file; keeps its default %1\n"
                                          "Pump \"1\" & <Main> F0.99: not in the parameter database; the value -15 was dropped")
                               .arg(f005->get_default_value_str().trimmed()));
        QVERIFY(box.details.isEmpty());
        QVERIFY2(QString::fromStdString(out.text()).contains("Param F0.99 of drive \"Pump \"1\" & <Main>\" mismatch: "
                                                             "not in the database, value -15 dropped\n"),
                 out.text().c_str());
        // Everything else of the menu, and of the file, was read.
        QCOMPARE(f005->value.load(), f005->default_value);
        // The next parameter keeps its stored value, 6 * 7 - 50 = -8, so one unknown entry does
        // not shift or end the reading of its menu.
        QCOMPARE(menu(0, 0)->param_list.at(6)->value.load(), 6 * 7 - 50);
        compare_values(*drive(1), 30000);
        // The project differs from its file until saved again.
        QCOMPARE(window->get_project_path(), work->path(QStringLiteral("edited.dpj")));
        QVERIFY(window->isWindowModified());

        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QByteArray expected = written;
        // The first -15 in the file is the first drive's parameter 5 in row 0, as the other rows
        // lie 1000 and more above it and the second drive 30000 above. 18 is the length of that
        // element. The expected file is the untouched one with this one value replaced by the
        // default.
        const int value_at = expected.indexOf("<value>-15</value>");
        expected.replace(value_at, 18, "<value>" + QByteArray::number(f005->default_value) + "</value>");
        QCOMPARE(work->read(QStringLiteral("edited.dpj")), expected);
    }

    // Each row gives the file's bytes, the drives that stay, the box title and a piece of advice
    // the text must contain. The titles separate a file that is no project at all from a project
    // that is damaged.
    void damaged_file_shows_the_reading_failure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("drives_left");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("advice");
        // The order in the file decides the counts: the port settings come before the drives, so a
        // bad baud or parity leaves 0 drives, while a bad address in the second drive leaves the
        // first one.
        const QByteArray good = project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3) +
                                                                         drive_text("B", "Tovo200", 2, 3));
        const QString other_file = QStringLiteral("Project file incorrect");
        const QString choose = QStringLiteral("Choose a project file (*.dpj)");
        const QString damaged = QStringLiteral("Project file damaged");
        const QString copy = QStringLiteral("Open a copy of it that is whole");
        QTest::newRow("not xml") << QByteArray("\x89PNG\r\n\x1a\n") << 0 << other_file << choose;
        QTest::newRow("empty") << QByteArray() << 0 << other_file << choose;
        // Not well-formed: nothing of it is read, and the box does not say otherwise.
        QTest::newRow("cut short") << good.left(good.indexOf("<drive name=\"B\">") + 30) << 0 << damaged
                                   << QStringLiteral("nothing of it was read");
        QTest::newRow("address not a number")
            << QByteArray(good).replace("<address>2<", "<address>two<") << 1 << damaged << copy;
        QTest::newRow("value with a point")
            << project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3, "<Menu index=\"0\"><Param index=\"0\"><value>1.5</value></Param></Menu>"))
            << 1 << damaged << QStringLiteral("shows the values read before it");
        QTest::newRow("baud not a number")
            << QByteArray(good).replace("<baud>9600<", "<baud>fast<") << 0 << damaged << copy;
        QTest::newRow("parity the port cannot hold")
            << QByteArray(good).replace("<parity>E<", "<parity>Q<") << 0 << damaged << copy;
        QTest::newRow("menu the drive lacks") << project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3, menu_text(40, {{0, 1}})))
                                              << 1 << damaged << copy;
        // Parameter 0 appears twice in the same menu, with another one between, so the duplicate
        // is found even when the two are not neighbours.
        QTest::newRow("a parameter stored twice")
            << project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3, menu_text(0, {{0, 1}, {1, 1}, {0, 2}})))
            << 1 << damaged << copy;
    }

    // A box that names the file and says what to do, with the reader's own words behind its
    // details button; never the box of an unexpected failure.
    void damaged_file_shows_the_reading_failure()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, drives_left);
        QFETCH(QString, title);
        QFETCH(QString, advice);
        work->write(QStringLiteral("bad.dpj"), bytes);
        prompts->answer_next_box(QMessageBox::Abort);
        // Calls the loading directly, not through the Open action. No file dialog comes up, so a
        // single queued answer is enough and the error box is the only box recorded.
        window->load_project(work->path(QStringLiteral("bad.dpj")));

        QCOMPARE(box_titles(), QStringList{title});
        const CScriptedPrompts::Box box = prompts->boxes.first();
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(work->path(QStringLiteral("bad.dpj")))), qPrintable(box.text));
        QVERIFY2(box.text.contains(advice), qPrintable(box.text));
        // The reader's message is kept out of the main text and only has to be present; its
        // wording is not fixed here.
        QVERIFY(!box.details.isEmpty());
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        QCOMPARE(prompts->boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(drive_count(), drives_left);
        QVERIFY(window->get_project_path().isEmpty());
        QVERIFY(!window->is_project_changed());
    }

    // A write that breaks off halfway must leave the earlier file whole, the project marked as
    // changed and no partial file behind, so the user can try again without having lost anything.
    void failed_save_leaves_the_old_file()
    {
        const QString path = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(path);
        const QByteArray old = work->read(QStringLiteral("plant.dpj"));
        // Marks the project as changed, so that the check further down can tell that a failed save
        // does not clear the mark.
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0002"), 7);
        prompts->boxes.clear();

        prompts->answer_next_box(QMessageBox::Abort);
        {
            // The project needs far more than 200 bytes, so the write fails partway. The block
            // ends the limit right after the save; otherwise it would also hold for whatever the
            // rest of the test and its clean-up write.
            const CFileSizeLimit limit(200);
            action("actionSaveProject")->trigger();
        }

        QCOMPARE(box_titles(), QStringList{"Failed to save project file"});
        QCOMPARE(prompts->boxes.first().icon, QMessageBox::Critical);
        QVERIFY2(prompts->boxes.first().text.startsWith("Failed to save project file as " + path),
                 qPrintable(prompts->boxes.first().text));
        // The system's reason waits behind the details button, in the system's words.
        QVERIFY(!prompts->boxes.first().details.isEmpty());
        QVERIFY(!prompts->boxes.first().text.contains(prompts->boxes.first().details));
        QCOMPARE(work->read(QStringLiteral("plant.dpj")), old);
        QVERIFY(window->is_project_changed());
        // The pattern ends in a star to catch a temporary file named after the target as well.
        // port.dpj is there because build_and_save_project wrote it.
        QCOMPARE(QDir(work->path(QString())).entryList({"*.dpj*"}, QDir::Files),
                 (QStringList{"plant.dpj", "port.dpj"}));
    }

    // Nothing has set the port here, so the file gets an empty port name and the default settings.
    // Such a file must load again and give the same bytes when saved, while connecting is refused
    // for want of a port name.
    void saving_before_comm_setting_writes_the_defaults()
    {
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        const QString path = work->path(QStringLiteral("new.dpj"));
        prompts->answer_next_file(path);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();

        QCOMPARE(dialog_captions(), QStringList{"Save Project to"});
        QCOMPARE(box_titles(), QStringList{"Project Saved successfully!"});
        QVERIFY(!window->is_project_changed());
        const QByteArray written = work->read(QStringLiteral("new.dpj"));
        // Fixes the file's layout to the byte: the declaration, tabs for depth, CRLF line ends and
        // the order of the port settings. The drive was added without a name and gets one from its
        // type and address, Tovo200@5.
        QVERIFY2(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\t<TovoSoftProject version=\"3\">\r\n"
                                    "\t\t<comm_port type=\"serial\">\r\n\t\t\t<port></port>\r\n\t\t\t<baud>9600</baud>\r\n"
                                    "\t\t\t<stopbits>1</stopbits>\r\n\t\t\t<parity>E</parity>\r\n"
                                    "\t\t\t<timeout>0.04</timeout>\r\n\t\t</comm_port>\r\n\t\t<drives>\r\n"
                                    "\t\t\t<drive name=\"Tovo200@5\">\r\n"),
                 written.left(400).constData());

        // Read back, the same; connecting still wants a port name.
        window.reset();
        start(QStringLiteral("en_US"));
        QVERIFY(window->load_project(path));
        save_as(work->path(QStringLiteral("again.dpj")));
        QCOMPARE(work->read(QStringLiteral("again.dpj")), written);
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionConnect")->trigger();
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Communication port invalid"));
        QCOMPARE(prompts->boxes.last().text, QStringLiteral("Setup the comm port first!"));
        QVERIFY(!window->is_connected());
    }

    // A cancelled Save As keeps both the path and the file. The value set beforehand is the probe:
    // it must be missing from the file after the cancel and present after a plain Save.
    void save_as_cancelled_changes_nothing()
    {
        const QString path = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(path);
        const QByteArray old = work->read(QStringLiteral("plant.dpj"));
        drive(0)->menu_at(0)->param_list.at(0)->value = 4242;

        prompts->answer_next_file(QString());
        action("actionSaveProjectAs")->trigger();
        QCOMPARE(window->get_project_path(), path);
        QCOMPARE(work->read(QStringLiteral("plant.dpj")), old);

        // Save writes to the project's path without asking.
        const int dialogs = prompts->file_dialogs.size();
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QCOMPARE(prompts->file_dialogs.size(), dialogs);
        QVERIFY(work->read(QStringLiteral("plant.dpj")).contains("<value>4242</value>"));
    }

    // New asks up to three things in turn: whether to save, where the new project goes, and which
    // drive to start with. Cancelling the last two does not bring back the old project, since its
    // changes were already discarded; the result is an empty, untitled project.
    void new_project_with_both_dialogs_cancelled()
    {
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        prompts->answer_next_box(QMessageBox::Discard);
        prompts->answer_next_file(QString());
        // Must be arranged before the trigger, as the drive dialog blocks inside it. The returned
        // record tells whether the dialog really came up, so a New that skipped it would be
        // noticed.
        const auto seen = answer_next_dialog({QString(), QString(), QString(), 0, false});
        action("actionNewProject")->trigger();

        QCOMPARE(box_titles(), QStringList{"Do you want to save the project?"});
        QCOMPARE(prompts->boxes.first().text, QStringLiteral("The project is modified, do you want to save it?"));
        QCOMPARE(prompts->boxes.first().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(dialog_captions(), QStringList{"Save project as"});
        QVERIFY(seen->shown);
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->get_active_drive());
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->get_project_path().isEmpty());
        // The changes were discarded: the empty project is a new one, with nothing to save.
        QVERIFY(!window->is_project_changed());
    }

    // New only remembers the chosen path; the file appears with the first Save, which then asks
    // nothing. The project loaded first is unchanged, so New goes straight to its dialogs without
    // the save question.
    void new_project_then_save_uses_the_chosen_path()
    {
        work->write(QStringLiteral("port.dpj"), port_only_project());
        window->load_project(work->path(QStringLiteral("port.dpj")));
        const QString path = work->path(QStringLiteral("new.dpj"));
        prompts->answer_next_file(path);
        const auto seen = answer_next_dialog({QStringLiteral("Tovo300"), QString(), QStringLiteral("V0001"), 4, true});
        action("actionNewProject")->trigger();

        QVERIFY(seen->shown);
        QVERIFY(prompts->boxes.isEmpty());
        QCOMPARE(window->get_project_path(), path);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(drive_count(), 1);
        QCOMPARE(drive(0)->text(), QStringLiteral("Tovo300@4"));
        // The drive added by the dialog is not in any file yet, so the new project already counts
        // as changed, unlike the empty one in the test above.
        QVERIFY(window->is_project_changed());

        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QCOMPARE(dialog_captions(), QStringList{"Save project as"});
        QVERIFY(QFile::exists(path));
        QVERIFY(!window->is_project_changed());
    }

    void new_project_while_connected_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(QMessageBox::No);
        QTest::newRow("Yes") << int(QMessageBox::Yes);
    }

    // No has to leave the connection and both drives as they were, with no further question. Yes
    // disconnects first and only then asks about the changes.
    void new_project_while_connected()
    {
        QFETCH(int, answer);
        connect_to_virtual_drive();
        prompts->answer_next_box(QMessageBox::StandardButton(answer));
        std::shared_ptr<DialogSeen> seen;
        if (answer == QMessageBox::Yes) {
            // A change to be asked about; the question comes only once disconnected.
            add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 9);
            // The answer depends on the state at the moment of asking. If the window were still
            // connected, Save would bring a save dialog and other boxes, and the comparison of the
            // titles below would fail.
            prompts->answer_next_box([this](const CScriptedPrompts::Box &) {
                return window->is_connected() ? QMessageBox::Save : QMessageBox::Discard;
            });
            prompts->answer_next_file(QString());
            seen = answer_next_dialog({QString(), QString(), QString(), 0, false});
        }
        action("actionNewProject")->trigger();

        QCOMPARE(prompts->boxes.first().title, QStringLiteral("Open Project"));
        QCOMPARE(prompts->boxes.first().text,
                 QStringLiteral("Active drive connected, open another project will disconnect and discard the current "
                                "project, continue?"));
        QCOMPARE(prompts->boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::No) {
            QCOMPARE(prompts->boxes.size(), 1);
            QVERIFY(prompts->file_dialogs.isEmpty());
            QVERIFY(window->is_connected());
            QCOMPARE(drive_count(), 2);
        } else {
            QCOMPARE(box_titles(), (QStringList{"Open Project", "Do you want to save the project?"}));
            QVERIFY(seen->shown);
            QVERIFY(!window->is_connected());
            QVERIFY(!action("actionConnect")->isChecked());
            QCOMPARE(drive_count(), 0);
        }
    }

    void open_project_while_connected_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("file_chosen");
        QTest::newRow("No") << int(QMessageBox::No) << false;
        QTest::newRow("Yes, dialog cancelled") << int(QMessageBox::Yes) << false;
        QTest::newRow("Yes, file chosen") << int(QMessageBox::Yes) << true;
    }

    // Disconnecting waits until a file has really been chosen. The order is: question about the
    // connection, file dialog, disconnect, save question, load. Cancelling the file dialog
    // therefore leaves the connection and the current project untouched.
    void open_project_while_connected()
    {
        QFETCH(int, answer);
        QFETCH(bool, file_chosen);
        connect_to_virtual_drive();
        const QString other = work->path(QStringLiteral("other.dpj"));
        work->write(QStringLiteral("other.dpj"),
                    project_text(QStringLiteral("COM3"), drive_text("Other", "Tovo300", 9, 1)));

        QStringList order;
        // Both callbacks write into the local `order`, which is fine because the trigger below
        // shows all prompts before it returns. Noting the connection state along with the title
        // pins down where between the prompts the disconnect happens.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &box) {
            order << box.title + (window->is_connected() ? " (connected)" : " (disconnected)");
            return QMessageBox::StandardButton(answer);
        });
        if (answer == QMessageBox::Yes)
            prompts->answer_next_file(file_chosen ? other : QString());
        if (file_chosen) {
            // A change to be asked about.
            add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 9);
            prompts->answer_next_box([&](const CScriptedPrompts::Box &box) {
                // The number of file dialogs at this moment is part of the entry: "1 dialogs"
                // proves that the file was chosen before the save question came.
                order << QStringLiteral("%1 dialogs, ").arg(prompts->file_dialogs.size()) + box.title +
                             (window->is_connected() ? " (connected)" : " (disconnected)");
                return QMessageBox::Discard;
            });
        }
        action("actionOpenProject")->trigger();

        QCOMPARE(prompts->boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(prompts->boxes.first().text,
                 QStringLiteral("Active drive connected, open another project will disconnect and discard the current "
                                "project, continue?"));
        if (file_chosen) {
            QCOMPARE(order, (QStringList{"Open project (connected)",
                                         "1 dialogs, Do you want to save the project? (disconnected)"}));
            QVERIFY(!window->is_connected());
            QCOMPARE(drive_count(), 1);
            QCOMPARE(drive(0)->name, QStringLiteral("Other"));
            QCOMPARE(window->get_project_path(), other);
        } else {
            QCOMPARE(order, QStringList{"Open project (connected)"});
            QCOMPARE(prompts->file_dialogs.size(), answer == QMessageBox::Yes ? 1 : 0);
            QVERIFY(window->is_connected());
            QCOMPARE(drive_count(), 2);
            QCOMPARE(window->get_project_path(), work->path(QStringLiteral("plant.dpj")));
        }
    }

    // What the save question's answers do to the command that asked it.
    void save_question_decides_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("save_path");  // answer of the save dialog, when Save is chosen
        QTest::addColumn<bool>("goes_on");
        const QString unwritable = QStringLiteral("/nonexistent-folder/plant.dpj");
        for (const char *command : {"new", "open", "close"}) {
            const QString c = QString::fromLatin1(command);
            QTest::newRow(qPrintable(c + ", Cancel")) << c << int(QMessageBox::Cancel) << QString() << false;
            QTest::newRow(qPrintable(c + ", box closed")) << c << int(QMessageBox::NoButton) << QString() << false;
            QTest::newRow(qPrintable(c + ", Save, dialog cancelled")) << c << int(QMessageBox::Save) << QString() << false;
            QTest::newRow(qPrintable(c + ", Save, write failed")) << c << int(QMessageBox::Save) << unwritable << false;
            QTest::newRow(qPrintable(c + ", Save")) << c << int(QMessageBox::Save) << QStringLiteral("saved.dpj") << true;
            QTest::newRow(qPrintable(c + ", Discard")) << c << int(QMessageBox::Discard) << QString() << true;
        }
    }

    // Builds the script and the expected lists side by side, in the order the command asks. A
    // prompt left out, added or moved shows as a difference in one of the two lists.
    void save_question_decides()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(QString, save_path);
        QFETCH(bool, goes_on);
        work->write(QStringLiteral("other.dpj"), project_text(QStringLiteral("COM3"), drive_text("Other", "Tovo300", 9, 1)));
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        // An absolute path is taken as it is, an empty one means a cancelled dialog, and a bare
        // name goes into the work folder.
        const QString saved = save_path.startsWith('/') || save_path.isEmpty() ? save_path : work->path(save_path);

        QStringList expected_boxes{"Do you want to save the project?"};
        QStringList expected_dialogs;
        // Open asks for its file before the save question, so its caption comes first and has to
        // be queued ahead of the save path.
        if (command == "open") {
            prompts->answer_next_file(work->path(QStringLiteral("other.dpj")));
            expected_dialogs << "Open project";
        }
        prompts->answer_next_box(QMessageBox::StandardButton(answer));
        if (answer == QMessageBox::Save) {
            prompts->answer_next_file(saved);
            expected_dialogs << "Save Project to";
            // A cancelled save dialog shows no result box. With a path, the save ends in one box
            // either way: success answered with Ok, failure with Abort.
            if (!saved.isEmpty()) {
                prompts->answer_next_box(goes_on ? QMessageBox::Ok : QMessageBox::Abort);
                expected_boxes << (goes_on ? "Project Saved successfully!" : "Failed to save project file");
            }
        }
        std::shared_ptr<DialogSeen> seen;
        if (goes_on && command == "new") {
            prompts->answer_next_file(QString());
            expected_dialogs << "Save project as";
            seen = answer_next_dialog({QString(), QString(), QString(), 0, false});
        }
        // Once the changes are settled, closing still asks whether to exit. No keeps the window
        // alive for the checks that follow.
        if (goes_on && command == "close") {
            prompts->answer_next_box(QMessageBox::No);
            expected_boxes << "Exit";
        }

        if (command == "close")
            QVERIFY(!window->close());
        else
            action(command == "new" ? "actionNewProject" : "actionOpenProject")->trigger();

        QCOMPARE(box_titles(), expected_boxes);
        QCOMPARE(dialog_captions(), expected_dialogs);
        QVERIFY(window->isVisible());
        if (goes_on && command != "close") {
            // New leaves an empty project, since both its dialogs were cancelled. Open leaves the
            // one drive of other.dpj.
            QCOMPARE(drive_count(), command == "new" ? 0 : 1);
            QVERIFY(!window->is_project_changed());
        } else {
            // Nothing was discarded.
            QCOMPARE(drive_count(), 1);
            QCOMPARE(drive(0)->name, QStringLiteral("Tovo200@5"));
            // A successful save followed by a refused exit leaves the project unchanged. Discard
            // followed by a refused exit does not: the changes are still there and still unsaved,
            // so the mark must stay.
            QCOMPARE(window->is_project_changed(), !(goes_on && answer == QMessageBox::Save));
        }
        // More than 300 stored values show that the drive's parameters were written too, not just
        // its name and address.
        if (answer == QMessageBox::Save && goes_on)
            QVERIFY(stored_values(work->read(save_path), QStringLiteral("Tovo200@5")).size() > 300);
    }

    void closing_asks_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("exit_answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing changed, Yes") << false << int(QMessageBox::Yes) << true;
        QTest::newRow("nothing changed, No") << false << int(QMessageBox::No) << false;
        QTest::newRow("changes discarded, No") << true << int(QMessageBox::No) << false;
        QTest::newRow("changes discarded, Yes") << true << int(QMessageBox::Yes) << true;
    }

    // The exit question comes on every close, after the save question if there is one. Discarding
    // does not reset the changed mark, so a user who then stays in the program is asked again next
    // time.
    void closing_asks()
    {
        QFETCH(bool, changed);
        QFETCH(int, exit_answer);
        QFETCH(bool, closes);
        if (changed) {
            add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
            prompts->answer_next_box(QMessageBox::Discard);
        }
        prompts->answer_next_box(QMessageBox::StandardButton(exit_answer));

        QCOMPARE(window->close(), closes);

        QStringList expected;
        if (changed)
            expected << "Do you want to save the project?";
        expected << "Exit";
        QCOMPARE(box_titles(), expected);
        QCOMPARE(prompts->boxes.last().text, QStringLiteral("Do you really want to exit the application?"));
        QCOMPARE(prompts->boxes.last().buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(prompts->file_dialogs.isEmpty());
        QCOMPARE(window->isVisible(), !closes);
        QCOMPARE(window->is_project_changed(), changed);
    }

    // Reading a file must not count as changing the project, even though it adds drives and sets
    // values. If it did, the save question would come before "Exit".
    void opening_then_closing_asks_only_to_exit()
    {
        const QString path = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(path);
        window.reset();
        start(QStringLiteral("en_US"));
        window->show();
        prompts->boxes.clear();
        open_project(path);

        prompts->answer_next_box(QMessageBox::No);
        QVERIFY(!window->close());
        QCOMPARE(box_titles(), QStringList{"Exit"});
    }

    // Everything the project file holds marks the project changed, in the title too.
    void title_shows_the_file_and_unsaved_changes()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Untitled[*] - TovoSoft"));
        QVERIFY(!window->isWindowModified());
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        QVERIFY(window->isWindowModified());
        save_as(work->path(QStringLiteral("plant.dpj")));
        QCOMPARE(window->windowTitle(), QStringLiteral("plant.dpj[*] - TovoSoft"));
        QVERIFY(!window->isWindowModified());

        // An offline edit, chosen in the editor as a user does: F0.00's last named value, 2.
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        table()->setCurrentCell(0, 0);
        auto *editor = child<QComboBox>("cb_choice");
        QVERIFY(editor->isVisibleTo(window.get()));
        // The key press goes to the editor itself, so the value takes the same way as a user's
        // choice, with the change noted by the project. Setting the parameter directly would
        // bypass that.
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End);
        QCOMPARE(menu(0, 0)->param_list.at(0)->value.load(), 2);
        QVERIFY(window->is_project_changed());
        QVERIFY(window->isWindowModified());
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QVERIFY(!window->isWindowModified());
        QCOMPARE(stored_values(work->read(QStringLiteral("plant.dpj")), QStringLiteral("Tovo200@5")).at({0, 0}), 2);

        // Comm Setting: a changed setting marks the project; OK without a change leaves it as it is.
        const auto comm_setting_ok = [this] {
            when_modal_up<QDialog>(this, [](QDialog *dialog) {
                dialog->findChild<QComboBox *>(QStringLiteral("cbBaud"))->setCurrentText(QStringLiteral("38400"));
                dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            });
            action("actionCommSetting")->trigger();
        };
        comm_setting_ok();
        QVERIFY(window->isWindowModified());
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QVERIFY(work->read(QStringLiteral("plant.dpj")).contains("\t\t\t<baud>38400</baud>\r\n"));
        comm_setting_ok();
        QVERIFY(!window->isWindowModified());

        // A language switch puts the layout's title back; the project's stays.
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSelectChinese")->trigger();
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSelectEnglish")->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("plant.dpj[*] - TovoSoft"));

        // A file name that holds the placeholder itself.
        save_as(work->path(QStringLiteral("a[*]b.dpj")));
        QCOMPARE(window->windowTitle(), QStringLiteral("a[*][*]b.dpj[*] - TovoSoft"));
    }

    // XML turns a plain tab or line end inside an attribute into a space when read. The name
    // survives only if these are written as character references: &#9;, &#13; and &#10;.
    void drive_names_keep_every_character()
    {
        const QString name = QStringLiteral("a\tb\r\nc");
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5, name);
        QCOMPARE(drive(0)->name, name);
        save_as(work->path(QStringLiteral("plant.dpj")));
        const QByteArray written = work->read(QStringLiteral("plant.dpj"));
        QVERIFY(written.contains("\r\n\t\t\t<drive name=\"a&#9;b&#13;&#10;c\">\r\n"));
        // Equal counts mean that each line feed follows a carriage return, so the name has put no
        // bare line end into the file.
        QCOMPARE(written.count('\n'), written.count("\r\n"));

        window.reset();
        start(QStringLiteral("en_US"));
        QVERIFY(window->load_project(work->path(QStringLiteral("plant.dpj"))));
        QCOMPARE(drive(0)->name, name);
        save_as(work->path(QStringLiteral("copy.dpj")));
        QCOMPARE(work->read(QStringLiteral("copy.dpj")), written);
    }

    void closing_while_polling_ends_the_thread_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("drive answering") << false;
        // An hour's read timeout: unless the window cuts the wait short, the test runs out of time.
        QTest::newRow("read waiting on a silent drive") << true;
    }

    // Closing has to stop the polling at once, also while a read is waiting for a reply. With the
    // timeout of 3600 seconds, a close that waited for the read to end would not return within the
    // test's time.
    void closing_while_polling_ends_the_thread()
    {
        QFETCH(bool, silent);
        connect_to_virtual_drive(silent ? "3600.0" : "0.2");
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        // More than ten frames show that polling is running steadily before the window is closed.
        QTRY_VERIFY(sim->counters().frames > 10);
        if (silent) {
            sim->set_silent(true);
            // Waits until the simulator has withheld at least one reply, so the close below meets
            // a read that is still waiting.
            QTRY_VERIFY(sim->counters().silenced > 0);
        }

        prompts->answer_next_box(QMessageBox::Yes);
        QVERIFY(window->close());
        window.reset();

        // Nothing talks on the line any more once the window is gone.
        const auto frames = sim->counters().frames;
        // Several polls would fit into 300 ms, so a frame count that stands still shows that
        // nothing is sending any more.
        QTest::qWait(300);
        QCOMPARE(sim->counters().frames, frames);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates has to be
// included here, after the class; without it the program would not link.
QTEST_MAIN(TestProject)
#include "tst_project.moc"
