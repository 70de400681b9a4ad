/*
 * Reads the parameter databases in the run directory and checks that their contents keep the rules
 * the program relies on. read_all() loads one database in one language into menus and their
 * parameter lists; database() loads each in English and Chinese and compares the two entry by
 * entry, then loads a whole drive from it. The other tests look across the databases for each kind
 * of parameter, count and spot-check the named choices, and check which versions exist. The
 * databases are only read.
 */
#include "ModelTestSupport.h"

#include "DriveDatabase.h"
#include "TovoParamDBInterface.h"

#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The macro must expand to a string literal, since it is joined with the folder name at compile
// time.
const QString DB_ROOT = QStringLiteral(TOVO_RUN_DIR "/DBFiles/");

// Looks for one character in the range 4e00 to 9fff, the basic block of CJK ideographs. Full-width
// punctuation alone does not count, and an empty text gives false.
bool has_chinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

// A hex parameter packs four separate digits, each with its own limits, so comparing whole numbers
// is not enough. With maximum 0x0022 a default of 0x0013 is the smaller number, yet its last digit
// 3 exceeds 2 and it is refused.
bool within_limits(const CParameter &p)
{
    if (!p.hex_limit)
        return p.minimum <= p.default_value && p.default_value <= p.maximum;
    for (int shift = 0; shift < 16; shift += 4) {
        const int digit = (p.default_value >> shift) & 15;
        if (digit < ((p.minimum >> shift) & 15) || digit > ((p.maximum >> shift) & 15))
            return false;
    }
    // The loop sees only the low 16 bits: 0x10000 would pass as four zero digits, so the whole
    // value is checked too.
    return p.default_value >= 0 && p.default_value <= 0xffff;
}

struct ReadDatabase
{
    MenuList menus;
    // Runs parallel to menus: params[i] holds the parameters of menus[i].
    std::vector<ParamList> params;
    int db_errors = 0;
};

ReadDatabase read_all(const QString &path, const QString &language)
{
    ReadDatabase read;
    CTovoParamDBInterface reader(nullptr, path, language);
    // Connected before the first query, so that errors from reading both menus and parameters are
    // counted. The lambda refers to the local result, which is declared before the reader and so
    // outlives it.
    QObject::connect(&reader, &CTovoParamDBInterface::db_err_signal, [&read](const QString &) { ++read.db_errors; });
    read.menus = reader.get_menu_list();
    for (const auto &menu : read.menus)
        read.params.push_back(reader.get_param_list(*menu));
    return read;
}

} // namespace

class TestShippedDatabases : public QObject
{
    Q_OBJECT

private slots:
    void database_data();
    void database();
    void every_kind_of_parameter();
    void versions_to_choose_from();
    void choices_data();
    void choices();
};

void TestShippedDatabases::database_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");

    QTest::newRow("Tovo200 V0002") << "Tovo200" << 2;
    QTest::newRow("Tovo200 V0003") << "Tovo200" << 3;
    QTest::newRow("Tovo300 V0001") << "Tovo300" << 1;
}

