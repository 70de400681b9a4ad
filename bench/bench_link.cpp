#include "BusScan.h"
#include "Crc.h"
#include "IdentityRead.h"
#include "ModbusRTUComm.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "VirtualDrive.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Read and write exchanges of the transport against the virtual drive on a pseudo-terminal:
// on an instant line (what the software costs) and with the line speed emulated (how close the
// exchange rate comes to what the wire allows).
namespace {

constexpr double BITS_PER_CHARACTER = 11.0;
constexpr int READ_CHARACTERS = 8 + 7;
constexpr int WRITE_CHARACTERS = 8 + 8;
constexpr int REFUSAL_CHARACTERS = 8 + 5;
// The port timeout of the refusal benchmarks: what a refused call cost while every attempt waited
// for it.
constexpr double REFUSAL_TIMEOUT = 0.1;
// The poll list of BM_PollPass: parameters 0 to 39 of the first menu; the drive lacks every eighth.
constexpr int POLL_LIST_LENGTH = 40;
constexpr int POLL_REFUSED_EVERY = 8;

std::vector<SimParameter> one_parameter()
{
    return {SimParameter{0, 5, 1000, 0, 5000, false, 0, false, QString(), 0}};
}

std::vector<SimParameter> poll_list_parameters()
{
    std::vector<SimParameter> parameters;
    for (int param = 0; param < POLL_LIST_LENGTH; ++param) {
        if (param % POLL_REFUSED_EVERY != POLL_REFUSED_EVERY - 1)
            parameters.push_back(SimParameter{0, param, param, 0, 5000, false, 0, false, QString(), 0});
    }
    return parameters;
}

struct Line
{
    explicit Line(int baud, double timeout = 1.0, std::vector<SimParameter> parameters = one_parameter())
        : drive(std::move(parameters), std::vector<int>{1})
    {
        drive.set_baud(baud);
        drive.start();
        port.set_port(drive.device_path());
        port.set_baudrate(baud > 0 ? baud : 115200);
        port.set_timeout(timeout);
        port.open();
    }

    CVirtualDrive drive;
    CSerialPort port;
    CModbusRTUComm transport{port};
};

void report_rate(benchmark::State &state, std::chrono::steady_clock::time_point start, int baud, int characters,
                 std::chrono::microseconds frame_gap)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(state.iterations()) / seconds;
    state.counters["exchanges_per_s"] = rate;
    if (baud > 0) {
        const double wire = BITS_PER_CHARACTER * characters / baud;
        const double gap = std::chrono::duration<double>(frame_gap).count();
        state.counters["wire_fraction"] = rate * wire;
        // With the silence that must follow each reply before the next request (RTU framing).
        state.counters["wire_fraction_with_gap"] = rate * (wire + gap);
    }
}

template <typename Exchange>
void run_exchanges(benchmark::State &state, int baud, int characters, Exchange exchange)
{
    Line line(baud);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const CommResult result = exchange(line.transport);
        if (result.status != CCommInterface::STATUS_OK) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(result.value);
    }
    report_rate(state, start, baud, characters, line.transport.frame_gap());
}

