#include "CommServer.h"
#include "ParamDbFixture.h"
#include "Parameter.h"
#include "ServerTestSupport.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QtTest>

#include <atomic>
#include <functional>

// The communication thread against the virtual drive over a pseudo-terminal: the poll loop, the
// background writes, hold and start, the timeout count, the one-shot read and write, and exit.
class TestCommServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void list_handed_over_mid_pass();
    void poll_values_reach_the_records();
    void timeouts_in_a_row_data();
    void timeouts_in_a_row();
    void start_during_the_failing_read_keeps_polling();
    void exception_reply_leaves_the_value();
    void unexpected_error_in_a_poll_read();

    void only_the_newest_background_write_goes_out();
    void write_requested_while_held_waits_for_the_start();
    void refused_background_write_data();
    void refused_background_write();
    void negative_signed_value_goes_out_as_twos_complement();
    void write_before_any_list();
    void start_during_the_idle_write_is_not_confirmed_as_held();
    void hold_drops_the_write_not_yet_taken_up();

    void hold_is_confirmed_after_one_write_and_one_read();
    void earlier_confirmation_never_counts_after_a_start();

    void one_shot_read_data();
    void one_shot_read();
    void one_shot_read_unexpected_error_data();
    void one_shot_read_unexpected_error();
    void one_shot_write_unexpected_error_data();
    void one_shot_write_unexpected_error();

    void hold_cuts_the_wait_between_probes_short();
    void exit_never_hangs_data();
    void exit_never_hangs();

private:
    // Every request the drive received from position `from` on.
    std::vector<CVirtualDrive::Request> requests_from(std::size_t from) const;
    // Waits until the drive has received at least n frames in all.
    bool wait_for_frames(std::size_t n, int timeout_ms = 5000) const;

    QTemporaryDir dir;
    std::vector<SimParameter> parameters;
    CServerRig<> rig;
};

namespace {

constexpr int NOTIFY_CRITICAL = CCommServer::NOTIFY_CRITICAL;
constexpr int NOTIFY_WARNING = CCommServer::NOTIFY_WARNING;
constexpr int ATTEMPTS = 4;
const int FREQUENCY = register_of(0, 5);
const int TRIM = register_of(0, 6);
const int WORD = register_of(1, 3);
const int UNKNOWN = register_of(1, 99);

bool is_read(const CVirtualDrive::Request &r, int node, int reg)
{
    return r.function == 3 && r.node == node && r.reg == reg;
}

bool is_write(const CVirtualDrive::Request &r, int node, int reg, int pattern)
{
    return r.function == 6 && r.node == node && r.reg == reg && r.store && r.value == pattern;
}

} // namespace

void TestCommServer::initTestCase()
{
    QVERIFY(dir.isValid());
    parameters = load_sim_parameters(write_param_db(dir.filePath(QStringLiteral("fixture.db"))));
}

void TestCommServer::init()
{
    rig.set_up(parameters, dir.filePath(QStringLiteral("ttyTOVO")));
}

void TestCommServer::cleanup()
{
    rig.tear_down();
}

std::vector<CVirtualDrive::Request> TestCommServer::requests_from(std::size_t from) const
{
    const auto all = rig.requests();
    return from < all.size() ? std::vector<CVirtualDrive::Request>(all.begin() + long(from), all.end())
                             : std::vector<CVirtualDrive::Request>();
}

bool TestCommServer::wait_for_frames(std::size_t n, int timeout_ms) const
{
    QElapsedTimer clock;
    clock.start();
    while (rig.frames() < n) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void TestCommServer::list_handed_over_mid_pass()
{
    const ParamList first{make_record(0, 5), make_record(0, 6, true), make_record(1, 3), make_record(2, 10)};
    const ParamList second{make_record(1, 0), make_record(1, 2)};
    std::atomic<bool> handed{false};
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &r) {
        // While the thread waits for the reply to the second read of the first pass.
        if (r.reg == TRIM && !handed.exchange(true))
            rig.server->on_start_list_poll(2, second);
    });
    rig.server->on_start_list_poll(1, first);
    QVERIFY(wait_for_frames(8));

    const auto log = rig.requests();
    // The first pass reads the rest of its list at its own address...
    QVERIFY(is_read(log[0], 1, FREQUENCY));
    QVERIFY(is_read(log[1], 1, TRIM));
    QVERIFY(is_read(log[2], 1, WORD));
    QVERIFY(is_read(log[3], 1, register_of(2, 10)));
    // ...and the new list with its address applies from the next pass on.
    for (std::size_t i = 4; i < 8; i += 2) {
        QVERIFY2(is_read(log[i], 2, register_of(1, 0)), qPrintable(QString::number(i)));
        QVERIFY(is_read(log[i + 1], 2, register_of(1, 2)));
    }
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));
}

