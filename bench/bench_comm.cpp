#include "BackupFile.h"
#include "BackupTarget.h"
#include "CommServer.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "Menu.h"
#include "ModbusRTUComm.h"
#include "ParamCompare.h"
#include "ParamSet.h"
#include "Parameter.h"
#include "RunPlanner.h"
#include "SerialPort.h"
#include "VirtualDrive.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

// The communication server against the virtual drive on a pseudo-terminal: what the poll loop
// costs on top of the bare transport, and how close a backup and a restore come to the wire time
// of their exchanges plus their pauses.
namespace {

using Clock = std::chrono::steady_clock;

constexpr double BITS_PER_CHARACTER = 11.0;
constexpr int READ_CHARACTERS = 8 + 7;
constexpr int WRITE_CHARACTERS = 8 + 8;
constexpr int POLL_RECORDS = 50;
constexpr int POLL_PASSES = 10;

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Frame arrival times as the drive sees them, and a wait for the n-th frame.
class CFrameClock
{
public:
    explicit CFrameClock(CVirtualDrive &drive)
    {
        drive.set_request_observer([this](const CVirtualDrive::Request &) {
            std::lock_guard<std::mutex> guard(lock);
            ++count;
            if (count == mark)
                mark_time = Clock::now();
            if (count >= awaited)
                arrived.notify_all();
        });
    }

