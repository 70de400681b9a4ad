/*
 * Checks how a choice list turns typed text into a value, tells whether it names a whole range,
 * and prints its entries. The tests share one list of five choices, and an empty list shows the
 * behaviour without any names.
 */
#include "ChoiceList.h"

#include <QtTest>

namespace {

// The entries are out of numeric order, which lets covers() see that the list sorts them.
// "digital" also begins "digital, kept", and the two AI names share a prefix, as the lookup rows
// need.
CChoiceList source_list()
{
    return CChoiceList({{8, QStringLiteral("communication"), QStringLiteral("communication"), QStringLiteral("通讯给定")},
                        {2, QStringLiteral("AI1"), QStringLiteral("AI1"), QStringLiteral("AI1")},
                        {3, QStringLiteral("AI2"), QStringLiteral("AI2"), QStringLiteral("AI2")},
                        {0, QStringLiteral("digital"), QStringLiteral("digital"), QStringLiteral("数字设定")},
                        {1, QStringLiteral("digital, kept"), QStringLiteral("digital, kept"), QStringLiteral("数字设定（记忆）")}});
}

} // namespace

class TestChoiceList : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void covers();
    void text_of();
};

void TestChoiceList::lookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("candidates");

    QTest::newRow("number") << "3" << 3 << QList<int>{};
    // A number is taken as it is: 5 has no entry in the list and is still returned.
    QTest::newRow("number without a name") << "5" << 5 << QList<int>{};
    QTest::newRow("English name, other case") << "ai1" << 2 << QList<int>{};
    QTest::newRow("Chinese name") << "通讯给定" << 8 << QList<int>{};
    QTest::newRow("unique prefix") << "comm" << 8 << QList<int>{};
    QTest::newRow("unique Chinese prefix") << "通讯" << 8 << QList<int>{};
    QTest::newRow("exact name beats the longer one") << "Digital" << 0 << QList<int>{};
    // Two names begin with "ai", so no value is given and both matching values come back as
    // candidates.
    QTest::newRow("ambiguous prefix") << "ai" << -1 << QList<int>{2, 3};
    QTest::newRow("ambiguous Chinese prefix") << "数字" << -1 << QList<int>{0, 1};
    QTest::newRow("unknown") << "pulse" << -1 << QList<int>{};
    // Blank text gives no candidates either, although an empty prefix would match every name.
    QTest::newRow("empty") << " " << -1 << QList<int>{};
}

void TestChoiceList::lookup()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QList<int>, candidates);

    const CChoiceList::Lookup found = source_list().lookup(text);
    // No choice in the list has the value -1, so it can stand for "no value found".
    QCOMPARE(found.value.value_or(-1), value);
    QCOMPARE(QList<int>(found.candidates.begin(), found.candidates.end()), candidates);
}

void TestChoiceList::covers()
{
    const CChoiceList list = source_list();
    QCOMPARE(list.choices().front().value, 0);
    QCOMPARE(list.choices().back().value, 8);
    QVERIFY(list.covers(0, 3));
    QVERIFY(list.covers(2, 2));
    // Every value in the range needs a name: 0 to 3 are all there, but 4 to 7 are missing between
    // 0 and 8.
    QVERIFY(!list.covers(0, 8));
    QVERIFY(!list.covers(-1, 3));
    QVERIFY(!CChoiceList().covers(0, 0));
    QCOMPARE(list.listing(), QStringLiteral("0: digital, 1: digital, kept, 2: AI1, 3: AI2, 8: communication"));
}

void TestChoiceList::text_of()
{
    const CChoiceList list = source_list();
    // A name goes with the number people type, whatever text the caller has for it.
    QCOMPARE(list.text_of(2, QStringLiteral("2 A")), QStringLiteral("2: AI1"));
    QCOMPARE(list.text_of(8, QString()), QStringLiteral("8: communication"));
    // A list that has names marks a value without one; the empty list below leaves the caller's
    // text unchanged.
    QCOMPARE(list.text_of(5, QStringLiteral("5 A")), QStringLiteral("5 A (no name)"));
    QCOMPARE(CChoiceList().text_of(5, QStringLiteral("0.5 Hz")), QStringLiteral("0.5 Hz"));
}

QTEST_GUILESS_MAIN(TestChoiceList)
#include "tst_choice_list.moc"
