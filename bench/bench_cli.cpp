#include "Drive.h"
#include "DriveDatabase.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

// tovoctl as a script runs it: the built program backs up the largest shipped database from the
// virtual drive at 9600 baud, start-up, database and probe read included.
namespace {

using Clock = std::chrono::steady_clock;

constexpr int BAUD = 9600;
constexpr double BITS_PER_CHARACTER = 11.0;
// A read: request and reply.
constexpr int READ_CHARACTERS = 8 + 7;
// The backup's pause after each row (CCommServer::TRANSFER_PAUSE_MS).
constexpr double MENU_PAUSE_S = 0.050;
const QString TYPE = QStringLiteral("Tovo300");
const QString DATABASE = QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo300/Tovo300_Parameters_V0001.db");

// The backup pauses after each row of the drive: its menus and its status menu.
int backup_rows()
{
    CDrive layout(TYPE, 1, 1);
    QStringList errors;
    load_drive_from_database(layout, DATABASE, QStringLiteral("En"), [&errors](const QString &e) { errors << e; });
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join('\n').toStdString());
    return layout.rowCount();
}

void BM_TovoctlBackup(benchmark::State &state)
{
    const std::vector<SimParameter> parameters = load_sim_parameters(DATABASE);
    CVirtualDrive drive(parameters, {1});
    drive.set_baud(BAUD);
    // Single reads, whose frames and pauses the bound below counts; reads by runs are measured in
    // bench_comm.
    drive.set_max_read(1);
    drive.start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.par"));
    const int rows = backup_rows();
    double taken = 0;
    double bound = 0;
    for (auto _ : state) {
        drive.clear_requests();
        QProcess ctl;
        ctl.setWorkingDirectory(dir.path());
        const auto start = Clock::now();
        ctl.start(QStringLiteral(TOVO_RUN_DIR "/tovoctl"),
                  {QStringLiteral("backup"), QStringLiteral("1"), file, QStringLiteral("--port"), drive.device_path(),
                   QStringLiteral("--baud"), QString::number(BAUD), QStringLiteral("--type"), TYPE,
                   QStringLiteral("--db-version"), QStringLiteral("1"), QStringLiteral("--timeout"), QStringLiteral("1")});
        if (!ctl.waitForFinished(600000) || ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0)
            throw std::runtime_error("tovoctl backup failed: " + ctl.readAllStandardError().toStdString());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Every frame the drive received is a read it answered at the first attempt (the probe
        // read included): one exchange each.
        const auto exchanges = double(drive.requests().size());
        QFile saved(file);
        if (!saved.open(QIODevice::ReadOnly))
            throw std::runtime_error("no backup file");
        state.counters["records"] = double(saved.readAll().count('\n'));
        state.counters["exchanges"] = exchanges;
        taken += seconds;
        bound += exchanges * READ_CHARACTERS * BITS_PER_CHARACTER / BAUD + rows * MENU_PAUSE_S;
    }
    state.counters["bound_s"] = bound / double(state.iterations());
    state.counters["ratio_to_bound"] = taken / bound;
}

} // namespace

BENCHMARK(BM_TovoctlBackup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
