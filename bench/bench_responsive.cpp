/*
 * Measures how long the GUI thread's event loop is held up by two actions of the real main window,
 * with the virtual drive running in the same process. CWindowOnLine prepares the database, the
 * drive, the project and the window. A CStallMeter is then started just before the action is
 * triggered and read just after, so the set-up does not count as a stall. The result is the
 * longest_stall_ms counter; the benchmark's own time also includes the set-up.
 */
#include "Drive.h"
#include "SimParameter.h"
#include "TovoSoftMainWindow.h"
#include "BenchPrompts.h"
#include "VirtualDrive.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

// How long the window's event loop goes without turning while it connects to a silent drive and
// while it backs up the largest shipped database over a 9600 baud line: the stall a user sees.
namespace {

const QString TYPE = QStringLiteral("Tovo300");
constexpr int VERSION = 1;

// The longest gap between two turns of a 5 ms timer while it lives.
class CStallMeter
{
public:
    CStallMeter()
    {
        // restart() returns the milliseconds since the last beat and starts counting again. Beats
        // at 5, 10 and 250 ms give gaps of 5, 5 and 240, so longest becomes 240. A gap is counted
        // only when the beat that ends it fires, and a smooth loop reads about 5, not 0.
        QObject::connect(&beat, &QTimer::timeout, [this] { longest = std::max(longest, since.restart()); });
        beat.start(5);
        since.start();
    }
    double longest_ms() const { return double(longest); }

private:
    QTimer beat;
    QElapsedTimer since;
    qint64 longest = 0;
};

// The window with a project of one Tovo300 drive on node 1 of an in-process virtual drive.
class CWindowOnLine
{
public:
    // The timeout is text in seconds, put into the project's XML unchanged.
    explicit CWindowOnLine(const QByteArray &timeout)
    {
        QDir::setCurrent(dir.path());
        // The version is padded to four digits: 1 gives Tovo300_Parameters_V0001.db.
        const QString db = QStringLiteral(TOVO_RUN_DIR "/DBFiles/%1/%1_Parameters_V%2.db")
                               .arg(TYPE)
                               .arg(VERSION, 4, 10, QLatin1Char('0'));
        QDir().mkpath(QStringLiteral("DBFiles/") + TYPE);
        // The virtual drive reads the shipped file and the working directory gets a copy, so both
        // sides have the same parameters.
        QFile::copy(db, QStringLiteral("DBFiles/%1/%1_Parameters_V%2.db").arg(TYPE).arg(VERSION, 4, 10, QLatin1Char('0')));
        sim = std::make_unique<CVirtualDrive>(load_sim_parameters(db), std::vector<int>{1});
        sim->start(dir.filePath(QStringLiteral("ttyBENCH")));
        // Composed after the drive has started, as it needs the name of its port.
        const QByteArray project = "<TovoSoftProject version=\"3\"><comm_port type=\"serial\"><port>"
            + sim->port_name().toUtf8()
            + "</port><baud>9600</baud><stopbits>1</stopbits><parity>N</parity><timeout>" + timeout
            + "</timeout></comm_port><drives><drive name=\"Bench\"><type>" + TYPE.toUtf8()
            + "</type><address>1</address><db_version>1</db_version></drive></drives></TovoSoftProject>";
        QFile file(dir.filePath(QStringLiteral("bench.dpj")));
        file.open(QIODevice::WriteOnly);
        file.write(project);
        file.close();
        // The backup benchmark opens this same path afterwards to count what was written.
        prompts->save_path = dir.filePath(QStringLiteral("bench.par"));
        window = std::make_unique<CTovoSoftMainWindow>(CMainWindowOptions{prompts, QStringLiteral("en_US")});
        std::ostringstream sink;
        std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
        // The active drive is asked for only if loading succeeded. There is no return before
        // std::cout gets its buffer back, since sink ends with the constructor.
        if (!window->load_project(file.fileName()) || !window->get_active_drive())
            failure = "the project did not load: " + prompts->said.join(QStringLiteral("; ")).toStdString();
        std::cout.rdbuf(old);
        window->show();
    }
    ~CWindowOnLine()
    {
        // The window goes before the drive, so that the line still has its other end while the
        // window shuts down.
        window.reset();
        sim.reset();
        QDir::setCurrent(old_dir);
    }

    bool ready(benchmark::State &state) const
    {
        if (failure.empty())
            return true;
        state.SkipWithError(failure.c_str());
        return false;
    }
    // The name must match the action's object name exactly: findChild gives null otherwise, and
    // the callers use the result at once.
    QAction *action(const char *name) const { return window->findChild<QAction *>(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QString old_dir = QDir::currentPath();
    std::unique_ptr<CVirtualDrive> sim;
    std::shared_ptr<CBenchPrompts> prompts = std::make_shared<CBenchPrompts>();
    std::unique_ptr<CTovoSoftMainWindow> window;
    std::string failure;
};

// Three probe reads of four attempts, each waiting the port's whole 1 s timeout.
void BM_StallConnectToSilentDrive(benchmark::State &state)
{
    for (auto _ : state) {
        CWindowOnLine line("1.0");
        if (!line.ready(state))
            return;
        // Silenced only once the window is ready, so that just the connecting meets the silence.
        line.sim->set_silent(true);
        CStallMeter meter;
        line.action("actionConnect")->trigger();
        // The waits add up to about 12 s (3 x 4 x 1 s). A window that keeps turning its loop
        // meanwhile reads far below 12000.
        state.counters["longest_stall_ms"] = meter.longest_ms();
        // A connection would mean that the stall was not measured against a silent drive.
        if (line.window->is_connected())
            state.SkipWithError("connected to a silent drive");
    }
}
// One pass is enough for a run of many seconds. Real time is used because waiting on the line
// takes hardly any CPU time.
BENCHMARK(BM_StallConnectToSilentDrive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StallFullBackupAt9600(benchmark::State &state)
{
    for (auto _ : state) {
        CWindowOnLine line("0.2");
        if (!line.ready(state))
            return;
        line.action("actionConnect")->trigger();
        if (!line.window->is_connected()) {
            state.SkipWithError("could not connect");
            return;
        }
        // Set after connecting, so that this call slows the backup and not the connection.
        line.sim->set_baud(9600);
        CStallMeter meter;
        line.action("actionSaveParamsToFile")->trigger();
        state.counters["longest_stall_ms"] = meter.longest_ms();
        QFile backup(line.prompts->save_path);
        backup.open(QIODevice::ReadOnly);
        // Counts line ends, whatever the lines hold. A backup that was not written gives 0, which
        // shows that the stall beside it means nothing.
        state.counters["records"] = double(backup.readAll().count('\n'));
    }
}
BENCHMARK(BM_StallFullBackupAt9600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
