/*
 * Checks how parameter, menu and drive records format values, compute addresses, decide on write
 * access and decode the status word. Qt Test runs the private slots; a slot whose name ends in
 * _data first fills a table, and its partner then runs once per row and reads the columns with
 * QFETCH. A test that needs a drive or a menu builds its own, writes raw values straight into the
 * records, calls update_status() where decoded state matters, and compares the results. Nothing is
 * shared between slots, so their order does not matter.
 */
#include "ModelTestSupport.h"

#include <QFont>
#include <QStandardItemModel>
#include <QtTest>

#include <stdexcept>

// The column names and types given to QTest::addColumn must match those in the partner's QFETCH.
// They are looked up at run time, so a mismatch still compiles and shows only when the test runs.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void value_text_data();
    void value_text();
    void decimal_places_data();
    void decimal_places();
    void writability_data();
    void writability();
    void addressing_data();
    void addressing();
    void menu_id_from_wire_data();
    void menu_id_from_wire();
    void menu_caption();
    void status_word_data();
    void status_word();
    void status_poll_list_with_both_modifiers();
    void status_poll_list_without_modifiers_data();
    void status_poll_list_without_modifiers();
    void status_poll_list_built_twice();
    void update_status_before_build();
    void update_name();
    void activate_and_deactivate();
    void rows_hidden_in_tree_data();
    void rows_hidden_in_tree();
    void record_outlives_its_drive();
};

// The value is a raw integer and dp says how many of its digits stand after the point, so 5000
// with 2 places reads 50.00. The space before the unit stays even when the unit is empty, which is
// why some expected texts end in a blank.
void TestRecords::value_text_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dp");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");

    QTest::newRow("5000, 2 places, Hz") << 5000 << 2 << false << "Hz" << "50.00 Hz";
    QTest::newRow("15, no places, no unit") << 15 << 0 << false << "" << "15 ";
    QTest::newRow("-25, 1 place, A") << -25 << 1 << false << "A" << "-2.5 A";
    // The sign must survive a whole part of zero: -5 divided by 10 is 0 in integer arithmetic, and
    // 0 carries no minus.
    QTest::newRow("-5, 1 place: sign below one") << -5 << 1 << false << "%" << "-0.5 %";
    QTest::newRow("7, 3 places") << 7 << 3 << false << "s" << "0.007 s";
    // 0.29 has no exact binary form, so formatting that goes through floating point and truncates
    // could end up at 0.28.
    QTest::newRow("29, 2 places: no binary rounding") << 29 << 2 << false << "s" << "0.29 s";
    // Hex output is padded to four digits but never cut to four: 418 is 1*256 + 10*16 + 2, giving
    // 01a2, while 70000 needs a fifth digit.
    QTest::newRow("hex 418, places ignored") << 418 << 2 << true << "" << "0x01a2 ";
    QTest::newRow("hex 70000: five digits") << 70000 << 0 << true << "" << "0x11170 ";
}

void TestRecords::value_text()
{
    QFETCH(int, value);
    QFETCH(int, dp);
    QFETCH(bool, hex);
    QFETCH(QString, unit);
    QFETCH(QString, text);

    auto drive = make_drive(3);
    ParamPtr p = add_param(*drive->menu_at(0), 9, value);
    p->dp = dp;
    p->hex_limit = hex;
    p->sz_unit = unit;

    // The number passed to add_param shows up as both the current and the default value, so one
    // expected text serves all three getters. The last call is given its places and value
    // explicitly instead of taking them from the record.
    QCOMPARE(p->get_value_str(), text);
    QCOMPARE(p->get_default_value_str(), text);
    QCOMPARE(p->_get_value_str(dp, value), text);
}

