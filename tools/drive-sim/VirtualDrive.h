#pragma once

#include "SimParameter.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

// A Modbus RTU slave on a pseudo-terminal that behaves like a Tovo drive: it serves every
// parameter of its database at register (MenuID + 1) << 8 | ParamID, the eight status registers
// 32..39 of wire menu 0, honours the store flag and refuses like a drive does. Several node
// addresses may share the line, each with its own registers and run state.
//
// Threads: the line is served by the drive's own thread (poll()-driven, it never sleeps in a
// loop). Every public method may be called from any thread; the state they share with the line
// thread is under one mutex.
class CVirtualDrive
{
public:
    enum class RunState { Stopped, Forward, Reverse };
    // What a read of several registers does over a number that the database lacks: a strict
    // drive refuses the whole read with exception 2, a lenient one reads 0 there.
    enum class GapRule { Refuse, Zero };

    // Faults that can be injected into replies; combine them as bits.
    enum FaultKind : unsigned {
        NoReply = 1u << 0,
        WrongNode = 1u << 1,
        BadCrc = 1u << 2,
        CutReply = 1u << 3,
        Delay = 1u << 4,
        AllFaults = (1u << 5) - 1,
    };

    struct FaultInjection
    {
        unsigned kinds = 0;
        // Share of replies that get one of the chosen faults, 0 to 1.
        double rate = 0.0;
        std::uint32_t seed = 1;
        int delay_ms = 200;
        // Bytes kept of a cut reply; 0 keeps a random 1 to length-1.
        int cut_length = 0;
    };

    // One frame as the drive received it. For a read `value` is the register count; `reg` is
    // the register address without the store flag, -1 when the frame is too short to hold one.
    struct Request
    {
        QByteArray frame;
        int node = -1;
        int function = -1;
        int reg = -1;
        bool store = false;
        int value = 0;
        bool crc_ok = false;
        // The MBAP transaction identifier of a request over Modbus TCP, -1 for an RTU frame.
        int transaction = -1;
    };

    // How a drive served over TCP frames its messages: RTU frames with their CRC through the socket
    // (a serial device server), or MBAP headers instead of the CRC (a Modbus TCP gateway). Either
    // way `frame` in the request log is the RTU frame the drive took from it.
    enum class Framing { Rtu, Mbap };

    struct Counters
    {
        std::uint64_t frames = 0;
        std::uint64_t replies = 0;
        std::uint64_t exceptions = 0;
        // Frames for a node that this drive does not serve, noise too short to be a frame, and
        // frames sent at a baud rate other than the drive's (set_line_baud).
        std::uint64_t ignored = 0;
        std::uint64_t bad_crc = 0;
        std::uint64_t injected = 0;
        // Frames left unanswered on purpose (set_silent).
        std::uint64_t silenced = 0;
        // Reply bytes handed to the line, after any injected fault.
        std::uint64_t bytes_sent = 0;
    };

    static constexpr int STATUS_WORD = 32;
    static constexpr int FAULT_CODE = 33;
    static constexpr int WARNING_CODE = 34;
    static constexpr int OUTPUT_FREQUENCY = 35;
    static constexpr int FREQUENCY_REFERENCE = 36;
    static constexpr int DC_BUS = 37;
    static constexpr int OUTPUT_VOLTAGE = 38;
    static constexpr int OUTPUT_CURRENT = 39;
    // Node argument that addresses every node the drive serves.
    static constexpr int ALL_NODES = 0;
    // Frequencies are in 0.01 Hz, as the status registers carry them.
    static constexpr int DEFAULT_REFERENCE = 5000;
    static constexpr int DEFAULT_RAMP_RATE = 1000;
    static constexpr int RATED_FREQUENCY = 5000;
    static constexpr int RATED_VOLTAGE = 380;
    static constexpr int DC_BUS_VOLTAGE = 540;
    static constexpr std::size_t REQUEST_LOG_LIMIT = 100000;
    // The most registers one read may ask for in Modbus.
    static constexpr int MAX_READ_COUNT = 125;

    explicit CVirtualDrive(std::vector<SimParameter> parameters, std::vector<int> nodes = {1});
    ~CVirtualDrive();