void TestShippedDatabases::database()
{
    QFETCH(QString, type);
    QFETCH(int, version);
    const QString path = db_file_path(DB_ROOT, type, version);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));

    const ReadDatabase en = read_all(path, QStringLiteral("En"));
    const ReadDatabase cn = read_all(path, QStringLiteral("zh_CN"));
    QCOMPARE(en.db_errors, 0);
    QCOMPARE(cn.db_errors, 0);
    QVERIFY(en.menus.size() >= 17);
    // QCOMPARE leaves the test when it fails, so the equal sizes checked here and below also keep
    // the shared indices within both lists.
    QCOMPARE(cn.menus.size(), en.menus.size());

    for (size_t m = 0; m < en.menus.size(); ++m) {
        const QString where = en.menus[m]->text();
        QVERIFY2(!en.menus[m]->name.isEmpty() && !has_chinese(en.menus[m]->name), qPrintable(where));
        QVERIFY2(has_chinese(cn.menus[m]->name), qPrintable(where));
        QCOMPARE(en.menus[m]->menu_char.size(), 1);
        QVERIFY2(!en.params[m].empty(), qPrintable(where));
        QCOMPARE(cn.params[m].size(), en.params[m].size());
        for (size_t i = 0; i < en.params[m].size(); ++i) {
            const CParameter &p = *en.params[m][i];
            const CParameter &c = *cn.params[m][i];
            const QString label = p.table_number() + QLatin1Char(' ') + p.name;
            QVERIFY2(!p.name.isEmpty() && !has_chinese(p.name), qPrintable(label));
            QVERIFY2(!p.description.isEmpty() && !has_chinese(p.description), qPrintable(label));
            QVERIFY2(has_chinese(c.name), qPrintable(label));
            QVERIFY2(has_chinese(c.description), qPrintable(label));
            QCOMPARE(c.sz_unit, p.sz_unit);
            QVERIFY2(within_limits(p), qPrintable(label));
            // Limits have to fit a 16-bit number, read as signed or unsigned according to the
            // parameter's flag.
            QVERIFY2(p.is_signed ? p.minimum >= -32768 && p.maximum <= 32767 : p.minimum >= 0 && p.maximum <= 65535,
                     qPrintable(label));
            QVERIFY2(!p.hex_limit || (p.dp == 0 && !p.is_signed), qPrintable(label));
            // The modifiers switch frequencies from 2 to 1 place and times from 1 to 2.
            QVERIFY2(!p.freqDp || p.dp == 2, qPrintable(label));
            QVERIFY2(!p.accDecDp || p.dp == 1, qPrintable(label));
            QVERIFY2(p.access >= 0 && p.access <= 2, qPrintable(label));
            // A named value is read the same in both languages, and its name comes from the
            // description (or the one it refers to) in that language.
            QCOMPARE(c.choices.choices().size(), p.choices.choices().size());
            for (size_t k = 0; k < p.choices.choices().size(); ++k) {
                const Choice &e = p.choices.choices()[k];
                QCOMPARE(c.choices.choices()[k].value, e.value);
                // A choice carries its name in both languages, and name is the one for the
                // language the database was read in.
                QCOMPARE(e.name, e.english);
                QCOMPARE(c.choices.choices()[k].name, e.chinese);
                QVERIFY2(p.description.contains(e.english) || p.description.startsWith(QLatin1String("Same choices as")),
                         qPrintable(label + QLatin1Char(' ') + e.english));
                QVERIFY2(c.description.contains(e.chinese) || c.description.startsWith(QStringLiteral("选项同")),
                         qPrintable(label + QLatin1Char(' ') + e.chinese));
            }
        }
    }

    CDrive drive(type, 1, version);
    QStringList errors;
    load_drive_from_database(drive, path, QStringLiteral("En"), [&errors](const QString &e) { errors << e; });
    QCOMPARE(errors, QStringList());
    // Ten entries mean that both modifiers were found beside the eight status registers; only then
    // are the two indices below valid and not -1.
    QCOMPARE(drive.status_poll_list.size(), size_t(10));
    for (int index : {drive.freq_dp_param_poll_index, drive.accdec_time_dp_param_poll_index}) {
        const CParameter &modifier = *drive.status_poll_list[index];
        QCOMPARE(modifier.menu, 2);
        QCOMPARE(modifier.minimum, 0);
        QCOMPARE(modifier.maximum, 1);
        QCOMPARE(modifier.access, 1);
    }
    QCOMPARE(drive.status_poll_list[0]->param, 27);
    QCOMPARE(drive.status_poll_list[1]->param, 28);
    // Menu 16 and the status menu, which loading adds as the last row, are kept out of the tree.
    QCOMPARE(drive.rows_hidden_in_tree(), (std::vector<int>{16, drive.rowCount() - 1}));
    QCOMPARE(drive.menu_at(16)->menu_char, QStringLiteral("P"));
}

