/*
 * Drives CModbusRTUComm against a scripted serial line and checks the bytes it sends, the results
 * it returns and the order of its calls on that line. A test loads CScriptedLine with replies,
 * builds the transport on it, makes a call and then inspects sent and calls. Writing a request
 * puts the next reply on the line and reading or draining takes it off, so the script advances per
 * attempt and timeouts cost no real time. State also lives in the transport, which remembers a
 * node that still owes a reply, so successive calls on one object depend on their order. The CRC
 * and the status texts are checked without a line.
 */
#include "CommInterface.h"
#include "Crc.h"
#include "FrameText.h"
#include "ModbusRTUComm.h"
#include "SerialPort.h"

#include <QtTest>

#include <algorithm>
#include <utility>

namespace {


// Both sides of a frame comparison go through this, so a mismatch prints as spaced hex in the
// notation of the test rows rather than as raw bytes.
QString hex(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

// A line that answers each request with the next scripted reply (the last one again once the
// script runs out) and records every call made on it. A read takes the reply's bytes one by one
// for as long as the transport's frame length asks for more, and times out when the reply ends
// first; what the frame leaves of the reply waits on the line for a drain.
class CScriptedLine : public CSerialPort
{
public:
    // An empty QByteArray in the list stands for silence after a request, whereas an empty list
    // leaves on_line as it was.
    QList<QByteArray> replies;
    // Tests compare this in order, so a new or renamed word changes their expected sequences.
    // close() and is_open() leave no entry.
    QStringList calls;
    QList<QByteArray> sent;
    // Makes write() throw after it has recorded the call but before it stores the frame: calls
    // then shows the write while sent stays empty.
    bool fail_on_write = false;

    void open() override { calls << QStringLiteral("open"); }
    void close() override {}
    bool is_open() const override { return true; }
    void reset_input_buffer() override
    {
        calls << QStringLiteral("reset");
        on_line.clear();
    }
    // Replaces on_line rather than appending to it, so what an earlier reply left unread is gone
    // once the next request goes out. A test that wants two frames to arrive together must join
    // them in one entry, as late + good_read does.
    void write(const QByteArray &frame) override
    {
        calls << QStringLiteral("write");
        if (fail_on_write)
            throw CSerialError("scripted: the device has been disconnected");
        sent << frame;
        // With {A, B} the first write takes A out of the list; later ones find B alone and keep
        // it. A script of one entry thus answers four attempts with the same reply.
        if (!replies.isEmpty())
            on_line = replies.size() == 1 ? replies.first() : replies.takeFirst();
    }
    // The deadline is ignored: an empty line is the scripted form of time running out. Bytes that
    // did arrive are returned even when the frame is short, and the caller has to judge them.
    QByteArray read_frame(const FrameLength &frame_length, std::chrono::steady_clock::time_point) override
    {
        calls << QStringLiteral("read");
        QByteArray arrived;
        // The wanted length is asked again after each byte because it depends on what has arrived:
        // 01 83 02 C0 F1 is whole at 5 bytes, 01 03 02 03 E8 B8 FA at 7. Taking more would swallow
        // a second frame waiting behind the first.
        while (arrived.size() < frame_length(arrived) && !on_line.isEmpty()) {
            arrived.append(on_line.front());
            on_line.remove(0, 1);
        }
        if (arrived.size() < frame_length(arrived))
            calls << QStringLiteral("timed out");
        return arrived;
    }
    // Both time arguments are ignored. A non-empty result tells the caller that something followed
    // the frame it had read.
    QByteArray drain_until_quiet(std::chrono::microseconds, std::chrono::steady_clock::time_point) override
    {
        calls << QStringLiteral("drain");
        return std::exchange(on_line, QByteArray());
    }

private:
    QByteArray on_line;
};

} // namespace

// Qt Test runs a slot X once per row of X_data. Tests that need a line build their own line and
// transport, so neither leftover bytes nor an owed reply crosses from one row to the next.
class TestModbusTransport : public QObject
{
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void status_messages_data();
    void status_messages();
    void base_operations_touch_no_line();
    void exchange_data();
    void exchange();
    void attempt_ends_with_its_reply_data();
    void attempt_ends_with_its_reply();
    void reply_given_up_for_lost_is_doubted();
    void unanswered_node_holds_up_only_itself();
    void float_write();
    void serial_failure_is_raised_without_retry();
    void run_read_data();
    void run_read();
};

void TestModbusTransport::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // The expected values are 16-bit numbers, while a frame carries the low byte first: 0xFAB8 of
    // the read reply travels as B8 FA. Constants are needed because a checksum that is wrong in
    // the same way in Calc and check would still pass the round trip in crc().
    QTest::newRow("check string") << QByteArray("123456789") << 0x4B37;
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
    QTest::newRow("read request") << frame_from_text("01 03 01 05 00 01") << 0xF795;
    QTest::newRow("read reply") << frame_from_text("01 03 02 03 E8") << 0xFAB8;
    QTest::newRow("status word request") << frame_from_text("01 03 00 20 00 01") << 0xC085;
    QTest::newRow("storing write") << frame_from_text("01 06 81 05 01 F4") << 0xE0B1;
    QTest::newRow("exception reply") << frame_from_text("01 83 02") << 0xF1C0;
}

