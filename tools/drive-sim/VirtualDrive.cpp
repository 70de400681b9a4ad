/*
 * Plays a Modbus drive with one or more nodes on a pseudo-terminal or a TCP socket. start() opens
 * the line and gives it to a thread running serve(), where take_input() cuts bytes into frames,
 * answer() builds replies, inject_fault() may spoil them, and schedule() queues their characters
 * for flush_due(). Other threads change node state under `lock`, but line changes go through
 * run_command(), because the serving thread owns the descriptors while it runs. The output is
 * computed from the last settled value, so it must be settled before run state, reference, fault
 * or ramp rate changes.
 */
#include "VirtualDrive.h"

#include "Crc.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

// The rates a drive offers; any other speed code counts as none of them.
int speed_in_baud(speed_t code)
{
    switch (code) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    // set_line_baud() refuses negative rates, so -1 matches no rate it has set, and a client at an
    // unlisted speed is treated as being on the wrong one.
    default: return -1;
    }
}

constexpr int FC_READ = 3;
constexpr int FC_WRITE = 6;
constexpr int EXCEPTION_UNKNOWN_FUNCTION = 0x01;
constexpr int EXCEPTION_NOT_EXIST = 0x02;
constexpr int EXCEPTION_BAD_REQUEST = 0x03;
// refusal() gives 0x21 to 0x23, for writes only; answer() gives 0x24 to a frame whose CRC fails.
constexpr int EXCEPTION_RANGE = 0x21;
constexpr int EXCEPTION_READ_ONLY = 0x22;
constexpr int EXCEPTION_STATE = 0x23;
constexpr int EXCEPTION_CRC = 0x24;
// Node, function, two bytes of register, two bytes of count or value, and two of CRC. Read and
// write requests share this length, which lets take_input() cut them without waiting for a
// silence.
constexpr int REQUEST_LENGTH = 8;
// Transaction identifier, protocol identifier, length, unit identifier.
constexpr int MBAP_HEADER_LENGTH = 7;
// The length field counts the unit identifier and a PDU of at most 253 bytes.
constexpr int MBAP_LONGEST_LENGTH = 254;
// Bits per character on the line: start, 8 data, parity, stop.
constexpr double BITS_PER_CHARACTER = 11.0;

// Reads errno, so it must come straight after the failed call, before another system call can
// overwrite it.
std::runtime_error system_error(const std::string &what)
{
    return std::runtime_error("virtual drive: " + what + ": " + std::strerror(errno));
}

// Five bytes with the CRC: node, function with its top bit set, and the code. A refused write (6)
// comes back as 0x86, and answer() counts exceptions by that bit.
QByteArray exception_reply(int node, int function, int code)
{
    QByteArray reply;
    reply.append(char(node));
    reply.append(char(function | 0x80));
    reply.append(char(code));
    return ModbusCrc::append_to(reply);
}

} // namespace

CVirtualDrive::CVirtualDrive(std::vector<SimParameter> parameter_table, std::vector<int> node_addresses)
    : parameters(std::move(parameter_table))
{
    if (node_addresses.empty())
        throw std::invalid_argument("a virtual drive serves at least one node address");
    for (int node : node_addresses) {
        if (node < 1 || node > 247)
            throw std::invalid_argument("node address " + std::to_string(node) + " is outside 1 to 247");
        NodeState state;
        // The loop runs by reference over the member, not the constructor's argument:
        // register_of() keeps the address of p, so `parameters` must not be changed or moved while
        // node states exist.
        for (const SimParameter &p : parameters)
            state.registers[p.register_address()] = register_of(p);
        node_states[node] = state;
    }
}

CVirtualDrive::~CVirtualDrive()
{
    // A std::thread that is still joinable when destroyed ends the program, so the thread is
    // stopped here first.
    stop();
}

void CVirtualDrive::start_tcp(const QString &address, int port, Framing line_framing)
{
    if (address.isEmpty() || port < 0 || port > 65535)
        throw std::invalid_argument("a TCP line needs an address and a port of 0 to 65535");
    // Checked before the members change, since a running line still reads them. Port 0 is allowed:
    // the system then picks one, and listen_tcp() writes it back.
    if (line_thread.joinable())
        throw std::logic_error("the virtual drive is already running");
    tcp_address = address;
    listen_port = port;
    framing = line_framing;
    start();
}

void CVirtualDrive::start(const QString &link_name)
{
    if (line_thread.joinable())
        throw std::logic_error("the virtual drive is already running");
    if (::pipe(wake_pipe) != 0)
        throw system_error("cannot create the wake-up pipe");
    // Neither end may block: serve() reads until the pipe is empty, and run_command() writes while
    // holding command_lock, which the serving thread needs to get on.
    for (int end : wake_pipe) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set before the line opens, because publish_link() reads it.
        link = link_name;
    }
    try {
        // Opened on the caller's thread, before the serving one exists, so that a failure is
        // thrown straight to whoever called start().
        open_line();
    } catch (...) {
        shut_line();
        for (int &end : wake_pipe) {
            ::close(end);
            end = -1;
        }
        throw;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        running = true;
    }
    line_thread = std::thread(&CVirtualDrive::serve, this);
}

void CVirtualDrive::stop()
{
    if (!line_thread.joinable())
        return;
    // The order matters: the thread finishes first and the descriptors are closed after the join,
    // so it can never poll or read a number the system has given to something else.
    run_command(Command::Stop);
    line_thread.join();
    shut_line();
    for (int &end : wake_pipe) {
        ::close(end);
        end = -1;
    }
    std::lock_guard<std::mutex> guard(lock);
    running = false;
    // Removed only while it is still a symbolic link, so that a real file which has taken the name
    // survives.
    if (!link.isEmpty() && QFileInfo(link).isSymLink())
        ::unlink(link.toLocal8Bit().constData());
}