void TestCommServer::poll_values_reach_the_records()
{
    const ParamPtr frequency = make_record(0, 5);
    const ParamPtr trim = make_record(0, 6, true);
    rig.drive->set_register(1, FREQUENCY, 4321);
    rig.server->on_start_list_poll(1, {frequency, trim});
    QTRY_COMPARE(frequency->value.load(), 4321);
    QTRY_COMPARE(trim->value.load(), -5);
    QCOMPARE(trim->access_status.load(), CCommInterface::STATUS_OK);
    // A value that changes in the drive shows in the record at a later pass.
    rig.drive->set_register(1, FREQUENCY, 1234);
    QTRY_COMPARE(frequency->value.load(), 1234);
}

void TestCommServer::timeouts_in_a_row_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("notified_at");
    // Eleven poll reads of four silent attempts each (and a wait for late replies after each):
    // the notification follows the 44th frame.
    QTest::newRow("eleven in a row") << FREQUENCY << 0 << 11 * ATTEMPTS;
    // Read 11 is answered at once: the count starts again and read 22 is the eleventh in a row.
    QTest::newRow("a good read in between") << FREQUENCY << 1 << 21 * ATTEMPTS + 1;
    // An exception reply is the drive's answer, given once: it starts the count again too.
    QTest::newRow("an exception reply in between") << UNKNOWN << 1 << 21 * ATTEMPTS + 1;
}

void TestCommServer::timeouts_in_a_row()
{
    QFETCH(int, reg);
    QFETCH(int, answered);
    QFETCH(int, notified_at);
    const ParamPtr record = make_record((reg >> 8) - 1, reg & 0xFF);
    record->value = 4321;
    rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(true);
    std::atomic<int> seen{0};
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &) {
        // The drive decides about silence before it reports a frame: the frames of read 11 are
        // answered.
        const int frame = ++seen;
        if (answered > 0 && frame == 10 * ATTEMPTS)
            rig.drive->set_silent(false);
        if (answered > 0 && frame == 10 * ATTEMPTS + answered)
            rig.drive->set_silent(true);
    });
    rig.server->on_start_list_poll(1, {record});

    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder->note_count() == 1, 90000);
    const SeenNote note = rig.recorder->notes().front();
    QCOMPARE(note.type, NOTIFY_CRITICAL);
    QCOMPARE(note.code, CCommInterface::STATUS_TIMEOUT);
    QCOMPARE(note.text, QStringLiteral("Comm Timeout, Check connection"));
    QCOMPARE(note.frames, std::size_t(notified_at));
    // The link is lost, not the polling: the thread goes on asking, with no hold and no start.
    QVERIFY(rig.server->polling());
    QVERIFY(!rig.server->pollHeld());
    QVERIFY(rig.server->link_health().lost);
    QVERIFY(wait_for_frames(std::size_t(notified_at + 2 * ATTEMPTS), 20000));
    // Another list while the link is lost (the user shows another menu) is no new loss.
    rig.server->on_start_list_poll(1, {record});
    QVERIFY(wait_for_frames(std::size_t(notified_at + 3 * ATTEMPTS), 20000));
    QCOMPARE(rig.recorder->note_count(), std::size_t(1));
    QCOMPARE(record->access_status.load(), CCommInterface::STATUS_TIMEOUT);
    // Only a good reply stores a value.
    QCOMPARE(record->value.load(), reg == FREQUENCY && answered > 0 ? 1000 : 4321);
    QVERIFY(rig.server->link_health().lost);

    // The drive answers again: polling goes on as before, by itself, and nothing is notified.
    rig.drive->set_register(1, FREQUENCY, 1250);
    rig.drive->set_silent(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.server->link_health().lost, 20000);
    QVERIFY(record->access_status.load() != CCommInterface::STATUS_TIMEOUT);
    QCOMPARE(record->value.load(), reg == FREQUENCY ? 1250 : 4321);
    const std::size_t resumed_at = rig.frames();
    QVERIFY(wait_for_frames(resumed_at + 5));
    QCOMPARE(rig.server->link_health().unanswered_in_a_row, 0);
    QCOMPARE(rig.recorder->note_count(), std::size_t(1));
}