void TestModbusTransport::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(ModbusCrc::Calc(data)), crc);
    // Two bytes are added, so the empty row gives a length of 2, which check must refuse; a single
    // data byte already makes a frame of 3.
    const QByteArray framed = ModbusCrc::append_to(data);
    // The CRC of nothing alone is no frame: FF FF would otherwise pass as one from node 255.
    QCOMPARE(ModbusCrc::check(framed), framed.size() >= 3);
    if (framed.size() >= 3) {
        QByteArray damaged = framed;
        // Flips one bit in the high byte of the CRC and leaves the data and the low byte intact,
        // so a check that compared just one of the two CRC bytes could not pass.
        damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
        QVERIFY(!ModbusCrc::check(damaged));
    }
}

void TestModbusTransport::status_messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "OK";
    QTest::newRow("1") << 1 << "Not Exist";
    QTest::newRow("2") << 2 << "Transmition Error";
    QTest::newRow("3") << 3 << "Out of Range";
    QTest::newRow("4") << 4 << "Security";
    QTest::newRow("5") << 5 << "Operation Not Allowed as Improper Status";
    QTest::newRow("6") << 6 << "Unknown Request";
    QTest::newRow("7") << 7 << "Invalid Request";
    QTest::newRow("254") << 254 << "Timeout";
    QTest::newRow("255") << 255 << "Unkown Error";
}

void TestModbusTransport::status_messages()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The count catches a code added to the map without a row here. A code missing from the map
    // yields an empty text below and fails there.
    QCOMPARE(CCommInterface::STATUS_MSG_MAP.size(), 10);
    QCOMPARE(CCommInterface::STATUS_MSG_MAP.value(code), text);
}

// Without a line to ask, the base class answers both operations with status 1 and zero values; it
// neither raises nor reports success.
void TestModbusTransport::base_operations_touch_no_line()
{
    CCommInterface base;
    QCOMPARE(base.ReadParam(1, 1, 5), (CommResult{1, 0, 0.0}));
    QCOMPARE(base.WriteParam(1, 1, 5, 500, true), (CommResult{1, 0, 0.0}));
}