bool CVirtualDrive::is_running() const
{
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

QString CVirtualDrive::device_path() const
{
    std::lock_guard<std::mutex> guard(lock);
    return slave_path;
}

QString CVirtualDrive::link_name() const
{
    std::lock_guard<std::mutex> guard(lock);
    return link;
}

QString CVirtualDrive::port_name() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (!tcp_address.isEmpty())
        return (framing == Framing::Mbap ? QStringLiteral("tcp://") : QStringLiteral("rtu+tcp://")) + tcp_address + ':'
            + QString::number(listen_port);
    return link.isEmpty() ? slave_path : link;
}

int CVirtualDrive::tcp_port() const
{
    std::lock_guard<std::mutex> guard(lock);
    return tcp_address.isEmpty() ? 0 : listen_port;
}

std::vector<int> CVirtualDrive::nodes() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<int> list;
    for (const auto &entry : node_states)
        list.push_back(entry.first);
    return list;
}

// Call with the lock held, and use the reference only until it is released.
CVirtualDrive::NodeState &CVirtualDrive::node_state(int node)
{
    const auto found = node_states.find(node);
    if (found == node_states.end())
        throw std::invalid_argument("the virtual drive does not serve node " + std::to_string(node));
    return found->second;
}

const CVirtualDrive::NodeState &CVirtualDrive::node_state(int node) const
{
    // Casting const away is harmless here, as the other overload only looks the node up.
    return const_cast<CVirtualDrive *>(this)->node_state(node);
}

// Call with the lock held, as the pointers lead into node_states. An unserved node throws before
// anything is returned, so the setters below change either what was asked or nothing.
std::vector<CVirtualDrive::NodeState *> CVirtualDrive::addressed(int node)
{
    std::vector<NodeState *> states;
    if (node == ALL_NODES) {
        for (auto &entry : node_states)
            states.push_back(&entry.second);
    } else {
        states.push_back(&node_state(node));
    }
    return states;
}

CVirtualDrive::Register CVirtualDrive::register_of(const SimParameter &p)
{
    // Registers hold 16-bit patterns, so a default of -1 is kept as 65535.
    Register reg{p.default_value & 0xFFFF, 0, &p};
    struct Mirror
    {
        const char *name;
        int status_register;
        int status_dp;
    };
    static const Mirror shown[] = {{"Running frequency", OUTPUT_FREQUENCY, 2}, {"Set frequency", FREQUENCY_REFERENCE, 2},
                                   {"Bus voltage", DC_BUS, 0},                 {"Output voltage", OUTPUT_VOLTAGE, 0},
                                   {"Output current", OUTPUT_CURRENT, 1}};
    // Only a read-only monitoring parameter with at least the status register's places: a
    // database where the name means something else keeps its own value.
    for (const Mirror &m : shown) {
        // The limit of 4 extra places keeps the scale at 10000 or less. Fewer places than the
        // status register would need a division, which loses digits, so such a parameter keeps its
        // own value.
        if (p.english_name == QLatin1String(m.name) && p.access >= 2 && p.dp >= m.status_dp && p.dp - m.status_dp <= 4) {
            reg.mirrors = m.status_register;
            // One factor of ten for each extra place: "Output current" with 2 places over a status
            // register with 1 gets a scale of 10, so a status value of 80 reads as 800.
            for (int places = m.status_dp; places < p.dp; ++places)
                reg.mirror_scale *= 10;
        }
    }
    return reg;
}

// Works out the output at `now` without changing anything: a straight line from the last settled
// value towards the target. With a ramp of 1000 per second, a settled 0 and a reference of 5000,
// it gives 2000 after two seconds.
double CVirtualDrive::output_at(const NodeState &state, Clock::time_point now) const
{
    // A tripped drive has switched its output off: the motor coasts, the output is 0 Hz and 0 A.
    if (state.fault_code != 0)
        return 0.0;
    // Forward and reverse share one unsigned output, so a change of direction alone causes no
    // ramp.
    const double target = state.run_state == RunState::Stopped ? 0.0 : double(state.reference);
    if (ramp_rate <= 0)
        return target;
    const double seconds = std::chrono::duration<double>(now - state.output_time).count();
    // A time before the last settling counts as no time passed, which keeps the step from turning
    // negative.
    const double step = ramp_rate * std::max(0.0, seconds);
    // Within one step of the target the target itself is returned, so the output never overshoots.
    if (std::fabs(target - state.output) <= step)
        return target;
    return state.output + (target > state.output ? step : -step);
}

// Makes the present output the start of the next ramp. It has to run before a change: otherwise
// the time already passed would be counted again towards the new target, and the output would
// jump.
void CVirtualDrive::settle_output(NodeState &state, Clock::time_point now) const
{
    state.output = output_at(state, now);
    state.output_time = now;
}

void CVirtualDrive::set_run_state(RunState state, int node)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto now = Clock::now();
    for (NodeState *s : addressed(node)) {
        settle_output(*s, now);
        s->run_state = state;
    }
}

void CVirtualDrive::set_fault(int code, int node)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto now = Clock::now();
    // The output goes off at a trip and ramps up from nothing after a reset.
    for (NodeState *s : addressed(node)) {
        // Settled while the old code is still in place. At a reset that code makes output_at()
        // return 0, so the ramp starts from there and not from the speed before the trip.
        settle_output(*s, now);
        s->fault_code = code & 0xFFFF;
    }
}

void CVirtualDrive::set_warning(int code, int node)
{
    std::lock_guard<std::mutex> guard(lock);
    for (NodeState *s : addressed(node))
        s->warning_code = code & 0xFFFF;
}

