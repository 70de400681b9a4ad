/*
 * Runs the communication server against a virtual drive that answers as nodes 1 to 4, and checks
 * how the nodes beside the polled one have their status read. Node 1 is the drive being polled;
 * the server gets its read limits and the list of plant drives before the poll begins. Readings
 * come back by signal into Seen, and the tests wait on that record with QTRY checks. What was
 * asked for is checked separately, in the virtual drive's request log.
 */
#include "ParamDbFixture.h"
#include "PlantSchedule.h"
#include "ServerTestSupport.h"

#include <QtTest>

#include <map>
#include <mutex>

// The status reads of the project's other drives beside the active drive's polling, against
// the virtual drive serving several nodes.
class TestPlantPoll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void every_other_drive_is_read_with_its_own_state_data();
    void every_other_drive_is_read_with_its_own_state();
    void a_silent_drive_is_marked_and_asked_less_often();
    void a_drive_refusing_the_run_is_read_singly();
    void a_hold_stops_the_plant_reads();

private:
    // The newest reading of each node, taken on the communication thread.
    struct Seen
    {
        std::mutex lock;
        std::map<int, CPlantReading> newest;
        std::map<int, int> readings;
    };
    void watch_readings();
    std::optional<CPlantReading> newest(int node);
    int readings_of(int node);
    std::size_t frames_to(int node) const;
    void start_polling(const std::vector<int> &plant);

    QTemporaryDir dir;
    std::vector<SimParameter> parameters;
    CServerRig<> rig;
    std::unique_ptr<Seen> seen;
    QObject context;
};

namespace {

const std::vector<int> NODES{1, 2, 3, 4};

} // namespace

void TestPlantPoll::initTestCase()
{
    QVERIFY(dir.isValid());
    parameters = load_sim_parameters(write_param_db(dir.filePath(QStringLiteral("fixture.db"))));
}

void TestPlantPoll::init()
{
    rig.set_up(parameters, dir.filePath(QStringLiteral("ttyPLANT")), NODES);
    seen = std::make_unique<Seen>();
    watch_readings();
}

void TestPlantPoll::cleanup()
{
    // The server goes down first: a reading signalled after seen is reset would dereference a null
    // pointer.
    rig.tear_down();
    seen.reset();
}

void TestPlantPoll::watch_readings()
{
    // The direct connection runs the handler on the thread that emits, so a reading is stored at
    // once and does not wait for the test's event loop. That is why both maps need the lock.
    QObject::connect(
        rig.server.get(), &CCommServer::plant_reading_signal, &context,
        [this](const CPlantReading &reading) {
            std::lock_guard<std::mutex> guard(seen->lock);
            seen->newest[reading.address] = reading;
            ++seen->readings[reading.address];
        },
        Qt::DirectConnection);
}

// Hands back a copy, so the caller can use it after the lock is released. Two calls in one
// expression may see two different readings.
std::optional<CPlantReading> TestPlantPoll::newest(int node)
{
    std::lock_guard<std::mutex> guard(seen->lock);
    const auto found = seen->newest.find(node);
    return found != seen->newest.end() ? std::optional<CPlantReading>(found->second) : std::nullopt;
}

int TestPlantPoll::readings_of(int node)
{
    std::lock_guard<std::mutex> guard(seen->lock);
    // For a node not heard from yet, operator[] inserts a count of 0, so this changes the map as
    // well and the method cannot be const.
    return seen->readings[node];
}

std::size_t TestPlantPoll::frames_to(int node) const
{
    const auto log = rig.requests();
    return std::size_t(std::count_if(log.begin(), log.end(), [node](const CVirtualDrive::Request &r) { return r.node == node; }));
}

void TestPlantPoll::start_polling(const std::vector<int> &plant)
{
    rig.server->set_read_limits(ReadLimits{8, false}, {});
    rig.server->set_plant_drives(plant);
    rig.server->on_start_list_poll(1, {make_record(0, 5), make_record(0, 6, true)});
}

void TestPlantPoll::every_other_drive_is_read_with_its_own_state_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("warning");
    // The expected word is a sum: 1 for running forward, 3 for reverse, 4 more for a fault and 8
    // more for a warning. Reverse with a warning gives 3 + 8 = 11, a trip while set forward 4 + 1
    // = 5.
    QTest::addColumn<int>("word");
    QTest::newRow("forward") << 2 << int(CVirtualDrive::RunState::Forward) << 0 << 0 << 1;
    QTest::newRow("reverse with a warning") << 3 << int(CVirtualDrive::RunState::Reverse) << 0 << 5 << 3 + 8;
    QTest::newRow("tripped") << 4 << int(CVirtualDrive::RunState::Forward) << 13 << 0 << 4 + 1;
}

