#include "BusScan.h"

#include "Crc.h"
#include "ModbusRTUComm.h"
#include "ModbusTCPComm.h"
#include "SerialPort.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A read request and the reply holding one register.
constexpr int REQUEST_BYTES = 8;
constexpr int VALUE_REPLY_BYTES = 7;
constexpr int BITS_PER_CHARACTER = 11;

std::chrono::microseconds wire_time(int baudrate)
{
    return std::chrono::microseconds(qint64(REQUEST_BYTES + VALUE_REPLY_BYTES) * BITS_PER_CHARACTER * 1000000
                                     / baudrate);
}

// The silence that ends a frame: 3.5 characters.
std::chrono::microseconds frame_gap_at(int baudrate)
{
    return std::chrono::microseconds(qint64(7) * BITS_PER_CHARACTER * 1000000 / (2 * baudrate));
}

// Puts back the port's line settings and timeout as the scan found them.
class CLineSettingsKeeper
{
public:
    explicit CLineSettingsKeeper(CSerialPort &port)
        : port(port)
        , baudrate(port.baudrate())
        , parity(port.parity())
        , stopbits(port.stopbits())
        , timeout(port.timeout())
    {
    }
    ~CLineSettingsKeeper()
    {
        port.set_baudrate(baudrate);
        port.set_parity(parity);
        port.set_stopbits(stopbits);
        port.set_timeout(timeout);
    }
    CLineSettingsKeeper(const CLineSettingsKeeper &) = delete;
    CLineSettingsKeeper &operator=(const CLineSettingsKeeper &) = delete;

private:
    CSerialPort &port;
    const int baudrate;
    const QString parity;
    const int stopbits;
    const std::optional<double> timeout;
};

QByteArray probe_request(int node, int reg)
{
    QByteArray request;
    request.append(char(node));
    request.append(char(CModbusRTUComm::FC_READ));
    request.append(char(reg >> 8));
    request.append(char(reg & 0xFF));
    request.append('\0');
    request.append('\1');
    return ModbusCrc::append_to(request);
}

// The answer a whole, intact reply of some node gives: a value or a refusal. Nothing for garbage
// (what a drive at other line settings makes of the probe, or noise).
std::optional<ScanHit> answer_in(const QByteArray &reply)
{
    if (reply.size() < CModbusRTUComm::EXCEPTION_REPLY_LENGTH || !ModbusCrc::check(reply))
        return std::nullopt;
    ScanHit hit;
    hit.node = quint8(reply[0]);
    const int function = quint8(reply[1]);
    if (function == (CModbusRTUComm::FC_READ | CModbusRTUComm::EXCEPTION_FLAG)
        && reply.size() == CModbusRTUComm::EXCEPTION_REPLY_LENGTH) {
        hit.refused = true;
        hit.code = quint8(reply[2]);
        return hit;
    }
    if (function == CModbusRTUComm::FC_READ && reply.size() == VALUE_REPLY_BYTES && quint8(reply[2]) == 2) {
        hit.code = (quint8(reply[3]) << 8) | quint8(reply[4]);
        return hit;
    }
    return std::nullopt;
}

bool answered_at(const std::vector<ScanHit> &hits, int node, int baudrate)
{
    return std::any_of(hits.begin(), hits.end(),
                       [&](const ScanHit &h) { return h.node == node && h.baudrate == baudrate; });
}

} // namespace

std::vector<ScanNode> scan_nodes(const std::vector<ScanHit> &hits)
{
    std::vector<ScanNode> nodes;
    for (const ScanHit &hit : hits) {
        auto found = std::find_if(nodes.begin(), nodes.end(), [&hit](const ScanNode &n) { return n.node == hit.node; });
        if (found == nodes.end())
            found = nodes.insert(nodes.end(), ScanNode{hit.node, {}});
        found->answers.push_back(hit);
    }
    return nodes;
}

