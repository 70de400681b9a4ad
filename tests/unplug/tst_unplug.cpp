#include "BackupTarget.h"
#include "DriveTestSupport.h"

#include "CommServer.h"
#include "Parameter.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A helper's failed check returns from the helper only; the test stops there as well.
#define STEP(call)                       \
    do {                                 \
        call;                            \
        if (QTest::currentTestFailed())  \
            return;                      \
    } while (false)

namespace {

constexpr int LONG_WAIT_MS = 20000;
constexpr int FC_READ = 3;
constexpr int FC_WRITE = 6;

bool is_read(const CVirtualDrive::Request &r)
{
    return r.function == FC_READ;
}
bool is_write(const CVirtualDrive::Request &r)
{
    return r.function == FC_WRITE;
}
// A read that only a backup makes while no menu is shown: polling then reads the status registers
// (wire menu 0) and the two decimal-place modifiers, and it may go on for a while before the
// backup, on a thread of its own, takes the line.
bool is_backup_read(const CVirtualDrive::Request &r)
{
    constexpr int FREQ_MODIFIER = 0x031B;
    constexpr int ACCDEC_MODIFIER = 0x031C;
    return is_read(r) && (r.reg >> 8) != 0 && r.reg != FREQ_MODIFIER && r.reg != ACCDEC_MODIFIER;
}

QStringList lines_of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The writer ends the last line too.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// The adapter pulled out while the real window uses the line: while polling, during a connect
// attempt, during a backup and during a restore. Each time the user gets a clear message, the
// window ends up disconnected with the port closed, and once the adapter is back under the same
// name, connecting again works in the same program.
class TestUnplug : public CDriveWindowFixture
{
    Q_OBJECT

    std::mutex unplug_lock;
    std::thread unplugging;
    QString device;

    // Pulls the adapter once `count` frames that `counts` accepts have reached the drive. The
    // drive carries out close_line on its line thread, where the observer runs: another thread
    // has to ask for it.
    void unplug_after(int count, std::function<bool(const CVirtualDrive::Request &)> counts)
    {
        auto seen = std::make_shared<std::atomic<int>>(0);
        sim->set_request_observer([this, count, counts, seen](const CVirtualDrive::Request &r) {
            if (!counts(r) || ++*seen != count)
                return;
            // Nothing after this frame reaches the drive's registers, however the threads run.
            sim->set_silent(true);
            std::lock_guard<std::mutex> guard(unplug_lock);
            unplugging = std::thread([this] { sim->close_line(); });
        });
    }

    void join_unplugging()
    {
        std::lock_guard<std::mutex> guard(unplug_lock);
        if (unplugging.joinable())
            unplugging.join();
        sim->set_request_observer(nullptr);
    }

    // Descriptors of this process still open on the device that was pulled out.
    int open_on(const QString &path) const
    {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            count += target == path || target == path + QStringLiteral(" (deleted)");
        }
        return count;
    }

    void expect_disconnected()
    {
        QVERIFY(!window->is_connected());
        QVERIFY(!action("actionConnect")->isChecked());
        QVERIFY(!action("actionSaveParamsToFile")->isEnabled());
        QVERIFY(!action("actionLoadParamsToDrive")->isEnabled());
        QCOMPARE(child<QLabel>("lbStatusText")->text(), QStringLiteral("Not connected"));
        QCOMPARE(child<QLabel>("lbDCBus")->text(), QString());
        QCOMPARE(open_on(device), 0);
    }