void CVirtualDrive::set_reference(int frequency, int node)
{
    if (frequency < 0 || frequency > 0xFFFF)
        throw std::invalid_argument("frequency reference " + std::to_string(frequency) + " is outside 0 to 65535");
    std::lock_guard<std::mutex> guard(lock);
    const auto now = Clock::now();
    for (NodeState *s : addressed(node)) {
        settle_output(*s, now);
        s->reference = frequency;
    }
}

void CVirtualDrive::set_ramp_rate(int per_second)
{
    if (per_second < 0)
        throw std::invalid_argument("ramp rate must not be negative");
    std::lock_guard<std::mutex> guard(lock);
    const auto now = Clock::now();
    // The ramp so far is settled at the old rate on every node; the new rate counts from now on.
    for (auto &entry : node_states)
        settle_output(entry.second, now);
    ramp_rate = per_second;
}

// Sets a value from the program's side, past the access and range checks that refusal() makes for
// a client, and without counting it as stored. This is how a read-only parameter gets another
// value.
void CVirtualDrive::set_register(int node, int reg, int value)
{
    std::lock_guard<std::mutex> guard(lock);
    NodeState &state = node_state(node);
    const int pattern = value & 0xFFFF;
    switch (reg) {
    case FAULT_CODE:
        // The output goes off at a trip and ramps up from nothing after a reset.
        settle_output(state, Clock::now());
        state.fault_code = pattern;
        return;
    case WARNING_CODE: state.warning_code = pattern; return;
    case FREQUENCY_REFERENCE:
        settle_output(state, Clock::now());
        state.reference = pattern;
        return;
    case DC_BUS: state.dc_bus = pattern; return;
    // These four are computed on reading from run state, output and codes, so there is nothing to
    // set.
    case STATUS_WORD:
    case OUTPUT_FREQUENCY:
    case OUTPUT_VOLTAGE:
    case OUTPUT_CURRENT:
        throw std::invalid_argument("status register " + std::to_string(reg) + " follows the run state");
    default: break;
    }
    const auto found = state.registers.find(reg);
    if (found == state.registers.end())
        throw std::invalid_argument("the virtual drive has no register " + std::to_string(reg));
    // A parameter that mirrors a status register keeps this value but does not show it, as
    // read_register() follows the mirror.
    found->second.value = pattern;
}

void CVirtualDrive::set_identity(const SimIdentity &where, int product, int firmware, int node)
{
    std::lock_guard<std::mutex> guard(lock);
    const std::vector<NodeState *> states = addressed(node);
    // Both registers are checked on every node before one changes, so that a refusal changes nothing.
    for (NodeState *state : states)
        for (const int reg : {where.product_register, where.firmware_register})
            if (state->registers.count(reg) == 0)
                throw std::invalid_argument("the virtual drive has no identity register " + std::to_string(reg));
    for (NodeState *state : states) {
        state->registers[where.product_register].value = product & 0xFFFF;
        state->registers[where.firmware_register].value = firmware & 0xFFFF;
    }
}

int CVirtualDrive::register_value(int node, int reg) const
{
    std::lock_guard<std::mutex> guard(lock);
    // Takes the path of a client's read but ignores set_readable(), so a register that refuses
    // clients can still be looked at here.
    const int value = read_register(node_state(node), reg, Clock::now());
    if (value < 0)
        throw std::invalid_argument("the virtual drive has no register " + std::to_string(reg));
    return value;
}

int CVirtualDrive::stored(int node, int reg) const
{
    std::lock_guard<std::mutex> guard(lock);
    const NodeState &state = node_state(node);
    const auto found = state.registers.find(reg);
    if (found == state.registers.end())
        throw std::invalid_argument("the virtual drive has no register " + std::to_string(reg));
    // The number of accepted writes that carried the store bit, not the value.
    return found->second.stored;
}

// Gives the 16-bit value, or -1 for a number that does not exist. A high byte of 0 means a status
// register, since a parameter's high byte is its menu plus one.
int CVirtualDrive::read_register(const NodeState &state, int reg, Clock::time_point now) const
{
    if ((reg >> 8) != 0) {
        const auto found = state.registers.find(reg);
        if (found == state.registers.end())
            return -1;
        const Register &held = found->second;
        // The mirrored number is a status register, so the call goes one level deep. The scaled
        // value is cut to 16 bits to fit the reply.
        return held.mirrors < 0 ? held.value : (read_register(state, held.mirrors, now) * held.mirror_scale) & 0xFFFF;
    }
    const double output = output_at(state, now);
    switch (reg) {
    case STATUS_WORD: {
        // The run state fills bits 0 and 1, and a fault and a warning add 4 and 8: forward with a
        // warning reads 9, reverse with a fault 7. A trip leaves the run state as it was.
        int word = state.run_state == RunState::Forward ? 1 : state.run_state == RunState::Reverse ? 3 : 0;
        if (state.fault_code != 0)
            word |= 1 << 2;
        if (state.warning_code != 0)
            word |= 1 << 3;
        return word;
    }
    case FAULT_CODE: return state.fault_code;
    case WARNING_CODE: return state.warning_code;
    case OUTPUT_FREQUENCY: return int(std::lround(output));
    case FREQUENCY_REFERENCE: return state.reference;
    case DC_BUS: return state.dc_bus;
    case OUTPUT_VOLTAGE:
        // Volts per hertz up to the rated point.
        return int(std::lround(RATED_VOLTAGE * std::min(1.0, output / RATED_FREQUENCY)));
    // At RATED_FREQUENCY this is 20 + 60 = 80, or 8.0 A. An output that would be shown as 0
    // carries no current, so the fixed 20 does not appear at standstill.
    case OUTPUT_CURRENT:
        // 0.1 A: magnetising current plus a load that grows with speed.
        return output < 0.5 ? 0 : int(std::lround(20 + 60 * output / RATED_FREQUENCY));
    default: return -1;
    }
}