    CVirtualDrive(const CVirtualDrive &) = delete;
    CVirtualDrive &operator=(const CVirtualDrive &) = delete;

    // Opens the pseudo-terminal and starts serving. A link name, when given, is made a symbolic
    // link to the device and follows it across reopen_line(). Throws std::runtime_error.
    void start(const QString &link_name = QString());
    // Listens on a TCP address instead of a pseudo-terminal (port 0: one the system picks) and serves
    // one client at a time; a new client takes the line over from the old one. The baud rate of the
    // client cannot be told on a socket: set_line_baud does not apply. Throws std::runtime_error.
    void start_tcp(const QString &address, int port, Framing framing);
    void stop();
    bool is_running() const;

    QString device_path() const;
    QString link_name() const;
    // What a client opens: the link name when there is one, else the device path; for a drive on
    // TCP its url ("tcp://127.0.0.1:1502" or "rtu+tcp://…").
    QString port_name() const;
    // The TCP port listened on; 0 on a pseudo-terminal.
    int tcp_port() const;

    std::vector<int> nodes() const;

    void set_run_state(RunState state, int node = ALL_NODES);
    void set_fault(int code, int node = ALL_NODES);
    void set_warning(int code, int node = ALL_NODES);
    void set_reference(int frequency, int node = ALL_NODES);
    // Output frequency change per second while ramping; 0 jumps at once.
    void set_ramp_rate(int per_second);

    // Parameters take any 16-bit pattern (negative values as two's complement). Of the status
    // registers, fault code, warning code, frequency reference and DC bus can be set; the others
    // follow from the run state. Throws std::invalid_argument for an unknown node or register.
    void set_register(int node, int reg, int value);
    // Makes the node (every node by default) report another product number and firmware than its
    // database's, so that a test can build any mismatch. Throws std::invalid_argument when the
    // drive has no such registers or node.
    void set_identity(const SimIdentity &where, int product, int firmware, int node = ALL_NODES);
    // The 16-bit pattern the drive would answer with.
    int register_value(int node, int reg) const;
    // How many writes with the store flag the register has taken.
    int stored(int node, int reg) const;

    // The most registers one read may ask for: a larger count is refused with exception 3, as
    // strict drives do (1: single reads only). MAX_READ_COUNT by default. Throws
    // std::invalid_argument outside 1 to MAX_READ_COUNT.
    void set_max_read(int count);
    void set_gap_rule(GapRule rule);
    // An unreadable register refuses every read that covers it with exception 2 (a register that
    // became unreadable while the drive runs, as after a change of its application).
    void set_readable(int reg, bool readable);

    // A silent node logs what it receives but neither applies nor answers it, like a drive
    // that is switched off; by default the whole line falls silent.
    void set_silent(bool silent, int node = ALL_NODES);
    void set_fault_injection(const FaultInjection &injection);
    // Line-speed emulation: every character takes 11 bit times at this rate; 0 is instant.
    void set_baud(int baud);
    // The drive's own baud rate: a frame sent while the client's side of the line is set to
    // another rate is garbage to a real drive, so it is ignored, not answered. 0 understands every
    // rate (the default). Parity cannot be told: a pseudo-terminal carries bytes, and the kernel
    // clears the client's parity setting. Throws std::invalid_argument.
    void set_line_baud(int baud);

    // Unplugging: closes the line, so that a client sees it hang up. On TCP the connection and the
    // listening socket close: the client sees the connection dropped and cannot connect again.
    void close_line();
    // Plugging in again: a new device, published under the same link name; on TCP listening again on
    // the same port.
    void reopen_line();

    std::vector<Request> requests() const;
    void clear_requests();
    Counters counters() const;
    // Called on the line thread for every received frame, outside the drive's lock.
    void set_request_observer(std::function<void(const Request &)> observer);

private:
    using Clock = std::chrono::steady_clock;

    struct Register
    {
        int value = 0;
        int stored = 0;
        const SimParameter *definition = nullptr;
        // A monitoring parameter reads the status register it shows, times the factor between
        // their decimal places; -1 for a value of its own.
        int mirrors = -1;
        int mirror_scale = 1;
    };
    static Register register_of(const SimParameter &p);