// A row is one ReadParam or WriteParam call on a fresh transport; value and save are used for
// writes alone. Where sends is 4 the failure was retried until the attempts ran out, where it is 1
// the first reply settled the matter.
void TestModbusTransport::exchange_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("param");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("ptype");
    QTest::addColumn<int>("psize");
    // {""} is a request met with silence; {} belongs to rows that must not send.
    QTest::addColumn<QStringList>("replies");
    // Empty when nothing may be sent.
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("sends");
    // -1: the call raises CCommError.
    QTest::addColumn<int>("status");
    // Compared after a failed status too, where it has to be 0. Rows that raise don't get that
    // far.
    QTest::addColumn<qint64>("result");

    const int U = CCommInterface::PARAM_TYPE_UNSIGNED;
    const int S = CCommInterface::PARAM_TYPE_SIGNED;
    const int F = CCommInterface::PARAM_TYPE_FLOAT;
    const int B8 = CCommInterface::PARAM_SIZE_8BIT;
    const int B16 = CCommInterface::PARAM_SIZE_16BIT;
    const int B32 = CCommInterface::PARAM_SIZE_32BIT;
    // The register is the menu in the high byte and the parameter in the low one, so 1.5 becomes
    // 01 05. The register count stays 00 01 in the 8-bit, 32-bit and float rows as well; there the
    // size shows in the byte count of the reply.
    const QString read15 = QStringLiteral("01 03 01 05 00 01 95 F7");

    QTest::newRow("read 1.5 gives 1000")
        << false << 1 << 1 << 5 << qint64(0) << false << U << B16 << QStringList{"01 03 02 03 E8 B8 FA"} << read15
        << 1 << 0 << qint64(1000);
    QTest::newRow("read status word")
        << false << 1 << 0 << 32 << qint64(0) << false << U << B16 << QStringList{"01 03 02 00 05 +crc"}
        << "01 03 00 20 00 01 85 C0" << 1 << 0 << qint64(5);
    // The same two bytes read in two ways: FF FB is 65531 unsigned, and 65531 - 65536 = -5 signed.
    QTest::newRow("FF FB unsigned") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                    << QStringList{"01 03 02 FF FB +crc"} << read15 << 1 << 0 << qint64(65531);
    QTest::newRow("FF FB signed") << false << 1 << 1 << 5 << qint64(0) << false << S << B16
                                  << QStringList{"01 03 02 FF FB +crc"} << read15 << 1 << 0 << qint64(-5);
    // Silence and a read reply of 4 bytes both end as 254, whereas the replies of 5 bytes or more
    // that fail a check end as 2: enough has arrived to be judged. Writes draw this line
    // elsewhere, see the short write replies below.
    QTest::newRow("no reply") << false << 1 << 1 << 5 << qint64(0) << false << U << B16 << QStringList{""} << read15
                              << 4 << 254 << qint64(0);
    QTest::newRow("4-byte reply is a timeout") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                               << QStringList{"01 03 02 03"} << read15 << 4 << 254 << qint64(0);
    QTest::newRow("reply from node 2") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                       << QStringList{"02 03 02 03 E8 +crc"} << read15 << 4 << 2 << qint64(0);
    QTest::newRow("bad CRC") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                             << QStringList{"01 03 02 03 E8 B8 FB"} << read15 << 4 << 2 << qint64(0);
    // A refusal sets the top bit of the function code, 03 to 83, and carries a code that is
    // translated to a status: 2 gives 1, 1 gives 6, 3 gives 7 and 0x22 gives 4.
    QTest::newRow("exception 2") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                 << QStringList{"01 83 02 C0 F1"} << read15 << 1 << 1 << qint64(0);
    QTest::newRow("exception 1") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                 << QStringList{"01 83 01 +crc"} << read15 << 1 << 6 << qint64(0);
    QTest::newRow("exception 3") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                 << QStringList{"01 83 03 +crc"} << read15 << 1 << 7 << qint64(0);
    QTest::newRow("exception 0x22") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                    << QStringList{"01 83 22 +crc"} << read15 << 1 << 4 << qint64(0);
    // Code 0x24 is treated like a damaged frame, not like a refusal: it uses up four attempts and
    // ends as status 2.
    QTest::newRow("exception 0x24") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                    << QStringList{"01 83 24 +crc"} << read15 << 4 << 2 << qint64(0);
    // A code without a translation still counts as an answer: status 255 after a single send.
    QTest::newRow("exception 0x10 unknown") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                            << QStringList{"01 83 10 +crc"} << read15 << 1 << 255 << qint64(0);
    // A read reply must carry the byte count of the value and the whole value before its CRC.
    QTest::newRow("reply without its value") << false << 1 << 0 << 32 << qint64(0) << false << U << B16
                                             << QStringList{"01 03 00 20 F0"} << "01 03 00 20 00 01 85 C0" << 4 << 2
                                             << qint64(0);
    // The CRC is right here and in the two byte count rows below, so it is the length or the byte
    // count that has to give the reply away.
    QTest::newRow("reply cut to 6 bytes") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                          << QStringList{"01 03 02 03 +crc"} << read15 << 4 << 2 << qint64(0);
    QTest::newRow("byte count 4 for a 16-bit value") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                                     << QStringList{"01 03 04 03 E8 +crc"} << read15 << 4 << 2
                                                     << qint64(0);
    QTest::newRow("byte count 2 for an 8-bit value") << false << 1 << 1 << 5 << qint64(0) << false << U << B8
                                                     << QStringList{"01 03 02 80 +crc"} << read15 << 4 << 2
                                                     << qint64(0);
    // The bytes behind the 06 would read as 1000, so without a check of the function code this
    // would pass as a good value.
    QTest::newRow("write reply to a read") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                           << QStringList{"01 06 02 03 E8 +crc"} << read15 << 4 << 2 << qint64(0);
    QTest::newRow("second attempt answers") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                            << QStringList{"", "01 03 02 03 E8 B8 FA"} << read15 << 2 << 0
                                            << qint64(1000);
    // A refusal is the drive's answer: asking again would only be refused again.
    QTest::newRow("a refusal after a garbled reply ends the exchange")
        << false << 1 << 1 << 5 << qint64(0) << false << U << B16
        << QStringList{"02 03 02 03 E8 +crc", "01 83 21 +crc", "01 03 02 03 E8 B8 FA"} << read15 << 2 << 3
        << qint64(0);
    // A busy drive asks to be asked again.
    QTest::newRow("busy, then the value") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                          << QStringList{"01 83 06 +crc", "01 03 02 03 E8 B8 FA"} << read15 << 2 << 0
                                          << qint64(1000);
    // The drive did reply each time, so the exhausted attempts end as 255 and not as the 254 of a
    // timeout.
    QTest::newRow("busy all along") << false << 1 << 1 << 5 << qint64(0) << false << U << B16
                                    << QStringList{"01 83 06 +crc"} << read15 << 4 << 255 << qint64(0);
    // One value byte with its sign bit set: 0x80 is 128, and 128 - 256 = -128.
    QTest::newRow("8-bit signed read") << false << 1 << 1 << 5 << qint64(0) << false << S << B8
                                       << QStringList{"01 03 01 80 +crc"} << read15 << 1 << 0 << qint64(-128);
    // 4294967294 does not fit a signed 32-bit integer, hence the qint64 column. The signed row
    // takes 4294967296 off the same bytes and gets -2.
    QTest::newRow("32-bit unsigned read")
        << false << 1 << 1 << 5 << qint64(0) << false << U << B32 << QStringList{"01 03 04 FF FF FF FE +crc"} << read15
        << 1 << 0 << qint64(4294967294LL);
    QTest::newRow("32-bit signed read") << false << 1 << 1 << 5 << qint64(0) << false << S << B32
                                        << QStringList{"01 03 04 FF FF FF FE +crc"} << read15 << 1 << 0
                                        << qint64(-2);
    // The float type overrides the size code, so four value bytes are expected in spite of B8. C2
    // 49 00 00 is -50.25, and the integer result loses the fraction.
    QTest::newRow("float read, whatever the size")
        << false << 1 << 1 << 5 << qint64(0) << false << F << B8 << QStringList{"01 03 04 C2 49 00 00 +crc"} << read15
        << 1 << 0 << qint64(-50);
    // The rows from here to the first write have arguments that must be refused before the line is
    // touched, with neither a send nor a reset. Node, menu and parameter have one byte each in the
    // frame, so 256 and -1 have no place in it.
    QTest::newRow("read node 256") << false << 256 << 1 << 5 << qint64(0) << false << U << B16 << QStringList{}
                                   << QString() << 0 << -1 << qint64(0);
    QTest::newRow("read menu -1") << false << 1 << -1 << 5 << qint64(0) << false << U << B16 << QStringList{}
                                  << QString() << 0 << -1 << qint64(0);
    QTest::newRow("read param 256") << false << 1 << 1 << 256 << qint64(0) << false << U << B16 << QStringList{}
                                    << QString() << 0 << -1 << qint64(0);
    QTest::newRow("unknown size code") << false << 1 << 1 << 5 << qint64(0) << false << U << 3 << QStringList{}
                                       << QString() << 0 << -1 << qint64(0);
    QTest::newRow("unknown type code") << false << 1 << 1 << 5 << qint64(0) << false << 3 << B16 << QStringList{}
                                       << QString() << 0 << -1 << qint64(0);

    // The store flag is the top bit of the menu byte, 01 to 81, and 500 is 01 F4. A good write is
    // answered by the identical frame, so this string serves as request and as reply.
    const QString write500 = QStringLiteral("01 06 81 05 01 F4 B1 E0");
    QTest::newRow("write 500 with store flag") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                               << QStringList{write500} << write500 << 1 << 0 << qint64(500);
    QTest::newRow("write 0x1234 to 3.7") << true << 1 << 3 << 7 << qint64(0x1234) << true << U << B16
                                         << QStringList{"01 06 83 07 12 34 1C F8"} << "01 06 83 07 12 34 1C F8" << 1 << 0 << qint64(0x1234);
    QTest::newRow("write without store flag") << true << 1 << 1 << 5 << qint64(500) << false << U << B16
                                              << QStringList{"01 06 01 05 01 F4 +crc"} << "01 06 01 05 01 F4 +crc" << 1 << 0 << qint64(500);
    // A write's reply must echo the request: function code, register with the store flag, value.
    QTest::newRow("echo of another value") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                           << QStringList{"01 06 81 05 00 07 +crc"} << write500 << 4 << 2 << qint64(0);
    QTest::newRow("echo of another register") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                              << QStringList{"01 06 81 06 01 F4 +crc"} << write500 << 4 << 2
                                              << qint64(0);
    QTest::newRow("echo without the store flag") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                                 << QStringList{"01 06 01 05 01 F4 +crc"} << write500 << 4 << 2
                                                 << qint64(0);
    QTest::newRow("echo with the read function code") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                                      << QStringList{"01 03 81 05 01 F4 +crc"} << write500 << 4 << 2
                                                      << qint64(0);
    // The first echo confirms 7, not 500. Taking it would report success for a value the drive has
    // not confirmed, so the request goes out again and the second echo decides.
    QTest::newRow("late echo of an earlier write, then this one's")
        << true << 1 << 1 << 5 << qint64(500) << true << U << B16 << QStringList{"01 06 81 05 00 07 +crc", write500}
        << write500 << 2 << 0 << qint64(500);
    // The unsigned range starts at 0, so -1 has to raise instead of leaving as FF FF, the bytes
    // the signed row below sends on purpose.
    QTest::newRow("write -1 unsigned sends nothing") << true << 1 << 1 << 5 << qint64(-1) << true << U << B16
                                                     << QStringList{} << QString() << 0 << -1 << qint64(0);
    QTest::newRow("write -1 signed sends FF FF") << true << 1 << 1 << 5 << qint64(-1) << true << S << B16
                                                 << QStringList{"01 06 81 05 FF FF +crc"} << "01 06 81 05 FF FF +crc"
                                                 << 1 << 0 << qint64(-1);
    // First value past 0 to 65535. The next two rows do the same for the signed range, -32768 to
    // 32767: 32768 raises, while the lower end itself must still go out as 80 00.
    QTest::newRow("write 65536 unsigned") << true << 1 << 1 << 5 << qint64(65536) << true << U << B16 << QStringList{}
                                          << QString() << 0 << -1 << qint64(0);
    QTest::newRow("write 32768 signed") << true << 1 << 1 << 5 << qint64(32768) << true << S << B16 << QStringList{}
                                        << QString() << 0 << -1 << qint64(0);
    QTest::newRow("write -32768 signed") << true << 1 << 1 << 5 << qint64(-32768) << true << S << B16
                                         << QStringList{"01 06 81 05 80 00 +crc"} << "01 06 81 05 80 00 +crc" << 1
                                         << 0 << qint64(-32768);
    // 128 is 0x80, the flag bit itself, so setting the flag would change nothing and menu 128
    // would go out looking like menu 0 with the flag. 127 is the highest menu that leaves the bit
    // free: 7F becomes FF.
    QTest::newRow("store flag on menu 128") << true << 1 << 128 << 5 << qint64(1) << true << U << B16
                                            << QStringList{} << QString() << 0 << -1 << qint64(0);
    QTest::newRow("store flag on menu 127") << true << 1 << 127 << 5 << qint64(1) << true << U << B16
                                            << QStringList{"01 06 FF 05 00 01 +crc"} << "01 06 FF 05 00 01 +crc" << 1 << 0 << qint64(1);
    // For a write, a reply of 4, 2 or even 1 byte counts as damaged and ends as 2, where 4 bytes
    // of a read reply give 254. The timeout status is left for a write that got no byte at all.
    QTest::newRow("write 4 bytes failing CRC") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                               << QStringList{"01 06 81 05"} << write500 << 4 << 2 << qint64(0);
    QTest::newRow("write no reply") << true << 1 << 1 << 5 << qint64(500) << true << U << B16 << QStringList{""}
                                    << write500 << 4 << 254 << qint64(0);
    QTest::newRow("write 1-byte reply") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                        << QStringList{"01"} << write500 << 4 << 2 << qint64(0);
    QTest::newRow("write 2-byte reply") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                        << QStringList{"01 06"} << write500 << 4 << 2 << qint64(0);
    // 86 is the write code 06 with its top bit set. 0x21 gives status 3 and 0x23 gives 5, after
    // one send as for reads.
    QTest::newRow("write refused 0x21") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                        << QStringList{"01 86 21 +crc"} << write500 << 1 << 3 << qint64(0);
    QTest::newRow("write refused 0x23") << true << 1 << 1 << 5 << qint64(500) << true << U << B16
                                        << QStringList{"01 86 23 +crc"} << write500 << 1 << 5 << qint64(0);
    // Its CRC is valid, but it has 5 bytes where the echo of a 16-bit write has 8, so the echo
    // check must cope with a frame that ends before the value.
    QTest::newRow("write reply too short for its value")
        << true << 1 << 1 << 5 << qint64(500) << true << U << B16 << QStringList{"01 06 81 +crc"} << write500 << 4
        << 2 << qint64(0);
    // FF FF is the CRC of nothing: the address and CRC rules alone would let it through.
    QTest::newRow("node 255: 1-byte reply FF") << true << 255 << 1 << 5 << qint64(500) << true << U << B16
                                               << QStringList{"FF"} << "FF 06 81 05 01 F4 +crc" << 4 << 2 << qint64(0);
    QTest::newRow("node 255: 2-byte reply FF FF") << true << 255 << 1 << 5 << qint64(500) << true << U << B16
                                                  << QStringList{"FF FF"} << "FF 06 81 05 01 F4 +crc" << 4 << 2
                                                  << qint64(0);
    // In two's complement -1 already has the flag bit set, so the range check must not be misled
    // by the flag; the next row has the same menu without it.
    QTest::newRow("write menu -1 with the store flag") << true << 1 << -1 << 5 << qint64(1) << true << U << B16
                                                       << QStringList{} << QString() << 0 << -1 << qint64(0);
    QTest::newRow("write menu -1") << true << 1 << -1 << 5 << qint64(1) << false << U << B16 << QStringList{}
                                   << QString() << 0 << -1 << qint64(0);
    // The value takes as many bytes as its size code says: one here, C8 for 200, and four in the
    // 32-bit row.
    QTest::newRow("8-bit write") << true << 1 << 1 << 5 << qint64(200) << false << U << B8
                                 << QStringList{"01 06 01 05 C8 +crc"} << "01 06 01 05 C8 +crc" << 1 << 0
                                 << qint64(200);
    QTest::newRow("32-bit write") << true << 1 << 1 << 5 << qint64(0x12345678) << false << U << B32
                                  << QStringList{"01 06 01 05 12 34 56 78 +crc"} << "01 06 01 05 12 34 56 78 +crc" << 1 << 0 << qint64(0x12345678);
    // The integer is converted to a float before it is sent: 50 becomes 42 48 00 00, four bytes
    // although the size code says 16 bits.
    QTest::newRow("float write of an integer") << true << 1 << 1 << 5 << qint64(50) << false << F << B16
                                               << QStringList{"01 06 01 05 42 48 00 00 +crc"}
                                               << "01 06 01 05 42 48 00 00 +crc" << 1 << 0 << qint64(50);
}