// Decides whether a client may write: 0 for yes, else the exception code. The first reason found
// wins, in the order existence, access, run state, range, so a read-only parameter never reports a
// range error.
int CVirtualDrive::refusal(const NodeState &state, int reg, int pattern) const
{
    if ((reg >> 8) == 0)
        return reg >= STATUS_WORD && reg <= OUTPUT_CURRENT ? EXCEPTION_READ_ONLY : EXCEPTION_NOT_EXIST;
    const auto found = state.registers.find(reg);
    if (found == state.registers.end())
        return EXCEPTION_NOT_EXIST;
    const SimParameter &p = *found->second.definition;
    if (p.access >= 2)
        return EXCEPTION_READ_ONLY;
    // The run state counts, not the output: once stopped, the drive takes these writes even while
    // it is still ramping down.
    if (p.access == 1 && state.run_state != RunState::Stopped)
        return EXCEPTION_STATE;
    // Each digit is checked by itself. With a maximum of 0x0321, the value 0x0315 is refused
    // although it is the smaller number, because its lowest digit 5 is above 1.
    if (p.multi_limit) {
        for (int shift = 0; shift < 16; shift += 4) {
            const int digit = (pattern >> shift) & 0xF;
            if (digit < ((p.minimum >> shift) & 0xF) || digit > ((p.maximum >> shift) & 0xF))
                return EXCEPTION_RANGE;
        }
        return 0;
    }
    // A signed parameter's register pattern is a two's-complement number.
    const int number = p.is_signed ? int(qint16(quint16(pattern))) : pattern;
    // With limits of -100 and 100, the pattern 0xFFF6 is -10 when signed and passes; unsigned it
    // is 65526 and is refused.
    return number < p.minimum || number > p.maximum ? EXCEPTION_RANGE : 0;
}

bool CVirtualDrive::read_count_allowed(int count) const
{
    return count >= 1 && count <= max_read;
}

QByteArray CVirtualDrive::read_reply(const NodeState &state, int node, int first, int count) const
{
    // Taken once, so that all registers of one reply show the same moment of a ramp.
    const auto now = Clock::now();
    QByteArray reply;
    reply.append(char(node));
    reply.append(char(FC_READ));
    reply.append(char(2 * count));
    for (int reg = first; reg < first + count; ++reg) {
        // -1 stands for both kinds of refusal, an absent register and one made unreadable; the set
        // is asked again below to tell them apart.
        int value = unreadable.count(reg) ? -1 : read_register(state, reg, now);
        // A run over a number the database lacks reads 0 on a lenient drive; a register that is
        // there but refuses reads refuses the run whatever the gap rule.
        if (value < 0 && count > 1 && gap_rule == GapRule::Zero && !unreadable.count(reg))
            value = 0;
        // One such register refuses the whole run, and the part of the reply built so far is
        // dropped. A single absent register is refused under either gap rule.
        if (value < 0)
            return exception_reply(node, FC_READ, EXCEPTION_NOT_EXIST);
        // High byte first: 3550 is 0x0DDE and goes out as 0x0D, 0xDE.
        reply.append(char(value >> 8));
        reply.append(char(value & 0xFF));
    }
    return ModbusCrc::append_to(reply);
}

void CVirtualDrive::set_max_read(int count)
{
    if (count < 1 || count > MAX_READ_COUNT)
        throw std::invalid_argument("the largest read count must be from 1 to " + std::to_string(MAX_READ_COUNT));
    std::lock_guard<std::mutex> guard(lock);
    max_read = count;
}

void CVirtualDrive::set_gap_rule(GapRule rule)
{
    std::lock_guard<std::mutex> guard(lock);
    gap_rule = rule;
}

// Holds for every node, and the number is not checked, so it may name a register that does not
// exist.
void CVirtualDrive::set_readable(int reg, bool readable)
{
    std::lock_guard<std::mutex> guard(lock);
    if (readable)
        unreadable.erase(reg);
    else
        unreadable.insert(reg);
}

void CVirtualDrive::set_silent(bool quiet, int node)
{
    std::lock_guard<std::mutex> guard(lock);
    for (NodeState *s : addressed(node))
        s->silent = quiet;
}

void CVirtualDrive::set_fault_injection(const FaultInjection &faults)
{
    // The rate test is negated so that a NaN is refused as well. Bits outside AllFaults are
    // refused because inject_fault() needs at least one kind it knows to choose from.
    if ((faults.kinds & ~unsigned(AllFaults)) != 0 || !(faults.rate >= 0.0 && faults.rate <= 1.0)
        || faults.delay_ms < 0 || faults.cut_length < 0)
        throw std::invalid_argument("fault injection: unknown kind, rate outside 0 to 1, or negative delay or cut");
    std::lock_guard<std::mutex> guard(lock);
    injection = faults;
    // Seeding again on each call makes a run repeatable: the same seed and the same sequence of
    // replies bring the same faults.
    random.seed(faults.seed);
}

// Sets the pace of replies and the silence that ends a frame; 0 sends at once. The speed the
// client has to use is a separate setting, set_line_baud().
void CVirtualDrive::set_baud(int rate)
{
    if (rate < 0)
        throw std::invalid_argument("baud rate must not be negative");
    std::lock_guard<std::mutex> guard(lock);
    baud = rate;
}

std::vector<CVirtualDrive::Request> CVirtualDrive::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return {request_log.begin(), request_log.end()};
}

void CVirtualDrive::clear_requests()
{
    std::lock_guard<std::mutex> guard(lock);
    request_log.clear();
}

CVirtualDrive::Counters CVirtualDrive::counters() const
{
    std::lock_guard<std::mutex> guard(lock);
    return counter;
}

// The callback runs on the serving thread with the lock released, so it may call the getters and
// setters. It must not call stop(), close_line() or reopen_line(): they wait for the very thread
// it runs on. A call already under way may still use the old callback.
void CVirtualDrive::set_request_observer(std::function<void(const Request &)> callback)
{
    std::lock_guard<std::mutex> guard(lock);
    observer = std::move(callback);
}

