#include "DriveTestSupport.h"
#include "ModelTestSupport.h"

#include <QAction>
#include <QTableWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Every record of every database menu of the drive gets a value of its own, negative ones too.
void set_distinct_values(CDrive &drive, int seed)
{
    for (int row = 0; row < drive.database_menu_count(); ++row)
        for (const ParamPtr &p : drive.menu_at(row)->param_list)
            p->value = seed + row * 1000 + p->param * 7 - 50;
}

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

// Makes writes of more than `bytes` fail in this process while it lives, like a full disk.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

} // namespace

class TestProject : public CDriveWindowFixture
{
    Q_OBJECT

private:
    QTableWidget *table() const { return child<QTableWidget>("tb_params"); }

    QStringList box_titles() const
    {
        QStringList titles;
        for (const CScriptedPrompts::Box &box : prompts->boxes)
            titles << box.title;
        return titles;
    }

    QStringList dialog_captions() const
    {
        QStringList captions;
        for (const CScriptedPrompts::FileDialog &dialog : prompts->file_dialogs)
            captions << dialog.caption;
        return captions;
    }

    void open_project(const QString &path)
    {
        prompts->answer_next_file(path);
        action("actionOpenProject")->trigger();
    }

    void save_as(const QString &path)
    {
        prompts->answer_next_file(path);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProjectAs")->trigger();
    }

    // Two drives with a value of their own in every parameter, saved to `path`.
    void build_and_save_project(const QString &path)
    {
        work->write(QStringLiteral("port.dpj"), port_only_project());
        window->load_project(work->path(QStringLiteral("port.dpj")));
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5, QStringLiteral("Pump \"1\" & <Main>"));
        add_drive(QStringLiteral("Tovo300"), QStringLiteral("V0001"), 12, QString::fromUtf8("泵站二"));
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
    void init()
    {
        set_up_with_databases();
        window->show();
    }
    void cleanup() { tear_down_all(); }

    void round_trip_through_the_window()
    {
        const QString first = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(first);
        QCOMPARE(prompts->boxes.last().icon, QMessageBox::Information);
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Project Saved successfully!"));
        QCOMPARE(prompts->boxes.last().text, QStringLiteral("Project file is successfully save to ") + first);
        QCOMPARE(prompts->file_dialogs.last().caption, QStringLiteral("Save project as"));
        QCOMPARE(prompts->file_dialogs.last().filter, QStringLiteral("*.dpj"));
        QVERIFY(!window->is_project_changed());
        QCOMPARE(window->get_project_path(), first);
        const QByteArray written = work->read(QStringLiteral("plant.dpj"));
        QVERIFY(written.contains("\t\t\t<stopbits>2</stopbits>\r\n"));
        QVERIFY(written.contains("\t\t\t<timeout>0.25</timeout>\r\n"));
        QVERIFY(written.contains("<drive name=\"Pump &quot;1&quot; &amp; &lt;Main&gt;\">"));

        // A fresh window knows nothing of the port: what the second save writes comes from the file.
        window.reset();
        start(QStringLiteral("en_US"));
        open_project(first);

        QCOMPARE(prompts->file_dialogs.last().caption, QStringLiteral("Open project"));
        QCOMPARE(prompts->file_dialogs.last().filter, QStringLiteral("*.dpj"));
        QCOMPARE(drive_count(), 2);
        QCOMPARE(drive(0)->name, QStringLiteral("Pump \"1\" & <Main>"));
        QCOMPARE(drive(1)->name, QString::fromUtf8("泵站二"));
        QCOMPARE(drive(1)->address, 12);
        QCOMPARE(drive(1)->db_version, 1);
        compare_values(*drive(0), 0);
        compare_values(*drive(1), 30000);
        QCOMPARE(window->get_active_drive(), drive(0));
        QVERIFY(drive(0)->font().bold());
        QVERIFY(!drive(1)->font().bold());
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(window->get_project_path(), first);
        QVERIFY(window->is_project_changed());
        QVERIFY(row_hidden(drive(1), 16));

        const QString second = work->path(QStringLiteral("copy.dpj"));
        save_as(second);
        QCOMPARE(work->read(QStringLiteral("copy.dpj")), written);
    }

