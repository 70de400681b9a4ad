#include "SimWindowFixture.h"

#include <QTextBrowser>

// The panel beside the table: it describes the parameter the user selected, and where no editor
// can be, it says why. Real mouse clicks into the real window, against the virtual drive.
class TestEditPanel : public CSimWindowFixture
{
    Q_OBJECT

    void show_window()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void click_row(int row)
    {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table()->visualItemRect(table()->item(row, 0)).center());
        QCOMPARE(table()->currentRow(), row);
    }

    void click_tree_item(const QStandardItem *item)
    {
        tree()->expandAll();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, tree()->visualRect(item->index()).center());
    }

    QString panel_text() const { return child<QTextBrowser>("para_info_display")->toPlainText(); }
    QLabel *reason_label() const { return child<QLabel>("lb_not_editable"); }

    void connect_window()
    {
        action("actionConnect")->trigger();
        QVERIFY2(window->is_connected(), "could not connect to the virtual drive");
    }

private slots:
    void initTestCase() { init_app_resources(); }
    void init() { set_up_sim(); }
    void cleanup() { tear_down_sim(); }

    void reason_where_the_editor_would_be_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("other_drive");
        QTest::addColumn<QString>("reason");
        const QString read_only = QStringLiteral("Read-only: the drive shows this value but takes none.");
        const QString stop_only = QStringLiteral("Can be changed only while the drive is stopped.");
        QTest::newRow("read-only offline") << int(drive_db::READ_ONLY) << false << false << false << read_only;
        QTest::newRow("read-only connected") << int(drive_db::READ_ONLY) << true << false << false << read_only;
        QTest::newRow("stop-only, running") << int(drive_db::LEVEL_ONE) << true << true << false << stop_only;
        QTest::newRow("stop-only, stopped") << int(drive_db::LEVEL_ONE) << true << false << false << QString();
        QTest::newRow("plain, running") << int(drive_db::RANGED) << true << true << false << QString();
        QTest::newRow("another drive's")
            << int(drive_db::RANGED) << false << false << true
            << QStringLiteral("Belongs to Tovo900@2, which is not the active drive: set it as active to change this value.");
        QTest::newRow("limits leave no digit")
            << int(drive_db::NO_DIGITS) << false << false << false
            << QStringLiteral("Cannot be changed here: the limits in the parameter database leave no value to choose.");
    }

    void reason_where_the_editor_would_be()
    {
        QFETCH(int, row);
        QFETCH(bool, connect);
        QFETCH(bool, running);
        QFETCH(bool, other_drive);
        QFETCH(QString, reason);
        CDrive *drive = attach(1);
        CDrive *other = attach(2);
        configure_port(sim->port_name());
        show_window();
        click_tree_item((other_drive ? other : drive)->menu_at(0));
        if (connect)
            connect_window();
        if (running)
            sim->set_run_state(CVirtualDrive::RunState::Forward);
        // Until the drive's state is read the window takes it for running.
        if (connect)
            QTRY_COMPARE(text_of("lbStatusText"), running ? QStringLiteral("Running Forward") : QStringLiteral("Ready"));
        click_row(row);
        // The window learns the run state on its refresh tick, which may come after the click.
        QTRY_COMPARE(editor_shown(), reason.isEmpty());
        QCOMPARE(reason_label()->isVisible(), !reason.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(reason_label()->text(), reason);
        if (connect && !running && !reason.isEmpty()) {
            // The area empties with the disconnect, and the reason comes back with the connection.
            action("actionConnect")->trigger();
            QVERIFY(!window->is_connected());
            QVERIFY(!reason_label()->isVisible());
            connect_window();
            QTRY_VERIFY(reason_label()->isVisible());
            QCOMPARE(reason_label()->text(), reason);
        }
        if (!running || row != drive_db::LEVEL_ONE)
            return;
        // The drive stops: the editor takes the reason's place, without another click.
        sim->set_run_state(CVirtualDrive::RunState::Stopped);
        QTRY_VERIFY(editor_shown());
        QVERIFY(!reason_label()->isVisible());
        sim->set_run_state(CVirtualDrive::RunState::Forward);
        QTRY_VERIFY(reason_label()->isVisible());
        QVERIFY(!editor_shown());
    }

    // The panel describes the selected parameter of the shown menu, also when another menu
    // opened under the same row; a single click on a menu opens it.
    void panel_follows_the_selection()
    {
        CDrive *drive = attach(1);
        show_window();
        click_tree_item(drive->menu_at(0));
        QCOMPARE(table()->rowCount(), drive_db::MENU0_SIZE);
        click_row(9);
        const QString first = cell(9, 0);
        QVERIFY2(panel_text().startsWith(first + QStringLiteral(":\n")), qPrintable(panel_text()));

        click_tree_item(drive->menu_at(1));
        QCOMPARE(table()->rowCount(), drive_db::MENU1_SIZE);
        QCOMPARE(table()->currentRow(), 9);
        const QString second = cell(9, 0);
        QVERIFY(second != first);
        QVERIFY2(panel_text().startsWith(second + QStringLiteral(":\n")), qPrintable(panel_text()));

        // A menu without parameters: no row is selected and nothing is described.
        click_tree_item(drive->menu_at(4));
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(panel_text(), QString());
        QVERIFY(!editor_shown());

        // A double click opens a menu as before.
        double_click(drive->menu_at(0));
        QCOMPARE(table()->rowCount(), drive_db::MENU0_SIZE);
    }
};

QTEST_MAIN(TestEditPanel)
#include "tst_edit_panel.moc"
