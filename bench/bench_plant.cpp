#include "CommServer.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "VirtualDrive.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

// The plant view's cost on the line: eight drives of the shipped Tovo300 database on one virtual
// line at 19200 baud with line-speed emulation, the first active with a 40-parameter menu and its
// status list polled. One run measures, side by side, the active drive's passes per second with
// the plant view off and on, and how often each other drive's status was read; then again with
// three of the eight silent.
namespace {

using Clock = std::chrono::steady_clock;

constexpr int BAUD = 19200;
constexpr int DRIVES = 8;
constexpr int MENU_PARAMS = 40;
constexpr int SECONDS = 20;

QString database()
{
    return QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo300/Tovo300_Parameters_V0001.db");
}

// Counts, from the drive's side of the line, the passes of the active list (reads of its first
// register) and the status reads of every other node.
class CLineCount
{
public:
    CLineCount(CVirtualDrive &sim, int first_register) : first(first_register)
    {
        sim.set_request_observer([this](const CVirtualDrive::Request &r) {
            std::lock_guard<std::mutex> guard(lock);
            if (r.function != 3)
                ++writes;
            else if (r.node == 1 && r.reg == first)
                ++passes;
            else if (r.node != 1 && r.reg == CPlantReading::FIRST_REGISTER)
                ++status_reads[r.node];
        });
    }
    void reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        passes = 0;
        status_reads.clear();
    }
    int pass_count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return passes;
    }
    int reads_of(int node)
    {
        std::lock_guard<std::mutex> guard(lock);
        return status_reads[node];
    }
    int write_count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return writes;
    }

private:
    const int first;
    std::mutex lock;
    int passes = 0;
    int writes = 0;
    std::map<int, int> status_reads;
};

// The answering drives' slowest refresh and the plant reads' answers, counted by the GUI side.
struct Refreshes
{
    std::mutex lock;
    std::map<int, std::vector<Clock::time_point>> answers;
};

void BM_PlantView(benchmark::State &state)
{
    const int silent = int(state.range(0));
    CDrive drive_item(QStringLiteral("Tovo300"), 1, 1, QStringLiteral("Bench"));
    QStringList errors;
    load_drive_from_database(drive_item, database(), QStringLiteral("En"), [&errors](const QString &e) { errors << e; });
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join('\n').toStdString());

    std::vector<int> nodes;
    for (int node = 1; node <= DRIVES; ++node)
        nodes.push_back(node);
    CVirtualDrive sim(load_sim_parameters(database()), nodes);
    sim.set_baud(BAUD);
    sim.start();
    for (int node = DRIVES - silent + 1; node <= DRIVES; ++node)
        sim.set_silent(true, node);
    CSerialPort port;
    port.set_port(sim.device_path());
    port.set_baudrate(BAUD);
    port.set_timeout(0.1);
    port.open();
    CCommServer server(port);
    server.set_terminal_echo(false);
    server.start();
    server.learn_read_limits(1, CCommServer::database_registers(drive_item));

    // The menu shown: the first 40 parameters of the menus in order, then the status list.
    ParamList poll_list;
    for (int row = 0; row < drive_item.database_menu_count() && int(poll_list.size()) < MENU_PARAMS; ++row)
        for (const ParamPtr &p : drive_item.menu_at(row)->param_list)
            if (int(poll_list.size()) < MENU_PARAMS)
                poll_list.push_back(p);
    for (const ParamPtr &p : drive_item.status_poll_list)
        poll_list.push_back(p);
    CLineCount count(sim, poll_list.front()->register_address());
    Refreshes refreshes;
    QObject context;
    QObject::connect(
        &server, &CCommServer::plant_reading_signal, &context,
        [&refreshes](const CPlantReading &r) {
            if (r.status != CCommInterface::STATUS_OK)
                return;
            std::lock_guard<std::mutex> guard(refreshes.lock);
            refreshes.answers[r.address].push_back(Clock::now());
        },
        Qt::DirectConnection);

    server.on_start_list_poll(1, poll_list);
    const auto measure = [&](bool plant) {
        server.set_plant_drives(plant ? nodes : std::vector<int>());
        // Settled: the plant reads started (or ended), and the silent drives asked at their longest
        // wait, as they are after the first minute of a connection.
        std::this_thread::sleep_for(plant && silent > 0 ? std::chrono::milliseconds(2 * CPlantSchedule::LONGEST_BACK_OFF_MS)
                                                        : std::chrono::milliseconds(3000));
        count.reset();
        {
            std::lock_guard<std::mutex> guard(refreshes.lock);
            refreshes.answers.clear();
        }
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(SECONDS));
        return std::chrono::duration<double>(Clock::now() - start).count();
    };

    for (auto _ : state) {
        const double off_time = measure(false);
        const double off_passes = count.pass_count() / off_time;
        const double on_time = measure(true);
        const double on_passes = count.pass_count() / on_time;
        double slowest = 1e9;
        double longest_gap = 0;
        {
            std::lock_guard<std::mutex> guard(refreshes.lock);
            for (int node = 2; node <= DRIVES - silent; ++node) {
                const auto &times = refreshes.answers[node];
                slowest = std::min(slowest, double(times.size()) / on_time);
                for (std::size_t k = 1; k < times.size(); ++k)
                    longest_gap = std::max(longest_gap, std::chrono::duration<double>(times[k] - times[k - 1]).count());
            }
        }
        int silent_reads = 0;
        for (int node = DRIVES - silent + 1; node <= DRIVES; ++node)
            silent_reads += count.reads_of(node);
        state.SetIterationTime(on_time + off_time);
        state.counters["active_passes_per_s_off"] = off_passes;
        state.counters["active_passes_per_s_on"] = on_passes;
        state.counters["active_drop_pct"] = 100.0 * (1.0 - on_passes / off_passes);
        state.counters["slowest_refresh_per_s"] = slowest;
        state.counters["longest_refresh_gap_s"] = longest_gap;
        state.counters["silent_asks_per_min"] = silent > 0 ? silent_reads * 60.0 / on_time / silent : 0.0;
        state.counters["writes"] = count.write_count();
    }
    server.on_hold_list_poll();
}

} // namespace

BENCHMARK(BM_PlantView)->Arg(0)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