// Between probes of a lost link the thread waits up to seconds: a hold must not wait with it.
void TestCommServer::hold_cuts_the_wait_between_probes_short()
{
    const ParamPtr record = make_record(0, 5);
    rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(true);
    rig.server->on_start_list_poll(1, {record});
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder->note_count() == 1, 90000);
    // Waiting for its fourth second, in which nothing else would wake it.
    QTRY_VERIFY_WITH_TIMEOUT(rig.server->link_health().retry_wait == std::chrono::milliseconds(4000), 30000);
    const std::size_t frames = rig.frames();
    QTRY_VERIFY_WITH_TIMEOUT(rig.frames() >= frames + ATTEMPTS, 30000);
    rig.server->on_hold_list_poll();
    QElapsedTimer held;
    held.start();
    QTRY_VERIFY(rig.server->pollHeld());
    qInfo("hold confirmed %lld ms after it was asked for", held.elapsed());
    // A new session after the hold starts a count of its own: the drive that answers is not lost.
    rig.drive->set_silent(false);
    rig.server->on_start_list_poll(1, {record});
    QTRY_VERIFY(!rig.server->link_health().lost);
    QTRY_COMPARE(record->value.load(), 1000);
}

void TestCommServer::start_during_the_failing_read_keeps_polling()
{
    const ParamPtr record = make_record(0, 5);
    rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(true);
    std::atomic<int> seen{0};
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &) {
        // While the eleventh timeout is under way, the user picks another menu.
        if (++seen == 11 * ATTEMPTS) {
            rig.server->on_start_list_poll(1, {record});
            rig.drive->set_silent(false);
        }
    });
    rig.server->on_start_list_poll(1, {record});
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder->note_count() == 1, 90000);
    QCOMPARE(rig.recorder->notes().front().code, CCommInterface::STATUS_TIMEOUT);
    // The lost link's wait ends at the newer start, and polling goes on with its list.
    QVERIFY(wait_for_frames(11 * ATTEMPTS + 5));
    QTRY_COMPARE(record->value.load(), 1000);
    QVERIFY(!rig.server->pollHeld());
    QCOMPARE(rig.recorder->note_count(), std::size_t(1));
}

void TestCommServer::exception_reply_leaves_the_value()
{
    const ParamPtr unknown = make_record(1, 99);
    unknown->value = 4321;
    rig.server->on_start_list_poll(1, {unknown});
    QVERIFY(wait_for_frames(5));
    QCOMPARE(unknown->access_status.load(), CCommInterface::STATUS_NOT_EXIST);
    QCOMPARE(unknown->value.load(), 4321);
    QVERIFY(!rig.server->pollHeld());
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));
}

void TestCommServer::unexpected_error_in_a_poll_read()
{
    // Parameter 300 cannot be put in a request: nothing is sent for it.
    const ParamPtr good = make_record(0, 5);
    const ParamPtr broken = make_record(0, 300);
    rig.server->on_start_list_poll(1, {good, broken});
    QTRY_COMPARE(rig.recorder->note_count(), std::size_t(1));
    VERIFY_UNEXPECTED_ERROR_NOTE(rig.recorder->notes(), "Parameter Scanning Error:");
    const SeenNote note = rig.recorder->notes().front();
    QVERIFY2(note.text.contains(QStringLiteral("300")), qPrintable(note.text));
    QCOMPARE(note.frames, std::size_t(1));
    QTRY_VERIFY(rig.server->pollHeld());
    QCOMPARE(rig.frames(), std::size_t(1));

    // The loop goes on: a new list polls again.
    rig.server->on_start_list_poll(1, {good});
    QVERIFY(wait_for_frames(4));
    QVERIFY(!rig.server->pollHeld());
    QCOMPARE(rig.recorder->note_count(), std::size_t(1));
}

void TestCommServer::only_the_newest_background_write_goes_out()
{
    const ParamPtr frequency = make_record(0, 5);
    std::atomic<bool> requested{false};
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &r) {
        // Both requests arrive while the thread waits for a reply: it can take neither yet.
        if (r.function == 3 && !requested.exchange(true)) {
            rig.server->on_bg_write_requested(1, frequency, 111, true);
            rig.server->on_bg_write_requested(1, frequency, 222, true);
        }
    });
    rig.server->on_start_list_poll(1, {frequency});
    QTRY_COMPARE(rig.drive->register_value(1, FREQUENCY), 222);
    QVERIFY(wait_for_frames(rig.frames() + 3));
    int writes = 0;
    for (const auto &r : rig.requests())
        writes += r.function == 6;
    QCOMPARE(writes, 1);
    QCOMPARE(rig.drive->stored(1, FREQUENCY), 1);
    QTRY_COMPARE(frequency->value.load(), 222);
}

