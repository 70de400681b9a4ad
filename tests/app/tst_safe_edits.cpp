#include "SimWindowFixture.h"

#include "CommServer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMessageBox>
#include <QWheelEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextBrowser>

#include <atomic>
#include <limits>

namespace {

// In the tables: the user's input must not reach the drive at all.
constexpr int NO_WRITE = std::numeric_limits<int>::min();

// Ways of leaving a value editor without committing what was typed in it.
enum Leaving { TAB, ESCAPE, CLICK_ANOTHER_ROW, CLICK_ANOTHER_DRIVE, MENU_OPENS, MESSAGE_BOX };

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

    // The ground that marks typed text not handed on yet.
    static bool marked_pending(QAbstractSpinBox *box)
    {
        return box->palette().color(QPalette::Base) != QApplication::palette(box).color(QPalette::Base);
    }

    void leave(Leaving way, QAbstractSpinBox *box, CDrive *other)
    {
        switch (way) {
        case TAB:
            QTest::keyClick(box, Qt::Key_Tab);
            break;
        case ESCAPE:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case CLICK_ANOTHER_ROW:
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              table()->visualItemRect(table()->item(drive_db::GAIN, 1)).center());
            QCOMPARE(table()->currentRow(), int(drive_db::GAIN));
            break;
        case CLICK_ANOTHER_DRIVE:
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              tree()->visualRect(other->index()).center());
            QTRY_VERIFY(tree()->hasFocus());
            break;
        case MENU_OPENS:
            QTest::keyClick(box, Qt::Key_D, Qt::AltModifier);
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            QApplication::activePopupWidget()->close();
            break;
        case MESSAGE_BOX: {
            QMessageBox question(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                                 QMessageBox::Ok, window.get());
            question.show();
            QVERIFY(QTest::qWaitForWindowActive(&question));
            question.close();
            break;
        }
        }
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
        QTest::addColumn<int>("commit");  // Qt::Key_Return or 0 (none); leaving the box: leaving_the_box
        QTest::addColumn<int>("written"); // the raw value written, or NO_WRITE
        QTest::addColumn<QString>("refusal");

        QTest::newRow("two digits, Enter") << int(drive_db::FREQUENCY) << "45" << int(Qt::Key_Return) << 4500 << "";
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

        if (commit != 0)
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

    void leaving_the_box_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("kept"); // the project's raw value afterwards, or NO_WRITE: unchanged
        QTest::newRow("online, Tab") << int(TAB) << true << NO_WRITE;
        QTest::newRow("online, Escape") << int(ESCAPE) << true << NO_WRITE;
        QTest::newRow("online, click on another row") << int(CLICK_ANOTHER_ROW) << true << NO_WRITE;
        QTest::newRow("online, click on another drive") << int(CLICK_ANOTHER_DRIVE) << true << NO_WRITE;
        QTest::newRow("online, Alt+D opens a menu") << int(MENU_OPENS) << true << NO_WRITE;
        QTest::newRow("online, a message box comes up") << int(MESSAGE_BOX) << true << NO_WRITE;
        QTest::newRow("offline, Tab") << int(TAB) << false << 4700;
        QTest::newRow("offline, click on another row") << int(CLICK_ANOTHER_ROW) << false << 4700;
        QTest::newRow("offline, Escape") << int(ESCAPE) << false << NO_WRITE;
    }

    // Online only Enter, a step or a list choice sends a value: every other way out of the box
    // puts the drive's value back and sends nothing. Offline the project may keep what was typed.
    void leaving_the_box()
    {
        QFETCH(int, way);
        QFETCH(bool, online);
        QFETCH(int, kept);
        CDrive *drive = prepare();
        CDrive *other = attach(2);
        show_window();
        show_menu(drive, 0);
        if (online)
            connect_window();
        table()->setCurrentCell(drive_db::FREQUENCY, 1);
        QAbstractSpinBox *box = fixed();
        const int before = param(drive, 0, drive_db::FREQUENCY)->value.load();
        const QString shown = line_of(box)->text();
        QCOMPARE(shown, QStringLiteral("50.00Hz"));

        start_typing(box);
        QVERIFY(!marked_pending(box));
        QTest::keyClicks(box, QStringLiteral("47"));
        QVERIFY(marked_pending(box));
        leave(Leaving(way), box, other);
        if (QTest::currentTestFailed())
            return;
        if (online)
            wait_for_a_pass();
        QCOMPARE(int(writes_received().size()), 0);
        QCOMPARE(param(drive, 0, drive_db::FREQUENCY)->value.load(), kept == NO_WRITE ? before : kept);
        if (way == CLICK_ANOTHER_ROW)
            return;
        // The box shows the value it holds again, unmarked, and a later Enter has nothing to send.
        QCOMPARE(line_of(box)->text(), kept == NO_WRITE ? shown : QStringLiteral("47.00Hz"));
        QVERIFY(!marked_pending(box));
        if (!online)
            return;
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Return);
        wait_for_a_pass();
        QCOMPARE(int(writes_received().size()), 0);
    }

    void typing_on_a_row_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("first_key"); // pressed on the table before the digits, or 0
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("written");
        QTest::newRow("digits") << int(drive_db::FREQUENCY) << 0 << "45" << 4500;
        QTest::newRow("F2, then digits") << int(drive_db::RANGED) << int(Qt::Key_F2) << "17" << 17;
        QTest::newRow("Enter, then digits") << int(drive_db::RANGED) << int(Qt::Key_Return) << "12" << 12;
        QTest::newRow("a digit on a row of digit lists") << int(drive_db::DIGITS) << 0 << "4" << NO_WRITE;
        QTest::newRow("digits on a read-only row") << int(drive_db::READ_ONLY) << 0 << "45" << NO_WRITE;
    }

    // A choice reaches the drive as its number, once, when the user picks it: by key in the list
    // entered from the table, or by mouse in the opened list. Escape closes the list unchosen. A
    // number the list leaves out goes through the number box beside it.
    void choice_committed_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("written");
        QTest::newRow("Down in the whole-range list") << int(drive_db::DIRECTION) << "down" << 1;
        QTest::newRow("End in the partial list") << int(drive_db::SOURCE) << "end" << 8;
        QTest::newRow("click in the opened list") << int(drive_db::SOURCE) << "click" << 2;
        QTest::newRow("Escape in the opened list") << int(drive_db::SOURCE) << "escape" << NO_WRITE;
        QTest::newRow("number box beside a partial list") << int(drive_db::SOURCE) << "number" << 5;
    }
    void choice_committed()
    {
        QFETCH(int, row);
        QFETCH(QString, how);
        QFETCH(int, written);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(row, 1);
        table()->setFocus();
        QTRY_VERIFY(table()->hasFocus());
        const int before = param(drive, 0, row)->value.load();
        auto *list = child<QComboBox>("cb_choice");
        QVERIFY(list->isVisible());
        QCOMPARE(spin()->isVisible(), row == drive_db::SOURCE);
        QCOMPARE(list->currentData().toInt(), before);

        QTest::keyClick(table(), Qt::Key_Return);
        QTRY_VERIFY(list->hasFocus());
        if (how == "down") {
            QTest::keyClick(list, Qt::Key_Down);
        } else if (how == "end") {
            QTest::keyClick(list, Qt::Key_End);
        } else if (how == "number") {
            start_typing(spin());
            QTest::keyClicks(spin(), QStringLiteral("5"));
            QTest::keyClick(spin(), Qt::Key_Return);
        } else {
            // Opened by key: a list opened by a press ignores a release that follows it at once.
            QTest::keyClick(list, Qt::Key_F4);
            QTRY_VERIFY(list->view()->isVisible());
            if (how == "escape") {
                QTest::keyClick(list->view(), Qt::Key_Escape);
            } else {
                QAbstractItemView *view = list->view();
                const QRect item = view->visualRect(view->model()->index(2, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
            }
            QTRY_VERIFY(!list->view()->isVisible());
        }
        wait_for_a_pass();
        expect_written(drive, row, before, written);
        if (written != NO_WRITE) {
            QTRY_COMPARE(param(drive, 0, row)->value.load(), written);
            QTRY_VERIFY(cell(row, 1).startsWith(QString::number(written)));
            // A number without a name leaves the list without an entry.
            QCOMPARE(list->currentIndex(), list->findData(written));
        }
    }

    // What is typed on a selected row goes into that row's editor, and the table's search by
    // first letters never moves the row: F0.11 shows "45", the search would jump there.
    void typing_on_a_row()
    {
        QFETCH(int, row);
        QFETCH(int, first_key);
        QFETCH(QString, typed);
        QFETCH(int, written);
        sim->set_register(1, register_of(0, 11), 45);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        QTRY_COMPARE(cell(11, 1).trimmed(), QStringLiteral("45"));
        table()->setCurrentCell(row, 1);
        table()->setFocus();
        QTRY_VERIFY(table()->hasFocus());
        const int before = param(drive, 0, row)->value.load();

        // Keys go where the keyboard focus is, as the user's do.
        if (first_key != 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(first_key));
        for (const QChar c : typed)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCOMPARE(table()->currentRow(), row);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        wait_for_a_pass();
        QCOMPARE(table()->currentRow(), row);
        expect_written(drive, row, before, written);
    }

    void write_without_a_good_reply_is_read_back_data()
    {
        QTest::addColumn<bool>("stored"); // the drive took the value but its replies were lost
        QTest::addColumn<QString>("told");
        QTest::newRow("stored, replies lost") << true << "Read back: the drive holds 45.00 Hz: the value was stored.";
        QTest::newRow("not stored, drive silent")
            << false << "Read back: the drive still holds 50.00 Hz: 45.00 Hz was not stored.";
    }

    // A write that got no good reply is followed by reads of the register only, and the user
    // learns what the drive holds.
    void write_without_a_good_reply_is_read_back()
    {
        QFETCH(bool, stored);
        QFETCH(QString, told);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(drive_db::FREQUENCY, 1);
        const int reg = register_of(0, drive_db::FREQUENCY);

        // The line comes back with the first read of the register after the write: the read-back's.
        std::atomic<bool> write_seen{false};
        std::atomic<int> writes_at_answer{-1};
        std::atomic<int> frames{0};
        sim->set_request_observer([&](const CVirtualDrive::Request &r) {
            ++frames;
            if (r.function == 6)
                write_seen = true;
            else if (write_seen && r.function == 3 && r.reg == reg && writes_at_answer < 0) {
                writes_at_answer = int(writes_received(reg).size());
                sim->set_fault_injection({});
                sim->set_silent(false);
            }
        });
        if (stored) {
            CVirtualDrive::FaultInjection no_reply;
            no_reply.kinds = CVirtualDrive::NoReply;
            no_reply.rate = 1.0;
            sim->set_fault_injection(no_reply);
        } else {
            sim->set_silent(true);
        }
        prompts->answer_next_box(QMessageBox::Ok);
        start_typing(fixed());
        QTest::keyClicks(fixed(), QStringLiteral("45"));
        QTest::keyClick(fixed(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(prompts->boxes.size(), 1, 20000);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Communication Warning"));
        QVERIFY2(prompts->boxes[0].text.endsWith(told), qPrintable(prompts->boxes[0].text));
        sim->set_request_observer({});
        wait_for_a_pass();
        // The one write, with the transport's own attempts, and nothing written after it.
        QVERIFY(writes_at_answer > 0);
        QCOMPARE(int(writes_received().size()), int(writes_at_answer));
        QCOMPARE(sim->register_value(1, reg), stored ? 4500 : 5000);
        QTRY_COMPARE(cell(drive_db::FREQUENCY, 1), stored ? QStringLiteral("45.00 Hz") : QStringLiteral("50.00 Hz"));
    }

    void offline_changes_at_connect_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("written");  // the raw value written, or NO_WRITE
        QTest::addColumn<int>("project");  // the project's raw value afterwards
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<bool>("yes_offered"); // some value may be written
        QTest::newRow("written to the drive") << int(drive_db::RANGED) << "17" << false << int(QMessageBox::Yes) << 17
                                              << 17 << true << "F0.08 Ranged: 17 s (drive: 15 s)" << true;
        QTest::newRow("the drive's values taken") << int(drive_db::RANGED) << "17" << false << int(QMessageBox::No)
                                                  << NO_WRITE << 15 << true << "F0.08 Ranged: 17 s (drive: 15 s)" << true;
        QTest::newRow("cancelled") << int(drive_db::RANGED) << "17" << false << int(QMessageBox::Cancel) << NO_WRITE
                                   << 17 << false << "F0.08 Ranged: 17 s (drive: 15 s)" << true;
        QTest::newRow("stop-only parameter, drive running")
            << int(drive_db::LEVEL_ONE) << "3" << true << int(QMessageBox::No) << NO_WRITE << 0 << true
            << "F0.05 Start mode: 3 (drive: 0) — it cannot be written while the drive runs" << false;
        QTest::newRow("beyond 16 bits") << int(drive_db::WIDE) << "70000" << false << int(QMessageBox::No) << NO_WRITE
                                        << 0 << true << "F0.09 Wide: 70000 (drive: 0) — 70000 does not fit the "
                                                        "drive's 16-bit register"
                                        << false;
    }

    // Values changed offline are never lost without a word at a connect: the user writes them
    // (checked as an apply is), takes the drive's, or stays offline.
    void offline_changes_at_connect()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, running);
        QFETCH(int, answer);
        QFETCH(int, written);
        QFETCH(int, project);
        QFETCH(bool, connects);
        QFETCH(QString, listed);
        QFETCH(bool, yes_offered);
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        // A value set offline and set back is no change.
        table()->setCurrentCell(drive_db::GAIN, 1);
        start_typing(fixed());
        QTest::keyClicks(fixed(), QStringLiteral("2"));
        QTest::keyClick(fixed(), Qt::Key_Return);
        start_typing(fixed());
        QTest::keyClicks(fixed(), QStringLiteral("1"));
        QTest::keyClick(fixed(), Qt::Key_Return);

        table()->setCurrentCell(row, 1);
        QAbstractSpinBox *box = editor_for(row);
        start_typing(box);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(param(drive, 0, row)->value.load() != sim->register_value(1, register_of(0, row)));
        if (running)
            sim->set_run_state(CVirtualDrive::RunState::Forward);

        prompts->answer_next_box(QMessageBox::StandardButton(answer));
        action("actionConnect")->trigger();
        QCOMPARE(window->is_connected(), connects);
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Values changed offline"));
        QVERIFY2(prompts->boxes[0].text.contains(listed), qPrintable(prompts->boxes[0].text));
        QVERIFY2(!prompts->boxes[0].text.contains(QStringLiteral("Gain")), qPrintable(prompts->boxes[0].text));
        QCOMPARE(bool(prompts->boxes[0].buttons & QMessageBox::Yes), yes_offered);
        if (connects)
            wait_for_a_pass();
        const auto writes = writes_received();
        if (written == NO_WRITE) {
            QCOMPARE(int(writes.size()), 0);
        } else {
            QCOMPARE(int(writes.size()), 1);
            QCOMPARE(writes[0].reg, register_of(0, row));
            QVERIFY(writes[0].store);
            QCOMPARE(writes[0].value, written);
        }
        QCOMPARE(param(drive, 0, row)->value.load(), project);
        QVERIFY(window->is_project_changed());
        if (!connects)
            return;
        // The editor left on the row shows the value settled, not the one typed offline.
        if (!running)
            QTRY_VERIFY2(line_of(box)->text().startsWith(QString::number(project)), qPrintable(line_of(box)->text()));
        // Settled: the next connect asks nothing.
        action("actionConnect")->trigger();
        connect_window();
        QCOMPARE(prompts->boxes.size(), 1);
    }

    // An online edit makes the project differ from its file, and the file saved keeps the value.
    void online_edit_marks_the_project()
    {
        CDrive *drive = prepare();
        show_window();
        show_menu(drive, 0);
        const QString path = work->path(QStringLiteral("online.dpj"));
        prompts->answer_next_file(path);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        QVERIFY(!window->is_project_changed());
        connect_window();
        table()->setCurrentCell(drive_db::RANGED, 1);
        start_typing(spin());
        QTest::keyClicks(spin(), QStringLiteral("17"));
        QTest::keyClick(spin(), Qt::Key_Return);
        QVERIFY(window->is_project_changed());
        QTRY_COMPARE(param(drive, 0, drive_db::RANGED)->value.load(), 17);

        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveProject")->trigger();
        action("actionConnect")->trigger();
        QVERIFY(!window->is_connected());
        QVERIFY(window->load_project(path));
        QCOMPARE(param(as_drive(model()->item(0)), 0, drive_db::RANGED)->value.load(), 17);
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