// Modifier 0 leaves the places from the database alone. Modifier 1 gives a frequency 1 place, so
// 500 reads 50.0, and gives an acceleration or deceleration time 2 places, so 500 reads 5.00. With
// both flags set the frequency modifier decides, and a parameter with neither flag ignores both
// modifiers.
void TestRecords::decimal_places_data()
{
    QTest::addColumn<bool>("freq");
    QTest::addColumn<bool>("accdec");
    QTest::addColumn<int>("freq_modifier");
    QTest::addColumn<int>("accdec_modifier");
    QTest::addColumn<int>("db_dp");
    QTest::addColumn<int>("dp");
    QTest::addColumn<QString>("value_text");
    QTest::addColumn<QString>("default_text");

    // Raw value 500, default 1234.
    QTest::newRow("frequency, modifier 0") << true << false << 0 << 0 << 2 << 2 << "5.00 Hz" << "12.34 Hz";
    QTest::newRow("frequency, modifier 1") << true << false << 1 << 0 << 2 << 1 << "50.0 Hz" << "123.4 Hz";
    QTest::newRow("acc/dec time, modifier 0") << false << true << 0 << 0 << 2 << 2 << "5.00 Hz" << "12.34 Hz";
    QTest::newRow("acc/dec time, modifier 1") << false << true << 0 << 1 << 2 << 2 << "5.00 Hz" << "12.34 Hz";
    QTest::newRow("both flags follow frequency only") << true << true << 0 << 1 << 2 << 2 << "5.00 Hz" << "12.34 Hz";
    QTest::newRow("both flags, frequency modifier 1") << true << true << 1 << 0 << 2 << 1 << "50.0 Hz" << "123.4 Hz";
    // A modifier set to the database's own places would hide one that is ignored.
    QTest::newRow("acc/dec time, one place, modifier 0") << false << true << 0 << 0 << 1 << 1 << "50.0 Hz" << "123.4 Hz";
    QTest::newRow("acc/dec time, one place, modifier 1") << false << true << 0 << 1 << 1 << 2 << "5.00 Hz" << "12.34 Hz";
    QTest::newRow("plain, both modifiers 1") << false << false << 1 << 1 << 2 << 2 << "5.00 Hz" << "12.34 Hz";
}

void TestRecords::decimal_places()
{
    QFETCH(bool, freq);
    QFETCH(bool, accdec);
    QFETCH(int, freq_modifier);
    QFETCH(int, accdec_modifier);
    QFETCH(int, db_dp);
    QFETCH(int, dp);
    QFETCH(QString, value_text);
    QFETCH(QString, default_text);

    auto drive = make_drive(3);
    ParamPtr p = add_param(*drive->menu_at(0), 9, 1234);
    // The current value is made different from the default of 1234, so that a getter reading the
    // wrong one of the two fields is caught.
    p->value = 500;
    p->dp = db_dp;
    p->freqDp = freq;
    p->accDecDp = accdec;
    p->sz_unit = QStringLiteral("Hz");

    // The modifiers arrive the way polling brings them: as values of the third menu's records,
    // with nothing else run in between (no menu shown, no status update).
    param_of(*drive, 2, 27)->value = freq_modifier;
    param_of(*drive, 2, 28)->value = accdec_modifier;

    QCOMPARE(p->get_dp(), dp);
    QCOMPARE(p->get_value_str(), value_text);
    QCOMPARE(p->get_default_value_str(), default_text);
}

// Level 0 can be written in any state, level 1 only while the drive is not running, and level 2 or
// higher not at all. Only the running bit counts for level 1: word 3 (running in reverse) blocks
// writing, but word 8 (warning, not running) does not.
void TestRecords::writability_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("status_word");
    QTest::addColumn<bool>("writable");

    QTest::newRow("level 0, stopped") << 0 << 0 << true;
    QTest::newRow("level 0, running") << 0 << 1 << true;
    QTest::newRow("level 1, stopped") << 1 << 0 << true;
    QTest::newRow("level 1, running") << 1 << 1 << false;
    QTest::newRow("level 1, running in reverse") << 1 << 3 << false;
    QTest::newRow("level 1, stopped with warning") << 1 << 8 << true;
    QTest::newRow("level 2, stopped") << 2 << 0 << false;
    QTest::newRow("level 2, running") << 2 << 1 << false;
    QTest::newRow("level 5, stopped") << 5 << 0 << false;
}

void TestRecords::writability()
{
    QFETCH(int, access);
    QFETCH(int, status_word);
    QFETCH(bool, writable);

    auto drive = make_drive(3);
    ParamPtr p = add_param(*drive->menu_at(1), 9);
    p->access = access;
    drive->status_param->value = status_word;
    // The raw word has to be decoded before writable() is asked, because setting the record's
    // value alone does not bring the drive's run state up to date.
    drive->update_status();

    QCOMPARE(p->writable(), writable);
}