    void expect_line_error(int box, const QString &caption)
    {
        QVERIFY(prompts->boxes.size() > box);
        const CScriptedPrompts::Box &shown = prompts->boxes[box];
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.title, QStringLiteral("Communication Error"));
        QVERIFY2(shown.text.startsWith(QStringLiteral("Error Code:0xff\nError Message:") + caption),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("disconnected")), qPrintable(shown.text));
    }

    // The plant of the drive fixture (Main on node 1, active; Aux on node 5), on a line without
    // parity: this kernel's pseudo-terminals refuse parity once they were opened with it.
    void connect_and_note_device()
    {
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(shipped("Tovo200/Tovo200_Parameters_V0003.db")),
                                              std::vector<int>{1, 5});
        sim->start(work->path(QStringLiteral("ttyDRIVE")));
        device = sim->device_path();
        work->write(QStringLiteral("plant.dpj"),
                    project_text(sim->port_name(), drive_text("Main", "Tovo200", 1, 3) + drive_text("Aux", "Tovo200", 5, 3))
                        .replace("<parity>E<", "<parity>N<"));
        window->load_project(work->path(QStringLiteral("plant.dpj")));
        action("actionConnect")->trigger();
        QVERIFY2(window->is_connected(), "could not connect to the virtual drive");
    }

    void show_first_menu()
    {
        emit child<QTreeView>("project_view")->doubleClicked(menu(0, 0)->index());
    }

    // The adapter back under the same name: Connect works again, and the table follows the drive.
    void replug_and_connect()
    {
        sim->set_silent(false);
        sim->reopen_line();
        action("actionConnect")->trigger();
        QVERIFY2(window->is_connected(), "connecting again after the adapter came back failed");
        show_first_menu();
        const ParamPtr first = menu(0, 0)->param_list.front();
        const int value = first->value.load() == first->minimum ? first->maximum : first->minimum;
        sim->set_register(1, first->register_address(), value);
        QTRY_COMPARE_WITH_TIMEOUT(cell_value_text(child<QTableWidget>("tb_params")->item(0, 1)->text()),
                                  first->_get_value_str(first->get_dp(), value), LONG_WAIT_MS);
    }

    // Runs a backup or restore on `path` and pulls the adapter after `count` frames that `counts`
    // accepts. The transfer's own error comes at once; the poll read that was waiting for the line
    // follows with its own; then the window lets go of the line.
    // A restore asks before it writes: the number of boxes that come before the transfer's own.
    int answer_the_question(const char *command)
    {
        if (qstrcmp(command, "actionLoadParamsToDrive") != 0)
            return 0;
        prompts->answer_next_box(QMessageBox::Yes);
        return 1;
    }

    void unplug_during_transfer(const char *command, const QString &path, int count,
                                std::function<bool(const CVirtualDrive::Request &)> counts, const QString &caption)
    {
        prompts->answer_next_file(path);
        const int asked = answer_the_question(command);
        prompts->answer_next_box(QMessageBox::Ok);
        unplug_after(count, std::move(counts));
        action(command)->trigger();
        join_unplugging();
        QTRY_VERIFY_WITH_TIMEOUT(prompts->boxes.size() > asked, LONG_WAIT_MS);
        STEP(expect_line_error(asked, caption));
        QTRY_VERIFY(!window->is_connected());
        // Notifications the polling thread queued before the hold are delivered now.
        QCoreApplication::processEvents();
        // The polling thread meets the dead line too, unless the window let go of it before the
        // thread's next read: one box or two, never a summary.
        QVERIFY(prompts->boxes.size() <= asked + 2);
        if (prompts->boxes.size() == asked + 2) {
            STEP(expect_line_error(asked + 1, QStringLiteral("Parameter Scanning Error:")));
            QCOMPARE(prompts->unexpected.size(), 1);
            prompts->unexpected.clear();
        }
        expect_disconnected();
    }

    // Runs a backup or restore on `path` on a line that works: its one box is the summary.
    void run_whole_transfer(const char *command, const QString &path)
    {
        prompts->answer_next_file(path);
        const int before = prompts->boxes.size() + answer_the_question(command);
        prompts->answer_next_box(QMessageBox::Ok);
        action(command)->trigger();
        QCOMPARE(prompts->boxes.size(), before + 1);
        QCOMPARE(prompts->boxes.last().title, QStringLiteral("Communication Message"));
    }

    // The records a full backup of the active drive writes, in its order, as the drive holds them.
    QStringList full_backup_of_drive() const
    {
        QStringList records;
        CDrive *main = drive(0);
        for (int row = 0; row < main->rowCount(); ++row)
            for (const ParamPtr &p : main->menu_at(row)->param_list)
                if (!p->read_only())
                    records << QStringLiteral("%1.%2:0x%3")
                                   .arg(p->menu + 1)
                                   .arg(p->param)
                                   .arg(sim->register_value(1, p->register_address()), 0, 16);
        return records;
    }