void TestCommServer::write_requested_while_held_waits_for_the_start()
{
    const ParamPtr frequency = make_record(0, 5);
    const ParamPtr word = make_record(1, 3);
    rig.server->on_start_list_poll(1, {frequency});
    QVERIFY(wait_for_frames(2));
    rig.server->on_hold_list_poll();
    QTRY_VERIFY(rig.server->pollHeld());
    const std::size_t held_at = rig.frames();

    rig.server->on_bg_write_requested(2, word, 0x1234, true);
    // Held: the thread loops without touching the line, so the write stays pending.
    QTest::qWait(50);
    QCOMPARE(rig.frames(), held_at);

    rig.server->on_start_list_poll(1, {frequency});
    QVERIFY(wait_for_frames(held_at + 2));
    const auto after = requests_from(held_at);
    QVERIFY(is_write(after[0], 2, WORD, 0x1234));
    QVERIFY(is_read(after[1], 1, FREQUENCY));
    QCOMPARE(rig.drive->register_value(2, WORD), 0x1234);
    QCOMPARE(rig.drive->register_value(1, WORD), 65535);
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));
}

void TestCommServer::refused_background_write_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // The drive's exception 0x21 (outside Minimum..Maximum) is status 3.
    QTest::newRow("out of range") << 0 << 5 << 6000 << 3 << "Writing Error, Error Code: 0x3";
    QTest::newRow("read only") << 0 << 7 << 80 << 4 << "Writing Error, Error Code: 0x4";
    QTest::newRow("no such register") << 1 << 99 << 1 << 1 << "Writing Error, Error Code: 0x1";
}

void TestCommServer::refused_background_write()
{
    QFETCH(int, menu);
    QFETCH(int, param);
    QFETCH(int, value);
    QFETCH(int, status);
    QFETCH(QString, text);
    const ParamPtr polled = make_record(0, 5);
    const ParamPtr target = make_record(menu, param);
    const bool exists = status != CCommInterface::STATUS_NOT_EXIST;
    const int before = exists ? rig.drive->register_value(1, register_of(menu, param)) : 0;
    rig.server->on_start_list_poll(1, {polled});
    rig.server->on_bg_write_requested(1, target, value, true);
    QTRY_COMPARE(rig.recorder->note_count(), std::size_t(1));
    const SeenNote note = rig.recorder->notes().front();
    QCOMPARE(note.type, NOTIFY_WARNING);
    QCOMPARE(note.code, status);
    QCOMPARE(note.text, text);
    QCOMPARE(target->access_status.load(), status);
    if (exists)
        QCOMPARE(rig.drive->register_value(1, register_of(menu, param)), before);
    // A refusal does not stop polling.
    const std::size_t now = rig.frames();
    QVERIFY(wait_for_frames(now + 2));
    QVERIFY(!rig.server->pollHeld());
}

void TestCommServer::negative_signed_value_goes_out_as_twos_complement()
{
    const ParamPtr trim = make_record(0, 6, true);
    rig.server->on_start_list_poll(1, {trim});
    rig.server->on_bg_write_requested(1, trim, -7, true);
    QTRY_COMPARE(rig.drive->register_value(1, TRIM), 0xFFF9);
    bool found = false;
    for (const auto &r : rig.requests())
        found = found || (r.function == 6 && r.frame.mid(4, 2) == QByteArray::fromHex("fff9"));
    QVERIFY(found);
    QTRY_COMPARE(trim->value.load(), -7);
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));
}

void TestCommServer::write_before_any_list()
{
    const ParamPtr frequency = make_record(0, 5);
    QVERIFY(rig.server->pollHeld());
    rig.server->on_bg_write_requested(1, frequency, 1234, true);
    QTRY_COMPARE(rig.drive->register_value(1, FREQUENCY), 1234);
    QCOMPARE(rig.drive->stored(1, FREQUENCY), 1);
    QTest::qWait(50);
    // The idle loop wrote once and reads nothing.
    QCOMPARE(rig.frames(), std::size_t(1));
    QVERIFY(is_write(rig.requests().front(), 1, FREQUENCY, 1234));
    QCOMPARE(frequency->access_status.load(), CCommInterface::STATUS_OK);
    QVERIFY(rig.server->pollHeld());
}

