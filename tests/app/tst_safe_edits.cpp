#include "SimWindowFixture.h"

#include "CommServer.h"

#include <QDoubleSpinBox>
#include <QWheelEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextBrowser>

#include <limits>

namespace {

// In the tables: the user's input must not reach the drive at all.
constexpr int NO_WRITE = std::numeric_limits<int>::min();

int register_of(int menu_id, int param)
{
    return CParameter::register_address_of(menu_id, param);
}

} // namespace

// What reaches a running drive from the editors: only values the user committed, once, within
// the parameter's limits, and only to the connected active drive. Real key events into the real
// window, frames counted at the virtual drive.
class TestSafeEdits : public CSimWindowFixture
{
    Q_OBJECT

    QSpinBox *spin() const { return child<QSpinBox>("sp_value"); }
    QDoubleSpinBox *fixed() const { return child<QDoubleSpinBox>("dsp_value"); }
    QAbstractSpinBox *editor_for(int row) const
    {
        return row == drive_db::FREQUENCY || row == drive_db::GAIN ? static_cast<QAbstractSpinBox *>(fixed())
                                                                     : static_cast<QAbstractSpinBox *>(spin());
    }
    QLineEdit *line_of(QAbstractSpinBox *box) const { return box->findChild<QLineEdit *>(); }
    bool editor_shown() const
    {
        return !child<QWidget>("frame_sb")->isHidden() || !child<QWidget>("frame_cb")->isHidden();
    }

    // Write frames the drive received, for every register or one, at one node or any.
    std::vector<CVirtualDrive::Request> writes_received(int reg = -1, int node = -1) const
    {
        std::vector<CVirtualDrive::Request> found;
        for (const CVirtualDrive::Request &r : sim->requests())
            if (r.function == 6 && (reg < 0 || r.reg == reg) && (node < 0 || r.node == node))
                found.push_back(r);
        return found;
    }

    // Returns once the communication thread has run a whole pass after this call: a write that
    // was requested before would have been sent by then.
    void wait_for_a_pass()
    {
        static int dc_bus = 500;
        ++dc_bus;
        sim->set_register(1, CVirtualDrive::DC_BUS, dc_bus);
        sim->set_register(2, CVirtualDrive::DC_BUS, dc_bus);
        QTRY_COMPARE_WITH_TIMEOUT(text_of("lbDCBus"), QStringLiteral("%1 V").arg(dc_bus), 20000);
    }

    void show_window()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // As a user starts typing over a value: focus the box and select what it shows.
    void start_typing(QAbstractSpinBox *box)
    {
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    }

    // The drive got exactly one stored write of `written` to the parameter of menu 0 at `row`, or
    // (NO_WRITE) none at all, and the project's value stayed `before`.
    void expect_written(CDrive *drive, int row, int before, int written) const
    {
        const auto writes = writes_received();
        if (written == NO_WRITE) {
            QCOMPARE(int(writes.size()), 0);
            QCOMPARE(param(drive, 0, row)->value.load(), before);
            return;
        }
        QCOMPARE(int(writes.size()), 1);
        QCOMPARE(writes[0].node, 1);
        QCOMPARE(writes[0].reg, register_of(0, row));
        QVERIFY(writes[0].store);
        QCOMPARE(qint16(writes[0].value), qint16(written));
    }

    QString refusal_shown() const
    {
        const QLabel *shown = child<QLabel>("lb_refusal");
        return shown->isHidden() ? QString() : shown->text();
    }
    // The editor gives this reason beside it, or none when `refusal` is empty.
    bool explains(const QString &refusal) const
    {
        return refusal.isEmpty() ? refusal_shown().isEmpty() : refusal_shown().startsWith(refusal);
    }

private slots:
    void initTestCase() { init_app_resources(); }

    void init() { set_up_sim(); }
    void cleanup() { tear_down_sim(); }

    void typed_values_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("commit");  // Qt::Key_Return, Qt::Key_Tab (leaving the box) or 0 (none)
        QTest::addColumn<int>("written"); // the raw value written, or NO_WRITE
        QTest::addColumn<QString>("refusal");