    std::size_t frames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
    // The time at which frame number `frame` (counted from the drive's start) arrives.
    Clock::time_point time_of(std::size_t frame)
    {
        std::unique_lock<std::mutex> guard(lock);
        mark = frame;
        awaited = frame;
        mark_time = Clock::time_point();
        if (!arrived.wait_for(guard, std::chrono::seconds(30), [this] { return count >= awaited; }))
            throw std::runtime_error("the drive stopped receiving frames");
        if (mark_time == Clock::time_point())
            throw std::runtime_error("the frame came before it was awaited");
        return mark_time;
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::size_t count = 0;
    std::size_t mark = 0;
    std::size_t awaited = ~std::size_t(0);
    Clock::time_point mark_time;
};

// The server polls `poll_list` for `passes` passes of `frames_per_pass` frames each, timed from the
// first frame of the second pass on, so that the taking of the list is not in the figure; then the
// poll is held. Returns the seconds of those passes.
double time_poll_passes(CCommServer &server, CFrameClock &frame_clock, const ParamList &poll_list,
                        std::size_t frames_per_pass, int passes)
{
    const std::size_t first = frame_clock.frames() + 1;
    server.on_start_list_poll(1, poll_list);
    const auto begin = frame_clock.time_of(first + frames_per_pass);
    const auto end = frame_clock.time_of(first + frames_per_pass * std::size_t(passes + 1));
    server.on_hold_list_poll();
    while (!server.pollHeld())
        QThread::msleep(1);
    return seconds_between(begin, end);
}

// Issue: the poll loop's own cost. One iteration reads the 50 records POLL_PASSES times with the
// bare transport, back to back and then with the loop's pause after each pass, and lets the server
// poll them for POLL_PASSES passes, timed from the first read of a pass to the first read of the
// pass POLL_PASSES later.
void BM_PollLoopOverhead(benchmark::State &state)
{
    std::vector<SimParameter> parameters;
    ParamList poll_list;
    for (int param = 0; param < POLL_RECORDS; ++param) {
        parameters.push_back(SimParameter{0, param, param, 0, 1000, false, 0, false, QString(), 0});
        auto record = std::make_shared<CParameter>(nullptr);
        record->menu = 0;
        record->param = param;
        poll_list.push_back(record);
    }
    CVirtualDrive drive(parameters, {1});
    drive.start();
    CSerialPort port;
    port.set_port(drive.device_path());
    // The line is instant; the rate sets only the silence the transport waits for after each
    // reply, the shortest there is above 19200 baud.
    port.set_baudrate(115200);
    port.set_timeout(1.0);
    port.open();
    CModbusRTUComm transport(port);
    CFrameClock frame_clock(drive);
    CCommServer server(port);
    server.start();

    // The bare transport on this thread, while the server idles without a list.
    const auto transport_passes = [&](bool pause) {
        const auto start = Clock::now();
        for (int pass = 0; pass < POLL_PASSES; ++pass) {
            for (const ParamPtr &record : poll_list) {
                if (transport.ReadParam(1, record->wire_menu(), record->param).status != CCommInterface::STATUS_OK)
                    throw std::runtime_error("transport read failed");
            }
            if (pause)
                QThread::msleep(CCommServer::PASS_PAUSE_MS);
        }
        return seconds_between(start, Clock::now());
    };

    double back_to_back = 0;
    double with_pauses = 0;
    double polled = 0;
    // Each iteration's own comparison: a burst of other work on the machine spoils a few of
    // them, not the median.
    std::vector<double> ratios;
    for (auto _ : state) {
        back_to_back += transport_passes(false);
        const double paused = transport_passes(true);
        with_pauses += paused;

        const double server_time = time_poll_passes(server, frame_clock, poll_list, POLL_RECORDS, POLL_PASSES);
        state.SetIterationTime(server_time);
        polled += server_time;
        ratios.push_back(server_time / paused);
    }
    const double reads = double(POLL_RECORDS) * POLL_PASSES * double(state.iterations());
    const double passes = double(POLL_PASSES) * double(state.iterations());
    const double read_time = back_to_back / reads;
    std::sort(ratios.begin(), ratios.end());
    state.counters["transport_reads_per_s"] = reads / back_to_back;
    state.counters["transport_paused_reads_per_s"] = reads / with_pauses;
    state.counters["server_reads_per_s"] = reads / polled;
    // Against the same passes of the bare transport with the same pause, in the same iteration.
    state.counters["overhead_pct_median"] = 100.0 * (ratios[ratios.size() / 2] - 1.0);
    state.counters["overhead_pct"] = 100.0 * (polled / with_pauses - 1.0);
    // Against back-to-back reads plus a pause of exactly 5 ms: the pause's own lateness on this
    // host counts as overhead here.
    state.counters["overhead_pct_nominal_pause"] =
        100.0 * (polled / (passes * (POLL_RECORDS * read_time + CCommServer::PASS_PAUSE_MS / 1000.0)) - 1.0);
}

// Issue: a full backup and restore of the largest shipped database with line-speed emulation,
// compared with the wire time of the same exchanges plus the transfers' pauses.
struct CTransferRig
{
    explicit CTransferRig(int line_baud = 115200)
        : BAUD(line_baud)
        , drive_item(QStringLiteral("Tovo300"), 1, 1, QStringLiteral("Bench"))
        , sim(load_sim_parameters(database()), {1})
        , server(port)
    {
        QStringList errors;
        load_drive_from_database(drive_item, database(), QStringLiteral("En"),
                                 [&errors](const QString &error) { errors << error; });
        if (!errors.isEmpty())
            throw std::runtime_error(errors.join('\n').toStdString());
        sim.set_baud(BAUD);
        sim.start();
        port.set_port(sim.device_path());
        port.set_baudrate(BAUD);
        port.set_timeout(1.0);
        port.open();
        server.start();
        // Connected: the thread polls the status registers and waits for the line meanwhile.
        server.on_start_list_poll(1, drive_item.status_poll_list);
    }

    static QString database() { return QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo300/Tovo300_Parameters_V0001.db"); }
    QString backup_path() const { return dir.filePath(QStringLiteral("bench.par")); }

    // A backup into backup_path(), for the records it holds.
    void back_up()
    {
        CBackupTarget target(backup_path());
        if (!server.on_save_all_params_requested(target, drive_item).complete())
            throw std::runtime_error("the backup did not read every record");
    }

    // The records of the backup file: one exchange each, in a backup and in a restore, when
    // the drive answers every one of them at the first attempt.
    int backup_records() const
    {
        QFile file(backup_path());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the backup file");
        return int(file.readAll().count('\n'));
    }

    // Runs one transfer per iteration and sets its time against the wire time of its exchanges
    // plus its pauses. `transfer` returns the pauses in seconds.
    template<class Transfer>
    void measure(benchmark::State &state, int characters, Transfer transfer)
    {
        const double gap = std::chrono::duration<double>(CModbusRTUComm(port).frame_gap()).count();
        double taken = 0;
        double bound = 0;
        double gaps = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            const double pauses = transfer();
            const double seconds = seconds_between(start, Clock::now());
            const int exchanges = backup_records();
            state.SetIterationTime(seconds);
            taken += seconds;
            bound += double(exchanges) * characters * BITS_PER_CHARACTER / BAUD + pauses;
            gaps += exchanges * gap;
            state.counters["exchanges"] = exchanges;
        }
        // The characters alone, and with the silence of 3.5 characters (1.75 ms above 19200 baud)
        // that must follow every RTU frame before the next request.
        state.counters["ratio_to_bound"] = taken / bound;
        state.counters["ratio_to_bound_with_gaps"] = taken / (bound + gaps);
    }