void TestCommServer::start_during_the_idle_write_is_not_confirmed_as_held()
{
    const ParamPtr frequency = make_record(0, 5);
    std::atomic<bool> started{false};
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &r) {
        // The start arrives while the idle loop is in its write.
        if (r.function == 6 && !started.exchange(true))
            rig.server->on_start_list_poll(1, {frequency});
    });
    rig.server->on_bg_write_requested(1, frequency, 1234, true);
    QVERIFY(wait_for_frames(4));
    QVERIFY(started);
    QVERIFY(is_write(rig.requests().front(), 1, FREQUENCY, 1234));
    // Polling runs, so a disconnect must still wait for its own confirmation.
    QVERIFY(!rig.server->pollHeld());
    rig.server->on_hold_list_poll();
    QTRY_VERIFY(rig.server->pollHeld());
}

void TestCommServer::hold_drops_the_write_not_yet_taken_up()
{
    const ParamPtr frequency = make_record(0, 5);
    const ParamPtr word = make_record(1, 3);
    rig.server->on_start_list_poll(1, {frequency});
    QVERIFY(wait_for_frames(2));
    rig.server->on_hold_list_poll();
    QTRY_VERIFY(rig.server->pollHeld());
    const std::size_t held_at = rig.frames();
    rig.server->on_bg_write_requested(1, word, 0x1234, true);

    // A hold ends the connection the write was meant for; the next start must not send it.
    rig.server->on_hold_list_poll();
    rig.server->on_start_list_poll(2, {frequency});
    QVERIFY(wait_for_frames(held_at + 3));
    for (const auto &r : requests_from(held_at))
        QVERIFY(is_read(r, 2, FREQUENCY));
    QCOMPARE(rig.drive->register_value(1, WORD), 65535);
}

void TestCommServer::hold_is_confirmed_after_one_write_and_one_read()
{
    const ParamPtr frequency = make_record(0, 5);
    const ParamPtr word = make_record(1, 3);
    std::atomic<std::size_t> hold_at{0};
    rig.drive->set_request_observer([&](const CVirtualDrive::Request &r) {
        // The hold comes while the thread is in the background write of a record's turn.
        if (r.function == 6 && hold_at == 0) {
            rig.server->on_hold_list_poll();
            hold_at = rig.frames();
        }
    });
    rig.server->on_start_list_poll(1, {frequency, word});
    QVERIFY(wait_for_frames(3));
    rig.server->on_bg_write_requested(1, word, 77, true);
    QTRY_VERIFY(rig.server->pollHeld());
    QTest::qWait(50);
    // After the write only that turn's read went out.
    const auto after = requests_from(hold_at);
    QCOMPARE(int(after.size()), 1);
    QCOMPARE(after[0].function, 3);
    QCOMPARE(rig.drive->register_value(1, WORD), 77);
}

void TestCommServer::earlier_confirmation_never_counts_after_a_start()
{
    const ParamPtr frequency = make_record(0, 5);
    rig.server->on_start_list_poll(1, {frequency});
    QVERIFY(!rig.server->pollHeld());
    QVERIFY(wait_for_frames(2));
    rig.server->on_hold_list_poll();
    QTRY_VERIFY(rig.server->pollHeld());

    rig.server->on_start_list_poll(1, {frequency});
    QVERIFY(!rig.server->pollHeld());
    const std::size_t started_at = rig.frames();
    QVERIFY(wait_for_frames(started_at + 5));
    QVERIFY(!rig.server->pollHeld());

    rig.server->on_hold_list_poll();
    QTRY_VERIFY(rig.server->pollHeld());
}

void TestCommServer::one_shot_read_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("param");
    QTest::addColumn<bool>("is_signed");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("value");
    QTest::newRow("unsigned") << 0 << 5 << false << false << 0 << qint64(1000);
    QTest::newRow("signed") << 0 << 6 << true << false << 0 << qint64(-5);
    QTest::newRow("no such register") << 1 << 99 << false << false << 1 << qint64(0);
    QTest::newRow("silent drive") << 0 << 5 << false << true << 254 << qint64(0);
}

