#include "BusScan.h"
#include "ParamDbFixture.h"
#include "SerialPort.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QtTest>

#include <memory>

// The bus scan on a real serial line: a pseudo-terminal with several virtual drives at its far
// end, set to line settings other than the default.
class TestBusScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void finds_the_drives_at_their_settings_data();
    void finds_the_drives_at_their_settings();
    void late_replies_name_their_own_node();
    void a_node_answering_at_several_rates_is_one_drive();
    void cancel_keeps_what_was_found();
    void refuses_a_plan_data();
    void refuses_a_plan();
    void timeout_follows_the_wire_time();
    void reads_the_registers_of_each_drive_found();

private:
    CBusScan::Plan plan_for(std::vector<int> baudrates, QStringList parities, int last_node) const;

    QTemporaryDir dir;
    std::vector<SimParameter> parameters;
    std::unique_ptr<CVirtualDrive> drive;
    std::unique_ptr<CSerialPort> port;
};

namespace {

const std::vector<int> NODES{1, 5, 17};
constexpr int DRIVE_BAUD = 19200;
// Registers (menu ID + 1) << 8 | parameter: one every drive of the fixture serves, one none does.
constexpr int FREQUENCY = 0x0105;
constexpr int NO_SUCH_REGISTER = 0x0263;
constexpr int TRIM = 0x0106;

} // namespace

void TestBusScan::initTestCase()
{
    QVERIFY(dir.isValid());
    parameters = load_sim_parameters(write_param_db(dir.filePath(QStringLiteral("fixture.db"))));
}

void TestBusScan::init()
{
    drive = std::make_unique<CVirtualDrive>(parameters, NODES);
    drive->set_line_baud(DRIVE_BAUD);
    drive->start(dir.filePath(QStringLiteral("ttyTOVO")));
    port = std::make_unique<CSerialPort>();
    port->set_port(drive->port_name());
    port->set_baudrate(9600);
    port->set_parity(QStringLiteral("N"));
    port->set_stopbits(2);
    port->set_timeout(0.5);
    port->open();
}

void TestBusScan::cleanup()
{
    port.reset();
    drive.reset();
}

void TestBusScan::a_node_answering_at_several_rates_is_one_drive()
{
    // A drive with no line speed of its own (a pseudo-terminal) answers at every rate tried.
    drive->set_line_baud(0);
    const std::atomic<bool> cancel{false};
    const std::vector<ScanHit> hits = CBusScan(*port).run(plan_for({9600, 19200}, {QStringLiteral("N")}, 6), {}, cancel);
    QCOMPARE(int(hits.size()), 4);
    const std::vector<ScanNode> nodes = scan_nodes(hits);
    QCOMPARE(int(nodes.size()), 2);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        QCOMPARE(nodes[i].node, NODES[i]);
        QCOMPARE(int(nodes[i].answers.size()), 2);
        QCOMPARE(nodes[i].answers[0].baudrate, 9600);
        QCOMPARE(nodes[i].answers[1].baudrate, 19200);
    }
}

CBusScan::Plan TestBusScan::plan_for(std::vector<int> baudrates, QStringList parities, int last_node) const
{
    CBusScan::Plan plan = CBusScan::default_plan();
    plan.baudrates = std::move(baudrates);
    plan.parities = std::move(parities);
    plan.last_node = last_node;
    return plan;
}

void TestBusScan::finds_the_drives_at_their_settings_data()
{
    QTest::addColumn<int>("probe_register");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("code");
    QTest::newRow("a value") << FREQUENCY << false << 1000;
    QTest::newRow("a refusal proves a drive too") << NO_SUCH_REGISTER << true << 2;
}