void CVirtualDrive::close_line()
{
    run_command(Command::CloseLine);
}

void CVirtualDrive::reopen_line()
{
    run_command(Command::ReopenLine);
}

// Hands a command to the serving thread and waits until it has been carried out, so the line
// really is closed or open when the caller goes on.
void CVirtualDrive::run_command(Command command)
{
    std::unique_lock<std::mutex> guard(command_lock);
    if (!line_thread.joinable())
        throw std::logic_error("the virtual drive is not running");
    commands.push_back(command);
    // Commands are done in the order they were queued, so this one is finished once commands_done
    // reaches its number, even with several callers waiting.
    const std::uint64_t ticket = ++commands_sent;
    // Sent after the command is queued, so that the woken thread finds it.
    const char wake = 1;
    // A full pipe already wakes the thread.
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &wake, 1);
    command_done.wait(guard, [&] { return commands_done >= ticket; });
    if (!command_error.empty()) {
        // A moved-from string may hold anything, so it is cleared by hand; otherwise the next
        // command could report this error again.
        const std::string error = std::move(command_error);
        command_error.clear();
        throw std::runtime_error(error);
    }
}

void CVirtualDrive::open_line()
{
    if (tcp_address.isEmpty())
        open_pseudo_terminal();
    else
        listen_tcp();
}

void CVirtualDrive::listen_tcp()
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(listen_port));
    if (::inet_pton(AF_INET, tcp_address.toLatin1().constData(), &where.sin_addr) != 1)
        throw std::invalid_argument("virtual drive: \"" + tcp_address.toStdString() + "\" is no IPv4 address");
    // Kept in the member at once, so that shut_line() can close it when a later step throws.
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd < 0)
        throw system_error("cannot create a socket");
    // Listening again after close_line must not wait for the old connection's TIME_WAIT.
    const int on = 1;
    ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listen_fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0)
        throw system_error("cannot listen on " + tcp_address.toStdString() + ":" + std::to_string(listen_port));
    if (::listen(listen_fd, 4) != 0)
        throw system_error("cannot listen on " + tcp_address.toStdString());
    // With port 0 the system has chosen one; it is read back so that tcp_port() can report it and
    // a reopened line listens on the same port.
    socklen_t size = sizeof where;
    ::getsockname(listen_fd, reinterpret_cast<sockaddr *>(&where), &size);
    std::lock_guard<std::mutex> guard(lock);
    listen_port = ntohs(where.sin_port);
}

void CVirtualDrive::accept_client()
{
    const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        return;
    // Replies go out in small paced pieces, which the socket would otherwise hold back to join
    // them.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The newest client wins: the old connection is closed only after the new one was accepted, so
    // a failed accept leaves it alone.
    drop_client();
    master_fd = client;
}

void CVirtualDrive::drop_client()
{
    if (master_fd >= 0)
        ::close(master_fd);
    master_fd = -1;
    // Half a request or an unsent reply belongs to the old client and must not reach the next one.
    input.clear();
    output.clear();
}

void CVirtualDrive::open_pseudo_terminal()
{
    // O_NOCTTY keeps the terminal from becoming the program's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        throw system_error("cannot open a pseudo-terminal");
    master_fd = master;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
        throw system_error("cannot prepare the pseudo-terminal");
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // The drive keeps the client's end open too. Without it the device would hang up whenever a
    // client closes it, and client_speaks_our_line() could not read the settings.
    slave_fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_fd < 0)
        throw system_error(std::string("cannot open ") + name);
    // Raw from the start: a pty echoes by default, and the drive would read its own replies.
    termios t{};
    ::tcgetattr(slave_fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_fd, TCSANOW, &t);
    {
        std::lock_guard<std::mutex> guard(lock);
        slave_path = QString::fromLocal8Bit(name);
    }
    // Published last, so that whoever follows the link finds a terminal that is already raw.
    publish_link();
}

void CVirtualDrive::publish_link()
{
    // Copied under the lock so that the file system calls below run without it.
    QString target;
    QString name;
    {
        std::lock_guard<std::mutex> guard(lock);
        target = slave_path;
        name = link;
    }
    if (name.isEmpty())
        return;
    // Replaced in one step, so that a client never finds the name missing or half made.
    const QByteArray fresh = (name + QStringLiteral(".new")).toLocal8Bit();
    ::unlink(fresh.constData());
    // symlink() fails on a name that exists, which is why a leftover from an earlier run was
    // removed first.
    if (::symlink(target.toLocal8Bit().constData(), fresh.constData()) != 0
        || ::rename(fresh.constData(), name.toLocal8Bit().constData()) != 0)
        throw system_error("cannot publish the link " + name.toStdString());
}

// Closes whatever is open and forgets what was waiting. Calling it twice does no harm, as closed
// descriptors become -1. While the serving thread runs, only that thread may call it.
void CVirtualDrive::shut_line()
{
    if (master_fd >= 0)
        ::close(master_fd);
    if (slave_fd >= 0)
        ::close(slave_fd);
    if (listen_fd >= 0)
        ::close(listen_fd);
    master_fd = slave_fd = listen_fd = -1;
    input.clear();
    output.clear();
}

// Runs on the serving thread with command_lock held and takes `lock` inside it. That order must be
// kept: code holding `lock` must not ask for command_lock.
void CVirtualDrive::execute(Command command)
{
    switch (command) {
    // Nothing to close here: serve() returns after this, and stop() shuts the line once the thread
    // has ended.
    case Command::Stop: break;
    case Command::CloseLine: {
        shut_line();
        std::lock_guard<std::mutex> guard(lock);
        slave_path.clear();
        // An unplugged adapter takes its device name with it.
        if (!link.isEmpty() && QFileInfo(link).isSymLink())
            ::unlink(link.toLocal8Bit().constData());
        break;
    }
    case Command::ReopenLine:
        // Closing first lets a line that is still open be reopened without leaking its
        // descriptors. A pseudo-terminal comes back as a new device, and open_line() points the
        // link at it.
        shut_line();
        open_line();
        break;
    }
}