// The flags and sets gather over all three databases, so a kind of parameter has to occur in at
// least one of them, not in each.
void TestShippedDatabases::every_kind_of_parameter()
{
    bool is_signed = false, hex = false, freq = false, accdec = false;
    QSet<int> places, levels;
    QSet<QString> units;
    size_t largest_menu = 0;
    // Only the first pair spells out its type; the braced pairs after it are converted to that
    // type.
    for (const auto &[type, version] : {std::pair{"Tovo200", 2}, {"Tovo200", 3}, {"Tovo300", 1}}) {
        const ReadDatabase db = read_all(db_file_path(DB_ROOT, QString::fromLatin1(type), version), QStringLiteral("En"));
        for (const ParamList &params : db.params) {
            largest_menu = std::max(largest_menu, params.size());
            for (const ParamPtr &p : params) {
                is_signed |= p->is_signed;
                hex |= p->hex_limit;
                freq |= p->freqDp;
                accdec |= p->accDecDp;
                places << p->dp;
                levels << p->access;
                units << p->sz_unit;
            }
        }
    }
    QVERIFY(is_signed && hex && freq && accdec);
    // The places must include 0, 1 and 2 and may include more, while the access levels must be
    // exactly 0, 1 and 2.
    QVERIFY(places.contains({0, 1, 2}));
    QCOMPARE(levels, (QSet<int>{0, 1, 2}));
    for (const char *unit : {"Hz", "s", "V", "A", "%", "kW", "rpm", "ms", "min", "h"})
        QVERIFY2(units.contains(QString::fromLatin1(unit)), unit);
    QVERIFY2(largest_menu >= 100, qPrintable(QString::number(largest_menu)));
}

// The last column is the number of parameters that have named choices. One that borrows its list
// from another counts as well, so these numbers change whenever a description gains or loses its
// choices.
void TestShippedDatabases::choices_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("lists");

    QTest::newRow("Tovo200 V0002") << "Tovo200" << 2 << 91;
    QTest::newRow("Tovo200 V0003") << "Tovo200" << 3 << 94;
    QTest::newRow("Tovo300 V0001") << "Tovo300" << 1 << 98;
}

void TestShippedDatabases::choices()
{
    QFETCH(QString, type);
    QFETCH(int, version);
    QFETCH(int, lists);
    const ReadDatabase en = read_all(db_file_path(DB_ROOT, type, version), QStringLiteral("En"));
    const ReadDatabase cn = read_all(db_file_path(DB_ROOT, type, version), QStringLiteral("zh_CN"));
    int with_list = 0;
    for (const ParamList &params : en.params)
        for (const ParamPtr &p : params)
            if (!p->choices.empty()) {
                ++with_list;
                QVERIFY2(!p->hex_limit, qPrintable(p->table_number()));
            }
    QCOMPARE(with_list, lists);

    // at() takes a position in the list, not a parameter number; the table number checked next
    // confirms that the two agree here.
    const CParameter &source = *en.params[0].at(2);
    QCOMPARE(source.table_number(), QStringLiteral("F0.02"));
    QCOMPARE(source.shown_value_str(0, 2), QStringLiteral("2: AI1"));
    QCOMPARE(source.shown_value_str(0, 8), QStringLiteral("8: communication"));
    // Each value from minimum to maximum has a name, unlike DI2 below, where a gap such as 12
    // makes covers() false.
    QVERIFY(source.choices.covers(source.minimum, source.maximum));
    QCOMPARE(cn.params[0].at(2)->shown_value_str(0, 8), QStringLiteral("8: 通讯给定"));
    // DI2 borrows the list of DI1, whose values 10 to 15 share meanings and stay unnamed.
    const CParameter &di2 = *en.params[6].at(1);
    QCOMPARE(di2.table_number(), QStringLiteral("F6.01"));
    QCOMPARE(di2.shown_value_str(0, 21), QStringLiteral("21: emergency stop"));
    QVERIFY(di2.unnamed_choice(12));
    QVERIFY(!di2.choices.covers(di2.minimum, di2.maximum));
}

void TestShippedDatabases::versions_to_choose_from()
{
    for (int version : {2, 3})
        QVERIFY(QFileInfo(db_file_path(DB_ROOT, QStringLiteral("Tovo200"), version)).isFile());
    // db_file_path() gives a path for a version that does not exist too, so whether there is a
    // file has to be asked of the disk.
    QVERIFY(!QFileInfo::exists(db_file_path(DB_ROOT, QStringLiteral("Tovo200"), 1)));
}

QTEST_GUILESS_MAIN(TestShippedDatabases)
#include "tst_shipped_databases.moc"
