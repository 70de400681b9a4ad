/*
 * Drives the application's main window through its own actions and widgets while a simulated drive
 * answers at the far end, and checks both ends: what the window shows and what the drive received.
 * Before each test a fresh window is built, the window's poll and write signals are recorded, and
 * the simulator is started. A typical test then attaches a drive, queues an answer for each
 * message box it expects, triggers actionConnect and waits with the QTRY macros, because replies
 * arrive through another thread and the panel follows on later ticks. Answers must be queued
 * before the action that raises the box. The same tests run over a serial line or a gateway, and
 * on_serial_line() selects the few checks that differ.
 */
#include "SimWindowFixture.h"

#include "CommServer.h"
#include "DeniedDevice.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// The picture file in the source tree, not the resource path the window uses: a window that
// names the wrong resource must not pass by being compared with the same name.
QImage source_picture(const char *file)
{
    // TOVO_SOURCE_DIR has to be a string literal, because it is joined to the folder name at
    // compile time.
    const QString path = QStringLiteral(TOVO_SOURCE_DIR "/resources/") + QLatin1String(file);
    const QImage image(path);
    // Stops the whole run: a null picture returned from here would compare equal to a label that
    // shows nothing.
    if (image.isNull())
        qFatal("cannot read the picture %s", qPrintable(path));
    // Both picture helpers convert to this one format, since QImage treats images of different
    // formats as unequal even when they look the same.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage shown_picture(const QLabel *label)
{
    // Asks for the by-value overload of pixmap(), which returns a null pixmap for a label without
    // a picture instead of a pointer to check.
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    // A label without a picture gives a null QImage, so a test can compare with QImage() to state
    // that nothing is shown.
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Uses the application's own mapping from menu and parameter number to register address, so that
// the tests hold no addresses of their own.
int register_of(int menu_id, int param)
{
    return CParameter::register_address_of(menu_id, param);
}

// An upper limit for waits that include timeouts, retries and growing pauses. The QTRY macros
// return as soon as the condition holds, so a large limit costs time only when a test fails.
constexpr int LONG_WAIT_MS = 20000;

}  // namespace

// Connecting, polling and the 100 ms refresh: the real window and its communication thread
// against the virtual drive on a pseudo-terminal, serving the test database on nodes 1 and 2.
class TestConnection : public CSimWindowFixture
{
    Q_OBJECT

    struct Write
    {
        // The arguments of one bg_write_param_signal, kept as the window emitted them. The value
        // is the raw register number and not the displayed text: the digits 0x0122 are recorded as
        // 290.
        int address;
        ParamPtr param;
        int value;
        bool store;
    };

    // One entry per start_param_poll_signal, in order of emission: the node address and the list
    // to poll. Tests check the size to prove that an action sent exactly one list, or none.
    std::vector<std::pair<int, ParamList>> poll_lists;
    std::vector<Write> writes;

    // Descriptors of this process open on the drive's device (the drive keeps one itself), or
    // connected to the drive's gateway port.
    int open_on_device() const
    {
        // The two kinds of line look different under /proc: a serial descriptor links to the
        // device path, a TCP one to a text such as "socket:[12345]". The rest of the method only
        // compares link targets with this list.
        const QStringList targets = on_serial_line() ? QStringList{sim->device_path()} : connections_to_drive();
        int count = 0;
        // One link per open descriptor of this process, as Linux presents them. The simulator runs
        // in the same process, so its descriptors are counted too; tests therefore compare with a
        // count taken before connecting.
        const QDir fds(QStringLiteral("/proc/self/fd"));
        // The System filter lets device files and sockets into the listing. Each link is compared
        // in two forms: symLinkTarget() gives an absolute path, which suits a device, but it would
        // put a directory in front of "socket:[12345]", so the raw link text is tried as well.
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (targets.contains(QFile::symLinkTarget(fds.filePath(fd))) || targets.contains(link_text(fds.filePath(fd))))
                ++count;
        return count;
    }

    // The target of a link exactly as the kernel words it. Gives an empty string when the link
    // cannot be read, for instance because another thread closed that descriptor after the
    // directory was listed.
    static QString link_text(const QString &path)
    {
        char target[256] = {};
        // readlink() writes no terminating zero, so the returned size sets the length of the
        // string. A target longer than 255 bytes would be cut.
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
        return size > 0 ? QString::fromLatin1(target, int(size)) : QString();
    }

    // The sockets ("socket:[inode]") of the established connections to the drive's TCP port.
    QStringList connections_to_drive() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            qFatal("cannot read /proc/net/tcp");
        // The table writes ports as four upper-case hexadecimal digits after a colon, so port 5020
        // is looked for as ":139C".
        const QString remote_port = QStringLiteral(":%1").arg(sim->tcp_port(), 4, 16, QChar('0')).toUpper();
        QStringList sockets;
        for (const QByteArray &row : table.readAll().split('\n')) {
            const QStringList fields = QString::fromLatin1(row).simplified().split(' ');
            // Once runs of spaces are collapsed, field 2 is the remote address, 3 the state (01 is
            // established) and 9 the inode. Matching the remote address picks the client's end, as
            // the drive's end has this port in its local address. The heading row fails the state
            // test and the empty last row the size test.
            if (fields.size() > 9 && fields[2].endsWith(remote_port) && fields[3] == QLatin1String("01"))
                sockets << QStringLiteral("socket:[%1]").arg(fields[9]);
        }
        return sockets;
    }

    // Checks the window's own view and the actions that depend on it: Connect is unchecked, and
    // the two parameter transfers are disabled. A QVERIFY that fails here returns from this helper
    // only; the test is marked as failed but its body goes on.
    void expect_disconnected()
    {
        QVERIFY(!window->is_connected());
        QVERIFY(!action("actionConnect")->isChecked());
        QVERIFY(!action("actionSaveParamsToFile")->isEnabled());
        QVERIFY(!action("actionLoadParamsToDrive")->isEnabled());
    }

private slots:
    void initTestCase() { init_app_resources(); }

    // Runs before each test and again before each data row, so no row sees the window, drive or
    // records of the one before.
    void init()
    {
        // The window must exist before its signals can be connected, and both connections are in
        // place before anything can trigger a poll or a write.
        set_up_window();
        // Qt Test uses one object of this class for the whole run, so the records would otherwise
        // carry over into the next test.
        poll_lists.clear();
        writes.clear();
        // The window is also the context object: the lambda runs in the window's thread, and the
        // connection ends when the window is destroyed.
        QObject::connect(window.get(), &CTovoSoftMainWindow::start_param_poll_signal, window.get(),
                         [this](int address, ParamList list) { poll_lists.emplace_back(address, std::move(list)); });
        QObject::connect(window.get(), &CTovoSoftMainWindow::bg_write_param_signal, window.get(),
                         [this](int address, ParamPtr param, int value, bool store) {
                             writes.push_back({address, std::move(param), value, store});
                         });
        // The parameters are loaded anew each time, so registers changed by one test are back at
        // the database's values in the next.
        start_sim(load_sim_parameters(db_path));
    }

    void cleanup() { tear_down_sim(); }

    // The first row has neither a port nor a drive and still expects the port message, which fixes
    // the order of the two checks: port first, then active drive.
    void refusals_data()
    {
        QTest::addColumn<bool>("port_set");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no port settings") << false << "Communication port invalid" << "Setup the comm port first!";
        QTest::newRow("no active drive") << true << "No Active Drive" << "Set one of the drive as active first";
    }
    void refusals()
    {
        QFETCH(bool, port_set);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // No drive is attached in either row; only the port setting differs.
        if (port_set)
            configure_port(sim->port_name());
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionConnect")->trigger();
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(prompts->boxes[0].title, title);
        QCOMPARE(prompts->boxes[0].text, text);
        QCOMPARE(prompts->boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        expect_disconnected();
        // The refusal comes before any traffic: the drive has not seen a single frame.
        QCOMPARE(sim->counters().frames, std::uint64_t(0));
    }

    void silent_drive_times_out_after_three_probes()
    {
        prepare();
        // Taken before connecting, because the drive's own descriptor is already in the count.
        const int idle = open_on_device();
        sim->set_silent(true);
        bool port_open_at_box = false;
        // Runs while the box is up. The port must still be open at that moment, one descriptor
        // above idle, and is checked to be closed again after the action returns.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            port_open_at_box = open_on_device() == idle + 1;
            return QMessageBox::Abort;
        });
        action("actionConnect")->trigger();
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Connection timeout"));
        QCOMPARE(prompts->boxes[0].text, QStringLiteral("Timeout when trying to connect to the drive, please check "
                                                        "the comm setting and node address"));
        QVERIFY(port_open_at_box);
        expect_disconnected();
        QCOMPARE(open_on_device(), idle);
        // Three one-shot reads of F0.00, each with the transport's four attempts.
        const auto log = sim->requests();
        QCOMPARE(int(log.size()), 12);
        for (const auto &request : log)
            QCOMPARE(request.reg, register_of(0, drive_db::CONTROL));
        // Polling starts only after a probe has been answered, so a failed connect must send no
        // list.
        QVERIFY(poll_lists.empty());

        // The same window must connect once the drive answers, which shows that the failed attempt
        // left nothing behind that blocks the next.
        sim->set_silent(false);
        connect_window();
    }

    void drive_answering_with_an_exception_connects()
    {
        // The drive is started again without its first parameter, so that the connect probe is
        // answered with an exception. Any answer, even a refusal, proves that a drive is there.
        std::vector<SimParameter> without_probe = load_sim_parameters(db_path);
        without_probe.erase(without_probe.begin());
        // Makes sure that the erased record was parameter 0: parameter 1 must now be the first.
        QCOMPARE(without_probe.front().param, 1);
        start_sim(without_probe);
        CDrive *drive = prepare();
        const ParamPtr probe = param(drive, 0, drive_db::CONTROL);
        // A marker set by hand. An exception reply carries no value, so the 2 must still be there
        // after connecting, while the access status records that the parameter does not exist.
        probe->value = 2;
        connect_window();
        QCOMPARE(probe->access_status.load(), CCommInterface::STATUS_NOT_EXIST);
        QCOMPARE(probe->value.load(), 2);
        QVERIFY(sim->counters().exceptions >= 1);
    }

    void port_that_cannot_open_data()
    {
        // The cause is a key that the test body turns into a setup; the title and the advice are
        // what the user must read for it.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("advice");
        QTest::newRow("no such device") << "missing" << "Serial port not found" << "Plug in the serial adapter";
        QTest::newRow("busy") << "held" << "Serial port busy" << "Close the program that uses it";
        QTest::newRow("no permission") << "denied" << "No access to the serial port"
                                       << "add your user to it (sudo usermod -aG dialout $USER)";
    }

    // What failed, on which port, and what to do, in the user's words; the system's own words
    // behind the details button. Connect works once the cause is gone.
    void port_that_cannot_open()
    {
        QFETCH(QString, cause);
        QFETCH(QString, title);
        QFETCH(QString, advice);
        if (!on_serial_line())
            QSKIP("a serial device's failures; a gateway's are in tests/comm/tst_gateway");
        prepare();
        // The missing device is a name inside the test's own work directory, so it cannot match a
        // real device of the machine. The other two causes use the drive's real port.
        const QString port = cause == "missing" ? work->path(QStringLiteral("no-such-tty")) : sim->port_name();
        if (cause == "missing")
            configure_port(port);
        // Another program holding the line: here another port object on it.
        CSerialPort other_program;
        // The object is declared outside this block on purpose: it has to keep the line open until
        // the failed attempt has been checked.
        if (cause == "held") {
            other_program.set_port(port);
            other_program.open();
        }
        // Held by pointer so that its lifetime covers just the failed attempt; the reset right
        // after the action ends it before the second connect.
        std::unique_ptr<CDeniedDevice> denied;
        if (cause == "denied")
            denied = std::make_unique<CDeniedDevice>(port);
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionConnect")->trigger();
        denied.reset();

        QCOMPARE(prompts->boxes.size(), 1);
        // A copy, so the checks below do not depend on the list that later boxes are added to.
        const CScriptedPrompts::Box box = prompts->boxes[0];
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, title);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
        QVERIFY2(box.text.contains(port), qPrintable(box.text));
        QVERIFY2(box.text.contains(advice), qPrintable(box.text));
        QVERIFY2(box.details.contains(port), qPrintable(box.details));
        expect_disconnected();

        // From here on the cause is removed: the line is released, and the port setting, which
        // pointed to a missing device in one row, is put back to the drive's.
        other_program.close();
        configure_port(sim->port_name());
        connect_window();
    }

    void unplugged_line_during_the_probe()
    {
        // Takes the place of prepare(), so that the port can be configured here with its own
        // timeout.
        attach(1);
        // A timeout long enough that the hang-up, not a timeout, ends the probe however slow this
        // machine is; the hang-up itself is seen at once.
        configure_port(sim->port_name(), 2.0);
        const int idle = open_on_device();
        // Unplugged as the first request arrives, before any reply (the observer runs on the drive's
        // own thread, which carries out close_line, hence another thread).
        sim->set_silent(true);
        std::thread unplugging;
        // Only the first request starts the thread; for later ones it is already joinable. The
        // captured locals outlive the connect attempt, because the action returns only after its
        // boxes have been answered.
        sim->set_request_observer([&](const CVirtualDrive::Request &) {
            if (!unplugging.joinable())
                unplugging = std::thread([this] { sim->close_line(); });
        });
        // Answers are used in the order they are queued: Ok for the notification, Abort for the
        // error box after it.
        prompts->answer_next_box(QMessageBox::Ok);
        prompts->answer_next_box(QMessageBox::Abort);
        action("actionConnect")->trigger();
        // A std::thread that is still joinable when destroyed ends the program, so it is joined
        // before any check can return early. The test for joinable covers the case that no request
        // ever arrived.
        if (unplugging.joinable())
            unplugging.join();
        // The server's own notification comes first, at once, then the handler's error box.
        QCOMPARE(prompts->boxes.size(), 2);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Communication Error"));
        // The code is 0xff with a reading error, not the 0xfe of a timeout, which proves that the
        // hang-up ended the probe.
        QVERIFY2(prompts->boxes[0].text.startsWith(QStringLiteral("Error Code:0xff\nError Message:Reading Error: ")),
                 qPrintable(prompts->boxes[0].text));
        QCOMPARE(prompts->boxes[1].title, QStringLiteral("Unknown Error"));
        expect_disconnected();
        // Not an exact comparison: closing the line can also close the drive's own descriptor,
        // which was part of the idle count.
        QVERIFY(open_on_device() <= idle);
    }

    void poll_list_without_a_menu()
    {
        CDrive *drive = prepare();
        connect_window();
        QCOMPARE(int(poll_lists.size()), 1);
        QCOMPARE(poll_lists[0].first, 1);
        // With no menu shown, the list consists of the status values alone, in the order the drive
        // record holds them.
        QVERIFY(poll_lists[0].second == drive->status_poll_list);
        QCOMPARE(int(drive->status_poll_list.size()), 10);
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(action("actionSaveParamsToFile")->isEnabled());
        QVERIFY(action("actionLoadParamsToDrive")->isEnabled());
        // This one waits, since the first values have to come from the drive through the
        // communication thread.
        QTRY_COMPARE(text_of("lbDCBus"), QStringLiteral("540 V"));
        QCOMPARE(text_of("lbStatusText"), QStringLiteral("Ready"));
    }

    void poll_list_with_another_drives_menu()
    {
        CDrive *drive = prepare();
        CDrive *other = attach(2);
        // Drive 1 is the active one, but the menu on screen belongs to drive 2, so nothing of that
        // menu may be added to the poll list.
        show_menu(other, 0);
        connect_window();
        QCOMPARE(int(poll_lists.size()), 1);
        QVERIFY(poll_lists[0].second == drive->status_poll_list);
        // Changes the other drive's record behind the window's back. A redraw of its menu would
        // turn the cell into "2 ", so the unchanged "0 " below shows that the refresh left it
        // alone.
        param(other, 0, drive_db::CONTROL)->value = 2;
        sim->set_register(1, CVirtualDrive::DC_BUS, 541);
        QTRY_COMPARE(text_of("lbDCBus"), QStringLiteral("541 V"));
        // Ticks have run, and none redrew the other drive's menu.
        QCOMPARE(cell(drive_db::CONTROL, 1), QStringLiteral("0 "));
    }

    void menu_selection_sends_one_poll_list()
    {
        CDrive *drive = prepare();
        connect_window();
        // The first list was sent by the connect, so this selection makes the second.
        show_menu(drive, 1);
        QCOMPARE(int(poll_lists.size()), 2);
        // The order matters to the comparison: the menu's parameters come first, then the status
        // values.
        ParamList expected = drive->menu_at(1)->param_list;
        expected.insert(expected.end(), drive->status_poll_list.begin(), drive->status_poll_list.end());
        QCOMPARE(poll_lists[1].first, 1);
        QVERIFY(poll_lists[1].second == expected);
        // Selecting the menu that is already shown must not restart polling.
        show_menu(drive, 1);
        QCOMPARE(int(poll_lists.size()), 2);
        // The third menu holds the modifiers, which are then read twice per pass.
        show_menu(drive, 2);
        QCOMPARE(int(poll_lists.size()), 3);
        // It appears once as part of the menu and once as part of the status list. The combined
        // list is not stripped of duplicates, hence the count of 2.
        const ParamPtr modifier = param(drive, 2, 1);
        QCOMPARE(modifier->param, drive_db::FREQ_MODIFIER_PARAM);
        QCOMPARE(int(std::count(poll_lists[2].second.begin(), poll_lists[2].second.end(), modifier)), 2);
    }

    void table_follows_the_drive()
    {
        CDrive *drive = prepare();
        // The menu is shown before connecting, so the first list already contains it: MENU0_SIZE
        // parameters plus the ten status values.
        show_menu(drive, 0);
        connect_window();
        QCOMPARE(int(poll_lists.size()), 1);
        QCOMPARE(int(poll_lists[0].second.size()), drive_db::MENU0_SIZE + 10);
        // The parameter starts at 15, so 18 can reach the table only through a poll.
        sim->set_register(1, register_of(0, drive_db::RANGED), 18);
        QTRY_COMPARE(cell(drive_db::RANGED, 1), QStringLiteral("18 s"));
        QCOMPARE(table()->item(drive_db::RANGED, 0)->background().color(), QColor(255, 128, 0));
    }

    void status_panel_data()
    {
        QTest::addColumn<int>("run");  // 0 stopped, 1 forward, 2 reverse
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("warning");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning_picture");
        QTest::addColumn<QString>("warning_text");
        // The rows together set the rules of the panel: a fault replaces the run state, even while
        // the drive runs forward; a warning is shown beside either of them; code 0 means none; and
        // a code past the known texts keeps its number in front of a general text.
        const QByteArray ready = "daiji.png";
        const QByteArray fault = "guzhang.png";
        QTest::newRow("ready") << 0 << 0 << 0 << ready << "Ready" << false << "";
        QTest::newRow("forward with warning 2") << 1 << 0 << 2 << QByteArray("zhengzhuan.png")
                                                << "Running Forward" << true << "2: OLP2 Drive Overload";
        QTest::newRow("reverse") << 2 << 0 << 0 << QByteArray("fanzhuan.png") << "Running Reverse" << false << "";
        QTest::newRow("fault 13") << 1 << 13 << 0 << fault << "13: EF0 Serial Comm Timeout" << false << "";
        QTest::newRow("fault 26 and warning 3")
            << 0 << 26 << 3 << fault << "26: OLP2 Pre-Overload Fault" << true << "3: OH2 Heatsink Overhot";
        QTest::newRow("fault code past the table") << 0 << 40 << 0 << fault << "40: Unknown fault" << false << "";
        QTest::newRow("warning code past the table") << 0 << 0 << 7 << ready << "Ready" << true << "7: Unknown warning";
    }
    void status_panel()
    {
        QFETCH(int, run);
        QFETCH(int, fault);
        QFETCH(int, warning);
        QFETCH(QByteArray, picture);
        QFETCH(QString, text);
        QFETCH(bool, warning_picture);
        QFETCH(QString, warning_text);
        prepare();
        connect_window();
        // Something else first, so that the expected panel is a change the ticks make.
        sim->set_warning(1);
        QTRY_COMPARE(text_of("lbWarningText"), QStringLiteral("1: UU Under Voltage"));

        // The position in this array is the number in the "run" column, so the two must be kept in
        // step.
        const CVirtualDrive::RunState states[] = {CVirtualDrive::RunState::Stopped, CVirtualDrive::RunState::Forward,
                                                  CVirtualDrive::RunState::Reverse};
        sim->set_run_state(states[run]);
        sim->set_fault(fault);
        sim->set_warning(warning);
        QTRY_COMPARE(text_of("lbWarningText"), warning_text);
        QTRY_COMPARE(text_of("lbStatusText"), text);
        // The pictures are compared without waiting, which relies on each one being in place by
        // the time its text is.
        QCOMPARE(shown_picture(label("lbStatusIcon")), source_picture(picture.constData()));
        QCOMPARE(shown_picture(label("lbWarningIcon")),
                 warning_picture ? source_picture("gaojing.png") : QImage());
    }

    void live_values()
    {
        prepare();
        connect_window();
        // The reference is in hundredths of a hertz: 8750 is 87.50 Hz.
        sim->set_reference(8750);
        sim->set_run_state(CVirtualDrive::RunState::Forward);
        // 2 A magnetising plus a load that grows with speed: 12.5 A at 87.5 Hz.
        QTRY_COMPARE(text_of("lbOutputCurrent"), QStringLiteral("12.5 A"));
        QCOMPARE(text_of("lbDCBus"), QStringLiteral("540 V"));
        QTRY_COMPARE(text_of("lbFreqReference"), QStringLiteral("87.50 Hz"));
        QTRY_COMPARE(text_of("lbOutputFrequency"), QStringLiteral("87.50 Hz"));
        QTRY_COMPARE(text_of("lbOutputVoltage"), QStringLiteral("380 V"));
    }

    void frequency_modifier_data()
    {
        QTest::addColumn<bool>("menu_shown");
        QTest::addColumn<QString>("reference");
        // The same register read with one place less, whether a menu is shown or not: the modifier
        // is the drive's own polled value.
        QTest::newRow("a menu of the active drive shown") << true << "500.0 Hz";
        QTest::newRow("no menu shown") << false << "500.0 Hz";
    }
    void frequency_modifier()
    {
        QFETCH(bool, menu_shown);
        QFETCH(QString, reference);
        CDrive *drive = prepare();
        if (menu_shown)
            show_menu(drive, 0);
        connect_window();
        // The state before the modifier changes. The raw register is 5000 throughout: two decimals
        // make it 50.00 Hz, and one decimal makes it 500.0 Hz.
        QTRY_COMPARE(text_of("lbFreqReference"), QStringLiteral("50.00 Hz"));
        sim->set_register(1, register_of(drive_db::FREQ_MODIFIER_MENU, drive_db::FREQ_MODIFIER_PARAM), 1);
        // The modifier is polled either way (it is in the status poll list) ...
        QTRY_COMPARE(param(drive, 2, 1)->value.load(), 1);
        // ... and later ticks have run once the panel shows this.
        sim->set_register(1, CVirtualDrive::DC_BUS, 539);
        QTRY_COMPARE(text_of("lbDCBus"), QStringLiteral("539 V"));
        QTRY_COMPARE(text_of("lbFreqReference"), reference);
        // The table's cell for the frequency must use the same modifier as the panel.
        if (menu_shown)
            QCOMPARE(cell(drive_db::FREQUENCY, 1), QStringLiteral("500.0 Hz"));
    }

    void online_edit_reaches_the_drive()
    {
        CDrive *drive = prepare();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(drive_db::RANGED, 0);
        // Acts like a user's edit. The write signal is emitted inside this call, so the record can
        // be checked on the next line without waiting.
        child<QSpinBox>("sp_value")->setValue(17);
        QCOMPARE(int(writes.size()), 1);
        QCOMPARE(writes[0].address, 1);
        QVERIFY(writes[0].param == param(drive, 0, drive_db::RANGED));
        QCOMPARE(writes[0].value, 17);
        QVERIFY(writes[0].store);
        // Nothing changes here until the drive reports the value.
        QCOMPARE(param(drive, 0, drive_db::RANGED)->value.load(), 15);
        QCOMPARE(cell(drive_db::RANGED, 1), QStringLiteral("15 s"));
        const int reg = register_of(0, drive_db::RANGED);
        // The write travels through the communication thread, so its arrival has to be waited for.
        // The count of exactly 1 also shows that one edit is stored once.
        QTRY_COMPARE(sim->stored(1, reg), 1);
        QCOMPARE(sim->register_value(1, reg), 17);
        // The table changes last, when a later poll has read 17 back from the drive.
        QTRY_COMPARE(cell(drive_db::RANGED, 1), QStringLiteral("17 s"));
    }

    void online_digit_edit()
    {
        CDrive *drive = prepare();
        show_menu(drive, 0);
        connect_window();
        table()->setCurrentCell(drive_db::DIGITS, 0);
        // Each combo box holds one hexadecimal digit. Setting the second from the right to 2 turns
        // 0x0112 into 0x0122, which is 290 as the decimal value written.
        child<QComboBox>("cb_pv_tens")->setCurrentIndex(2);
        QCOMPARE(int(writes.size()), 1);
        QCOMPARE(writes[0].value, 290);
        QVERIFY(writes[0].store);
        // Still the old digits: like the spin box, this editor leaves the display to the drive's
        // next answer.
        QCOMPARE(cell(drive_db::DIGITS, 1), QStringLiteral("0x0112 "));
        QTRY_COMPARE(cell(drive_db::DIGITS, 1), QStringLiteral("0x0122 "));
        QCOMPARE(sim->stored(1, register_of(0, drive_db::DIGITS)), 1);
    }

    void setting_up_editors_never_writes()
    {
        CDrive *drive = prepare();
        CDrive *other = attach(2);
        show_menu(drive, 0);
        connect_window();
        // Selecting a row fills its editor, and filling a widget emits the same change signals as
        // a user's edit. Going through all the rows proves that none of these is taken for an
        // edit.
        for (int row = 0; row < table()->rowCount(); ++row)
            table()->setCurrentCell(row, 0);
        show_menu(other, 0);
        table()->setCurrentCell(drive_db::CONTROL, 0);
        // Another drive's parameter offers no editor while connected either.
        QVERIFY(child<QWidget>("frame_sb")->isHidden());
        QVERIFY(child<QWidget>("frame_cb")->isHidden());
        QVERIFY(writes.empty());
        // Function 6 is the Modbus write of a single register. Counting at the drive also covers a
        // write that did not pass through the recorded signal.
        QCOMPARE(requests_with_function(6), 0);
    }

    // What the window says of itself at each step: the status bar, the tree, the table's caption.
    void state_at_a_glance()
    {
        // Before prepare(): no drive, no port, and the default line settings with even parity. The
        // 8N1 seen further down comes from the port set up by the test.
        QCOMPARE(text_of("connection_state"), QStringLiteral("Not connected"));
        QCOMPARE(text_of("drive_state"), QStringLiteral("No active drive"));
        QCOMPARE(text_of("port_state"), QStringLiteral("Port (none), 9600 baud, 8E1"));
        CDrive *drive = prepare();
        CDrive *other = attach(2);
        // These waits are needed because the status bar follows a change on a later refresh, not
        // at once.
        QTRY_COMPARE(text_of("drive_state"), QStringLiteral("Drive Tovo900@1 (Tovo900, node 1)"));
        QTRY_COMPARE(text_of("port_state"), on_serial_line()
                                                ? QStringLiteral("Port %1, 9600 baud, 8N1").arg(sim->port_name())
                                                : QStringLiteral("Gateway %1").arg(sim->port_name()));
        // An icon in the tree marks the active drive. Attaching the second drive must not move it.
        QVERIFY(!drive->icon().isNull());
        QVERIFY(other->icon().isNull());
        QCOMPARE(other->toolTip(), QStringLiteral("Tovo900, parameter version 1, node 2"));
        QCOMPARE(text_of("lb_table_caption"), QString());
        show_menu(drive, 1);
        QTRY_COMPARE(text_of("lb_table_caption"), QStringLiteral("Tovo900@1: ") + drive->menu_at(1)->text());

        connect_window();
        QTRY_VERIFY2(text_of("connection_state").startsWith(QStringLiteral("Connected, last answer ")),
                     qPrintable(text_of("connection_state")));
        // Fresh values use the plain look. The style sheet is filled only when the answers stop,
        // as checked further down.
        QCOMPARE(label("connection_state")->styleSheet(), QString());
        // What the connect learned of the drive's reads, below the whole text of the drive.
        const QString drive_tip = label("drive_state")->toolTip();
        QVERIFY2(drive_tip.startsWith(text_of("drive_state") + QLatin1Char('\n')), qPrintable(drive_tip));
        // Section -1 is the last line of the tool tip, whatever number of lines stands before it.
        const QString reads = drive_tip.section(QLatin1Char('\n'), -1);
        QVERIFY2(reads.startsWith(QStringLiteral("Reads: ")), qPrintable(drive_tip));
        if (on_serial_line())
            QVERIFY2(reads.contains(QStringLiteral(" registers at once, stopping at missing numbers")), qPrintable(reads));

        // A silent drive: first the values are called stale, then the link is called lost.
        QString at_box;
        // The text is caught while the box is still open, so it is what the user sees next to the
        // message and not what a later refresh makes of it.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            at_box = text_of("connection_state");
            return QMessageBox::Ok;
        });
        sim->set_silent(true);
        QTRY_VERIFY_WITH_TIMEOUT(text_of("connection_state").startsWith(QStringLiteral("No answer for ")), LONG_WAIT_MS);
        QVERIFY(!label("connection_state")->styleSheet().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(prompts->boxes.size(), 1, LONG_WAIT_MS);
        QVERIFY2(at_box.startsWith(QStringLiteral("Link lost: no answer for ")), qPrintable(at_box));
        QVERIFY2(at_box.contains(QStringLiteral(" s, asking again every ")), qPrintable(at_box));
        QVERIFY2(at_box.endsWith(QStringLiteral(" s; values are stale")), qPrintable(at_box));
        // The action is a toggle, so triggering it while connected disconnects, even though the
        // link is already lost.
        action("actionConnect")->trigger();
        QCOMPARE(text_of("connection_state"), QStringLiteral("Not connected"));

        // Set As Active moves the mark.
        tree()->setCurrentIndex(other->index());
        action("actionSetDriveAsActive")->trigger();
        QVERIFY(drive->icon().isNull());
        QVERIFY(!other->icon().isNull());
        QCOMPARE(text_of("drive_state"), QStringLiteral("Drive Tovo900@2 (Tovo900, node 2)"));
    }

    void stale_values_shown_as_stale_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("drive silent") << false;
        QTest::newRow("line unplugged") << true;
    }

    // When the answers stop, the panel and the table stop showing the last ones as current, at
    // once and while the error box is still up.
    void stale_values_shown_as_stale()
    {
        QFETCH(bool, unplugged);
        CDrive *drive = prepare();
        show_menu(drive, 0);
        connect_window();
        sim->set_run_state(CVirtualDrive::RunState::Forward);
        QTRY_COMPARE(text_of("lbStatusText"), QStringLiteral("Running Forward"));
        QTRY_VERIFY(!text_of("lbOutputFrequency").isEmpty());
        // Taken from the window's palette rather than written as a number, so the test holds under
        // any colour theme.
        const QColor greyed = window->palette().color(QPalette::Disabled, QPalette::Text);
        // Reads the colour of the value column. A cell with no colour of its own gives an invalid
        // QColor, which is not equal to the grey.
        const auto value_greyed = [&] {
            return table()->item(drive_db::FREQUENCY, 1)->data(Qt::ForegroundRole).value<QColor>() == greyed;
        };
        // Shows that the cell is not grey while values are fresh; without this, the later checks
        // would prove nothing.
        QVERIFY(!value_greyed());

        QStringList panel_at_box;
        bool greyed_at_box = false;
        // Records the panel and the table at the moment the box appears. Both must already be
        // stale by then, not only after the user has closed it.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            panel_at_box = QStringList{text_of("lbStatusText"), text_of("lbOutputFrequency"), text_of("lbDCBus")};
            greyed_at_box = value_greyed();
            return QMessageBox::Ok;
        });
        if (unplugged) {
            // A hang-up is noticed at once and has no phase of unanswered reads, so the steps
            // before the box are checked only for the silent drive.
            sim->close_line();
        } else {
            sim->set_silent(true);
            // Stale after a few unanswered reads, long before polling gives up.
            QTRY_COMPARE_WITH_TIMEOUT(text_of("lbStatusText"), QStringLiteral("State unknown: no answer"), LONG_WAIT_MS);
            QCOMPARE(text_of("lbOutputFrequency"), QStringLiteral("—"));
            QVERIFY(label("lbStatusIcon")->pixmap(Qt::ReturnByValue).isNull());
            QTRY_VERIFY(value_greyed());
            // No box yet: the values turn stale before the user is told that the link is lost.
            QVERIFY(prompts->boxes.isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(prompts->boxes.size(), 1, LONG_WAIT_MS);
        QCOMPARE(panel_at_box, (QStringList{QStringLiteral("State unknown: no answer"), QStringLiteral("—"),
                                            QStringLiteral("—")}));
        QVERIFY(greyed_at_box);
    }

    // A drive's name is shown as the user typed it, never as markup.
    void drive_names_are_plain_text()
    {
        CDrive *drive = prepare();
        // Set directly on the record; the labels pick up the new name on a later refresh.
        drive->name = QStringLiteral("<b>Pump</b>");
        show_menu(drive, 0);
        QTRY_COMPARE(text_of("drive_state"), QStringLiteral("Drive <b>Pump</b> (Tovo900, node 1)"));
        // A QLabel left at its automatic format would take this text for markup and show a bold
        // name without the tags.
        QCOMPARE(label("drive_state")->textFormat(), Qt::PlainText);
        QVERIFY(text_of("lb_table_caption").startsWith(QStringLiteral("<b>Pump</b>: ")));
        QCOMPARE(label("lb_table_caption")->textFormat(), Qt::PlainText);

        QString compare_label;
        // Starts with a value the test must not end with, so the final comparison fails if the
        // dialog was never found.
        Qt::TextFormat compare_format = Qt::RichText;
        // Has to be queued before the action is triggered. The dialog is modal and trigger() does
        // not return until it closes, so this code runs inside the dialog's own event loop, while
        // the captured locals are still alive.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            const auto *shown = dialog->findChild<QLabel *>(QStringLiteral("lb_drive"));
            compare_label = shown->text();
            compare_format = shown->textFormat();
            // Closes the dialog, which lets the trigger() below return.
            dialog->reject();
        });
        tree()->setCurrentIndex(drive->index());
        action("actionCompare")->trigger();
        QVERIFY2(compare_label.startsWith(QStringLiteral("<b>Pump</b> (")), qPrintable(compare_label));
        QCOMPARE(compare_format, Qt::PlainText);
    }

    // A lost link does not end the session: one box, the values stale meanwhile, probes of one
    // register at a growing interval, and fresh values again without any action of the user.
    void lost_link_resumes_by_itself()
    {
        CDrive *drive = prepare();
        show_menu(drive, 0);
        connect_window();
        // A known value other than the starting 540, so the fresh one after the outage can be told
        // from it.
        sim->set_register(1, CVirtualDrive::DC_BUS, 530);
        QTRY_COMPARE(text_of("lbDCBus"), QStringLiteral("530 V"));
        bool connected_at_box = false;
        std::size_t frames_at_box = 0;
        // The number of requests at this moment separates the polling before the box from the
        // probes after it; the log is examined from that position.
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            connected_at_box = window->is_connected();
            frames_at_box = sim->requests().size();
            return QMessageBox::Ok;
        });
        sim->set_silent(true);
        QTRY_COMPARE_WITH_TIMEOUT(prompts->boxes.size(), 1, LONG_WAIT_MS);
        QCOMPARE(prompts->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Communication Error"));
        QCOMPARE(prompts->boxes[0].text,
                 QStringLiteral("Error Code:0xfe\nError Message:Comm Timeout, Check connection\n\nTovoSoft keeps "
                                "asking the drive and shows its values again once it answers; until then they are "
                                "shown as stale. Disconnect to stop."));
        // A lost link is not a disconnect: the window must still count as connected while the box
        // is up.
        QVERIFY(connected_at_box);
        // The time only serves the rate printed below; no check depends on it.
        QElapsedTimer backing_off;
        backing_off.start();

        // The wait before each probe doubles from half a second up to four.
        QTRY_VERIFY_WITH_TIMEOUT(text_of("connection_state").endsWith(QStringLiteral("every 4.0 s; values are stale")),
                                 LONG_WAIT_MS);
        QVERIFY2(text_of("connection_state").startsWith(QStringLiteral("Link lost: no answer for ")),
                 qPrintable(text_of("connection_state")));
        QVERIFY(window->is_connected());
        QVERIFY(action("actionConnect")->isChecked());
        QCOMPARE(text_of("lbStatusText"), QStringLiteral("State unknown: no answer"));
        QCOMPARE(text_of("lbDCBus"), QStringLiteral("—"));
        const QColor greyed = window->palette().color(QPalette::Disabled, QPalette::Text);
        QCOMPARE(table()->item(drive_db::FREQUENCY, 1)->data(Qt::ForegroundRole).value<QColor>(), greyed);
        // A copy taken while the drive is still silent, so normal polling after the recovery
        // cannot get into the examined range.
        const auto silent_log = sim->requests();
        const qint64 silent_ms = backing_off.elapsed();
        // Frames, not probes: each unanswered probe is sent four times, so the lower limit below
        // stands for two probes of four attempts.
        const std::size_t probes = silent_log.size() - frames_at_box;
        qInfo("backing off: %zu frames in %lld ms after the box (%.2f frames per second)", probes, silent_ms,
              probes * 1000.0 / double(std::max<qint64>(silent_ms, 1)));
        // Every frame of the back-off asks for the list's first register, with the transport's attempts.
        QVERIFY(probes >= 2 * 4);
        const int probed = silent_log.back().reg;
        QCOMPARE(probed, register_of(0, drive_db::CONTROL));
        for (std::size_t k = frames_at_box; k < silent_log.size(); ++k)
            QCOMPARE(silent_log[k].reg, probed);

        // Changed while the drive is still silent. When 541 V appears, it can only come from a
        // read made after the link returned.
        sim->set_register(1, CVirtualDrive::DC_BUS, 541);
        sim->set_silent(false);
        QTRY_COMPARE_WITH_TIMEOUT(text_of("lbDCBus"), QStringLiteral("541 V"), LONG_WAIT_MS);
        QTRY_VERIFY(text_of("connection_state").startsWith(QStringLiteral("Connected, last answer ")));
        QTRY_VERIFY(table()->item(drive_db::FREQUENCY, 1)->data(Qt::ForegroundRole).value<QColor>() != greyed);
        QVERIFY(window->is_connected());
        // The whole outage and the recovery raised no second box.
        QCOMPARE(prompts->boxes.size(), 1);

        // Disconnect stays the user's.
        action("actionConnect")->trigger();
        expect_disconnected();
    }

    void unexpected_error_in_the_thread_leaves_the_connection()
    {
        CDrive *drive = prepare();
        show_menu(drive, 0);
        connect_window();
        prompts->answer_next_box(QMessageBox::Ok);
        // Selecting the row brings up the spin box that the edit below goes through.
        table()->setCurrentCell(drive_db::WIDE, 0);
        // A value that no 16-bit register holds: the write cannot even be built.
        child<QSpinBox>("sp_value")->setValue(70000);
        QTRY_COMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Communication Error"));
        // Code 0xff stands for an error other than a timeout, and it must leave the connection
        // open.
        QVERIFY2(prompts->boxes[0].text.startsWith(QStringLiteral("Error Code:0xff\n")), qPrintable(prompts->boxes[0].text));
        QVERIFY(window->is_connected());
        QVERIFY(action("actionConnect")->isChecked());
        // Polling has to go on after the error: a new register value still reaches the panel.
        sim->set_register(1, CVirtualDrive::DC_BUS, 530);
        QTRY_COMPARE(text_of("lbDCBus"), QStringLiteral("530 V"));
        // The write failed while it was being built, so no frame of it reached the drive.
        QCOMPARE(requests_with_function(6), 0);
    }

    void notification_boxes_data()
    {
        QTest::addColumn<bool>("connect_first");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("connected_after");
        // Stored as int because a data value must have exactly the type of its column, and an
        // enumerator does not. The casts in the rows are there for the same reason.
        const int critical = CCommServer::NOTIFY_CRITICAL;
        // The sentences about asking again are expected only for code 254 (0xfe) while connected.
        // The next row has the same code without a connection and expects the bare message.
        QTest::newRow("timeout while connected")
            << true << critical << 254 << int(QMessageBox::Critical) << "Communication Error"
            << "Error Code:0xfe\nError Message:lost\n\nTovoSoft keeps asking the drive and shows its values again "
               "once it answers; until then they are shown as stale. Disconnect to stop."
            << true;
        QTest::newRow("timeout after disconnecting") << false << critical << 254 << int(QMessageBox::Critical)
                                                     << "Communication Error" << "Error Code:0xfe\nError Message:lost"
                                                     << false;
        QTest::newRow("unknown error") << true << critical << 255 << int(QMessageBox::Critical)
                                       << "Communication Error" << "Error Code:0xff\nError Message:lost" << true;
        QTest::newRow("refused write") << true << int(CCommServer::NOTIFY_WARNING) << 3 << int(QMessageBox::Warning)
                                       << "Communication Warning" << "Warning Code: 0x3\nWarning Message:lost" << true;
        QTest::newRow("result") << true << int(CCommServer::NOTIFY_INFORMATION) << 0 << int(QMessageBox::Information)
                                << "Communication Message" << "lost" << true;
    }
    void notification_boxes()
    {
        QFETCH(bool, connect_first);
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, connected_after);
        prepare();
        if (connect_first)
            connect_window();
        prompts->answer_next_box(QMessageBox::Ok);
        // The slot is called directly, so each combination of type and code can be shown without
        // bringing the drive into that state.
        window->on_comm_server_notification(type, code, QStringLiteral("lost"));
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(int(prompts->boxes[0].icon), icon);
        QCOMPARE(prompts->boxes[0].title, title);
        // A transfer's summary also says where the log file is.
        QCOMPARE(prompts->boxes[0].text,
                 type == CCommServer::NOTIFY_INFORMATION ? text + log_file_line() : text);
        QCOMPARE(prompts->boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(window->is_connected(), connected_after);
        QCOMPARE(action("actionConnect")->isChecked(), connected_after);
    }

    void disconnecting()
    {
        CDrive *drive = prepare();
        show_menu(drive, 0);
        const int idle = open_on_device();
        connect_window();
        // The connection holds exactly one descriptor, and after the disconnect the count must be
        // back at idle.
        QCOMPARE(open_on_device(), idle + 1);
        // The values are changed first, so that the checks below can tell a panel that was cleared
        // from one that was never filled.
        sim->set_register(1, register_of(0, drive_db::RANGED), 12);
        sim->set_warning(2);
        QTRY_COMPARE(cell(drive_db::RANGED, 1), QStringLiteral("12 s"));
        QTRY_COMPARE(text_of("lbWarningText"), QStringLiteral("2: OLP2 Drive Overload"));
        table()->setCurrentCell(drive_db::CONTROL, 0);
        // The description of the selected parameter needs no connection, so it must survive the
        // disconnect, while the editor frame is hidden.
        const QString info = child<QTextBrowser>("para_info_display")->toPlainText();
        QVERIFY(!child<QWidget>("frame_sb")->isHidden());

        action("actionConnect")->trigger();
        expect_disconnected();
        QCOMPARE(open_on_device(), idle);
        QVERIFY(child<QWidget>("frame_sb")->isHidden());
        QCOMPARE(child<QTextBrowser>("para_info_display")->toPlainText(), info);
        QCOMPARE(text_of("lbStatusText"), QStringLiteral("Not connected"));
        QCOMPARE(shown_picture(label("lbStatusIcon")), QImage());
        QCOMPARE(shown_picture(label("lbWarningIcon")), QImage());
        // The names are passed as the failure message, so a failing check tells which label kept
        // its text.
        for (const char *name : {"lbWarningText", "lbFreqReference", "lbOutputFrequency", "lbOutputVoltage", "lbDCBus",
                                 "lbOutputCurrent"})
            QVERIFY2(text_of(name).isEmpty(), name);
        // The table and the records keep the last values read.
        QCOMPARE(cell(drive_db::RANGED, 1), QStringLiteral("12 s"));
        QCOMPARE(param(drive, 0, drive_db::RANGED)->value.load(), 12);

        // A second connect sends one new list. A total of 2 also shows that disconnecting sent
        // none.
        connect_window();
        QCOMPARE(int(poll_lists.size()), 2);
    }
};

// Creates the application object and runs the private slots as tests. The include below is needed
// because a Q_OBJECT class defined in a .cpp file has its generated code compiled as part of that
// same file.
QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