// The wire menu is the menu ID plus 1, which maps the status menu's -1 to 0; storing adds 128. The
// register address has the wire menu in its high byte and the parameter in its low byte: ID 10,
// parameter 5 gives wire menu 11 = 0x0b and register 0x0b05. The backup index writes the same pair
// in decimal, 11.5.
void TestRecords::addressing_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("menu_char");
    QTest::addColumn<int>("param");
    QTest::addColumn<QString>("table_number");
    QTest::addColumn<QString>("log_label");
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("wire_storing");
    QTest::addColumn<int>("register_address");
    QTest::addColumn<QString>("backup_index");

    QTest::newRow("ID 10, parameter 5") << 10 << "A" << 5 << "FA.05" << "FA.05" << 11 << 139 << 0x0b05 << "11.5";
    QTest::newRow("ID 0, parameter 5") << 0 << "0" << 5 << "F0.05" << "F0.05" << 1 << 129 << 0x0105 << "1.5";
    QTest::newRow("three-digit parameter") << 3 << "3" << 123 << "F3.123" << "F3.123" << 4 << 132 << 0x047b << "4.123";
    // The two labels differ in their source. The table number uses the character stored with the
    // menu, here a lower-case b, while the log label is worked out from the ID alone, so 11
    // becomes an upper-case B.
    QTest::newRow("table takes the database character") << 11 << "b" << 3 << "Fb.03" << "FB.03" << 12 << 140 << 0x0c03 << "12.3";
    QTest::newRow("ID 16 logs as P") << 16 << "P" << 7 << "FP.07" << "FP.07" << 17 << 145 << 0x1107 << "17.7";
    QTest::newRow("ID 17 logs in two hex digits") << 17 << "H" << 0 << "FH.00" << "F11.00" << 18 << 146 << 0x1200 << "18.0";
    QTest::newRow("status register") << -1 << "X" << 32 << "FX.32" << "FS.32" << 0 << 128 << 0x0020 << "0.32";
    QTest::newRow("last status register") << -1 << "X" << 39 << "FX.39" << "FS.39" << 0 << 128 << 0x0027 << "0.39";
}

void TestRecords::addressing()
{
    QFETCH(int, menu);
    QFETCH(QString, menu_char);
    QFETCH(int, param);
    QFETCH(QString, table_number);
    QFETCH(QString, log_label);
    QFETCH(int, wire);
    QFETCH(int, wire_storing);
    QFETCH(int, register_address);
    QFETCH(QString, backup_index);

    // A menu without a drive is enough here, since none of these getters needs one. The static
    // functions are given only the numbers and must agree with the getters of the record.
    CMenu holder(menu, menu_char, QStringLiteral("Menu"));
    ParamPtr p = add_param(holder, param);

    QCOMPARE(p->table_number(), table_number);
    QCOMPARE(p->log_label(), log_label);
    QCOMPARE(CParameter::log_label_of(menu, param), log_label);
    QCOMPARE(p->wire_menu(), wire);
    QCOMPARE(p->wire_menu(true), wire_storing);
    QCOMPARE(CParameter::wire_menu_of(menu, true), wire_storing);
    QCOMPARE(p->register_address(), register_address);
    // The store flag of 128 in the wire menu lands in the top bit of the register address: 128 *
    // 256 = 0x8000.
    QCOMPARE(p->register_address(true), register_address | 0x8000);
    QCOMPARE(p->backup_index(), backup_index);
    QCOMPARE(CParameter::backup_index_of(menu, param), backup_index);
}

// The reverse of the wire numbering: the store flag is dropped first and then 1 is subtracted, so
// 139 becomes 11 and then 10.
void TestRecords::menu_id_from_wire_data()
{
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("menu");

    QTest::newRow("status menu") << 0 << -1;
    QTest::newRow("first menu") << 1 << 0;
    QTest::newRow("menu 10") << 11 << 10;
    QTest::newRow("store flag ignored") << 139 << 10;
}

void TestRecords::menu_id_from_wire()
{
    QFETCH(int, wire);
    QFETCH(int, menu);
    QCOMPARE(CParameter::menu_id_from_wire(wire), menu);
}

void TestRecords::menu_caption()
{
    CMenu menu(3, QStringLiteral("3"), QStringLiteral("Motor Parameters"));
    QCOMPARE(menu.sz_menu_index, QStringLiteral("F3"));
    QCOMPARE(menu.text(), QStringLiteral("F3-Motor Parameters"));
    QVERIFY(menu.param_list.empty());
    QVERIFY(!menu.isEditable());
    // A menu that was not added to a drive answers drive() with null, so callers have to check the
    // result; one inside a drive returns its owner.
    QVERIFY(!menu.drive());

    auto drive = make_drive(3);
    QCOMPARE(drive->status_menu->text(), QStringLiteral("FX-Status Menu"));
    QCOMPARE(drive->menu_at(1)->drive(), drive.get());
    QVERIFY(!drive->isEditable());
}