    void wrong_root_or_version_data()
    {
        QTest::addColumn<QByteArray>("root_attribute");
        QTest::addColumn<QByteArray>("root_name");
        QTest::newRow("version 2") << QByteArray("version=\"2\"") << QByteArray("TovoSoftProject");
        QTest::newRow("no version") << QByteArray("name=\"x\"") << QByteArray("TovoSoftProject");
        QTest::newRow("another root") << QByteArray("version=\"3\"") << QByteArray("TovoSoft_Config");
    }

    void wrong_root_or_version()
    {
        QFETCH(QByteArray, root_attribute);
        QFETCH(QByteArray, root_name);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 6);
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        QCOMPARE(table()->rowCount(), 22);

        work->write(QStringLiteral("old.dpj"),
                    project_text(QStringLiteral("COM1"), drive_text("x", "Tovo200", 1, 3), root_attribute)
                        .replace("TovoSoftProject", root_name));
        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_box(QMessageBox::Abort);
        open_project(work->path(QStringLiteral("old.dpj")));

        QCOMPARE(box_titles(), (QStringList{"Do you want to save the project?", "Project file incorrect"}));
        QCOMPARE(prompts->boxes.last().text, QStringLiteral("Unknown project file"));
        QCOMPARE(prompts->boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(prompts->boxes.last().buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->get_active_drive());
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(window->get_project_path(), work->path(QStringLiteral("old.dpj")));
    }

    void missing_database_data()
    {
        QTest::addColumn<bool>("with_values");
        QTest::newRow("with values") << true;
        QTest::newRow("status menu only") << false;
    }

    void missing_database()
    {
        QFETCH(bool, with_values);
        const QByteArray gone_menus = with_values ? menu_text(0, {{0, 1}}) + menu_text(-1, {{32, 0}})
                                                  : menu_text(-1, {{32, 0}, {33, 0}});
        work->write(QStringLiteral("p.dpj"),
                    project_text(QStringLiteral("COM1"),
                                 drive_text("A", "Tovo200", 1, 3, menu_text(0, {{0, 2}})) +
                                     drive_text("Gone", "Tovo200", 2, 9, gone_menus) +
                                     drive_text("C", "Tovo300", 3, 1)));
        prompts->answer_next_box(QMessageBox::Abort);
        if (with_values)
            prompts->answer_next_box(QMessageBox::Abort);
        window->load_project(work->path(QStringLiteral("p.dpj")));

        if (with_values) {
            QCOMPARE(box_titles(), (QStringList{"Error", "Unknown Error"}));
            QVERIFY(prompts->boxes.last().text.contains("load_project"));
        } else {
            QCOMPARE(box_titles(), QStringList{"Error"});
        }
        QCOMPARE(prompts->boxes.first().text, QStringLiteral("Database File Not Exist"));
        // The drive before stays with its value; the one after is read only when nothing failed.
        QCOMPARE(drive_count(), with_values ? 1 : 2);
        QCOMPARE(drive(0)->name, QStringLiteral("A"));
        QCOMPARE(menu(0, 0)->param_list.at(0)->value.load(), 2);
        if (!with_values)
            QCOMPARE(drive(1)->name, QStringLiteral("C"));
    }

    void parameter_mismatch_goes_to_stdout()
    {
        work->write(QStringLiteral("p.dpj"),
                    project_text(QStringLiteral("COM1"),
                                 drive_text("A", "Tovo200", 1, 3, menu_text(0, {{0, 2}, {5, 9}, {1, 1}}))));
        CoutCapture out;
        window->load_project(work->path(QStringLiteral("p.dpj")));

        QVERIFY(QString::fromStdString(out.text()).contains("Param F0.5 mismatch, abort\n"));
        QCOMPARE(menu(0, 0)->param_list.at(0)->value.load(), 2);
        QCOMPARE(menu(0, 0)->param_list.at(1)->value.load(), 1);
        QCOMPARE(menu(0, 0)->param_list.at(5)->value.load(), 5000);
        QVERIFY(prompts->boxes.isEmpty());
    }