        QTest::newRow("two digits, Enter") << int(drive_db::FREQUENCY) << "45" << int(Qt::Key_Return) << 4500 << "";
        QTest::newRow("two digits, leaving the box") << int(drive_db::FREQUENCY) << "45" << int(Qt::Key_Tab) << 4500
                                                     << "";
        QTest::newRow("typed but not committed") << int(drive_db::FREQUENCY) << "45" << 0 << NO_WRITE << "";
        QTest::newRow("places typed out") << int(drive_db::FREQUENCY) << "12.25" << int(Qt::Key_Return) << 1225 << "";
        QTest::newRow("above the maximum") << int(drive_db::FREQUENCY) << "70" << int(Qt::Key_Return) << NO_WRITE
                                           << "70 is outside the limits 0.00 Hz … 50.00 Hz of F0.01";
        QTest::newRow("too many places") << int(drive_db::FREQUENCY) << "12.345" << int(Qt::Key_Return) << NO_WRITE
                                         << "12.345 has more than 2 decimal places";
        QTest::newRow("the shown value again") << int(drive_db::FREQUENCY) << "50" << int(Qt::Key_Return) << NO_WRITE << "";
        QTest::newRow("integer, Enter") << int(drive_db::RANGED) << "17" << int(Qt::Key_Return) << 17 << "";
        QTest::newRow("integer below the minimum") << int(drive_db::RANGED) << "9" << int(Qt::Key_Return) << NO_WRITE
                                                   << "9 is outside the limits 10 s … 20 s of F0.08";
        QTest::newRow("integer with places") << int(drive_db::RANGED) << "12.5" << int(Qt::Key_Return) << NO_WRITE
                                             << "12.5 is not a whole number";
        QTest::newRow("negative, signed") << int(drive_db::TRIM) << "-42" << int(Qt::Key_Return) << -42 << "";
    }

    void typed_values()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(int, commit);
        QFETCH(int, written);
        QFETCH(QString, refusal);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(row, 0);
        QAbstractSpinBox *box = editor_for(row);
        QVERIFY(!box->isHidden());
        const int before = param(drive, 0, row)->value.load();

        start_typing(box);
        QTest::keyClicks(box, typed);
        // Every keystroke is in the box as typed, none cut off.
        QVERIFY2(line_of(box)->text().startsWith(typed), qPrintable(line_of(box)->text()));
        QVERIFY2(explains(refusal), qPrintable(refusal_shown()));
        wait_for_a_pass();
        QCOMPARE(int(writes_received().size()), 0);

        if (commit == Qt::Key_Tab)
            table()->setFocus();
        else if (commit != 0)
            QTest::keyClick(box, Qt::Key(commit));
        wait_for_a_pass();
        expect_written(drive, row, before, written);
        if (QTest::currentTestFailed())
            return;
        if (written != NO_WRITE)
            QTRY_COMPARE(param(drive, 0, row)->value.load(), written);
        if (commit != 0 && !refusal.isEmpty()) {
            // The refused text gave way to the value the drive still holds, and the reason stays.
            QVERIFY2(!line_of(box)->text().startsWith(typed), qPrintable(line_of(box)->text()));
            QVERIFY2(explains(refusal), qPrintable(refusal_shown()));
        }

        if (commit == 0)
            return;
        // Committing what the drive now holds sends nothing more.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Return);
        wait_for_a_pass();
        QCOMPARE(int(writes_received().size()), written == NO_WRITE ? 0 : 1);
    }

    void stray_input_never_writes_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");        // 0: the wheel is turned instead
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("focused");   // the user clicked into the editor first
        QTest::addColumn<int>("written");    // the raw value written, or NO_WRITE
        const int ctrl_alt = int(Qt::ControlModifier | Qt::AltModifier);
        // The window manager's desktop switch, let through to the window.
        QTest::newRow("Ctrl+Alt+Up, integer") << int(drive_db::RANGED) << int(Qt::Key_Up) << ctrl_alt << true << NO_WRITE;
        QTest::newRow("Ctrl+Alt+Down, fixed point")
            << int(drive_db::FREQUENCY) << int(Qt::Key_Down) << ctrl_alt << true << NO_WRITE;
        QTest::newRow("Meta+Up, integer") << int(drive_db::RANGED) << int(Qt::Key_Up) << int(Qt::MetaModifier) << true
                                          << NO_WRITE;
        QTest::newRow("Alt+Shift+PageUp, integer")
            << int(drive_db::RANGED) << int(Qt::Key_PageUp) << int(Qt::AltModifier | Qt::ShiftModifier) << true
            << NO_WRITE;
        QTest::newRow("Ctrl+Alt+Up, digit box") << int(drive_db::DIGITS) << int(Qt::Key_Up) << ctrl_alt << true
                                                << NO_WRITE;
        QTest::newRow("Meta+End, digit box") << int(drive_db::DIGITS) << int(Qt::Key_End) << int(Qt::MetaModifier)
                                             << true << NO_WRITE;
        QTest::newRow("wheel over an editor not clicked into") << int(drive_db::RANGED) << 0 << 0 << false << NO_WRITE;
        QTest::newRow("wheel over a digit box not clicked into") << int(drive_db::DIGITS) << 0 << 0 << false
                                                                 << NO_WRITE;
        // Deliberate steps still go through.
        QTest::newRow("Up in the focused editor") << int(drive_db::RANGED) << int(Qt::Key_Up) << 0 << true << 16;
        QTest::newRow("Keypad Up in the focused editor")
            << int(drive_db::RANGED) << int(Qt::Key_Up) << int(Qt::KeypadModifier) << true << 16;
        QTest::newRow("wheel in the focused editor") << int(drive_db::RANGED) << 0 << 0 << true << 16;
    }

    // Input the user did not aim at an editor never changes the drive; a deliberate step does.
    void stray_input_never_writes()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, focused);
        QFETCH(int, written);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(row, 0);
        QWidget *editor = row == drive_db::DIGITS ? child<QWidget>("cb_pv_ones") : editor_for(row);
        QVERIFY(!editor->isHidden());
        const int before = param(drive, 0, row)->value.load();
        if (focused) {
            editor->setFocus();
            QTRY_VERIFY(editor->hasFocus());
        } else {
            table()->setFocus();
            QTRY_VERIFY(table()->hasFocus());
        }

        if (key != 0) {
            QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            const QPoint centre = editor->rect().center();
            QWheelEvent wheel(centre, editor->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(editor, &wheel);
        }
        wait_for_a_pass();
        expect_written(drive, row, before, written);
    }

    void editor_shows_the_limits()
    {
        CDrive *drive = attach(1);
        show_menu(drive, 0);
        table()->setCurrentCell(drive_db::FREQUENCY, 0);
        QCOMPARE(child<QLabel>("lb_limits")->text(), QStringLiteral("Limits: 0.00 Hz … 50.00 Hz"));
        QVERIFY(!child<QLabel>("lb_limits")->isHidden());
        table()->setCurrentCell(drive_db::DIGITS, 0);
        QCOMPARE(child<QLabel>("lb_limits")->text(), QStringLiteral("Limits: 0x0000 … 0x1f23"));
        table()->setCurrentCell(drive_db::READ_ONLY, 0);
        QVERIFY(child<QLabel>("lb_limits")->isHidden());
    }

    // The arrow step after the drive's value changed elsewhere starts from the drive's value,
    // and a value being typed is never replaced under the user's fingers.
    void editor_follows_the_drive()
    {
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(drive_db::RANGED, 0);
        QCOMPARE(spin()->value(), 15);
        const int reg = register_of(0, drive_db::RANGED);

        sim->set_register(1, reg, 18);
        QTRY_COMPARE(spin()->value(), 18);
        spin()->setFocus();
        QTRY_VERIFY(spin()->hasFocus());
        QTest::keyClick(spin(), Qt::Key_Up);
        QTRY_COMPARE(int(writes_received(reg).size()), 1);
        QCOMPARE(writes_received(reg)[0].value, 19);
        QTRY_COMPARE(cell(drive_db::RANGED, 1), QStringLiteral("19 s"));

        start_typing(spin());
        QTest::keyClicks(spin(), QStringLiteral("13"));
        sim->set_register(1, reg, 12);
        QTRY_COMPARE(cell(drive_db::RANGED, 1), QStringLiteral("12 s"));
        wait_for_a_pass();
        QVERIFY2(line_of(spin())->text().startsWith(QStringLiteral("13")), qPrintable(line_of(spin())->text()));
        QTest::keyClick(spin(), Qt::Key_Return);
        QTRY_COMPARE(int(writes_received(reg).size()), 2);
        QCOMPARE(writes_received(reg)[1].value, 13);
        QTRY_COMPARE(spin()->value(), 13);
    }

    // A value the drive refused does not stay in the editor as if it held.
    void refused_write_gives_way_to_the_drives_value()
    {
        // This drive's firmware takes no more than 16 where the database allows 20.
        sim.reset();
        std::vector<SimParameter> firmware = load_sim_parameters(db_path);
        for (SimParameter &p : firmware)
            if (p.menu_id == 0 && p.param == drive_db::RANGED)
                p.maximum = 16;
        start_sim(firmware);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(drive_db::RANGED, 0);
        prompts->answer_next_box(QMessageBox::Ok);
        start_typing(spin());
        QTest::keyClicks(spin(), QStringLiteral("17"));
        QTest::keyClick(spin(), Qt::Key_Return);
        QTRY_COMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Communication Warning"));
        QTRY_COMPARE(spin()->value(), 15);
        QCOMPARE(sim->register_value(1, register_of(0, drive_db::RANGED)), 15);
    }

    void editor_follows_the_run_state()
    {
        CDrive *drive = prepare();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(drive_db::LEVEL_ONE, 0);
        // Offered once polling has told that the drive stands still, not before.
        QVERIFY(!editor_shown());
        QTRY_VERIFY(editor_shown());
        sim->set_run_state(CVirtualDrive::RunState::Forward);
        QTRY_VERIFY(!editor_shown());
        sim->set_run_state(CVirtualDrive::RunState::Stopped);
        QTRY_VERIFY(editor_shown());

        sim->set_run_state(CVirtualDrive::RunState::Forward);
        QTRY_VERIFY(!editor_shown());
        QTRY_COMPARE(text_of("lbStatusText"), QStringLiteral("Running Forward"));
        action("actionConnect")->trigger();
        QVERIFY(!window->is_connected());
        // The drive is not there any more: it does not run, and the panel does not say it does.
        QCOMPARE(text_of("lbStatusText"), QStringLiteral("Not connected"));
        QVERIFY(label("lbStatusIcon")->pixmap(Qt::ReturnByValue).isNull());
        table()->setCurrentCell(drive_db::RANGED, 0);
        table()->setCurrentCell(drive_db::LEVEL_ONE, 0);
        QVERIFY(editor_shown());
        spin()->setValue(3);
        QCOMPARE(param(drive, 0, drive_db::LEVEL_ONE)->value.load(), 3);
        QCOMPARE(int(writes_received().size()), 0);
    }

    void editor_of_another_drive_never_writes_data()
    {
        QTest::addColumn<bool>("remove_instead");
        QTest::newRow("another drive set active") << false;
        QTest::newRow("the drive removed") << true;
    }

    // The editor opened for drive A on node 1 goes when A stops being the active drive; after
    // connecting to B on node 2 nothing can reach node 1.
    void editor_of_another_drive_never_writes()
    {
        QFETCH(bool, remove_instead);
        CDrive *a = prepare();
        CDrive *b = attach(2);
        show_menu(a, 0);
        table()->setCurrentCell(drive_db::RANGED, 0);
        QVERIFY(editor_shown());

        if (remove_instead) {
            tree()->setCurrentIndex(a->index());
            prompts->answer_next_box(QMessageBox::Yes);
            action("actionRemoveDrive")->trigger();
            QCOMPARE(window->get_active_drive(), nullptr);
            tree()->setCurrentIndex(b->index());
        } else {
            tree()->setCurrentIndex(b->index());
        }
        action("actionSetDriveAsActive")->trigger();
        QCOMPARE(window->get_active_drive(), b);
        QVERIFY(!editor_shown());
        connect_window();
        // Whatever happens to the hidden editor goes nowhere.
        spin()->setValue(19);
        wait_for_a_pass();
        QCOMPARE(int(writes_received().size()), 0);

        show_menu(b, 0);
        table()->setCurrentCell(drive_db::CONTROL, 0);
        table()->setCurrentCell(drive_db::RANGED, 0);
        QVERIFY(editor_shown());
        spin()->setValue(19);
        QTRY_COMPARE(int(writes_received().size()), 1);
        QCOMPARE(writes_received()[0].node, 2);
        QCOMPARE(int(writes_received(-1, 1).size()), 0);
    }

    void editor_comes_back_for_the_new_active_drive()
    {
        CDrive *a = attach(1);
        CDrive *b = attach(2);
        show_menu(b, 0);
        table()->setCurrentCell(drive_db::RANGED, 0);
        QVERIFY(!editor_shown());
        tree()->setCurrentIndex(b->index());
        action("actionSetDriveAsActive")->trigger();
        QVERIFY(editor_shown());
        QCOMPARE(spin()->value(), 15);
        Q_UNUSED(a);
    }
};

QTEST_MAIN(TestSafeEdits)
#include "tst_safe_edits.moc"