// Bit 0 means running, bit 1 reverse, bit 2 fault and bit 3 warning. A fault outranks running in
// the status, yet run_state still follows bit 0: word 5 = 4 + 1 is a fault with run_state 1. The
// reverse bit counts only together with running, so word 2 is ready, and the warning is reported
// beside whichever status applies.
void TestRecords::status_word_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("run_state");

    QTest::newRow("0: ready") << 0 << CDrive::DRIVE_STATUS_READY << false << 0;
    QTest::newRow("1: forward") << 1 << CDrive::DRIVE_STATUS_RUNNING_FWD << false << 1;
    QTest::newRow("3: reverse") << 3 << CDrive::DRIVE_STATUS_RUNNING_REV << false << 1;
    QTest::newRow("2: ready") << 2 << CDrive::DRIVE_STATUS_READY << false << 0;
    QTest::newRow("5: fault over running") << 5 << CDrive::DRIVE_STATUS_FAULT << false << 1;
    QTest::newRow("8: ready with warning") << 8 << CDrive::DRIVE_STATUS_READY << true << 0;
    QTest::newRow("12: fault with warning") << 12 << CDrive::DRIVE_STATUS_FAULT << true << 0;
    QTest::newRow("9: forward with warning") << 9 << CDrive::DRIVE_STATUS_RUNNING_FWD << true << 1;
}

void TestRecords::status_word()
{
    QFETCH(int, word);
    QFETCH(int, status);
    QFETCH(bool, warning);
    QFETCH(int, run_state);

    auto drive = make_drive(3);
    // Writes through the poll list and its index, the way a poll would find the record, so a wrong
    // index fails here as well.
    drive->status_poll_list[drive->status_word_param_poll_index]->value = word;
    drive->update_status();

    const CDrive::Status decoded = drive->get_status();
    QCOMPARE(decoded.status, status);
    QCOMPARE(decoded.warning, warning);
    QCOMPARE(drive->run_state, run_state);
}

// The list starts with the two modifiers and goes on with the eight status registers 32 to 39, ten
// entries in all. Other code finds the first three through the stored indices, so the order and
// the indices have to change together.
void TestRecords::status_poll_list_with_both_modifiers()
{
    auto drive = make_drive(17);

    QCOMPARE(drive->status_poll_list.size(), size_t(10));
    QCOMPARE(drive->freq_dp_param_poll_index, 0);
    QCOMPARE(drive->accdec_time_dp_param_poll_index, 1);
    QCOMPARE(drive->status_word_param_poll_index, 2);
    // The very records of the third menu, so that polling the list refreshes that menu too.
    QCOMPARE(drive->status_poll_list[0], param_of(*drive, 2, 27));
    QCOMPARE(drive->status_poll_list[1], param_of(*drive, 2, 28));

    struct Register
    {
        int param;
        const char *name;
        int dp;
        bool freq;
        int unit;
        const char *sz_unit;
        // The drive's own pointer to this record. It must be the same object that stands in the
        // poll list and in the status menu, or a polled value would not reach every user of the
        // record.
        ParamPtr field;
    };
    const Register expected[] = {
        {32, "stauts word", 0, false, 0, "", drive->status_param},
        {33, "fault code", 0, false, 0, "", drive->falut_code_param},
        {34, "warning code", 0, false, 0, "", drive->warning_code_param},
        {35, "freq output", 2, true, 1, "Hz", drive->freq_feedback_param},
        {36, "freq reference", 2, true, 1, "Hz", drive->freq_reference_param},
        {37, "DC Bus", 0, false, 5, "V", drive->DCBus_param},
        {38, "voltage output", 0, false, 5, "V", drive->output_voltage_param},
        {39, "current output", 1, false, 4, "A", drive->output_current_param},
    };
    CMenu *status_menu = drive->status_menu;
    QCOMPARE(drive->child(drive->rowCount() - 1), status_menu);
    QCOMPARE(status_menu->menu, -1);
    QCOMPARE(status_menu->param_list.size(), size_t(8));
    for (int i = 0; i < 8; ++i) {
        const ParamPtr &p = drive->status_poll_list[2 + i];
        QCOMPARE(p, expected[i].field);
        QCOMPARE(p, status_menu->param_list[i]);
        QCOMPARE(p->param, expected[i].param);
        // The status menu has wire menu 0, so the high byte is empty and the register address
        // equals the parameter number.
        QCOMPARE(p->register_address(), expected[i].param);
        QCOMPARE(p->name, QString::fromLatin1(expected[i].name));
        QCOMPARE(p->dp, expected[i].dp);
        QCOMPARE(p->freqDp, expected[i].freq);
        QCOMPARE(p->unit, expected[i].unit);
        QCOMPARE(p->sz_unit, QString::fromLatin1(expected[i].sz_unit));
        QCOMPARE(p->menu, -1);
        // Level 2 makes the status registers read-only whatever the drive is doing.
        QCOMPARE(p->access, 2);
        QCOMPARE(p->size, 1);
        QCOMPARE(p->value.load(), 0);
        QVERIFY(!p->is_signed && !p->hex_limit && !p->accDecDp);
        QCOMPARE(p->parent, status_menu);
    }

    // Output and reference frequency follow the frequency modifier like any frequency parameter.
    drive->freq_feedback_param->value = 5000;
    QCOMPARE(drive->freq_feedback_param->get_value_str(), QStringLiteral("50.00 Hz"));
    param_of(*drive, 2, 27)->value = 1;
    drive->update_status();
    QCOMPARE(drive->freq_feedback_param->get_value_str(), QStringLiteral("500.0 Hz"));
}