void TestBusScan::finds_the_drives_at_their_settings()
{
    QFETCH(int, probe_register);
    QFETCH(bool, refused);
    QFETCH(int, code);
    CBusScan::Plan plan = plan_for({9600, DRIVE_BAUD}, {"E", "N", "O"}, 20);
    plan.probe_register = probe_register;
    std::vector<std::pair<int, int>> progress;
    const std::atomic<bool> cancel{false};

    const std::vector<ScanHit> hits
        = CBusScan(*port).run(plan, [&](int done, int total) { progress.emplace_back(done, total); }, cancel);

    std::vector<ScanHit> expected;
    for (int node : NODES)
        expected.push_back({node, DRIVE_BAUD, QStringLiteral("E"), 1, refused, code, {}});
    QCOMPARE(hits, expected);
    // Every node of every combination once, in order.
    QCOMPARE(int(progress.size()), 2 * 3 * 20);
    QCOMPARE(progress.front(), std::make_pair(1, 120));
    QCOMPARE(progress.back(), std::make_pair(120, 120));
    // At the drive's rate, the nodes found at the first parity were not probed again; at the other
    // rate nothing reached the drive as a frame.
    QCOMPARE(int(drive->requests().size()), 20 + 2 * (20 - 3));
    // The port is left as the scan found it.
    QCOMPARE(port->baudrate(), 9600);
    QCOMPARE(port->parity(), QStringLiteral("N"));
    QCOMPARE(port->stopbits(), 2);
    QCOMPARE(port->timeout(), std::optional<double>(0.5));
}

void TestBusScan::late_replies_name_their_own_node()
{
    // Every reply comes after the node's wait is over, in the next node's wait or later.
    CVirtualDrive::FaultInjection late;
    late.kinds = CVirtualDrive::Delay;
    late.rate = 1.0;
    late.delay_ms = 80;
    drive->set_fault_injection(late);
    const CBusScan::Plan plan = plan_for({DRIVE_BAUD}, {"E"}, 40);
    const std::atomic<bool> cancel{false};

    const std::vector<ScanHit> hits = CBusScan(*port).run(plan, nullptr, cancel);

    // A late reply is never taken for the node whose wait it lands in. Whether it is caught at all
    // depends on where it lands, so only what is found is checked.
    for (const ScanHit &hit : hits)
        QVERIFY2(std::find(NODES.begin(), NODES.end(), hit.node) != NODES.end(), qPrintable(QString::number(hit.node)));
}

void TestBusScan::cancel_keeps_what_was_found()
{
    const CBusScan::Plan plan = plan_for({DRIVE_BAUD}, {"E"}, 247);
    std::atomic<bool> cancel{false};
    int last_done = 0;

    const std::vector<ScanHit> hits = CBusScan(*port).run(
        plan,
        [&](int done, int) {
            last_done = done;
            if (done == 10)
                cancel = true;
        },
        cancel);

    QCOMPARE(last_done, 10);
    QCOMPARE(int(hits.size()), 2);
    QCOMPARE(hits.back().node, 5);
    QCOMPARE(port->baudrate(), 9600);
    QCOMPARE(port->parity(), QStringLiteral("N"));
}

void TestBusScan::refuses_a_plan_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no baud rate") << "baud";
    QTest::newRow("unknown parity") << "parity";
    QTest::newRow("node 0") << "first";
    QTest::newRow("node 248") << "last";
    QTest::newRow("range upside down") << "range";
    QTest::newRow("no wait") << "timeout";
    QTest::newRow("three stop bits") << "stopbits";
}

void TestBusScan::refuses_a_plan()
{
    QFETCH(QString, fault);
    CBusScan::Plan plan = CBusScan::default_plan();
    if (fault == "baud")
        plan.baudrates.clear();
    else if (fault == "parity")
        plan.parities = QStringList{"N", "X"};
    else if (fault == "first")
        plan.first_node = 0;
    else if (fault == "last")
        plan.last_node = 248;
    else if (fault == "range")
        plan.first_node = 10, plan.last_node = 9;
    else if (fault == "timeout")
        plan.node_timeout = std::chrono::milliseconds(0);
    else if (fault == "stopbits")
        plan.stopbits = 3;
    const std::atomic<bool> cancel{false};

    QVERIFY_EXCEPTION_THROWN(CBusScan(*port).run(plan, nullptr, cancel), std::invalid_argument);
    // Refused before anything was sent.
    QCOMPARE(int(drive->counters().frames + drive->counters().ignored), 0);
}