void TestCommServer::one_shot_read()
{
    QFETCH(int, menu);
    QFETCH(int, param);
    QFETCH(bool, is_signed);
    QFETCH(bool, silent);
    QFETCH(int, status);
    QFETCH(qint64, value);
    const ParamPtr record = make_record(menu, param, is_signed);
    record->value = 4321;
    record->access_status = 99;
    if (silent)
        rig.port->set_timeout(rig.SILENT_DRIVE_TIMEOUT);
    rig.drive->set_silent(silent);
    const CommResult result = rig.server->read_single_param(1, record);
    QCOMPARE(result.status, status);
    QCOMPARE(result.value, value);
    QCOMPARE(record->access_status.load(), status);
    QCOMPARE(record->value.load(), 4321);
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));
}

void TestCommServer::one_shot_read_unexpected_error_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("param");
    QTest::newRow("request cannot be built") << "param" << 300;
    QTest::newRow("port closed") << "closed" << 5;
    QTest::newRow("line unplugged") << "unplugged" << 5;
}

void TestCommServer::one_shot_read_unexpected_error()
{
    QFETCH(QString, cause);
    QFETCH(int, param);
    const ParamPtr record = make_record(0, param);
    record->access_status = 99;
    if (cause == QLatin1String("closed"))
        rig.port->close();
    if (cause == QLatin1String("unplugged"))
        rig.drive->close_line();
    QVERIFY_EXCEPTION_THROWN(rig.server->read_single_param(1, record), std::runtime_error);
    // Sent before the error passed on, on the calling thread.
    VERIFY_UNEXPECTED_ERROR_NOTE(rig.recorder->notes(), "Reading Error: ");
    QCOMPARE(record->access_status.load(), 99);
    QCOMPARE(rig.frames(), std::size_t(0));
}

void TestCommServer::one_shot_write_unexpected_error_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("called directly") << false;
    QTest::newRow("background write") << true;
}

void TestCommServer::one_shot_write_unexpected_error()
{
    QFETCH(bool, background);
    const ParamPtr frequency = make_record(0, 5);
    // 70000 does not fit the 16-bit field: the request cannot be built and nothing is sent.
    if (background) {
        rig.server->on_bg_write_requested(1, frequency, 70000, true);
        QTRY_COMPARE(rig.recorder->note_count(), std::size_t(1));
        QTest::qWait(50);
    } else {
        const CommResult result = rig.server->write_single_param(1, frequency, 70000, true);
        // Never reported as done.
        QCOMPARE(result.status, CCommInterface::STATUS_UNKNOWN_ERROR);
        QCOMPARE(result.value, qint64(0));
    }
    // One failure, one message: no warning follows the critical one.
    VERIFY_UNEXPECTED_ERROR_NOTE(rig.recorder->notes(), "Writing Error: ");
    QCOMPARE(frequency->access_status.load(), CCommInterface::STATUS_UNKNOWN_ERROR);
    QCOMPARE(rig.frames(), std::size_t(0));
}

void TestCommServer::exit_never_hangs_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("timeout");
    QTest::newRow("idle") << "idle" << 0.02;
    QTest::newRow("polling") << "polling" << 0.02;
    QTest::newRow("held") << "held" << 0.02;
    // The longest timeout the settings offer: four attempts would take 400 s.
    QTest::newRow("polling a silent drive") << "silent" << 99.99;
    QTest::newRow("polling a silent drive, no timeout") << "silent" << -1.0;
    QTest::newRow("writing to a silent drive") << "silent write" << 99.99;
}

void TestCommServer::exit_never_hangs()
{
    QFETCH(QString, state);
    QFETCH(double, timeout);
    rig.port->set_timeout(timeout < 0 ? std::nullopt : std::optional<double>(timeout));
    const ParamPtr frequency = make_record(0, 5);
    if (state.startsWith(QLatin1String("silent")))
        rig.drive->set_silent(true);
    if (state == QLatin1String("silent write"))
        rig.server->on_bg_write_requested(1, frequency, 10, true);
    else if (state != QLatin1String("idle"))
        rig.server->on_start_list_poll(1, {frequency});
    // Silent: the thread is inside its exchange once the drive has the first frame.
    if (state != QLatin1String("idle"))
        QVERIFY(wait_for_frames(state.startsWith(QLatin1String("silent")) ? 1 : 3));
    if (state == QLatin1String("held")) {
        rig.server->on_hold_list_poll();
        QTRY_VERIFY(rig.server->pollHeld());
    }

    QElapsedTimer clock;
    clock.start();
    rig.server.reset();
    // Far below one attempt's timeout: the wait was cut short, not sat out.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // An exchange cut short at exit is nobody's news.
    QCOMPARE(rig.recorder->note_count(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestCommServer)
#include "tst_comm_server.moc"