    struct NodeState
    {
        std::map<int, Register> registers;
        RunState run_state = RunState::Stopped;
        int fault_code = 0;
        int warning_code = 0;
        int reference = DEFAULT_REFERENCE;
        int dc_bus = DC_BUS_VOLTAGE;
        double output = 0.0;
        Clock::time_point output_time = Clock::now();
        bool silent = false;
    };

    enum class Command { Stop, CloseLine, ReopenLine };

    struct PendingByte
    {
        Clock::time_point due;
        char byte;
    };

    void serve();
    void run_command(Command command);
    void execute(Command command);
    void open_line();
    void open_pseudo_terminal();
    void listen_tcp();
    void accept_client();
    void drop_client();
    void shut_line();
    // Cuts the MBAP messages off the input, each as the RTU frame the drive answers; what cannot be
    // one (another protocol identifier, a length out of bounds) is dropped with the rest of the input.
    void take_mbap_messages();
    // The reply as it goes out on this line, `sent` being the RTU reply after an injected fault of
    // kind `fault` (0: none) and `clean` the reply before it.
    QByteArray framed_reply(const QByteArray &clean, const QByteArray &sent, unsigned fault) const;
    void publish_link();
    void take_input(Clock::time_point now);
    void handle_frame(const QByteArray &frame, Clock::time_point arrival);
    // Whether the client's side of the line is set to the drive's own baud rate.
    bool client_speaks_our_line() const;
    QByteArray answer(const QByteArray &frame, Request &request);
    QByteArray inject_fault(QByteArray reply, int node, Clock::duration &delay, unsigned &fault);
    void schedule(const QByteArray &reply, int request_length, Clock::time_point arrival, Clock::duration delay);
    void flush_due(Clock::time_point now);

    // Under `lock`.
    NodeState &node_state(int node);
    const NodeState &node_state(int node) const;
    std::vector<NodeState *> addressed(int node);
    // The output frequency ramps lazily: it is worked out from the last change of target.
    double output_at(const NodeState &state, Clock::time_point now) const;
    void settle_output(NodeState &state, Clock::time_point now) const;
    // The register's 16-bit pattern, or -1 when there is no such register.
    int read_register(const NodeState &state, int reg, Clock::time_point now) const;
    bool read_count_allowed(int count) const;
    // The reply to a read of `count` registers from `first`: their values, or a refusal.
    QByteArray read_reply(const NodeState &state, int node, int first, int count) const;
    // The exception code with which the drive refuses the write, or 0.
    int refusal(const NodeState &state, int reg, int pattern) const;

    const std::vector<SimParameter> parameters;

    mutable std::mutex lock;
    std::map<int, NodeState> node_states;
    int max_read = MAX_READ_COUNT;
    GapRule gap_rule = GapRule::Refuse;
    std::set<int> unreadable;
    FaultInjection injection;
    std::mt19937 random;
    int baud = 0;
    int line_baud = 0;
    int ramp_rate = DEFAULT_RAMP_RATE;
    std::deque<Request> request_log;
    Counters counter;
    std::function<void(const Request &)> observer;
    QString slave_path;
    QString link;
    // Set before the line thread starts and kept; tcp_address empty for a pseudo-terminal.
    QString tcp_address;
    int listen_port = 0;
    Framing framing = Framing::Rtu;
    bool running = false;

    // Line commands are carried out by the line thread, which alone touches the descriptors
    // while it runs.
    std::mutex command_lock;
    std::condition_variable command_done;
    std::deque<Command> commands;
    std::uint64_t commands_sent = 0;
    std::uint64_t commands_done = 0;
    std::string command_error;

    std::thread line_thread;
    int wake_pipe[2] = {-1, -1};
    int master_fd = -1;
    // Kept open by the drive itself, so that the master never sees a hang-up while no client
    // has the device open.
    int slave_fd = -1;
    // On TCP: master_fd is the client's connection (-1 while none), listen_fd the listening socket.
    int listen_fd = -1;

    // Line thread only.
    int transaction = -1;
    QByteArray input;
    Clock::time_point input_start;
    Clock::time_point input_last;
    std::deque<PendingByte> output;
};
