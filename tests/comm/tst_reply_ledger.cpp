#include "ReplyLedger.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

using Clock = CReplyLedger::Clock;

// The default port timeout of a project.
constexpr Clock::duration TIMEOUT = 40ms;

Clock::time_point at(Clock::duration since_start)
{
    static const Clock::time_point start = Clock::now();
    return start + since_start;
}

} // namespace

// The bookkeeping that keeps a late reply from passing as another register's: which replies may
// still come, until when, and what the replies seen teach about the drive's pace.
class TestReplyLedger : public QObject
{
    Q_OBJECT

private slots:
    void replies_are_owed_in_order();
    void late_replies_lengthen_the_waits_data();
    void late_replies_lengthen_the_waits();
    void a_reply_given_up_for_lost_teaches_and_is_doubted();
};

void TestReplyLedger::replies_are_owed_in_order()
{
    CReplyLedger ledger;
    QVERIFY(!ledger.owes());
    QCOMPARE(ledger.attempt_wait(TIMEOUT), TIMEOUT);

    ledger.sent(at(0ms));
    ledger.sent(at(40ms));
    // The later request is answered last: its reply may come up to the limit after it went out.
    QCOMPARE(ledger.owed_until(TIMEOUT), at(40ms) + TIMEOUT + CReplyLedger::LATE_REPLY_LIMIT);
    ledger.frame_arrived(at(45ms));
    QVERIFY(ledger.owes());
    // The frame is the first request's reply 45 ms late, or the second's after 5 ms (the first
    // lost): only the 5 ms are sure. Taking 45 would make a lost request and a prompt retry look
    // like a slow drive, and every wait would grow from there.
    QCOMPARE(ledger.slowest_answer(), Clock::duration(5ms));
    QCOMPARE(ledger.attempt_wait(TIMEOUT), TIMEOUT);
    // A drive that is answering has the whole wait again for the next reply it owes.
    QCOMPARE(ledger.owed_until(TIMEOUT), at(45ms) + TIMEOUT + CReplyLedger::LATE_REPLY_LIMIT);
    ledger.frame_arrived(at(50ms));
    QVERIFY(!ledger.owes());
    // Nothing given up, nothing doubtful.
    QVERIFY(!ledger.doubtful(at(60ms), TIMEOUT));
}

void TestReplyLedger::late_replies_lengthen_the_waits_data()
{
    QTest::addColumn<int>("late_ms");
    QTest::addColumn<int>("attempt_wait_ms");
    QTest::addColumn<int>("owed_for_ms");

    const int floor = int((TIMEOUT + CReplyLedger::LATE_REPLY_LIMIT) / 1ms);
    const int cap = int((TIMEOUT + CReplyLedger::LATE_REPLY_CAP) / 1ms);
    // Inside the timeout: nothing changes.
    QTest::newRow("prompt") << 5 << 40 << floor;
    // Past the timeout: a retry waits a quarter longer than the drive took.
    QTest::newRow("150 ms late") << 150 << 187 << floor;
    // Past half the limit: replies are awaited twice as long as the slowest took.
    QTest::newRow("800 ms late") << 800 << 1000 << 1600;
    // However slow, the waits end.
    QTest::newRow("20 s late") << 20000 << cap << cap;
}

void TestReplyLedger::late_replies_lengthen_the_waits()
{
    QFETCH(int, late_ms);
    QFETCH(int, attempt_wait_ms);
    QFETCH(int, owed_for_ms);

    CReplyLedger ledger;
    ledger.sent(at(0ms));
    ledger.frame_arrived(at(std::chrono::milliseconds(late_ms)));
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(ledger.attempt_wait(TIMEOUT)).count(),
             qint64(attempt_wait_ms));
    ledger.sent(at(30s));
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(ledger.owed_until(TIMEOUT) - at(30s)).count(),
             qint64(owed_for_ms));
}

void TestReplyLedger::a_reply_given_up_for_lost_teaches_and_is_doubted()
{
    CReplyLedger ledger;
    ledger.sent(at(0ms));
    ledger.expire();
    QVERIFY(!ledger.owes());
    QVERIFY(ledger.doubtful(at(1500ms), TIMEOUT));
    // It turns up after all, 1.5 s late: the next requests' replies are awaited longer.
    ledger.frame_arrived(at(1500ms));
    QCOMPARE(ledger.slowest_answer(), Clock::duration(1500ms));
    QVERIFY(!ledger.doubtful(at(1500ms), TIMEOUT));

    // A reply given up for lost is doubted for twice the wait for it (now twice the 1.5 s seen),
    // then forgotten.
    ledger.sent(at(10s));
    ledger.expire();
    QVERIFY(ledger.doubtful(at(10s) + 6s - 1ms, TIMEOUT));
    QVERIFY(!ledger.doubtful(at(10s) + 6s + 1ms, TIMEOUT));
    // Owed replies settle before replies given up for lost: most of those were lost.
    ledger.sent(at(20s));
    ledger.sent(at(21s));
    ledger.expire();
    ledger.sent(at(22s));
    ledger.frame_arrived(at(22s) + 5ms);
    QVERIFY(!ledger.owes());
    QVERIFY(ledger.doubtful(at(22s) + 5ms, TIMEOUT));
}

QTEST_GUILESS_MAIN(TestReplyLedger)
#include "tst_reply_ledger.moc"