void CVirtualDrive::serve()
{
#ifdef __linux__
    // Reply characters are paced on deadlines; the default 50 us timer slack would stretch them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    for (;;) {
        Clock::duration gap;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The end of a frame is a silence of 3.5 characters, but never less than a few
            // milliseconds on an instant line, where a frame arrives in one piece anyway.
            const Clock::duration floor = std::chrono::milliseconds(5);
            // At 1200 baud 3.5 characters last 38.5 / 1200 = 32 ms, which counts; at 9600 they
            // last 4 ms, so the floor of 5 ms applies.
            gap = baud > 0 ? std::max(floor, std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(3.5 * BITS_PER_CHARACTER / baud)))
                           : floor;
        }
        Clock::time_point wake_at = Clock::time_point::max();
        // Characters due within a millisecond of the first waiting one go out together at the
        // last one's time: the reply still ends when the wire would end it, with one wake-up and
        // one hop through the pseudo-terminal instead of one per character.
        for (const PendingByte &pending : output) {
            // At 115200 baud a character takes about 95 us, so eleven go out together; at 9600 it
            // takes 1.15 ms, so each goes alone.
            if (pending.due - output.front().due > std::chrono::milliseconds(1))
                break;
            wake_at = pending.due;
        }
        // An MBAP message ends by its length field, not by a silence.
        const bool frames_end_in_silence = framing == Framing::Rtu;
        // Waiting input needs a wake-up of its own, since no further byte may come to end the
        // wait.
        if (!input.isEmpty() && frames_end_in_silence)
            wake_at = std::min(wake_at, input_last + gap);

        // A descriptor of -1 is left out by poll(): no client yet, or no listening socket on a
        // pseudo-terminal.
        pollfd fds[3] = {{wake_pipe[0], POLLIN, 0}, {master_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}};
        const nfds_t count = 3;
        // ppoll() takes nanoseconds where poll() counts whole milliseconds, longer than a
        // character at high speeds. With nothing due, limit stays null and the thread sleeps until
        // a descriptor wakes it.
        timespec wait{};
        timespec *limit = nullptr;
        if (wake_at != Clock::time_point::max()) {
            const auto left = std::max(Clock::duration::zero(), wake_at - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = time_t(ns / 1000000000);
            wait.tv_nsec = long(ns % 1000000000);
            limit = &wait;
        }
        if (::ppoll(fds, count, limit, nullptr) < 0 && errno != EINTR)
            fds[0].revents = fds[1].revents = fds[2].revents = 0;

        if (fds[0].revents & POLLIN) {
            // The pipe is emptied before the queue is read. A command queued in between leaves its
            // byte there, which costs one extra round at most; the other order could lose a
            // wake-up.
            char drain[64];
            while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
            }
            std::unique_lock<std::mutex> guard(command_lock);
            bool stopping = false;
            while (!commands.empty()) {
                const Command command = commands.front();
                commands.pop_front();
                // A line that cannot be opened must not end the thread. The text goes to the
                // waiting caller, and commands_done rises for a failed command too, or that caller
                // would wait for ever.
                try {
                    execute(command);
                } catch (const std::exception &error) {
                    command_error = error.what();
                }
                // The rest of the queue is still worked off after a stop, because each command has
                // a caller waiting for it.
                stopping = stopping || command == Command::Stop;
                ++commands_done;
            }
            command_done.notify_all();
            if (stopping)
                return;
            // The descriptors may have changed under the poll results.
            continue;
        }

        const auto now = Clock::now();
        // A new client comes first. Accepting replaces master_fd, so the poll result for the old
        // descriptor must not be used in the same round.
        if (fds[2].revents & POLLIN)
            accept_client();
        else if (master_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            take_input(now);
        // Reached by what take_input() could not cut by length: a fragment or another function
        // code. Bytes read just now have moved input_last on, so a frame still arriving is not cut
        // short.
        if (!input.isEmpty() && frames_end_in_silence && now >= input_last + gap) {
            const QByteArray frame = input;
            input.clear();
            handle_frame(frame, input_start);
        }
        // The clock is read again because handling took time; on an instant line the reply just
        // scheduled is already due and leaves in this same round.
        flush_due(Clock::now());
    }
}

void CVirtualDrive::take_input(Clock::time_point now)
{
    char chunk[512];
    for (;;) {
        const ssize_t got = ::read(master_fd, chunk, sizeof chunk);
        // A client that closed its connection; a pseudo-terminal never reads 0 while the drive
        // holds its other end.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR && !tcp_address.isEmpty())) {
            // Without the drop, poll() would report the closed connection again at once and the
            // loop would never sleep.
            if (!tcp_address.isEmpty())
                drop_client();
            return;
        }
        if (got < 0)
            break;
        // The arrival of the first byte is what schedule() counts the request's time on the wire
        // from.
        if (input.isEmpty())
            input_start = now;
        input.append(chunk, int(got));
        input_last = now;
    }
    if (framing == Framing::Mbap) {
        take_mbap_messages();
        return;
    }
    // Reads and writes have a known length, so they are answered as soon as they are complete;
    // anything else waits for the silence that ends a frame.
    while (input.size() >= REQUEST_LENGTH) {
        const int function = quint8(input[1]);
        if (function != FC_READ && function != FC_WRITE)
            break;
        // Cut by length alone, before the CRC is looked at, so a damaged read still gets its CRC
        // exception. Two requests that arrived in one piece are answered one after the other.
        const QByteArray frame = input.left(REQUEST_LENGTH);
        input.remove(0, REQUEST_LENGTH);
        handle_frame(frame, input_start);
        input_start = now;
    }
}

