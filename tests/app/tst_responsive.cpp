#include "DriveTestSupport.h"
#include "TransferTexts.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace {

// The longest time the event loop went without serving a 10 ms timer: what a user sees as a
// frozen window.
class CLoopWatch
{
public:
    CLoopWatch()
    {
        QObject::connect(&beat, &QTimer::timeout, [this] {
            longest = std::max(longest, since.restart());
            if (on_beat)
                on_beat();
        });
        beat.start(10);
        since.start();
    }
    qint64 longest_gap_ms() const { return longest; }
    // Runs on every beat, on the GUI thread: where a test plays the user during a long command.
    std::function<void()> on_beat;

private:
    QTimer beat;
    QElapsedTimer since;
    qint64 longest = 0;
};

// A bound no healthy run comes near, so that a loaded machine does not fail the test: a window
// frozen for the whole exchange takes seconds.
constexpr qint64 FROZEN_MS = 1000;

} // namespace

// The window stays painted and answers the user while it connects, backs up and restores: the
// exchanges run off the GUI thread behind a progress dialog that can cancel them.
class TestResponsive : public CDriveWindowFixture
{
    Q_OBJECT

    QProgressDialog *shown_progress() const
    {
        auto *dialog = window->findChild<QProgressDialog *>(QStringLiteral("work_progress"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    int frames_with_function(int function) const
    {
        int count = 0;
        for (const CVirtualDrive::Request &r : sim->requests())
            count += r.function == function;
        return count;
    }

    // The project's drive "Main" on node 1 of a virtual drive, not connected yet.
    void open_plant(const QByteArray &timeout)
    {
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(shipped("Tovo200/Tovo200_Parameters_V0003.db")),
                                              std::vector<int>{1});
        sim->start(work->path(QStringLiteral("ttyDRIVE")));
        work->write(QStringLiteral("plant.dpj"), project_text(sim->port_name(), drive_text("Main", "Tovo200", 1, 3))
                                                     .replace("<timeout>0.2<", "<timeout>" + timeout + "<"));
        window->load_project(work->path(QStringLiteral("plant.dpj")));
    }

    // Clicks Cancel of the progress dialog once `ready` holds; true when it did.
    std::shared_ptr<bool> cancel_when(CLoopWatch &watch, std::function<bool()> ready)
    {
        auto clicked = std::make_shared<bool>(false);
        watch.on_beat = [this, clicked, ready] {
            QProgressDialog *dialog = shown_progress();
            if (*clicked || !dialog || !ready())
                return;
            *clicked = true;
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        };
        return clicked;
    }

private slots:
    void initTestCase()
    {
        init_app_resources();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init() { set_up_with_databases(); }
    void cleanup() { tear_down_all(); }

    void connect_to_a_silent_drive()
    {
        open_plant("0.2");
        sim->set_silent(true);
        prompts->answer_next_box(QMessageBox::Abort);
        bool dialog_seen = false;
        CLoopWatch watch;
        watch.on_beat = [&] { dialog_seen = dialog_seen || shown_progress(); };
        action("actionConnect")->trigger();
        qInfo("longest GUI gap while probing a silent drive for 2.4 s: %lld ms", watch.longest_gap_ms());
        QVERIFY2(watch.longest_gap_ms() < FROZEN_MS, qPrintable(QString::number(watch.longest_gap_ms())));
        QVERIFY(dialog_seen);
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->boxes[0].title, QStringLiteral("Connection timeout"));
        // Three probe reads of four attempts each, as before.
        QCOMPARE(int(sim->requests().size()), 12);
        QVERIFY(!window->is_connected());
        QVERIFY(!action("actionConnect")->isChecked());
        QVERIFY(!shown_progress());
    }

    void connect_cancelled()
    {
        // A 10 s timeout: without Cancel this attempt would take two minutes.
        open_plant("10");
        sim->set_silent(true);
        CLoopWatch watch;
        const auto clicked = cancel_when(watch, [this] { return !sim->requests().empty(); });
        QElapsedTimer took;
        took.start();
        action("actionConnect")->trigger();
        qInfo("a cancelled connect returned after %lld ms", took.elapsed());
        QVERIFY(*clicked);
        QVERIFY(prompts->boxes.isEmpty());
        QVERIFY(!window->is_connected());
        QVERIFY(!action("actionConnect")->isChecked());

        // The line is usable again at once: the next attempt connects.
        sim->set_silent(false);
        watch.on_beat = nullptr;
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
    }

    void backup_keeps_the_window_alive()
    {
        open_plant("0.2");
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
        sim->set_baud(9600);
        prompts->answer_next_file(work->path(QStringLiteral("main.par")));
        prompts->answer_next_box(QMessageBox::Ok);
        CLoopWatch watch;
        action("actionSaveParamsToFile")->trigger();
        qInfo("longest GUI gap during a full backup at 9600 baud: %lld ms", watch.longest_gap_ms());
        QVERIFY2(watch.longest_gap_ms() < FROZEN_MS, qPrintable(QString::number(watch.longest_gap_ms())));
        QCOMPARE(prompts->boxes.size(), 1);
        QVERIFY(prompts->boxes[0].text.startsWith(QStringLiteral("Parameters Saved!")));
    }

    void transfer_cancelled_half_way_data()
    {
        QTest::addColumn<bool>("restore");
        // Frames before the cancel: a backup reads a run per request, a menu or half of one.
        QTest::addColumn<int>("cancel_after");
        QTest::newRow("backup") << false << 6;
        QTest::newRow("restore") << true << 20;
    }

    void transfer_cancelled_half_way()
    {
        QFETCH(bool, restore);
        QFETCH(int, cancel_after);
        open_plant("0.2");
        action("actionConnect")->trigger();
        QVERIFY(window->is_connected());
        const QString path = work->path(QStringLiteral("main.par"));
        prompts->answer_next_file(path);
        prompts->answer_next_box(QMessageBox::Ok);
        action("actionSaveParamsToFile")->trigger();
        const QByteArray full = work->read(QStringLiteral("main.par"));
        const int records = full.count('\n');
        QVERIFY(records > 100);
        prompts->boxes.clear();

        sim->set_baud(9600);
        sim->clear_requests();
        const int function = restore ? 6 : 3;
        CLoopWatch watch;
        const auto clicked = cancel_when(watch, [&] { return frames_with_function(function) >= cancel_after; });
        if (restore) {
            prompts->answer_next_file(path);
            prompts->answer_next_box(QMessageBox::Yes);
            prompts->answer_next_box(QMessageBox::Ok);
            action("actionLoadParamsToDrive")->trigger();
        } else {
            prompts->answer_next_file(path);
            prompts->answer_next_box(QMessageBox::Ok);
            action("actionSaveParamsToFile")->trigger();
        }
        QVERIFY(*clicked);
        const int done = frames_with_function(function);
        QVERIFY2(done >= cancel_after && done < records, qPrintable(QString::number(done)));

        const CScriptedPrompts::Box summary = prompts->boxes.last();
        QCOMPARE(summary.icon, QMessageBox::Warning);
        if (restore) {
            QVERIFY2(summary.text.startsWith(QStringLiteral("Restore cancelled!\nSuccessed:%1\n").arg(done)),
                     qPrintable(summary.text));
            QVERIFY(summary.text.endsWith(QStringLiteral("\nThe records after the cancel were not written.")
                                          + log_file_line()));
        } else {
            const QRegularExpressionMatch counts =
                QRegularExpression(QStringLiteral("^Backup cancelled!\nSuccessed:(\\d+)\nFailed:0\n")).match(summary.text);
            QVERIFY2(counts.hasMatch(), qPrintable(summary.text));
            // The earlier backup is kept as it was; the records read so far, each whole, in the
            // order of a full backup, are under a name that says they are incomplete (some of the
            // reads that let the test cancel were poll reads before the transfer took the line).
            const QString part_path = work->path(QStringLiteral("main-incomplete.par"));
            QVERIFY2(summary.text.endsWith(QStringLiteral("\n%1 was left as it was. The %2 parameters read were saved to %3.")
                                               .arg(QDir::toNativeSeparators(path), counts.captured(1),
                                                    QDir::toNativeSeparators(part_path))
                                               + log_file_line()),
                     qPrintable(summary.text));
            QCOMPARE(work->read(QStringLiteral("main.par")), full);
            const QByteArray part = work->read(QStringLiteral("main-incomplete.par"));
            QCOMPARE(part.count('\n'), counts.captured(1).toInt());
            QVERIFY2(part.count('\n') > 0 && part.count('\n') < records, qPrintable(summary.text));
            QVERIFY(full.startsWith(part));
        }
        // The line is free again: polling goes on.
        QVERIFY(window->is_connected());
        sim->set_baud(0);
        const int reads = frames_with_function(3);
        QTRY_VERIFY(frames_with_function(3) > reads + 5);
    }
};

QTEST_MAIN(TestResponsive)
#include "tst_responsive.moc"