CBusScan::Plan CBusScan::default_plan()
{
    Plan plan;
    plan.baudrates.assign(CSerialPort::OFFERED_BAUDRATES.begin(), CSerialPort::OFFERED_BAUDRATES.end());
    for (const char *parity : CSerialPort::OFFERED_PARITIES)
        plan.parities.append(QString::fromLatin1(parity));
    return plan;
}

void CBusScan::check(const Plan &plan)
{
    if (plan.baudrates.empty() || plan.parities.isEmpty())
        throw std::invalid_argument("the scan needs at least one baud rate and one parity");
    for (int baudrate : plan.baudrates) {
        if (!CSerialPort::is_supported_baudrate(baudrate))
            throw std::invalid_argument("baud rate " + std::to_string(baudrate) + " cannot be set on this system");
    }
    for (const QString &parity : plan.parities) {
        const auto &offered = CSerialPort::OFFERED_PARITIES;
        if (std::none_of(offered.begin(), offered.end(), [&](const char *p) { return parity == QLatin1String(p); }))
            throw std::invalid_argument("parity \"" + parity.toStdString() + "\" is not one of N, E and O");
    }
    if (plan.stopbits != 1 && plan.stopbits != 2)
        throw std::invalid_argument("stop bits must be 1 or 2");
    if (plan.first_node < FIRST_NODE || plan.last_node > LAST_NODE || plan.first_node > plan.last_node)
        throw std::invalid_argument("the node range must lie within 1 to 247, the first node not above the last");
    for (const int reg : plan.read_registers)
        if (reg < 0 || reg > 0xFFFF)
            throw std::invalid_argument("the registers to read must be 0 to 65535");
    if (plan.probe_register < 0 || plan.probe_register > 0xFFFF)
        throw std::invalid_argument("the probe register must be 0 to 65535");
    if (plan.node_timeout.count() <= 0)
        throw std::invalid_argument("the node timeout must be positive");
}

std::chrono::microseconds CBusScan::node_timeout_at(const Plan &plan, int baudrate)
{
    return wait_at(plan.node_timeout, baudrate);
}

std::chrono::microseconds CBusScan::wait_at(std::chrono::microseconds wait, int baudrate)
{
    // What the wait leaves for the drive to turn round, the same at every rate.
    const auto turnaround = std::max(wait - wire_time(TIMEOUT_BAUDRATE), std::chrono::microseconds::zero());
    return turnaround + wire_time(baudrate);
}

CBusScan::CBusScan(CSerialPort &open_port) : port(open_port) {}

std::vector<ScanHit> CBusScan::run(const Plan &plan, const Progress &progress, const std::atomic<bool> &cancel)
{
    check(plan);
    CLineSettingsKeeper keeper(port);
    port.set_stopbits(plan.stopbits);
    // A gateway has its serial side set up in itself: one pass over the unit identifiers, at the
    // port's settings, which then stand for whatever the gateway uses.
    const bool gateway = port.gateway().has_value();
    const std::vector<int> baudrates = gateway ? std::vector<int>{port.baudrate()} : plan.baudrates;
    const QStringList parities = gateway ? QStringList{port.parity()} : plan.parities;
    const int nodes = plan.last_node - plan.first_node + 1;
    const int total = nodes * int(baudrates.size()) * int(parities.size());
    int done = 0;
    std::vector<ScanHit> hits;
    for (int baudrate : baudrates) {
        for (const QString &parity : parities) {
            port.set_baudrate(baudrate);
            port.set_parity(parity);
            for (int node = plan.first_node; node <= plan.last_node; ++node) {
                if (cancel)
                    return hits;
                // A drive has one parity. Some take frames of another one as well (8N2 reads an
                // 8E1 frame whose parity bit is 1), and a line without parity (a pseudo-terminal)
                // takes them all: the first parity that answered is the drive's.
                if (!answered_at(hits, node, baudrate))
                    probe(node, plan, baudrate, parity, hits);
                if (progress)
                    progress(++done, total);
            }
        }
    }
    if (plan.read_registers.empty())
        return hits;
    std::vector<int> read;
    for (ScanHit &hit : hits) {
        if (cancel)
            return hits;
        if (std::find(read.begin(), read.end(), hit.node) != read.end())
            continue;
        read.push_back(hit.node);
        read_registers(plan, hit);
    }
    return hits;
}