void CVirtualDrive::take_mbap_messages()
{
    while (input.size() >= MBAP_HEADER_LENGTH) {
        const int protocol = (quint8(input[2]) << 8) | quint8(input[3]);
        const int length = (quint8(input[4]) << 8) | quint8(input[5]);
        // The length counts from the unit identifier, so 2, the unit and a function code, is the
        // least that makes a message.
        if (protocol != 0 || length < 2 || length > MBAP_LONGEST_LENGTH) {
            // No way to find the next header in a stream that lost its step: a gateway drops
            // what it holds.
            std::lock_guard<std::mutex> guard(lock);
            ++counter.ignored;
            input.clear();
            return;
        }
        // Six bytes come before what the length counts: a read request has length 6 and is 12
        // bytes in all. Until they are there, the part received stays in `input`.
        if (input.size() < 6 + length)
            return;
        // Set before the frame is handled, because handle_frame() logs it and framed_reply() puts
        // it in the header; -1 afterwards marks that no MBAP request is in hand.
        transaction = (quint8(input[0]) << 8) | quint8(input[1]);
        // Unit and PDU with a CRC added form an RTU frame, so answer() needs to know only one
        // format.
        const QByteArray frame = ModbusCrc::append_to(input.mid(6, length));
        input.remove(0, 6 + length);
        handle_frame(frame, input_start);
        transaction = -1;
    }
}

// Puts a reply into the line's framing. `clean` is the RTU reply before damage and `sent` after
// it; on an RTU line, or when nothing is to be sent, `sent` goes through as it is.
QByteArray CVirtualDrive::framed_reply(const QByteArray &clean, const QByteArray &sent, unsigned fault) const
{
    if (framing == Framing::Rtu || sent.isEmpty())
        return sent;
    const auto mbap = [this](const QByteArray &rtu, int length_error) {
        // Leaves out the node in front and the two CRC bytes at the end. The node returns as the
        // unit identifier, which the length counts as one.
        const QByteArray pdu = rtu.mid(1, rtu.size() - 3);
        const int length = int(pdu.size()) + 1 + length_error;
        QByteArray message;
        message.append(char(transaction >> 8));
        message.append(char(transaction & 0xFF));
        message.append('\0');
        message.append('\0');
        message.append(char(length >> 8));
        message.append(char(length & 0xFF));
        message.append(rtu[0]);
        return message + pdu;
    };
    // MBAP has no CRC: a damaged reply is one whose length field lies, a cut one the message cut.
    if (fault == BadCrc)
        return mbap(clean, 1);
    // An RTU reply of 8 bytes becomes 12 with MBAP, so cutting it to the size of the cut RTU reply
    // always leaves it incomplete.
    if (fault == CutReply)
        return mbap(clean, 0).left(sent.size());
    return mbap(sent, 0);
}

// The speed a client must have set on the pseudo-terminal to be heard; 0 turns the check off.
void CVirtualDrive::set_line_baud(int rate)
{
    if (rate < 0)
        throw std::invalid_argument("baud rate must not be negative");
    std::lock_guard<std::mutex> guard(lock);
    line_baud = rate;
}

bool CVirtualDrive::client_speaks_our_line() const
{
    int wanted = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        wanted = line_baud;
    }
    // On a TCP line slave_fd is -1 and there is no speed to compare.
    if (wanted == 0 || slave_fd < 0)
        return true;
    // Both ends of a pseudo-terminal share the client's settings.
    termios t{};
    return ::tcgetattr(slave_fd, &t) == 0 && speed_in_baud(::cfgetospeed(&t)) == wanted;
}

void CVirtualDrive::handle_frame(const QByteArray &frame, Clock::time_point arrival)
{
    Request request;
    std::function<void(const Request &)> notify;
    // Asked before the lock is taken, since the check takes it itself. A request at the wrong
    // speed is counted as ignored, but is neither logged nor shown to the observer.
    if (!client_speaks_our_line()) {
        std::lock_guard<std::mutex> guard(lock);
        ++counter.ignored;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        ++counter.frames;
        request.transaction = transaction;
        QByteArray reply = answer(frame, request);
        Clock::duration delay = Clock::duration::zero();
        unsigned fault = 0;
        if (!reply.isEmpty())
            reply = framed_reply(reply, inject_fault(reply, request.node, delay, fault), fault);
        if (!reply.isEmpty())
            schedule(reply, frame.size(), arrival, delay);
        // Logged even when no reply was made. The oldest entry goes once the log is over its
        // limit.
        request_log.push_back(request);
        if (request_log.size() > REQUEST_LOG_LIMIT)
            request_log.pop_front();
        notify = observer;
    }
    // Called after the lock is released: the mutex is not recursive, so a callback asking for
    // requests() or counters() would otherwise block for ever.
    if (notify)
        notify(request);
}