void TestModbusTransport::exchange()
{
    QFETCH(bool, write);
    QFETCH(int, address);
    QFETCH(int, menu);
    QFETCH(int, param);
    QFETCH(qint64, value);
    QFETCH(bool, save);
    QFETCH(int, ptype);
    QFETCH(int, psize);
    QFETCH(QStringList, replies);
    QFETCH(QString, request);
    QFETCH(int, sends);
    QFETCH(int, status);
    QFETCH(qint64, result);

    CScriptedLine line;
    for (const QString &reply : replies)
        line.replies << frame_from_text(reply);
    CModbusRTUComm transport(line);
    const auto call = [&] {
        return write ? transport.WriteParam(address, menu, param, value, save, ptype, psize)
                     : transport.ReadParam(address, menu, param, ptype, psize);
    };

    if (status < 0) {
        // Control goes on to the checks of sent and calls below, which is how a raising row proves
        // that nothing went out first.
        QVERIFY_EXCEPTION_THROWN(call(), CCommError);
    } else {
        const CommResult got = call();
        QCOMPARE(got.status, status);
        QCOMPARE(got.value, result);
        if (status != CCommInterface::STATUS_OK)
            QCOMPARE(got.fvalue, 0.0);
    }

    QCOMPARE(line.sent.size(), sends);
    for (const QByteArray &frame : line.sent)
        QCOMPARE(hex(frame), hex(frame_from_text(request)));
    // The exchange discards what is pending once, before its first attempt: from then on a reply
    // of any attempt answers this request (how long each waits is the business of
    // attempt_ends_with_its_reply).
    QStringList expected_calls;
    if (sends > 0)
        expected_calls << QStringLiteral("reset");
    for (int i = 0; i < sends; ++i)
        expected_calls << QStringLiteral("write");
    // Reads, drains and timeouts vary with the reply and are filtered out, which leaves one reset
    // followed by the writes. With no sends the list must be empty, so refused arguments leave
    // pending input alone too.
    const QStringList attempt_steps{QStringLiteral("reset"), QStringLiteral("write")};
    QStringList calls = line.calls;
    calls.erase(std::remove_if(calls.begin(), calls.end(), [&](const QString &call) { return !attempt_steps.contains(call); }),
                calls.end());
    QCOMPARE(calls, expected_calls);
}