// A call that the drive refuses: one attempt, the request and a 5-byte exception reply (a
// refusal is definite). bound_ms is the most it may take: the wire time of request and reply plus
// 1 ms, or 0.5 ms on an instant line.
template <typename Exchange>
void run_refusals(benchmark::State &state, int expected_status, Exchange exchange)
{
    const int baud = int(state.range(0));
    Line line(baud, REFUSAL_TIMEOUT);
    const std::uint64_t frames_before = line.drive.counters().frames;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const CommResult result = exchange(line.transport);
        if (result.status != expected_status) {
            state.SkipWithError("the call did not end with the refusal");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double calls = double(state.iterations());
    const double attempt_bound = baud > 0 ? BITS_PER_CHARACTER * REFUSAL_CHARACTERS / baud + 1e-3 : 0.5e-3;
    state.counters["call_ms"] = 1e3 * seconds / calls;
    state.counters["bound_ms"] = 1e3 * attempt_bound;
    state.counters["ratio_to_bound"] = seconds / calls / attempt_bound;
    state.counters["frames_per_call"] = double(line.drive.counters().frames - frames_before) / calls;
}

void BM_RefusedRead(benchmark::State &state)
{
    // The drive has no parameter 99: exception 2.
    run_refusals(state, CCommInterface::STATUS_NOT_EXIST,
                 [](CModbusRTUComm &transport) { return transport.ReadParam(1, 1, 99); });
}

void BM_RefusedWrite(benchmark::State &state)
{
    // Above the parameter's maximum of 5000: exception 0x21.
    run_refusals(state, CCommInterface::STATUS_RANGE_EXCEED,
                 [](CModbusRTUComm &transport) { return transport.WriteParam(1, 1, 5, 6000, true); });
}

// One pass of a poll list of 40 parameters, 5 of which the drive refuses, at a port timeout of
// 0.1 s. wire_fraction: the passes per second times the wire time of a pass (35 reads, and a
// request and its exception reply for each refused one).
void BM_PollPass(benchmark::State &state)
{
    const int baud = int(state.range(0));
    Line line(baud, REFUSAL_TIMEOUT, poll_list_parameters());
    const int refused = POLL_LIST_LENGTH / POLL_REFUSED_EVERY;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int good = 0;
        for (int param = 0; param < POLL_LIST_LENGTH; ++param) {
            const CommResult result = line.transport.ReadParam(1, 1, param);
            good += result.status == CCommInterface::STATUS_OK && result.value == param;
        }
        if (good != POLL_LIST_LENGTH - refused) {
            state.SkipWithError("a pass did not read every parameter the drive has");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double passes_per_s = double(state.iterations()) / seconds;
    state.counters["passes_per_s"] = passes_per_s;
    if (baud > 0) {
        const int characters = (POLL_LIST_LENGTH - refused) * READ_CHARACTERS
            + refused * REFUSAL_CHARACTERS;
        state.counters["wire_fraction"] = passes_per_s * BITS_PER_CHARACTER * characters / baud;
    }
}

void BM_Read(benchmark::State &state)
{
    run_exchanges(state, int(state.range(0)), READ_CHARACTERS,
                  [](CModbusRTUComm &transport) { return transport.ReadParam(1, 1, 5); });
}

void BM_Write(benchmark::State &state)
{
    int value = 0;
    run_exchanges(state, int(state.range(0)), WRITE_CHARACTERS, [&value](CModbusRTUComm &transport) {
        value = (value + 1) % 5000;
        return transport.WriteParam(1, 1, 5, value, true);
    });
}

// What identifying the drive adds to a connect: the product number and the firmware, two reads.
void BM_IdentityRead(benchmark::State &state)
{
    const int baud = int(state.range(0));
    constexpr int product_menu = 13, product_param = 9, firmware_menu = 0, firmware_param = 19;
    Line line(baud, 1.0,
              {SimParameter{product_menu, product_param, 200, 0, 65535, false, 0, false, QString(), 0},
               SimParameter{firmware_menu, firmware_param, 110, 0, 65535, false, 0, false, QString(), 0}});
    const IdentityRegisters registers{CParameter::register_address_of(product_menu, product_param),
                                      CParameter::register_address_of(firmware_menu, firmware_param), 2};
    const auto read = [&line](int reg) { return line.transport.ReadParam(1, reg >> 8, reg & 0xFF); };
    for (auto _ : state) {
        const IdentityReading reading = read_identity(read, registers);
        if (reading.status != CCommInterface::STATUS_OK || reading.identity.product != 200)
            state.SkipWithError("the identity was not read");
    }
    if (baud > 0)
        state.counters["wire_ms"] = 2 * BITS_PER_CHARACTER * READ_CHARACTERS / baud * 1e3;
}

// The floor this machine sets: the same read request written to a bare descriptor on the same
// line and its reply waited for with poll(), without the transport and the port object. What the
// transport loses against it is its own cost; what this loses against the wire is the
// pseudo-terminal's and the scheduler's.
void BM_BareRead(benchmark::State &state)
{
    const int baud = int(state.range(0));
    Line line(baud);
    line.port.close();
    const int fd = ::open(line.drive.device_path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        state.SkipWithError("cannot open the line");
        return;
    }
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    const char request[] = {0x01, 0x03, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00};
    QByteArray frame = ModbusCrc::append_to(QByteArray(request, 6));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size()) {
            state.SkipWithError("write failed");
            break;
        }
        char reply[16];
        int got = 0;
        while (got < 7) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 1000) <= 0)
                break;
            const ssize_t n = ::read(fd, reply + got, sizeof reply - size_t(got));
            if (n <= 0)
                break;
            got += int(n);
        }
        if (got != 7) {
            state.SkipWithError("no reply");
            break;
        }
    }
    report_rate(state, start, baud, READ_CHARACTERS, line.transport.frame_gap());
    ::close(fd);
}

// A full scan of every node at one baud rate and parity, against a line with three drives, the
// line speed emulated at 9600 baud. Its bound: each silent node costs the node timeout, each
// drive the wire time of its probe and reply.
void BM_BusScan(benchmark::State &state)
{
    const std::vector<int> nodes{3, 100, 247};
    CVirtualDrive drive(one_parameter(), nodes);
    constexpr int baud = 9600;
    drive.set_baud(baud);
    drive.start();
    CSerialPort port;
    port.set_port(drive.device_path());
    port.open();
    CBusScan::Plan plan = CBusScan::default_plan();
    plan.baudrates = {baud};
    plan.parities = QStringList{QStringLiteral("N")};
    const std::atomic<bool> cancel{false};
    std::size_t found = 0;
    for (auto _ : state)
        found = CBusScan(port).run(plan, nullptr, cancel).size();
    const double silent = double(CBusScan::LAST_NODE - nodes.size())
        * std::chrono::duration<double>(CBusScan::node_timeout_at(plan, baud)).count();
    const double answers = double(nodes.size()) * BITS_PER_CHARACTER * READ_CHARACTERS / baud;
    state.counters["found"] = double(found);
    state.counters["bound_s"] = silent + answers;
    // Elapsed time over the iterations' bound.
    state.counters["ratio_to_bound"] = benchmark::Counter(double(state.iterations()) * (silent + answers),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Range 0: instant line. CPU time counts both threads (the transport's and the drive's).
BENCHMARK(BM_Read)->Arg(0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Write)->Arg(0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Read)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Write)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IdentityRead)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRead)->Arg(0)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RefusedRead)->Arg(0)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedWrite)->Arg(0)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollPass)->Arg(0)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_BusScan)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