// Fills in `request` and carries the frame out, with the lock held by the caller. An empty result
// means that the drive keeps quiet.
QByteArray CVirtualDrive::answer(const QByteArray &frame, Request &request)
{
    request.frame = frame;
    request.crc_ok = ModbusCrc::check(frame);
    // Too short to hold node, function and register, so the request keeps its defaults for them.
    if (frame.size() < 4) {
        ++counter.ignored;
        return {};
    }
    const int node = quint8(frame[0]);
    const int function = quint8(frame[1]);
    const int high = quint8(frame[2]);
    const int low = quint8(frame[3]);
    request.node = node;
    request.function = function;
    // In a write the top bit is the store flag and not part of the register: 0x8205 writes
    // register 0x0205 and stores it. In a read the bit stays in the number.
    request.store = function == FC_WRITE && (high & 0x80);
    request.reg = function == FC_WRITE ? ((high & 0x7F) << 8) | low : (high << 8) | low;
    // The count of a read, or the new value of a write.
    if (frame.size() >= 6)
        request.value = (quint8(frame[4]) << 8) | quint8(frame[5]);

    // Another node's frame, on a shared bus: not ours to answer.
    const auto found = node_states.find(node);
    if (found == node_states.end()) {
        ++counter.ignored;
        return {};
    }
    NodeState &state = found->second;
    // Tested before anything is carried out, so a write to a silent node changes nothing.
    if (state.silent) {
        ++counter.silenced;
        return {};
    }
    QByteArray reply;
    // The CRC comes first, since nothing else in a damaged frame can be relied on.
    if (!request.crc_ok) {
        ++counter.bad_crc;
        reply = exception_reply(node, function, EXCEPTION_CRC);
    } else if (function != FC_READ && function != FC_WRITE) {
        reply = exception_reply(node, function, EXCEPTION_UNKNOWN_FUNCTION);
    } else if (frame.size() != REQUEST_LENGTH || (function == FC_READ && !read_count_allowed(request.value))) {
        reply = exception_reply(node, function, EXCEPTION_BAD_REQUEST);
    } else if (function == FC_READ) {
        reply = read_reply(state, node, request.reg, request.value);
    } else if (const int refused = refusal(state, request.reg, request.value)) {
        reply = exception_reply(node, function, refused);
    } else {
        // refusal() returned 0 only for a register it had found, so the brackets cannot create a
        // new one.
        Register &target = state.registers[request.reg];
        target.value = request.value;
        if (request.store)
            ++target.stored;
        // A write is confirmed by its own echo, store bit and CRC included.
        reply = frame;
    }
    ++counter.replies;
    // Looks at the reply and not at the branch, because read_reply() can also return an exception.
    if (quint8(reply[1]) & 0x80)
        ++counter.exceptions;
    return reply;
}

QByteArray CVirtualDrive::inject_fault(QByteArray reply, int node, Clock::duration &delay, unsigned &fault)
{
    if (injection.kinds == 0 || injection.rate <= 0.0)
        return reply;
    // The draw lies from 0 up to 1, so a rate of 0.25 spoils about one reply in four.
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random) >= injection.rate)
        return reply;
    std::vector<FaultKind> kinds;
    for (FaultKind kind : {NoReply, WrongNode, BadCrc, CutReply, Delay}) {
        if (injection.kinds & kind)
            kinds.push_back(kind);
    }
    // The chosen kinds are equally likely. The list must not be empty, or size() - 1 would wrap to
    // a huge number.
    const FaultKind kind = kinds[std::uniform_int_distribution<std::size_t>(0, kinds.size() - 1)(random)];
    ++counter.injected;
    fault = kind;
    switch (kind) {
    // answer() has already counted this reply, so the replies counter includes those that are
    // never sent.
    case NoReply: return {};
    case WrongNode:
        // Node 5 becomes 6 and 247 becomes 1, so the false address is still a valid one. The CRC
        // is made anew: the client gets a sound frame from the wrong node.
        reply[0] = char(node % 247 + 1);
        return ModbusCrc::append_to(reply.left(reply.size() - 2));
    case BadCrc:
        // XOR with a value other than 0 is sure to change the byte, so the CRC can no longer
        // match.
        reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
        return reply;
    case CutReply: {
        // A reply frame is at most 256 bytes; Qt 6 counts them in qsizetype.
        const int longest_cut = int(reply.size()) - 1;
        // At least one byte is sent and at least one is missing; a cut_length longer than the
        // reply is shortened to fit, and 0 draws a random length.
        const int keep = injection.cut_length > 0
            ? std::min(injection.cut_length, longest_cut)
            : std::uniform_int_distribution<int>(1, longest_cut)(random);
        reply.truncate(keep);
        return reply;
    }
    case Delay: delay = std::chrono::milliseconds(injection.delay_ms); return reply;
    case AllFaults: break;
    }
    return reply;
}

void CVirtualDrive::schedule(const QByteArray &reply, int request_length, Clock::time_point arrival,
                             Clock::duration delay)
{
    // The line is half duplex: a reply starts after the request has been on the wire and after
    // whatever is still being sent.
    Clock::time_point start = Clock::now();
    Clock::duration character = Clock::duration::zero();
    if (baud > 0) {
        character = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(BITS_PER_CHARACTER / baud));
        // Counted from the first byte's arrival: at 9600 baud a character takes 1.15 ms, so the
        // reply to an 8-byte request starts about 9.2 ms after it, although the bytes came in one
        // piece.
        start = arrival + request_length * character;
    }
    if (!output.empty())
        start = std::max(start, output.back().due);
    start += delay;
    // Each character is due when its last bit would have arrived, hence i + 1. On an instant line
    // a character takes no time and all are due at the start.
    for (int i = 0; i < reply.size(); ++i)
        output.push_back(PendingByte{start + (i + 1) * character, reply[i]});
}

void CVirtualDrive::flush_due(Clock::time_point now)
{
    QByteArray due;
    // Looking at the front is enough, as schedule() starts each reply no earlier than the last one
    // queued and so keeps the queue in order of time.
    while (!output.empty() && output.front().due <= now) {
        due.append(output.front().byte);
        output.pop_front();
    }
    // With nobody connected the characters due have already left the queue and are lost.
    if (due.isEmpty() || master_fd < 0)
        return;
    // A client that stopped reading fills the device; its bytes are lost as on a real line.
    const ssize_t written = ::write(master_fd, due.constData(), size_t(due.size()));
    // Counts what the device accepted, not what was due.
    if (written > 0) {
        std::lock_guard<std::mutex> guard(lock);
        counter.bytes_sent += std::uint64_t(written);
    }
}