void TestBusScan::timeout_follows_the_wire_time()
{
    CBusScan::Plan plan = CBusScan::default_plan();
    using std::chrono::microseconds;
    QCOMPARE(CBusScan::node_timeout_at(plan, 9600), microseconds(50000));
    // 15 characters of 11 bits take 137.5 ms at 1200 baud against 17.2 ms at 9600.
    QCOMPARE(CBusScan::node_timeout_at(plan, 1200).count(), 50000 - 17187 + 137500);
    QVERIFY(CBusScan::node_timeout_at(plan, 115200) < microseconds(50000));
    // A wait shorter than the wire time itself still lets the reply arrive.
    plan.node_timeout = std::chrono::milliseconds(5);
    QCOMPARE(CBusScan::node_timeout_at(plan, 9600).count(), 17187);
}

QTEST_GUILESS_MAIN(TestBusScan)
#include "tst_bus_scan.moc"

// The registers the plan names are read once from each drive found, at the first line settings it
// answered at, after the probes; a register without a value ends the reads of that node.
void TestBusScan::reads_the_registers_of_each_drive_found()
{
    drive->set_line_baud(0);
    for (std::size_t i = 0; i < NODES.size(); ++i) {
        drive->set_register(NODES[i], FREQUENCY, 100 * int(i + 1));
        drive->set_register(NODES[i], TRIM, int(i + 7));
    }
    CBusScan::Plan plan = plan_for({9600, 19200}, {QStringLiteral("N")}, 20);
    // Generous: a loaded machine must not turn a late answer into a missing one.
    plan.node_timeout = std::chrono::milliseconds(500);
    plan.read_registers = {FREQUENCY, TRIM};
    const std::atomic<bool> cancel{false};
    drive->clear_requests();
    std::vector<ScanHit> hits = CBusScan(*port).run(plan, {}, cancel);
    const std::vector<ScanNode> nodes = scan_nodes(hits);
    QCOMPARE(nodes.size(), NODES.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        QCOMPARE(int(nodes[i].answers.size()), 2);
        const std::vector<CommResult> expected{{CCommInterface::STATUS_OK, 100 * int(i + 1), 100.0 * double(i + 1)},
                                               {CCommInterface::STATUS_OK, int(i + 7), double(i + 7)}};
        QVERIFY(nodes[i].answers[0].registers == expected);
        QVERIFY(nodes[i].answers[1].registers.empty());
    }
    // Each node asked once for each register, after every probe.
    std::vector<CVirtualDrive::Request> requests = drive->requests();
    const auto first_read = std::find_if(requests.begin(), requests.end(),
                                         [](const CVirtualDrive::Request &r) { return r.reg == TRIM; }) - 1;
    QVERIFY(std::all_of(requests.begin(), first_read, [&plan](const CVirtualDrive::Request &r) { return r.reg == plan.probe_register; }));
    QCOMPARE(int(requests.end() - first_read), 2 * int(NODES.size()));
    for (const CVirtualDrive::Request &r : requests)
        QCOMPARE(r.function, 3);

    plan.baudrates = {19200};
    plan.read_registers = {NO_SUCH_REGISTER, FREQUENCY};
    drive->clear_requests();
    hits = CBusScan(*port).run(plan, {}, cancel);
    QCOMPARE(hits.size(), NODES.size());
    const std::vector<CommResult> refused{{CCommInterface::STATUS_NOT_EXIST, 0, 0.0}};
    for (const ScanHit &hit : hits)
        QVERIFY(hit.registers == refused);
    requests = drive->requests();
    QVERIFY(std::none_of(requests.begin(), requests.end(), [](const CVirtualDrive::Request &r) { return r.reg == FREQUENCY; }));

    // A cancelled scan reads none.
    const std::atomic<bool> cancelled{true};
    QVERIFY(CBusScan(*port).run(plan, {}, cancelled).empty());
}