    const int BAUD;
    QTemporaryDir dir;
    CDrive drive_item;
    CVirtualDrive sim;
    CSerialPort port;
    CCommServer server;
};

void BM_Backup(benchmark::State &state)
{
    CTransferRig rig;
    rig.measure(state, READ_CHARACTERS, [&rig] {
        rig.back_up();
        return rig.drive_item.rowCount() * CCommServer::TRANSFER_PAUSE_MS / 1000.0;
    });
}

void BM_Restore(benchmark::State &state)
{
    CTransferRig rig;
    rig.back_up();
    const int records = rig.backup_records();
    rig.measure(state, WRITE_CHARACTERS, [&rig, records] {
        QFile file(rig.backup_path());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open the backup file");
        rig.server.on_load_all_params_requested(BackupFile::read(file));
        return (records / CCommServer::RESTORE_PAUSE_EVERY) * CCommServer::TRANSFER_PAUSE_MS / 1000.0;
    });
}

// Issue: a compare of the drive with the project, the drive read in full at line speed, against
// the wire time of the reads (the compare read makes no pauses).
void BM_CompareDriveWithProject(benchmark::State &state)
{
    CTransferRig rig;
    // The backup file only counts the reads; the compare makes the same ones.
    rig.back_up();
    std::size_t differences = 0;
    rig.measure(state, READ_CHARACTERS, [&rig, &differences] {
        const CCommServer::ReadOutcome read = rig.server.read_params(CCommServer::backup_plan(rig.drive_item));
        if (!read.failed.empty() || read.cancelled)
            throw std::runtime_error("the compare read did not read every parameter");
        const auto rows = compare_sets(CParamSet::from_drive_read(read, QStringLiteral("drive")),
                                       CParamSet::project_values(rig.drive_item, QStringLiteral("project")),
                                       rig.drive_item);
        differences = rows.size() - std::size_t(count_rows(rows).same);
        return 0.0;
    });
    state.counters["differences"] = double(differences);
}

// Issue: the project's values of the largest shipped database against its defaults, no line.
void BM_CompareProjectWithDefaults(benchmark::State &state)
{
    CDrive drive(QStringLiteral("Tovo300"), 1, 1, QStringLiteral("Bench"));
    QStringList errors;
    load_drive_from_database(drive, CTransferRig::database(), QStringLiteral("En"),
                             [&errors](const QString &error) { errors << error; });
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join('\n').toStdString());
    // Every tenth parameter off its default, so that the rows carry two texts.
    int k = 0;
    for (const ParamList &menu : CCommServer::backup_plan(drive))
        for (const ParamPtr &p : menu)
            if (k++ % 10 == 0)
                p->value = p->default_value == p->minimum ? p->maximum : p->minimum;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto compared = compare_sets(CParamSet::project_values(drive, QStringLiteral("project")),
                                           CParamSet::defaults(drive, QStringLiteral("defaults")), drive);
        rows = compared.size();
        benchmark::DoNotOptimize(compared.data());
    }
    state.counters["rows"] = double(rows);
}

// Issue: reads by runs. How the server reads a list: as it did before runs (a server that learned
// nothing), by the runs learned at connect, or learned from a drive that allows single reads only.
enum ReadMode { SINGLE_READS = 0, LEARNED_RUNS = 1, STRICT_DRIVE = 2 };

