/*
 * Each test lets a simulated drive serve one shipped database while the loaded project names a
 * database of its own, then connects through the window's connect action and checks what follows.
 * open_plant() sets up both sides, and a test chooses match or mismatch through its arguments.
 * Answers to message boxes and dialogs are scripted before the action that raises them, because
 * triggering the action runs the whole exchange before it returns. The simulator's request log is
 * the final witness: writes_sent() counts the write requests that reached the drive, whatever the
 * window displays.
 */
#include "DriveTestSupport.h"

#include "CommServer.h"
#include "compare/CompareDialog.h"

#include <QLabel>
#include <QTableWidget>

// The identity of the drive on the line against the project's database, with the shipped
// databases and a virtual drive serving one of them: the question before any value is shown,
// what each answer does, and that a read-only connection writes nothing whatever the user does.
class TestIdentity : public CDriveWindowFixture
{
    Q_OBJECT

    static constexpr int WRITE = 6;

    // A virtual drive serving the shipped database `served` on node 1, and a project whose one
    // drive "Main" says it is `type` with database `version`.
    void open_plant(const char *served, const QByteArray &type, int version)
    {
        // The simulator comes first because the project text below takes its port name from it.
        // Only node 1 exists, the same node the project's single drive is given.
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(shipped(served)), std::vector<int>{1});
        sim->start(work->path(QStringLiteral("ttyDRIVE")));
        work->write(QStringLiteral("plant.dpj"), project_text(sim->port_name(), drive_text("Main", type, 1, version)));
        QVERIFY(window->load_project(work->path(QStringLiteral("plant.dpj"))));
    }

    // Counts the logged requests whose function code is WRITE; reads and other requests are left
    // out.
    int writes_sent() const
    {
        // A local copy, so that begin() and end() belong to the same log even if the drive is
        // still receiving requests.
        const auto log = sim->requests();
        return int(std::count_if(log.begin(), log.end(), [](const CVirtualDrive::Request &r) { return r.function == WRITE; }));
    }
    CCommServer *comm() const { return window->findChild<CCommServer *>(); }
    QString drive_area() const { return child<QLabel>("drive_state")->text(); }
    QTableWidget *table() const { return child<QTableWidget>("tb_params"); }
    // Emits the view's signal directly instead of clicking, so it works without the window being
    // shown.
    void show_first_menu() const { emit child<QTreeView>("project_view")->doubleClicked(drive(0)->menu_at(0)->index()); }
    // Whether an editor comes up for any of the first rows of the shown menu.
    bool some_editor_shown()
    {
        // Stops at six rows, or earlier when the menu is shorter; an empty menu gives false. On
        // success the row with the editor stays selected, otherwise the last row tried does.
        for (int row = 0; row < 6 && row < table()->rowCount(); ++row) {
            table()->setCurrentCell(row, 0);
            // Lets work queued by the change of row run before the editor is looked for.
            QCoreApplication::processEvents();
            if (editor_shown())
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() { init_app_resources(); }
    // Qt Test runs init() and cleanup() around every data row as well as every test function, so
    // each of the six mismatch cases gets its own drive and project.
    void init() { set_up_with_databases(); }
    void cleanup() { tear_down_all(); }

    void drive_that_fits_connects_without_a_question()
    {
        // Both sides agree here: the drive serves Tovo200 V3 and the project names Tovo200 V3.
        open_plant("Tovo200/Tovo200_Parameters_V0003.db", "Tovo200", 3);
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
        QVERIFY2(drive_area().contains(QStringLiteral("Tovo200, firmware 1.10, database V3")), qPrintable(drive_area()));
        show_first_menu();
        QVERIFY(some_editor_shown());
        QVERIFY(action("actionLoadParamsToDrive")->isEnabled());
    }

    // Databases of other origins have no identity table: nothing is asked, as before.
    void database_without_identity_connects_as_before()
    {
        // The table is removed from V0003, the database the project names, while the drive serves
        // V0002. With the table in place this pair is the "older firmware" mismatch tested below,
        // so the absence of a box shows that the comparison was not made. It has to go before
        // open_plant() loads the project.
        drop_table(QStringLiteral("IdentityTable"), shipped("Tovo200/Tovo200_Parameters_V0003.db"));
        open_plant("Tovo200/Tovo200_Parameters_V0002.db", "Tovo200", 3);
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
        QVERIFY(prompts->boxes.isEmpty());
        QVERIFY2(drive_area().contains(QStringLiteral("Tovo200, database V3, identity not checked")), qPrintable(drive_area()));
    }

    void mismatch_is_asked_before_any_value_data()
    {
        QTest::addColumn<QString>("served");
        QTest::addColumn<QByteArray>("project_type");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("fitting_type");
        QTest::addColumn<int>("fitting_version");
        QTest::addColumn<QString>("reported");
        const QString older = QStringLiteral("Tovo200/Tovo200_Parameters_V0002.db");
        const QString other = QStringLiteral("Tovo300/Tovo300_Parameters_V0001.db");
        const QString older_reports = QStringLiteral("reports product number 200 with firmware 1.02");
        const QString other_reports = QStringLiteral("reports product number 300 with firmware 1.00");
        // Two mismatches times three answers give six rows. The button codes travel as int and are
        // turned back into a StandardButton when the box is answered.
        for (const auto &[name, answer] : {std::pair<const char *, int>{"use its database", QMessageBox::Yes},
                                           {"read-only", QMessageBox::No},
                                           {"disconnect", QMessageBox::Cancel}}) {
            QTest::addRow("older firmware, %s", name)
                << older << QByteArray("Tovo200") << answer << QStringLiteral("Tovo200") << 2 << older_reports;
            QTest::addRow("another type, %s", name)
                << other << QByteArray("Tovo200") << answer << QStringLiteral("Tovo300") << 1 << other_reports;
        }
    }
    void mismatch_is_asked_before_any_value()
    {
        QFETCH(QString, served);
        QFETCH(QByteArray, project_type);
        QFETCH(int, answer);
        QFETCH(QString, fitting_type);
        QFETCH(int, fitting_version);
        QFETCH(QString, reported);
        open_plant(served.toUtf8().constData(), project_type, 3);
        // Starts as true so that the check further down also fails if the callback never runs.
        bool polling_when_asked = true;
        // The callback runs while the question is open, the only moment at which it can be seen
        // whether polling has already begun.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            polling_when_asked = comm()->polling();
            return QMessageBox::StandardButton(answer);
        });
        // Only this answer raises a second box, so a second reply is queued, after the first
        // because replies are used in order.
        if (answer == QMessageBox::Yes)
            // Neither database has every parameter of V3: the carry-over lists them.
            prompts->answer_next_box(QMessageBox::Ok);
        action("actionConnect")->trigger();

        // A failed comparison leaves the test function here, so first() is not called on an empty
        // list.
        QCOMPARE(prompts->boxes.size() >= 1, true);
        const CScriptedPrompts::Box &box = prompts->boxes.first();
        QCOMPARE(box.title, QStringLiteral("The drive does not fit the project's database"));
        QVERIFY2(box.text.contains(reported), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("database V3, which describes product number 200 with firmware 1.10")),
                 qPrintable(box.text));
        // For the older firmware the label reads "Use the database for this drive (Tovo200 V2)",
        // for the other type "(Tovo300 V1)".
        QCOMPARE(box.labels.value(QMessageBox::Yes),
                 QStringLiteral("Use the database for this drive (%1 V%2)").arg(fitting_type).arg(fitting_version));
        QCOMPARE(box.labels.value(QMessageBox::No), QStringLiteral("Stay connected read-only"));
        QCOMPARE(box.labels.value(QMessageBox::Cancel), QStringLiteral("Disconnect"));
        // The default is the answer that changes neither the project nor the drive.
        QCOMPARE(box.default_button, QMessageBox::No);
        QVERIFY2(!polling_when_asked, "the drive's values were polled before the user chose");
        QCOMPARE(writes_sent(), 0);

        // Only Cancel ends the connection, and the checked state of the action has to follow the
        // real state of the link.
        QCOMPARE(window->is_connected(), answer != QMessageBox::Cancel);
        QCOMPARE(action("actionConnect")->isChecked(), answer != QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            QCOMPARE(prompts->boxes.at(1).title, QStringLiteral("Values not carried over"));
            // Yes rewrites the project's own drive entry, for example from Tovo200 V3 to Tovo300
            // V1. That is an unsaved change, hence the asterisk in the title.
            QCOMPARE(drive(0)->type, fitting_type);
            QCOMPARE(drive(0)->db_version, fitting_version);
            QVERIFY(window->windowTitle().contains(QLatin1Char('*')));
            QVERIFY2(drive_area().contains(QStringLiteral("database V%1").arg(fitting_version)), qPrintable(drive_area()));
            show_first_menu();
            QVERIFY(some_editor_shown());
        } else if (answer == QMessageBox::No) {
            QCOMPARE(drive(0)->type, QString::fromUtf8(project_type));
            QVERIFY2(drive_area().contains(QStringLiteral("read-only")), qPrintable(drive_area()));
            QVERIFY(!action("actionLoadParamsToDrive")->isEnabled());
            QVERIFY(action("actionLoadParamsToDrive")->toolTip().contains(QStringLiteral("read-only")));
            show_first_menu();
            // Waits until the link has recorded an answer, so the missing editor is not judged on
            // a link that never replied.
            QTRY_VERIFY(comm()->link_health().last_answer.has_value());
            QVERIFY2(!some_editor_shown(), "an editor came up on a read-only connection");
            QVERIFY2(child<QLabel>("lb_not_editable")->text().contains(QStringLiteral("Connected read-only")),
                     qPrintable(child<QLabel>("lb_not_editable")->text()));
        } else {
            QCOMPARE(drive(0)->type, QString::fromUtf8(project_type));
        }
        // Counted again because menus were opened and rows selected since the first count.
        QCOMPARE(writes_sent(), 0);
    }

    // Add Drive proposes what the drive on the line reports, whatever the project says.
    void add_drive_proposes_the_connected_drive()
    {
        open_plant("Tovo300/Tovo300_Parameters_V0001.db", "Tovo200", 3);
        // Staying read-only leaves the project at Tovo200 V3, so a proposal of Tovo300 V0001 can
        // only come from the connected drive.
        prompts->answer_next_box(QMessageBox::No);
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
        // Has to be set up before the action, which opens the dialog; the returned record is
        // filled in while the dialog is up and read afterwards.
        const auto seen = answer_next_dialog({QString(), std::nullopt, QString(), 0, false});
        action("actionAddDrive")->trigger();
        QVERIFY(seen->shown);
        QCOMPARE(seen->type, QStringLiteral("Tovo300"));
        QCOMPARE(seen->version, QStringLiteral("V0001"));
        QCOMPARE(drive_count(), 1);
    }

    // Past the disabled commands: whatever reaches the communication thread is refused before a
    // frame goes out, the project is not saved with the drive's values, and gets its own back.
    void read_only_writes_nothing_and_keeps_the_project()
    {
        open_plant("Tovo200/Tovo200_Parameters_V0002.db", "Tovo200", 3);
        // The parameter at index 3 of menu 0, looked up again as {0, 3} in the saved file. The
        // reference is used until after the disconnect; the read-only answer keeps the project's
        // database in place meanwhile.
        CParameter &first = *drive(0)->menu_at(0)->param_list.at(3);
        const int project_value = first.value.load();
        // Makes the two sources distinguishable: if the project holds 10, the drive answers 11.
        // The register is set inside the simulator, not over the line, so it does not count as a
        // write.
        sim->set_register(1, first.register_address(), project_value + 1);
        prompts->answer_next_box(QMessageBox::No);
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
        show_first_menu();
        // Polling replaces the value in memory with the drive's. Without this wait the later check
        // that the project's value returns would prove nothing.
        QTRY_COMPARE(first.value.load(), project_value + 1);

        // The compare finds the difference from the default, but offers no write.
        bool compared = false;
        // Registered before the action because the dialog blocks until it is closed. The flag
        // stays false if the dialog never appears or the parameter's row is not found.
        when_modal_up<CCompareDialog>(this, [&](CCompareDialog *dialog) {
            dialog->choose_sources(CCompareDialog::DRIVE_READ, CCompareDialog::DEFAULTS);
            // The drive lacks parameters of the project's database.
            prompts->answer_next_box(QMessageBox::Ok);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pb_compare")), Qt::LeftButton);
            auto *rows = dialog->findChild<QTableWidget *>(QStringLiteral("tw_rows"));
            // Column 1 identifies the parameter and column 0 carries the check box; a row that
            // cannot be ticked cannot be chosen for writing.
            for (int r = 0; r < rows->rowCount(); ++r)
                if (rows->item(r, 1)->text() == first.table_number())
                    compared = !(rows->item(r, 0)->flags() & Qt::ItemIsUserCheckable);
            auto *apply = dialog->findChild<QPushButton *>(QStringLiteral("pb_apply_to_drive"));
            // All three must hold: the row was found without a check box, the button is disabled,
            // and its tooltip gives the reason.
            compared = compared && !apply->isEnabled() && apply->toolTip().contains(QStringLiteral("read-only"));
            // Closes the dialog so that the action that opened it can return.
            dialog->reject();
        });
        action("actionCompare")->trigger();
        QVERIFY2(compared, "the compare offered to write to a read-only drive, or found no difference");

        prompts->answer_next_box(QMessageBox::Ok);
        // Calls the communication server directly, where no disabled button stands in the way. The
        // caller learns of the refusal from the status, the user from a message box, whose reply
        // is queued beforehand.
        const CommResult result = comm()->write_single_param(1, drive(0)->menu_at(0)->param_list.at(3), 7, true);
        QCOMPARE(result.status, CCommInterface::STATUS_UNKNOWN_ERROR);
        QTRY_VERIFY(prompts->boxes.size() >= 2);
        QVERIFY2(prompts->boxes.last().text.contains(QStringLiteral("this connection is read-only")),
                 qPrintable(prompts->boxes.last().text));

        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Project not saved"));
        // The file has no entry for this parameter, so the value read from the drive did not reach
        // it.
        QCOMPARE(stored_values(work->read(QStringLiteral("plant.dpj")), QStringLiteral("Main")).count({0, 3}), std::size_t(0));

        // The same action disconnects when the window is connected. The project's value must be
        // back as soon as it returns, hence a plain comparison without waiting.
        action("actionConnect")->trigger();
        QVERIFY(!window->is_connected());
        QCOMPARE(first.value.load(), project_value);
        // Covers the whole session, including the direct write attempt above.
        QCOMPARE(writes_sent(), 0);
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestIdentity)
#include "tst_identity.moc"