void TestModbusTransport::attempt_ends_with_its_reply_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("status");
    // Each attempt's calls on the line, "+" between them.
    QTest::addColumn<QStringList>("attempts");

    const QString ask = QStringLiteral("write+read");
    const QString ask_and_drain = QStringLiteral("write+read+drain");
    const QString time_out = QStringLiteral("write+read+timed out");
    // A reply that stopped short is awaited to its end for a frame's silence more.
    const QString cut_and_drain = QStringLiteral("write+read+timed out+read+timed out+drain");
    // After the last attempt, the drive may yet answer one that has had no reply.
    const QString listen_late = QStringLiteral("read+timed out");
    const QString good_read = QStringLiteral("01 03 02 03 E8 B8 FA");
    // The reset belongs to the exchange and not to an attempt, so it has an entry of its own.
    // Joined, this row expects reset+write+read.
    QTest::newRow("good read") << false << QStringList{good_read} << 0 << QStringList{"reset", ask};
    // Whole at 5 bytes, and as definite as a good reply: no timeout, no wait, no retry.
    QTest::newRow("refused read") << false << QStringList{"01 83 02 C0 F1"} << 1 << QStringList{"reset", ask};
    QTest::newRow("refused write") << true << QStringList{"01 86 21 +crc"} << 3 << QStringList{"reset", ask};
    // Judged at 5 bytes with its CRC; a damaged reply may have company on the line.
    QTest::newRow("refusal failing its CRC")
        << false << QStringList{"01 83 02 C0 F2"} << 2
        << QStringList{"reset", ask_and_drain, ask_and_drain, ask_and_drain, ask_and_drain};
    // Not this node's: taken whole at its own length and passed over, while the attempt listens on
    // for this node's reply; none came, so it is still owed after the last attempt.
    const QString pass_over = QStringLiteral("write+read+read+timed out");
    QTest::newRow("another node's refusal")
        << false << QStringList{"02 83 02 +crc"} << 2
        << QStringList{"reset", pass_over, pass_over, pass_over, pass_over, listen_late};
    // Every attempt had its reply, garbled: none is owed, so no late one is awaited.
    QTest::newRow("read cut short") << false << QStringList{"01 03 02 03"} << 254
                                    << QStringList{"reset", cut_and_drain, cut_and_drain, cut_and_drain, cut_and_drain};
    QTest::newRow("no reply at all") << false << QStringList{""} << 254
                                     << QStringList{"reset", time_out, time_out, time_out, time_out, listen_late};
    // Within one exchange every reply answers the same request: after a timeout the next one
    // counts without a wait for a quiet line.
    QTest::newRow("refusal after a timeout") << false << QStringList{"", "01 83 02 C0 F1"} << 1
                                             << QStringList{"reset", time_out, ask};
    QTest::newRow("value after a timeout") << false << QStringList{"", good_read} << 0
                                           << QStringList{"reset", time_out, ask};
}