// A missing modifier gets index -1 and takes no slot, so the entries behind it move up: without
// parameter 27, parameter 28 stands at 0 and the status word at 1. With fewer than three menus
// neither modifier can be found, and the eight status registers are left.
void TestRecords::status_poll_list_without_modifiers_data()
{
    QTest::addColumn<int>("menus");
    QTest::addColumn<bool>("with27");
    QTest::addColumn<bool>("with28");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("freq_index");
    QTest::addColumn<int>("accdec_index");
    QTest::addColumn<int>("status_index");

    QTest::newRow("no parameter 27") << 3 << false << true << 9 << -1 << 0 << 1;
    QTest::newRow("no parameter 28") << 3 << true << false << 9 << 0 << -1 << 1;
    QTest::newRow("neither modifier") << 3 << false << false << 8 << -1 << -1 << 0;
    QTest::newRow("no third menu") << 2 << true << true << 8 << -1 << -1 << 0;
    QTest::newRow("no menus at all") << 0 << true << true << 8 << -1 << -1 << 0;
}

void TestRecords::status_poll_list_without_modifiers()
{
    QFETCH(int, menus);
    QFETCH(bool, with27);
    QFETCH(bool, with28);
    QFETCH(int, size);
    QFETCH(int, freq_index);
    QFETCH(int, accdec_index);
    QFETCH(int, status_index);

    auto drive = make_drive(menus, with27, with28);
    QCOMPARE(int(drive->status_poll_list.size()), size);
    QCOMPARE(drive->freq_dp_param_poll_index, freq_index);
    QCOMPARE(drive->accdec_time_dp_param_poll_index, accdec_index);
    QCOMPARE(drive->status_word_param_poll_index, status_index);
    QCOMPARE(drive->status_poll_list[status_index], drive->status_param);
    if (accdec_index == 0)
        QCOMPARE(drive->status_poll_list[0]->param, 28);
    // The status menu is added as one extra row even when the drive has no other menus.
    QCOMPARE(drive->rowCount(), menus + 1);

    // A missing modifier stays 0, so frequency parameters keep their own decimal places.
    if (freq_index < 0) {
        ParamPtr freq = drive->freq_reference_param;
        for (const ParamPtr &p : drive->status_poll_list)
            p->value = 1;
        // Each polled record now holds 1, including parameter 28 where it exists. The frequency
        // modifier must still be 0, so nothing was read from a wrong slot, while run_state 1 shows
        // that the status word was found at its shifted index.
        drive->update_status();
        QCOMPARE(drive->dp_modifiers().freq, 0);
        QCOMPARE(freq->get_dp(), 2);
        QCOMPARE(drive->run_state, 1);
    }
}

void TestRecords::status_poll_list_built_twice()
{
    auto drive = make_drive(3);
    // make_drive has already built the list once. A second build must replace the entries and keep
    // a single status menu: 3 menus plus 1 give 4 rows, and the list stays at 10.
    drive->initiate_status_poll_list();
    QCOMPARE(drive->rowCount(), 4);
    QCOMPARE(drive->status_poll_list.size(), size_t(10));
    QCOMPARE(drive->child(3), drive->status_menu);
}