void learn_unless_single(CCommServer &server, CVirtualDrive &drive, int mode, const std::set<int> &registers)
{
    if (mode == STRICT_DRIVE)
        drive.set_max_read(1);
    if (mode != SINGLE_READS)
        server.learn_read_limits(1, registers);
}

// A 40-parameter menu and the status list polled by the server at line speed, timed from the
// first frame of a pass to the first frame RUN_PASSES passes later.
void BM_PollPassRuns(benchmark::State &state)
{
    constexpr int MENU = 40;
    constexpr int RUN_PASSES = 5;
    const int baud = int(state.range(0));
    const int mode = int(state.range(1));
    std::vector<SimParameter> parameters;
    ParamList poll_list;
    for (int param = 0; param < MENU; ++param) {
        parameters.push_back(SimParameter{0, param, param, 0, 1000, false, 0, false, QString(), 0});
        auto record = std::make_shared<CParameter>(nullptr);
        record->menu = 0;
        record->param = param;
        poll_list.push_back(record);
    }
    for (int reg = CVirtualDrive::STATUS_WORD; reg <= CVirtualDrive::OUTPUT_CURRENT; ++reg) {
        auto record = std::make_shared<CParameter>(nullptr);
        record->menu = -1;
        record->param = reg;
        poll_list.push_back(record);
    }
    std::set<int> registers;
    std::vector<CRunPlanner::Item> items;
    for (const ParamPtr &record : poll_list) {
        registers.insert(record->register_address());
        items.push_back({record->register_address(), true});
    }
    CVirtualDrive drive(parameters, {1});
    drive.set_baud(baud);
    drive.start();
    CSerialPort port;
    port.set_port(drive.device_path());
    port.set_baudrate(baud);
    port.set_timeout(1.0);
    port.open();
    CCommServer server(port);
    server.start();
    learn_unless_single(server, drive, mode, registers);
    CFrameClock frame_clock(drive);

    const std::vector<ReadRun> runs = CRunPlanner(server.read_limits(), registers).plan(items);
    int characters = 0;
    for (const ReadRun &run : runs)
        characters += 8 + CModbusRTUComm::EXCEPTION_REPLY_LENGTH + 2 * run.count;
    const std::size_t frames = runs.size();
    double polled = 0;
    for (auto _ : state) {
        const double seconds = time_poll_passes(server, frame_clock, poll_list, frames, RUN_PASSES);
        state.SetIterationTime(seconds);
        polled += seconds;
    }
    const double passes_per_s = RUN_PASSES * double(state.iterations()) / polled;
    const double wire = characters * BITS_PER_CHARACTER / baud;
    state.counters["frames_per_pass"] = double(frames);
    state.counters["passes_per_s"] = passes_per_s;
    state.counters["wire_fraction"] = passes_per_s * wire;
    // The poll loop's own pause after each pass, which no read can shorten.
    state.counters["wire_fraction_with_pause"] = passes_per_s * (wire + CCommServer::PASS_PAUSE_MS / 1000.0);
}

// A full backup of Tovo300 V1 at 9600 baud; after the learning the file is compared with a
// backup by single reads made before it.
void BM_BackupRuns(benchmark::State &state)
{
    const int mode = int(state.range(0));
    CTransferRig rig(9600);
    QByteArray single;
    const auto written = [&rig] {
        QFile file(rig.backup_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    if (mode != SINGLE_READS) {
        rig.back_up();
        single = written();
        learn_unless_single(rig.server, rig.sim, mode, CCommServer::database_registers(rig.drive_item));
    }
    double taken = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        rig.back_up();
        const double seconds = seconds_between(start, Clock::now());
        state.SetIterationTime(seconds);
        taken += seconds;
    }
    state.counters["records"] = rig.backup_records();
    state.counters["same_file_as_single_reads"] = mode == SINGLE_READS ? 1.0 : double(written() == single);
    state.counters["largest_run"] = rig.server.read_limits().largest_run;
}

} // namespace

BENCHMARK(BM_PollPassRuns)
    ->ArgsProduct({{9600, 115200}, {SINGLE_READS, LEARNED_RUNS, STRICT_DRIVE}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupRuns)
    ->DenseRange(SINGLE_READS, STRICT_DRIVE)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareProjectWithDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareDriveWithProject)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollLoopOverhead)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