private slots:
    void initTestCase() { init_app_resources(); }

    void init() { set_up_with_databases(); }

    void cleanup()
    {
        join_unplugging();
        tear_down_all();
    }

    void unplugged_while_polling()
    {
        STEP(connect_and_note_device());
        show_first_menu();
        QTRY_COMPARE(child<QLabel>("lbDCBus")->text(), QStringLiteral("540 V"));
        bool connected_at_box = false;
        prompts->answer_next_box([&](const CScriptedPrompts::Box &) {
            connected_at_box = window->is_connected();
            return QMessageBox::Ok;
        });
        sim->close_line();
        QTRY_COMPARE_WITH_TIMEOUT(prompts->boxes.size(), 1, LONG_WAIT_MS);
        STEP(expect_line_error(0, QStringLiteral("Parameter Scanning Error:")));
        QVERIFY(connected_at_box);
        // The box closed: the window lets go of the dead line as on a communication timeout.
        QTRY_VERIFY(!window->is_connected());
        STEP(expect_disconnected());
        STEP(replug_and_connect());
    }

    void unplugged_at_a_connect_attempt_data()
    {
        QTest::addColumn<bool>("during_probe");
        QTest::addColumn<QStringList>("titles");
        // The adapter was pulled while disconnected: the port does not open, and the box says so.
        QTest::newRow("adapter gone") << false << QStringList{QStringLiteral("Serial port not found")};
        // Pulled as the probe's first request arrives: the server's notification, then the
        // command's own error box.
        QTest::newRow("during the probe")
            << true << QStringList{QStringLiteral("Communication Error"), QStringLiteral("Unknown Error")};
    }
    void unplugged_at_a_connect_attempt()
    {
        QFETCH(bool, during_probe);
        QFETCH(QStringList, titles);
        STEP(connect_and_note_device());
        action("actionConnect")->trigger();
        QVERIFY(!window->is_connected());
        if (during_probe) {
            // Pulled before the drive answers anything.
            sim->set_silent(true);
            unplug_after(1, is_read);
        } else {
            sim->close_line();
        }
        for (int i = 0; i < titles.size(); ++i)
            prompts->answer_next_box(i == 0 && during_probe ? QMessageBox::Ok : QMessageBox::Abort);
        action("actionConnect")->trigger();
        join_unplugging();
        QCOMPARE(prompts->boxes.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(prompts->boxes[i].title, titles[i]);
        if (during_probe)
            STEP(expect_line_error(0, QStringLiteral("Reading Error: ")));
        QVERIFY2(prompts->boxes.last().text.contains(QStringLiteral("ttyDRIVE")), qPrintable(prompts->boxes.last().text));
        STEP(expect_disconnected());
        STEP(replug_and_connect());
    }

    void unplugged_during_a_backup()
    {
        STEP(connect_and_note_device());
        const QStringList expected_first = full_backup_of_drive();
        const QString partial = work->path(QStringLiteral("partial.par"));
        // Each backup read is a run of one menu: the line dies in the third menu's.
        STEP(unplug_during_transfer("actionSaveParamsToFile", partial, 3, is_backup_read,
                               QStringLiteral("Parameter Saving exception:")));
        // The chosen file was never written; what was read went under the incomplete name.
        QVERIFY(!QFileInfo::exists(partial));
        const QStringList written = lines_of(CBackupTarget::incomplete_path(partial));
        QVERIFY2(prompts->boxes.first().text.contains(QStringLiteral("were saved to ")), qPrintable(prompts->boxes.first().text));

        STEP(replug_and_connect());
        const QString full = work->path(QStringLiteral("full.par"));
        STEP(run_whole_transfer("actionSaveParamsToFile", full));
        QVERIFY2(prompts->boxes.last().text.startsWith(QStringLiteral("Parameters Saved!\nSuccessed:")),
                 qPrintable(prompts->boxes.last().text));
        const QStringList expected = full_backup_of_drive();
        QCOMPARE(lines_of(full), expected);
        // The incomplete file holds what was read before the line died, true to the drive, and no
        // summary ever claimed it complete.
        QVERIFY2(written.size() < expected_first.size() && written.size() >= 30, qPrintable(written.join(' ')));
        QCOMPARE(written, expected_first.mid(0, written.size()));
    }

    void unplugged_during_a_restore()
    {
        STEP(connect_and_note_device());
        // Records that change every writable plain parameter of the first two menus.
        QStringList records;
        std::vector<std::pair<int, int>> targets;
        for (int row = 0; row < 2; ++row)
            for (const ParamPtr &p : menu(0, row)->param_list)
                if (p->writable() && !p->hex_limit && !p->is_signed && p->minimum != p->maximum) {
                    const int reg = p->register_address();
                    const int value = sim->register_value(1, reg) == p->minimum ? p->maximum : p->minimum;
                    records << QStringLiteral("%1.%2:0x%3").arg(p->menu + 1).arg(p->param).arg(value, 0, 16);
                    targets.emplace_back(reg, value);
                }
        QVERIFY(records.size() > 20);
        const QString path = work->path(QStringLiteral("restore.par"));
        work->write(QStringLiteral("restore.par"), (records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        std::vector<int> before;
        for (const auto &target : targets)
            before.push_back(sim->register_value(1, target.first));

        constexpr int WRITTEN = 12;
        STEP(unplug_during_transfer("actionLoadParamsToDrive", path, WRITTEN, is_write,
                               QStringLiteral("Parameter Loading exception:")));
        // The records up to the unplug reached the drive; the rest did not, and no summary said
        // otherwise.
        for (std::size_t i = 0; i < targets.size(); ++i)
            QCOMPARE(sim->register_value(1, targets[i].first), i < WRITTEN ? targets[i].second : before[i]);

        STEP(replug_and_connect());
        STEP(run_whole_transfer("actionLoadParamsToDrive", path));
        QCOMPARE(prompts->boxes.last().text, QStringLiteral("Parameter Loaded!\nSuccessed:%1\nFaied:0\nSkipped:0\n"
                                                        "Check log file for more infomation")
                                                 .arg(records.size())
                                                 + log_file_line());
        for (const auto &target : targets)
            QCOMPARE(sim->register_value(1, target.first), target.second);
    }
};

QTEST_MAIN(TestUnplug)
#include "tst_unplug.moc"
