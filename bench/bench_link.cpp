#include "Crc.h"
#include "ModbusRTUComm.h"
#include "SerialPort.h"
#include "VirtualDrive.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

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

struct Line
{
    explicit Line(int baud)
        : drive(std::vector<SimParameter>{SimParameter{0, 5, 1000, 0, 5000, false, 0, false}}, std::vector<int>{1})
    {
        drive.set_baud(baud);
        drive.start();
        port.set_port(drive.device_path());
        port.set_baudrate(baud > 0 ? baud : 115200);
        port.set_timeout(1.0);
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

} // namespace

// Range 0: instant line. CPU time counts both threads (the transport's and the drive's).
BENCHMARK(BM_Read)->Arg(0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Write)->Arg(0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Read)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Write)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareRead)->Arg(0)->Arg(9600)->Arg(115200)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