void TestRecords::update_status_before_build()
{
    // Without a poll list update_status() prints a message and leaves the decoded state at its
    // starting values instead of indexing an empty list.
    CDrive drive;
    CoutCapture out;
    drive.update_status();
    QCOMPARE(out.text(), std::string("status poll list not initialized correctly\n"));
    QCOMPARE(drive.run_state, 0);
    QCOMPARE(drive.get_status().status, CDrive::DRIVE_STATUS_READY);
}

// An empty name is filled with type@address, and the name is then copied to the item's text. A
// name that is already set is kept, even one made from an older address: after the change from 12
// to 13 it still ends in @12.
void TestRecords::update_name()
{
    CDrive fresh;
    QCOMPARE(fresh.type, QStringLiteral("Tovo200"));
    QCOMPARE(fresh.address, 1);
    QCOMPARE(fresh.db_version, 0);
    QCOMPARE(fresh.text(), QString());

    CDrive drive(QStringLiteral("Tovo300"), 12);
    drive.update_name();
    QCOMPARE(drive.name, QStringLiteral("Tovo300@12"));
    QCOMPARE(drive.text(), QStringLiteral("Tovo300@12"));
    drive.address = 13;
    drive.update_name();
    QCOMPARE(drive.name, QStringLiteral("Tovo300@12"));

    drive.name = QStringLiteral("Fan 2");
    drive.update_name();
    QCOMPARE(drive.text(), QStringLiteral("Fan 2"));
}

void TestRecords::activate_and_deactivate()
{
    QStandardItemModel tree;
    auto owned = make_drive(3);
    CDrive *drive = owned.get();
    // The model takes ownership of the drive, hence release(); the plain pointer stays valid as
    // long as the tree does.
    tree.appendRow(owned.release());

    QVERIFY(!drive->active);
    QVERIFY(!drive->font().bold());
    drive->activate();
    QVERIFY(drive->active);
    QVERIFY(drive->font().bold());

    drive->activate_menu(drive->menu_at(1));
    QCOMPARE(drive->active_menu, drive->menu_at(1));
    drive->deactivate();
    QVERIFY(!drive->active);
    QVERIFY(!drive->font().bold());
    // Deactivating puts back a default font instead of only clearing the bold flag, and it also
    // forgets the active menu.
    QCOMPARE(drive->font(), QFont());
    QVERIFY(!drive->active_menu);
}

// Row 16 is hidden if it exists, and so is the status menu, which is always the last row. With 16
// menus both are the same row, and it is listed only once.
void TestRecords::rows_hidden_in_tree_data()
{
    QTest::addColumn<int>("menus");
    QTest::addColumn<std::vector<int>>("rows");

    QTest::newRow("17 menus") << 17 << std::vector<int>{16, 17};
    QTest::newRow("18 menus") << 18 << std::vector<int>{16, 18};
    QTest::newRow("16 menus") << 16 << std::vector<int>{16};
    QTest::newRow("3 menus") << 3 << std::vector<int>{3};
}

void TestRecords::rows_hidden_in_tree()
{
    QFETCH(int, menus);
    QFETCH(std::vector<int>, rows);
    QCOMPARE(make_drive(menus)->rows_hidden_in_tree(), rows);
}

// Records are held by shared pointers and can outlive their drive. Their parent must then be null
// and not dangling: formatting falls back on the record's own places, writing is refused, and the
// log label still works because it needs only the numbers kept in the record.
void TestRecords::record_outlives_its_drive()
{
    auto drive = make_drive(3);
    ParamPtr kept = param_of(*drive, 1, 0);
    ParamPtr status = drive->status_param;
    kept->sz_unit = QStringLiteral("Hz");
    kept->dp = 2;
    kept->freqDp = true;
    kept->value = 1234;

    drive.reset();

    QVERIFY(!kept->parent);
    QVERIFY(!status->parent);
    QVERIFY(!kept->drive());
    QCOMPARE(kept->get_value_str(), QStringLiteral("12.34 Hz"));
    QVERIFY(!kept->writable());
    // The table number needs the character stored in the menu, so without a parent it throws
    // instead of returning a partial label.
    QVERIFY_EXCEPTION_THROWN(kept->table_number(), std::runtime_error);
    QCOMPARE(kept->log_label(), QStringLiteral("F1.00"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