// An attempt ends as soon as its reply is whole; the quiet line is awaited only while a reply of
// the drive may still be on its way.
void TestModbusTransport::attempt_ends_with_its_reply()
{
    QFETCH(bool, write);
    QFETCH(QStringList, replies);
    QFETCH(int, status);
    QFETCH(QStringList, attempts);

    CScriptedLine line;
    for (const QString &reply : replies)
        line.replies << frame_from_text(reply);
    CModbusRTUComm transport(line);
    const CommResult got = write ? transport.WriteParam(1, 1, 5, 500, true) : transport.ReadParam(1, 1, 5);
    QCOMPARE(got.status, status);
    // Unlike exchange(), this compares the complete sequence: an extra drain or a missing read
    // fails even when the status is right.
    QCOMPARE(line.calls.join('+'), attempts.join('+'));
}

// A reply that comes later than it was awaited lands in the next exchange, and a read reply does
// not name its register: it passes for this request's answer unless this request's own reply
// follows it.
void TestModbusTransport::reply_given_up_for_lost_is_doubted()
{
    const QByteArray late = frame_from_text(QStringLiteral("01 03 02 00 07 +crc"));
    const QByteArray good_read = frame_from_text(QStringLiteral("01 03 02 03 E8 B8 FA"));
    CScriptedLine line;
    // The four empty replies use up the attempts of the first call. The fifth write then brings
    // two frames at once, and the sixth brings the good one alone.
    line.replies = {QByteArray(), QByteArray(), QByteArray(), QByteArray(), late + good_read, good_read};
    CModbusRTUComm transport(line);
    QCOMPARE(transport.ReadParam(1, 1, 5).status, CCommInterface::STATUS_TIMEOUT);

    line.calls.clear();
    // The first attempt reads the 7 bytes that say 7, and the drain still finds 7 more, so that
    // answer is dropped, and the good frame behind it with it. The retry reads 03 E8 with nothing
    // following: 1000. The drain ahead of the reset is there because the first call left a reply
    // owed.
    QCOMPARE(transport.ReadParam(1, 1, 6), (CommResult{0, 1000, 1000.0}));
    // The late reply with a frame behind it is refused; the retry's reply, alone, is taken.
    QCOMPARE(line.calls.join('+'), QStringLiteral("drain+reset+write+read+drain+write+read+drain"));
}