void CBusScan::probe(int node, const Plan &plan, int baudrate, const QString &parity, std::vector<ScanHit> &hits)
{
    const auto record = [&](ScanHit &hit) {
        // A late reply of a node probed before this one proves that node as well.
        if (!answered_at(hits, hit.node, baudrate) && hit.node >= plan.first_node && hit.node <= node) {
            hit.baudrate = baudrate;
            hit.parity = parity;
            hit.stopbits = plan.stopbits;
            hits.push_back(hit);
        }
    };
    if (std::optional<ScanHit> hit = ask(node, plan.probe_register, plan, baudrate, record))
        record(*hit);
}

void CBusScan::read_registers(const Plan &plan, ScanHit &hit)
{
    port.set_baudrate(hit.baudrate);
    port.set_parity(hit.parity);
    port.set_stopbits(hit.stopbits);
    for (const int reg : plan.read_registers) {
        // Other nodes' late replies are their probes', already counted.
        const std::optional<ScanHit> answer = ask(hit.node, reg, plan, hit.baudrate, [](ScanHit &) {});
        CommResult result;
        if (!answer)
            result.status = CCommInterface::STATUS_TIMEOUT;
        else if (answer->refused)
            result.status = CModbusRTUComm::ERROR_MAP.value(answer->code, CCommInterface::STATUS_UNKNOWN_ERROR);
        else
            result.value = result.fvalue = answer->code;
        hit.registers.push_back(result);
        // A reply that comes after its wait must not pass for the next register's: the next is
        // asked only after an answer.
        if (result.status != CCommInterface::STATUS_OK)
            return;
    }
}

std::optional<ScanHit> CBusScan::ask(int node, int reg, const Plan &plan, int baudrate,
                                     const std::function<void(ScanHit &)> &other)
{
    const std::optional<CGateway> gateway = port.gateway();
    const bool mbap = gateway && gateway->framing == CGateway::Framing::Mbap;
    // Replies are told apart by their first bytes alone, whichever node sent them.
    const CSerialPort::FrameLength frame_length = [mbap](const QByteArray &arrived) {
        if (mbap)
            return CModbusTCPComm::message_length(arrived);
        return arrived.size() >= 2 && (quint8(arrived[1]) & CModbusRTUComm::EXCEPTION_FLAG)
            ? CModbusRTUComm::EXCEPTION_REPLY_LENGTH
            : VALUE_REPLY_BYTES;
    };
    // Applies this combination's line settings before the request goes out.
    port.reset_input_buffer();
    const QByteArray request = probe_request(node, reg);
    port.write(mbap ? CModbusTCPComm::message(transaction++, quint8(node), request.mid(1, request.size() - 3))
                    : request);
    const auto deadline = Clock::now() + node_timeout_at(plan, baudrate);
    for (;;) {
        const auto left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        port.set_timeout(left);
        const QByteArray arrived = port.read_frame(frame_length);
        if (arrived.isEmpty())
            return std::nullopt;
        // An MBAP reply as the RTU frame the node would have sent, so that one judge serves both.
        const QByteArray reply = !mbap ? arrived
            : CModbusTCPComm::is_whole_message(arrived)
            ? ModbusCrc::append_to(arrived.mid(CModbusTCPComm::MBAP_HEADER_LENGTH - 1))
            : QByteArray();
        std::optional<ScanHit> hit = answer_in(reply);
        if (!hit) {
            // Whatever else is on its way belongs to the garbage; the next request starts on a quiet line.
            port.drain_until_quiet(std::max<std::chrono::microseconds>(CModbusRTUComm::FOLLOWER_WAIT,
                                                                       frame_gap_at(baudrate)),
                                   deadline);
            return std::nullopt;
        }
        if (hit->node == node)
            return hit;
        other(*hit);
    }
}