    void damaged_file_shows_the_reading_failure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("drives_left");
        const QByteArray good = project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3) +
                                                                         drive_text("B", "Tovo200", 2, 3));
        QTest::newRow("not xml") << QByteArray("\x89PNG\r\n\x1a\n") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("cut short") << good.left(good.indexOf("<drive name=\"B\">") + 30) << 0;
        QTest::newRow("address not a number") << QByteArray(good).replace("<address>2<", "<address>two<") << 1;
        QTest::newRow("value with a point")
            << project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3, "<Menu index=\"0\"><Param index=\"0\"><value>1.5</value></Param></Menu>"))
            << 1;
        QTest::newRow("baud not a number") << QByteArray(good).replace("<baud>9600<", "<baud>fast<") << 0;
        QTest::newRow("menu the drive lacks") << project_text(QStringLiteral("COM1"), drive_text("A", "Tovo200", 1, 3, menu_text(40, {{0, 1}}))) << 1;
    }

    void damaged_file_shows_the_reading_failure()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, drives_left);
        work->write(QStringLiteral("bad.dpj"), bytes);
        prompts->answer_next_box(QMessageBox::Abort);
        window->load_project(work->path(QStringLiteral("bad.dpj")));

        QCOMPARE(box_titles(), QStringList{"Unknown Error"});
        QCOMPARE(prompts->boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(drive_count(), drives_left);
        QCOMPARE(window->get_project_path(), work->path(QStringLiteral("bad.dpj")));
    }

    void failed_save_leaves_the_old_file()
    {
        const QString path = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(path);
        const QByteArray old = work->read(QStringLiteral("plant.dpj"));
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0002"), 7);
        prompts->boxes.clear();

        prompts->answer_next_box(QMessageBox::Abort);
        {
            const CFileSizeLimit limit(200);
            action("actionSaveProject")->trigger();
        }

        QCOMPARE(box_titles(), QStringList{"Failed to save project file"});
        QCOMPARE(prompts->boxes.first().icon, QMessageBox::Critical);
        QVERIFY2(prompts->boxes.first().text.startsWith("Failed to save project file as " + path),
                 qPrintable(prompts->boxes.first().text));
        QCOMPARE(work->read(QStringLiteral("plant.dpj")), old);
        QVERIFY(window->is_project_changed());
        QCOMPARE(QDir(work->path(QString())).entryList({"*.dpj*"}, QDir::Files),
                 (QStringList{"plant.dpj", "port.dpj"}));
    }

    void save_without_port_settings_writes_nothing()
    {
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        const QString path = work->path(QStringLiteral("new.dpj"));
        prompts->answer_next_file(path);
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionSaveProject")->trigger();

        QCOMPARE(dialog_captions(), QStringList{"Save Project to"});
        QCOMPARE(box_titles(), QStringList{"Unknown Error"});
        QVERIFY(!QFile::exists(path));
        QVERIFY(window->is_project_changed());
        // The chosen path stays for the next Save.
        QCOMPARE(window->get_project_path(), path);
    }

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

    void new_project_with_both_dialogs_cancelled()
    {
        add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_file(QString());
        const auto seen = answer_next_dialog({QString(), QString(), QString(), 0, false});
        action("actionNewProject")->trigger();

        QCOMPARE(box_titles(), QStringList{"Do you want to save the project?"});
        QCOMPARE(prompts->boxes.first().text, QStringLiteral("The project is modified, do you want to save it?"));
        QCOMPARE(prompts->boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(dialog_captions(), QStringList{"Save project as"});
        QVERIFY(seen->shown);
        QCOMPARE(drive_count(), 0);
        QVERIFY(!window->get_active_drive());
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(window->get_project_path().isEmpty());
        // The declined changes still count.
        QVERIFY(window->is_project_changed());
    }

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

    void new_project_while_connected()
    {
        QFETCH(int, answer);
        connect_to_virtual_drive();
        prompts->answer_next_box(QMessageBox::StandardButton(answer));
        std::shared_ptr<DialogSeen> seen;
        if (answer == QMessageBox::Yes) {
            // The save question comes only once disconnected.
            prompts->answer_next_box([this](const CScriptedPrompts::Box &) {
                return window->is_connected() ? QMessageBox::Yes : QMessageBox::No;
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

    void open_project_while_connected()
    {
        QFETCH(int, answer);
        QFETCH(bool, file_chosen);
        connect_to_virtual_drive();
        const QString other = work->path(QStringLiteral("other.dpj"));
        work->write(QStringLiteral("other.dpj"),
                    project_text(QStringLiteral("COM3"), drive_text("Other", "Tovo300", 9, 1)));

        QStringList order;
        prompts->answer_next_box([&](const CScriptedPrompts::Box &box) {
            order << box.title + (window->is_connected() ? " (connected)" : " (disconnected)");
            return QMessageBox::StandardButton(answer);
        });
        if (answer == QMessageBox::Yes)
            prompts->answer_next_file(file_chosen ? other : QString());
        if (file_chosen)
            prompts->answer_next_box([&](const CScriptedPrompts::Box &box) {
                order << QStringLiteral("%1 dialogs, ").arg(prompts->file_dialogs.size()) + box.title +
                             (window->is_connected() ? " (connected)" : " (disconnected)");
                return QMessageBox::No;
            });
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

    void closing_asks_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("exit_answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nothing changed, Yes") << false << int(QMessageBox::Yes) << true;
        QTest::newRow("nothing changed, No") << false << int(QMessageBox::No) << false;
        QTest::newRow("changed, save cancelled, No") << true << int(QMessageBox::No) << false;
        QTest::newRow("changed, save cancelled, Yes") << true << int(QMessageBox::Yes) << true;
    }

    void closing_asks()
    {
        QFETCH(bool, changed);
        QFETCH(int, exit_answer);
        QFETCH(bool, closes);
        if (changed) {
            add_drive(QStringLiteral("Tovo200"), QStringLiteral("V0003"), 5);
            prompts->answer_next_box(QMessageBox::Yes);
            prompts->answer_next_file(QString());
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
        QCOMPARE(dialog_captions(), changed ? QStringList{"Save Project to"} : QStringList());
        QCOMPARE(window->isVisible(), !closes);
        QCOMPARE(window->is_project_changed(), changed);
    }

    void opening_then_closing_offers_to_save()
    {
        const QString path = work->path(QStringLiteral("plant.dpj"));
        build_and_save_project(path);
        window.reset();
        start(QStringLiteral("en_US"));
        window->show();
        prompts->boxes.clear();
        open_project(path);

        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_box(QMessageBox::No);
        QVERIFY(!window->close());
        QCOMPARE(box_titles(), (QStringList{"Do you want to save the project?", "Exit"}));
    }

    void closing_while_polling_ends_the_thread_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("drive answering") << false;
        // An hour's read timeout: unless the window cuts the wait short, the test runs out of time.
        QTest::newRow("read waiting on a silent drive") << true;
    }

    void closing_while_polling_ends_the_thread()
    {
        QFETCH(bool, silent);
        connect_to_virtual_drive(silent ? "3600.0" : "0.2");
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
        QTRY_VERIFY(sim->counters().frames > 10);
        if (silent) {
            sim->set_silent(true);
            QTRY_VERIFY(sim->counters().silenced > 0);
        }

        prompts->answer_next_box(QMessageBox::No);
        prompts->answer_next_box(QMessageBox::Yes);
        QVERIFY(window->close());
        window.reset();

        // Nothing talks on the line any more once the window is gone.
        const auto frames = sim->counters().frames;
        QTest::qWait(300);
        QCOMPARE(sim->counters().frames, frames);
    }
};

QTEST_MAIN(TestProject)
#include "tst_project.moc"