// A reply names its node. A request given up without its answer holds up no request to another
// node, and its late reply, when it comes during one, is passed over rather than taken for that
// node's value; a request to the same node still waits for it first.
void TestModbusTransport::unanswered_node_holds_up_only_itself()
{
    // The three values tell whose frame was taken: 7 is node 2's late reply, 1000 is node 1's and
    // 9 is node 2's fresh one.
    const QByteArray late_of_node_2 = frame_from_text(QStringLiteral("02 03 02 00 07 +crc"));
    const QByteArray node_1 = frame_from_text(QStringLiteral("01 03 02 03 E8 B8 FA"));
    const QByteArray node_2 = frame_from_text(QStringLiteral("02 03 02 00 09 +crc"));
    // One register and one attempt. GivenUp leaves out the listening after the last attempt, so a
    // wait for the late reply falls to the next request to that node.
    const auto glance = [](CModbusRTUComm &transport, int node) {
        return transport.ReadParamRun(node, 1, 5, 1, 1, CCommInterface::LateAnswer::GivenUp);
    };

    CScriptedLine line;
    line.replies = {QByteArray(), late_of_node_2 + node_1, node_2};
    CModbusRTUComm transport(line);
    QCOMPARE(glance(transport, 2).status, CCommInterface::STATUS_TIMEOUT);
    // One attempt, and no listening on once it went unanswered.
    QCOMPARE(line.calls.join('+'), QStringLiteral("reset+write+read+timed out"));

    line.calls.clear();
    QCOMPARE(transport.ReadParam(1, 1, 5), (CommResult{0, 1000, 1000.0}));
    // Two reads without a drain: the first takes node 2's frame, which is passed over, and the
    // second takes node 1's.
    QCOMPARE(line.calls.join('+'), QStringLiteral("reset+write+read+read"));
    // Node 2's late reply settled what it owed: its next request goes straight out.
    line.calls.clear();
    QCOMPARE(glance(transport, 2).words, std::vector<quint16>{9});
    QCOMPARE(line.calls.join('+'), QStringLiteral("reset+write+read"));

    // The same start without a request to node 1 in between, so node 2 still owes its reply when
    // it is asked again.
    CScriptedLine quiet_line;
    quiet_line.replies = {QByteArray(), node_2};
    CModbusRTUComm asked_again(quiet_line);
    QCOMPARE(glance(asked_again, 2).status, CCommInterface::STATUS_TIMEOUT);
    quiet_line.calls.clear();
    QCOMPARE(glance(asked_again, 2).words, std::vector<quint16>{9});
    // The owed reply is awaited before the request goes out, and the answer must have the line
    // quiet behind it.
    QCOMPARE(quiet_line.calls.join('+'), QStringLiteral("read+timed out+drain+reset+write+read+drain"));
}

void TestModbusTransport::float_write()
{
    CScriptedLine line;
    line.replies << frame_from_text("01 06 81 05 41 48 00 00 +crc");
    CModbusRTUComm transport(line);
    // 12.5 is 41 48 00 00 as a 32-bit float. The result carries it in fvalue, while the integer
    // value loses the fraction and is 12.
    const CommResult got = transport.WriteFloatParam(1, 1, 5, 12.5, true);
    // value(0) gives an empty frame when nothing was sent, so that case fails as a comparison and
    // not as an access out of range.
    QCOMPARE(hex(line.sent.value(0)), hex(frame_from_text("01 06 81 05 41 48 00 00 +crc")));
    QCOMPARE(got.status, 0);
    QCOMPARE(got.fvalue, 12.5);
    QCOMPARE(got.value, qint64(12));

    // NaN is no value to store, and 1e39 is a valid double beyond the largest 32-bit float, about
    // 3.4e38. Both have to raise before sending, which the unchanged count of 1 shows.
    QVERIFY_EXCEPTION_THROWN(transport.WriteFloatParam(1, 1, 5, std::nan("")), CCommError);
    QVERIFY_EXCEPTION_THROWN(transport.WriteFloatParam(1, 1, 5, 1e39), CCommError);
    QCOMPARE(line.sent.size(), 1);
}