void TestPlantPoll::every_other_drive_is_read_with_its_own_state()
{
    QFETCH(int, node);
    QFETCH(int, run);
    QFETCH(int, fault);
    QFETCH(int, warning);
    QFETCH(int, word);
    rig.drive->set_reference(3000, node);
    rig.drive->set_run_state(CVirtualDrive::RunState(run), node);
    rig.drive->set_fault(fault, node);
    rig.drive->set_warning(warning, node);
    start_polling(NODES);

    QTRY_VERIFY_WITH_TIMEOUT(newest(node).has_value(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(readings_of(node) >= 2, 20000);
    const CPlantReading reading = *newest(node);
    QCOMPARE(reading.status, CCommInterface::STATUS_OK);
    QVERIFY(!reading.no_answer);
    QVERIFY(reading.answered_at.has_value());
    QCOMPARE(reading.value(CVirtualDrive::STATUS_WORD), word);
    QCOMPARE(reading.value(CVirtualDrive::FAULT_CODE), fault);
    QCOMPARE(reading.value(CVirtualDrive::WARNING_CODE), warning);
    QCOMPARE(reading.value(CVirtualDrive::OUTPUT_FREQUENCY), rig.drive->register_value(node, CVirtualDrive::OUTPUT_FREQUENCY));
    QCOMPARE(reading.value(CVirtualDrive::OUTPUT_CURRENT), rig.drive->register_value(node, CVirtualDrive::OUTPUT_CURRENT));
    // The other drives stay as they were: each node has its own state.
    for (const int other : NODES) {
        // Node 1 gives no plant reading, and a node not read yet is passed over. The rest were
        // given no run state, so their word is 0.
        if (other != 1 && other != node && newest(other))
            QCOMPARE(newest(other)->value(CVirtualDrive::STATUS_WORD), 0);
    }

    // Reads only, the status registers in one run each, and the active drive is not read twice.
    const auto log = rig.requests();
    for (const CVirtualDrive::Request &r : log) {
        QCOMPARE(r.function, 3);
        if (r.node != 1) {
            QCOMPARE(r.reg, CPlantReading::FIRST_REGISTER);
            QCOMPARE(r.value, CPlantReading::REGISTER_COUNT);
        }
    }
    // NODES contains 1 as well, so it is the server that leaves the active drive out.
    QVERIFY(!newest(1));
}

void TestPlantPoll::a_silent_drive_is_marked_and_asked_less_often()
{
    rig.port->set_timeout(CServerRig<>::SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(true, 3);
    start_polling({1, 2, 3});
    QTRY_VERIFY_WITH_TIMEOUT(newest(3) && newest(3)->no_answer, 20000);
    QCOMPARE(newest(3)->status, CCommInterface::STATUS_TIMEOUT);
    QVERIFY(!newest(3)->answered_at);

    // Over the same stretch the silent drive is asked far less often than the answering one, one
    // attempt each time.
    const std::size_t silent_before = frames_to(3);
    const int answered_before = readings_of(2);
    QTRY_VERIFY_WITH_TIMEOUT(readings_of(2) >= answered_before + 40, 60000);
    const std::size_t silent_frames = frames_to(3) - silent_before;
    const int answering_reads = readings_of(2) - answered_before;
    // At 40 reads of node 2, node 3 may have had at most 10 frames: 10 * 4 = 40 passes, 11 * 4 =
    // 44 fails. Frames are counted, not readings, so repeated attempts at the silent node would
    // show here.
    QVERIFY2(silent_frames * 4 <= std::size_t(answering_reads),
             qPrintable(QStringLiteral("%1 frames to the silent drive, %2 reads of the answering one")
                            .arg(silent_frames)
                            .arg(answering_reads)));
    QVERIFY(newest(3)->no_answer);
    // The active drive's polling went on beside it, without a notification.
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));

    // Found again once it answers.
    rig.drive->set_silent(false, 3);
    // Node 3 may have been asked just before it was woken, so its next turn can be a whole
    // back-off away; three times the longest leaves room for that.
    QTRY_VERIFY_WITH_TIMEOUT(newest(3) && !newest(3)->no_answer && newest(3)->status == CCommInterface::STATUS_OK,
                             3 * CPlantSchedule::LONGEST_BACK_OFF_MS);
    QVERIFY(newest(3)->answered_at.has_value());
}

void TestPlantPoll::a_drive_refusing_the_run_is_read_singly()
{
    // The connection's limits allow a run of eight; this line's drives refuse it.
    rig.drive->set_max_read(1);
    rig.drive->set_run_state(CVirtualDrive::RunState::Forward, 2);
    // A list of one register, which the active drive reads alone: the limits stay as they are.
    rig.server->set_read_limits(ReadLimits{8, false}, {});
    rig.server->set_plant_drives({1, 2});
    rig.server->on_start_list_poll(1, {make_record(0, 5)});
    QTRY_VERIFY_WITH_TIMEOUT(newest(2) && newest(2)->status == CCommInterface::STATUS_OK, 20000);
    QCOMPARE(newest(2)->value(CVirtualDrive::STATUS_WORD), 1);
    const auto log = rig.requests();
    const auto runs = std::count_if(log.begin(), log.end(),
                                    [](const CVirtualDrive::Request &r) { return r.node == 2 && r.value > 1; });
    // The log was copied after the first good reading, so the one longer request is the refused
    // run and the reading itself came from single reads. The literal is 1L because count_if
    // returns a signed difference type and QCOMPARE wants both sides of one type.
    QCOMPARE(runs, 1L);
}

void TestPlantPoll::a_hold_stops_the_plant_reads()
{
    start_polling({1, 2, 3});
    QTRY_VERIFY_WITH_TIMEOUT(readings_of(2) >= 1 && readings_of(3) >= 1, 20000);
    rig.server->on_hold_list_poll();
    // The hold is a request that takes effect later. The frame count is taken once the server
    // reports it, so that a frame still under way is not mistaken for a new one.
    QTRY_VERIFY_WITH_TIMEOUT(rig.server->pollHeld(), 20000);
    const std::size_t frames = rig.frames();
    // Longer than a plant drive's refresh: a read still scheduled would have gone out.
    QTest::qWait(2 * CPlantSchedule::REFRESH_MS);
    QCOMPARE(rig.frames(), frames);
}

QTEST_MAIN(TestPlantPoll)
#include "tst_plant_poll.moc"
