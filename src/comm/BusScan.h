#pragma once

#include "CommInterface.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class CSerialPort;

// A node that answered the scan's probe read.
struct ScanHit
{
    int node = 0;
    int baudrate = 0;
    QString parity;
    int stopbits = 1;
    // A refusal (an exception reply) proves a drive at this node as well as a value does.
    bool refused = false;
    // The probed register's value, or the exception code of a refusal.
    int code = 0;
    // The answers to the plan's read_registers (the drive's identity), read once each at this hit's
    // line settings after the probes, in the plan's order; the reads stop at the first one without
    // a value (no reply, or a refusal). Empty when the plan names none, for a node's later line
    // settings, and when the scan was cancelled first.
    std::vector<CommResult> registers;

    friend bool operator==(const ScanHit &a, const ScanHit &b)
    {
        return a.node == b.node && a.baudrate == b.baudrate && a.parity == b.parity && a.stopbits == b.stopbits
            && a.refused == b.refused && a.code == b.code && a.registers == b.registers;
    }
};

// One drive of a scan: its node and every line setting it answered at, in the order found. A
// line without parity or speed of its own (a pseudo-terminal, a converter that adapts) lets a
// drive answer at several.
struct ScanNode
{
    int node = 0;
    std::vector<ScanHit> answers;
};

// The hits by node, one entry per node, in the order the nodes were first found.
std::vector<ScanNode> scan_nodes(const std::vector<ScanHit> &hits);

// Finds the drives on a line: for every baud rate and parity of the plan (through a gateway: once,
// at the port's settings, the gateway's unit identifiers standing for the nodes), sends one probe read to
// each node of the range and collects the nodes that answer. One attempt per node and a short
// wait: a silent node costs the wait and no more, so a whole line is scanned in seconds. A node
// that answered at a baud rate is not probed at that rate's other parities.
//
// The port must be open and belong to the scan alone (no communication thread polling it). The
// scan sets the port's line settings and timeout per combination and puts the old ones back
// when it ends, also when it fails.
class CBusScan
{
public:
    static constexpr int FIRST_NODE = 1;
    static constexpr int LAST_NODE = 247;
    // The first parameter of the first menu, the register the connect probes: every drive has it.
    static constexpr int PROBE_REGISTER = 0x0100;
    // The baud rate at which the plan's node timeout holds.
    static constexpr int TIMEOUT_BAUDRATE = 9600;

    struct Plan
    {
        std::vector<int> baudrates;
        QStringList parities;
        int stopbits = 1;
        int first_node = FIRST_NODE;
        int last_node = LAST_NODE;
        int probe_register = PROBE_REGISTER;
        // The wait for a node's reply at TIMEOUT_BAUDRATE; other rates add or save the difference
        // in the probe's and the reply's wire time.
        std::chrono::milliseconds node_timeout{50};
        // Registers read from every node found (its identity), one attempt each and the same wait.
        std::vector<int> read_registers;
    };

    // Called after each node with the nodes probed so far and the nodes to probe in all.
    using Progress = std::function<void(int done, int total)>;

    // Every baud rate and parity the serial port settings offer, every node.
    static Plan default_plan();
    // Throws std::invalid_argument for a plan that cannot be scanned.
    static void check(const Plan &plan);
    // How long the scan waits for one node at this baud rate.
    static std::chrono::microseconds node_timeout_at(const Plan &plan, int baudrate);
    // A wait for a one-register reply that is `wait` at TIMEOUT_BAUDRATE, at another rate: the
    // drive's turnaround stays, the request's and the reply's time on the wire follow the rate.
    static std::chrono::microseconds wait_at(std::chrono::microseconds wait, int baudrate);

    explicit CBusScan(CSerialPort &open_port);

    // The nodes that answered, in the order found; then the plan's registers of each node found.
    // Cancel is looked at between nodes; a cancelled scan returns what it found so far. Progress
    // counts the probes; the register reads come after the last of them. Throws CSerialError when the line fails, and
    // std::invalid_argument for a plan that check() refuses.
    std::vector<ScanHit> run(const Plan &plan, const Progress &progress, const std::atomic<bool> &cancel);

private:
    // Probes one node; records the answers that arrive meanwhile, a late one of an earlier node too.
    void probe(int node, const Plan &plan, int baudrate, const QString &parity, std::vector<ScanHit> &hits);
    // Reads the plan's registers from the node of `hit`, at its line settings.
    void read_registers(const Plan &plan, ScanHit &hit);
    // Sends a read of `reg` to `node` and waits for this node's answer within the node timeout;
    // the intact answers of other nodes meanwhile go to `other`. Nothing for silence or garbage.
    std::optional<ScanHit> ask(int node, int reg, const Plan &plan, int baudrate,
                               const std::function<void(ScanHit &)> &other);

    CSerialPort &port;
    // The MBAP transaction identifier of the next probe through a Modbus TCP gateway.
    quint16 transaction = 1;
};