// A broken line is not a bad reply: the CSerialError reaches the caller instead of becoming a
// status, and the failed write is followed by no read, drain or further attempt.
void TestModbusTransport::serial_failure_is_raised_without_retry()
{
    CScriptedLine line;
    line.fail_on_write = true;
    CModbusRTUComm transport(line);
    QVERIFY_EXCEPTION_THROWN(transport.ReadParam(1, 1, 5), CSerialError);
    QCOMPARE(line.calls, (QStringList{"reset", "write"}));
}


// A run reads count consecutive parameters of menu 1, starting at first. The words come back raw,
// with no type applied, so FF FB stays 0xFFFB instead of becoming -5.
void TestModbusTransport::run_read_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("reply");
    // Empty when nothing may be sent.
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("sends");
    // -1: the call raises CCommError.
    QTest::addColumn<int>("status");
    // Empty for a failed read, so that a partial run does not reach the caller.
    QTest::addColumn<QList<int>>("words");

    const int OK = CCommInterface::STATUS_OK;
    const int GARBLED = CCommInterface::STATUS_TRANSMISSION_ERROR;
    // Three registers make a byte count of 6 and a frame of 3 + 6 + 2 = 11 bytes.
    QTest::newRow("three registers") << 5 << 3 << 4 << "01 03 06 03 E8 FF FB 00 4B +crc" << "01 03 01 05 00 03 +crc"
                                     << 1 << OK << QList<int>{1000, 0xFFFB, 75};
    QTest::newRow("one register asks as a single read") << 5 << 1 << 4 << "01 03 02 03 E8 +crc"
                                                        << "01 03 01 05 00 01 95 F7" << 1 << OK << QList<int>{1000};
    QTest::newRow("refused count") << 5 << 2 << 4 << "01 83 03 +crc" << "01 03 01 05 00 02 +crc" << 1
                                   << int(CCommInterface::STATUS_INVALID_REQUEST) << QList<int>();
    QTest::newRow("refused gap") << 5 << 2 << 4 << "01 83 02 +crc" << "01 03 01 05 00 02 +crc" << 1
                                 << int(CCommInterface::STATUS_NOT_EXIST) << QList<int>();
    // A drive that answers one register whatever the count.
    QTest::newRow("reply too short") << 5 << 2 << 4 << "01 03 02 03 E8 +crc" << "01 03 01 05 00 02 +crc" << 4
                                     << GARBLED << QList<int>();
    // The reply of the row above with two attempts allowed: the number of sends follows the
    // argument.
    QTest::newRow("reply too short, asked twice") << 5 << 2 << 2 << "01 03 02 03 E8 +crc" << "01 03 01 05 00 02 +crc"
                                                  << 2 << GARBLED << QList<int>();
    // Two registers need a byte count of 4. Both of their words are present here, yet the count of
    // 6 shows that the frame answers something else.
    QTest::newRow("byte count of another read") << 5 << 2 << 2 << "01 03 06 03 E8 FF FB 00 +crc"
                                                 << "01 03 01 05 00 02 +crc" << 2 << GARBLED << QList<int>();
    QTest::newRow("bad CRC") << 5 << 2 << 2 << "01 03 04 03 E8 FF FB 00 00" << "01 03 01 05 00 02 +crc" << 2 << GARBLED
                             << QList<int>();
    // Modbus allows at most 125 registers in one read. The last row breaks the other bound: 250 +
    // 7 - 1 = 256 is one past the last parameter, and its register would belong to the next menu.
    QTest::newRow("more than 125") << 0 << 126 << 4 << "" << "" << 0 << -1 << QList<int>();
    QTest::newRow("none") << 5 << 0 << 4 << "" << "" << 0 << -1 << QList<int>();
    QTest::newRow("past parameter 255") << 250 << 7 << 4 << "" << "" << 0 << -1 << QList<int>();
}

void TestModbusTransport::run_read()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, attempts);
    QFETCH(QString, reply);
    QFETCH(QString, request);
    QFETCH(int, sends);
    QFETCH(int, status);
    QFETCH(QList<int>, words);

    CScriptedLine line;
    if (!reply.isEmpty())
        line.replies << frame_from_text(reply);
    CModbusRTUComm transport(line);
    if (status < 0) {
        QVERIFY_EXCEPTION_THROWN(transport.ReadParamRun(1, 1, first, count, attempts), CCommError);
    } else {
        const RunResult got = transport.ReadParamRun(1, 1, first, count, attempts);
        QCOMPARE(got.status, status);
        // The expected column is a QList<int>, so the words are widened one by one; being
        // unsigned, 0xFFFB stays 65531.
        QList<int> got_words;
        for (const quint16 word : got.words)
            got_words << word;
        QCOMPARE(got_words, words);
    }
    QCOMPARE(line.sent.size(), sends);
    for (const QByteArray &frame : line.sent)
        QCOMPARE(hex(frame), hex(frame_from_text(request)));
}

// Supplies main() with a core application and no GUI, so the tests need no display. The moc
// include after it is required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestModbusTransport)
#include "tst_modbus_transport.moc"
