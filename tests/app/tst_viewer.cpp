/*
 * Runs the parameter viewer of the main window through the widgets a user touches and checks what
 * the table, the info panel and the value editors show and what ends up in the parameters. Qt Test
 * calls init() before each test function and data row, which sets up a window and attaches a
 * drive, and cleanup() after it. A typical test shows a menu, makes a row current and then changes
 * an editor; the order matters, because selecting the row is what sets the editor up. Some tests
 * write straight into a parameter, which leaves the table as it is until it is filled again. The
 * number and hex digit conversions are checked on their own, without the table.
 */
#include "TestDbFixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHeaderView>
#include <QSpinBox>
#include <QTextBrowser>
#include <QtTest>

// The parameter table, the info box and the editors while disconnected: the real window with a
// drive of the test database.
class TestViewer : public CTestDbWindowFixture
{
    Q_OBJECT

    CDrive *drive = nullptr;

    QTextBrowser *info() const { return child<QTextBrowser>("para_info_display"); }
    QSpinBox *spin() const { return child<QSpinBox>("sp_value"); }
    QDoubleSpinBox *fixed() const { return child<QDoubleSpinBox>("dsp_value"); }
    QComboBox *digit_box(int position) const
    {
        // Ordered by digit position with the lowest digit first, the same order in which
        // get_digits_from_hex() returns its digits, so one index serves for both. Valid positions
        // are 0 to 3.
        static const char *const names[] = {"cb_pv_ones", "cb_pv_tens", "cb_pv_hunds", "cb_pv_thous"};
        return child<QComboBox>(names[position]);
    }
    QStringList digit_list(int position) const
    {
        QStringList entries;
        for (int i = 0; i < digit_box(position)->count(); ++i)
            entries << digit_box(position)->itemText(i);
        return entries;
    }

    // Which editor the info box offers: "sp", "dsp", "cb" or "none".
    QString shown_editor() const
    {
        // isHidden() tells whether the widget itself was hidden, whatever its parents do.
        // isVisible() would be false for everything here, as most tests never show the window.
        const bool sb = !child<QFrame>("frame_sb")->isHidden();
        const bool cb = !child<QFrame>("frame_cb")->isHidden();
        if (cb && !sb)
            return QStringLiteral("cb");
        if (sb && !cb && !spin()->isHidden() && fixed()->isHidden())
            return QStringLiteral("sp");
        if (sb && !cb && spin()->isHidden() && !fixed()->isHidden())
            return QStringLiteral("dsp");
        if (!sb && !cb && spin()->isHidden() && fixed()->isHidden())
            return QStringLiteral("none");
        // Reached by mixtures such as both frames shown, or a spin box left visible in a hidden
        // frame. No test expects this text, so a half-switched panel fails the comparison.
        return QStringLiteral("inconsistent");
    }

    // True only if all three cells of the row carry the orange background. It is not the opposite
    // of plain(): a row with one or two coloured cells fails both, so partial colouring is caught
    // either way.
    bool highlighted(int row) const
    {
        for (int column = 0; column < 3; ++column) {
            const QVariant background = table()->item(row, column)->data(Qt::BackgroundRole);
            if (!background.isValid() || background.value<QBrush>().color() != QColor(255, 128, 0))
                return false;
        }
        return true;
    }
    // Asks for no background data at all, so a cell painted explicitly in white would not count as
    // plain.
    bool plain(int row) const
    {
        for (int column = 0; column < 3; ++column)
            if (table()->item(row, column)->data(Qt::BackgroundRole).isValid())
                return false;
        return true;
    }

    // Collects the item pointers row by row, so the cell at (row, column) has index row * 3 +
    // column. Comparing two such lists tells whether the table kept its items or made new ones,
    // which comparing texts could not show.
    std::vector<QTableWidgetItem *> cells() const
    {
        std::vector<QTableWidgetItem *> all;
        for (int row = 0; row < table()->rowCount(); ++row)
            for (int column = 0; column < 3; ++column)
                all.push_back(table()->item(row, column));
        return all;
    }

    // Moves the current cell as a click would. Qt reports a change only when the current cell
    // really changes, so selecting the cell that is already current sets nothing up again.
    void select(int row) const { table()->setCurrentCell(row, 0); }

private slots:
    void initTestCase() { init_app_resources(); }
    // Runs before each data row as well as each test function, so the values a test writes and the
    // language it picks are followed by a new set-up. Tests that need another drive attach it
    // themselves.
    void init()
    {
        set_up_window();
        drive = attach(1);
    }
    void cleanup() { tear_down(); }

    // The integer is the number times ten to the power dp: 29 with 2 places is 0.29. The text
    // keeps all its places, so 5000 with 2 places reads "50.00", not "50".
    void conversions_data()
    {
        QTest::addColumn<int>("integer");
        QTest::addColumn<int>("dp");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("0.29") << 29 << 2 << "0.29" << 0.29;
        QTest::newRow("no places") << 7 << 0 << "7" << 7.0;
        QTest::newRow("trailing zeros") << 5000 << 2 << "50.00" << 50.0;
        QTest::newRow("negative") << -5 << 1 << "-0.5" << -0.5;
        QTest::newRow("nine places") << 123456789 << 9 << "0.123456789" << 0.123456789;
        // The largest 32-bit int: a conversion that scales or rounds within int would overflow
        // here.
        QTest::newRow("largest") << 2147483647 << 3 << "2147483.647" << 2147483.647;
    }
    void conversions()
    {
        QFETCH(int, integer);
        QFETCH(int, dp);
        QFETCH(QString, text);
        QFETCH(double, number);
        const auto converted = int_to_float(integer, dp);
        // The text must match exactly, while QCOMPARE allows doubles a tiny relative difference,
        // so the number need not be equal to the last bit.
        QCOMPARE(converted.first, text);
        QCOMPARE(converted.second, number);
    }

    // Digits come lowest first: 0x1f23 gives 3, 2, 15, 1. Leading zeros are kept, so four digits
    // are returned even for 0.
    void hex_digits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<int>>("digits");
        QTest::newRow("maximum of the example") << 0x1f23 << QList<int>{3, 2, 15, 1};
        QTest::newRow("value of the example") << 0x0112 << QList<int>{2, 1, 1, 0};
        QTest::newRow("zero") << 0 << QList<int>{0, 0, 0, 0};
        QTest::newRow("all ones") << 0xffff << QList<int>{15, 15, 15, 15};
        QTest::newRow("bits above 16 ignored") << 0x12345 << QList<int>{5, 4, 3, 2};
    }
    void hex_digits()
    {
        QFETCH(int, value);
        QFETCH(QList<int>, digits);
        const auto got = get_digits_from_hex(value);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping,
        // and the commas inside them would split the list into several macro arguments.
        QCOMPARE((QList<int>{got[0], got[1], got[2], got[3]}), digits);
    }

    // A value cell holds the number, a space and the unit; without a unit the space stays, hence
    // "4.0 " and "3 ". The second row is F3.123, so a row index is not the same thing as a
    // parameter number.
    void table_numbers_and_cells()
    {
        show_menu(drive, 3);
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(0, 0), QStringLiteral("F3.05"));
        QCOMPARE(cell(0, 1), QStringLiteral("4.0 "));
        QCOMPARE(cell(0, 2), QStringLiteral("Rated motor power"));
        QCOMPARE(cell(1, 0), QStringLiteral("F3.123"));
        QCOMPARE(cell(1, 1), QStringLiteral("3 "));
    }

    // Qt Test pairs a data function with its test by name, so this one feeds choice_cells()
    // further down although another test stands between them.
    void choice_cells_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("terminals");
        QTest::addColumn<QString>("forward");
        QTest::addColumn<QString>("reverse");
        QTest::newRow("English") << "actionSelectEnglish" << "1: Terminals" << "0: Forward" << "1: Reverse";
        QTest::newRow("Chinese") << "actionSelectChinese" << "1: 端子" << "0: 正向" << "1: 反向";
    }
    void long_choice_names_are_whole_data()
    {
        QTest::addColumn<int>("characters");
        // As long as the shipped databases' longer names ("1: digital setting (keypad), kept").
        QTest::newRow("long name") << 40;
        // Longer than the table: the names of the parameters keep their room.
        QTest::newRow("name longer than the table") << 400;
    }
    // The value column takes the width of the menu's longest choice name, also one that is not
    // the current value, as far as the parameter names stay whole, and at least two fifths.
    void long_choice_names_are_whole()
    {
        QFETCH(int, characters);
        drive = attach(2);
        // The phrase is 16 characters long, so one repeat more than the whole division is enough
        // before cutting: 40 / 16 + 1 = 3 repeats give 48 characters, cut to 40.
        const QString name = QStringLiteral("digital setting ").repeated(characters / 16 + 1).left(characters);
        // The long name belongs to choice 1 while the value stays 0, "keypad". A column sized only
        // from the texts on display would come out too narrow. The list is replaced before the
        // menu is shown, so that filling the table sees it.
        param(drive, 0, drive_db::SOURCE)->choices = CChoiceList({{0, QStringLiteral("keypad"), QString(), QString()}, {1, name, QString(), QString()}});
        param(drive, 0, drive_db::SOURCE)->value = 0;
        int longest_name = 0;
        for (const ParamPtr &p : drive->menu_at(0)->param_list)
            longest_name = std::max(longest_name, table()->fontMetrics().horizontalAdvance(p->name));
        // Measured with the "1: " in front, because that is how the cell shows a choice.
        const int text = table()->fontMetrics().horizontalAdvance(QStringLiteral("1: ") + name);
        window->resize(1100, 700);
        // Column widths are compared in real pixels, so the window has to be on screen and laid
        // out first.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        show_menu(drive, 0);
        // Again once the table has less room, as when a dock is shown beside it.
        const auto shared_fairly = [&] {
            // The width left for the value and name columns once the number column has taken its
            // own.
            const int room = table()->viewport()->width() - table()->columnWidth(0);
            const int values = table()->columnWidth(1);
            const int names = table()->columnWidth(2);
            // With 40 pixels to spare, both columns must show their longest text whole.
            if (text + longest_name + 40 < room)
                return values > text && names > longest_name;
            // Otherwise the value column gets at least two fifths of the room and may exceed that
            // only while the parameter names stay whole. With a room of 500 that means at least
            // 200, and exactly 200 if the names are cut. Multiplying before dividing keeps the
            // integer result exact to the pixel: 501 * 2 / 5 is 200.
            return values >= room * 2 / 5 && values < room && (names > longest_name || values == room * 2 / 5);
        };
        for (const int window_width : {1100, 760}) {
            window->resize(window_width, 700);
            // Tried repeatedly, because the new widths follow from resize events that are handled
            // only when the event loop runs.
            QTRY_VERIFY2(shared_fairly(), qPrintable(QStringLiteral("values %1 px for %2 px, names %3 px for %4 px, room %5 px")
                                                          .arg(table()->columnWidth(1)).arg(text)
                                                          .arg(table()->columnWidth(2)).arg(longest_name)
                                                          .arg(table()->viewport()->width() - table()->columnWidth(0))));
        }
    }

    void choice_cells()
    {
        QFETCH(QString, language);
        QFETCH(QString, terminals);
        QFETCH(QString, forward);
        QFETCH(QString, reverse);
        // Names are read with the drive's database, in the language chosen then, like parameter names.
        // A switch (not the language already chosen) says what waits for a restart.
        if (!action(qPrintable(language))->isChecked())
            prompts->answer_next_box(QMessageBox::Ok);
        // The answer to the message box is set up before this call, since triggering the action is
        // what brings the box up.
        action(qPrintable(language))->trigger();
        drive = attach(2);
        show_menu(drive, 0);
        QCOMPARE(cell(drive_db::SOURCE, 1), terminals);
        QCOMPARE(cell(drive_db::DIRECTION, 1), forward);
        param(drive, 0, drive_db::DIRECTION)->value = 1;
        // Within the limits but without a name: the number, marked.
        param(drive, 0, drive_db::SOURCE)->value = 5;
        // Writing the values above does not touch the table; this call reads them into the cells.
        window->setup_param_viewer(drive->menu_at(0));
        QCOMPARE(cell(drive_db::DIRECTION, 1), reverse);
        // Checks only that something follows the number, so the wording of the mark can change
        // without breaking the test.
        QVERIFY2(cell(drive_db::SOURCE, 1).startsWith(QStringLiteral("5")) && cell(drive_db::SOURCE, 1) != QStringLiteral("5"),
                 qPrintable(cell(drive_db::SOURCE, 1)));
        // Parameters without named values keep their plain numbers.
        QCOMPARE(cell(drive_db::RANGED, 1), QStringLiteral("15 s"));
    }

    void rows_follow_the_menu()
    {
        show_menu(drive, 0);
        QCOMPARE(table()->rowCount(), drive_db::MENU0_SIZE);
        // Kept as bare pointers and only compared later, never followed: the items of rows dropped
        // in between no longer exist.
        const auto first = cells();
        show_menu(drive, 1);
        QCOMPARE(table()->rowCount(), drive_db::MENU1_SIZE);
        QCOMPARE(cell(11, 0), QStringLiteral("F1.11"));
        QCOMPARE(cell(11, 2), QStringLiteral("Start setting 11"));
        show_menu(drive, 0);
        QCOMPARE(table()->rowCount(), drive_db::MENU0_SIZE);
        QCOMPARE(cell(29, 0), QStringLiteral("F0.29"));
        // Three cells a row for twelve rows makes 36 pointers to compare out of the 90 in each
        // list. The remaining ones belong to rows that were removed and added again.
        const auto again = cells();
        // The twelve rows that stayed kept their cells; the eighteen appended rows are new.
        QVERIFY(std::equal(first.begin(), first.begin() + 3 * drive_db::MENU1_SIZE, again.begin()));
    }

    void refill_changes_texts_only()
    {
        show_menu(drive, 0);
        const auto before = cells();
        param(drive, 0, drive_db::CONTROL)->value = 2;
        window->setup_param_viewer(drive->menu_at(0));
        // Compares item pointers, so a refill that replaced the items would fail even with the
        // right texts.
        QCOMPARE(cells(), before);
        QCOMPARE(cell(drive_db::CONTROL, 1), QStringLiteral("2 "));
        QVERIFY(highlighted(drive_db::CONTROL));
    }

    void dropped_current_row_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("info_start");
        // Menu 1 has twelve rows, so row 20 of the thirty-row menu has no counterpart and the last
        // row, 11, becomes current. The info text must describe that row and not the dropped one.
        QTest::newRow("row 20 dropped") << 20 << 11 << "F1.11:\nDefault:11 \n";
        // The row is kept, and the panel describes the new menu's parameter there.
        QTest::newRow("row 5 kept") << 5 << 5 << "F1.05:\nDefault:5 \n";
    }
    void dropped_current_row()
    {
        QFETCH(int, current);
        QFETCH(int, expected);
        QFETCH(QString, info_start);
        show_menu(drive, 0);
        select(current);
        show_menu(drive, 1);
        QCOMPARE(table()->currentRow(), expected);
        QVERIFY2(info()->toPlainText().startsWith(info_start), qPrintable(info()->toPlainText()));
    }

    // A menu without parameters leaves no rows and no current row, but the three columns and their
    // headings stay.
    void empty_menu()
    {
        show_menu(drive, 0);
        show_menu(drive, 4);
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(table()->columnCount(), 3);
        QCOMPARE(table()->horizontalHeaderItem(1)->text(), QStringLiteral("Param Value"));
        QCOMPARE(table()->currentRow(), -1);
    }

    void highlight_follows_the_value()
    {
        show_menu(drive, 0);
        const int row = drive_db::RANGED;
        QVERIFY(plain(row));
        select(row);
        // setValue() sends the same change signal as typing, so this passes through the path of a
        // user's edit: parameter, cell text and highlight.
        spin()->setValue(17);
        QVERIFY(highlighted(row));
        QCOMPARE(cell(row, 1), QStringLiteral("17 s"));
        // Back at 15 the highlight must go: it depends on the value itself, not on whether the row
        // was ever edited.
        spin()->setValue(15);
        QVERIFY(plain(row));
        QCOMPARE(param(drive, 0, row)->value.load(), 15);
    }

    void active_menu_is_bold()
    {
        show_menu(drive, 0);
        QVERIFY(drive->menu_at(0)->font().bold());
        show_menu(drive, 1);
        QVERIFY(drive->menu_at(1)->font().bold());
        QVERIFY(!drive->menu_at(0)->font().bold());
        QCOMPARE(drive->active_menu, drive->menu_at(1));
    }

    void double_clicks_that_change_nothing_data()
    {
        QTest::addColumn<bool>("on_drive");
        QTest::newRow("the active menu again") << false;
        QTest::newRow("a drive") << true;
    }
    // The cell must still read "0 " after the parameter was set to 2, which shows that the table
    // was not filled again. The open editor, the bold font and the active menu must survive too.
    void double_clicks_that_change_nothing()
    {
        QFETCH(bool, on_drive);
        show_menu(drive, 0);
        select(drive_db::CONTROL);
        QCOMPARE(shown_editor(), QStringLiteral("sp"));
        // A refill would show this value.
        param(drive, 0, drive_db::CONTROL)->value = 2;
        if (on_drive)
            double_click(drive);
        else
            show_menu(drive, 0);
        QCOMPARE(cell(drive_db::CONTROL, 1), QStringLiteral("0 "));
        QCOMPARE(shown_editor(), QStringLiteral("sp"));
        QVERIFY(drive->menu_at(0)->font().bold());
        QCOMPARE(drive->active_menu, drive->menu_at(0));
    }

    void info_text()
    {
        show_menu(drive, 0);
        select(drive_db::FREQUENCY);
        QCOMPARE(info()->toPlainText(),
                 QStringLiteral("F0.01:\nDefault:50.00 Hz\n\nParameter Description: \nWhat Preset frequency does."));
    }

    void editor_offered_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("editor");
        // The casts to int are needed because a data row checks the type of each entry against its
        // column, and an enumerator would not match a column of int.
        QTest::newRow("integer") << int(drive_db::CONTROL) << false << "sp";
        QTest::newRow("signed integer") << int(drive_db::TRIM) << false << "sp";
        QTest::newRow("fixed point") << int(drive_db::FREQUENCY) << false << "dsp";
        QTest::newRow("hex digits") << int(drive_db::DIGITS) << false << "cb";
        QTest::newRow("hex digits, an empty list") << int(drive_db::NO_DIGITS) << false << "none";
        QTest::newRow("level 2") << int(drive_db::READ_ONLY) << false << "none";
        QTest::newRow("level 1 stopped") << int(drive_db::LEVEL_ONE) << false << "sp";
        QTest::newRow("level 1 running") << int(drive_db::LEVEL_ONE) << true << "none";
        QTest::newRow("level 0 running") << int(drive_db::CONTROL) << true << "sp";
    }
    void editor_offered()
    {
        QFETCH(int, row);
        QFETCH(bool, running);
        QFETCH(QString, editor);
        // Set before the row is selected, since selecting it decides which editor is offered.
        drive->run_state = running ? 1 : 0;
        show_menu(drive, 0);
        select(row);
        QCOMPARE(shown_editor(), editor);
        QVERIFY(info()->toPlainText().startsWith(cell(row, 0) + QStringLiteral(":\nDefault:")));
        // Only the editor shown may pass on changes.
        QCOMPARE(spin()->signalsBlocked(), editor != "sp");
        QCOMPARE(fixed()->signalsBlocked(), editor != "dsp");
        for (int position = 0; position < 4; ++position)
            QCOMPARE(digit_box(position)->signalsBlocked(), editor != "cb");
    }

    // The info panel describes a parameter of a drive that is not the active one, but no editor is
    // shown for it.
    void another_drives_parameter_offers_no_editor()
    {
        CDrive *other = attach(2);
        QVERIFY(!other->active);
        show_menu(other, 0);
        select(drive_db::CONTROL);
        QCOMPARE(shown_editor(), QStringLiteral("none"));
        QVERIFY(info()->toPlainText().startsWith(QStringLiteral("F0.00:\n")));
    }

    void integer_editor_set_up()
    {
        show_menu(drive, 0);
        select(drive_db::RANGED);
        // The unit has no space in front here, unlike the cell text "15 s".
        QCOMPARE(spin()->minimum(), 10);
        QCOMPARE(spin()->maximum(), 20);
        QCOMPARE(spin()->suffix(), QStringLiteral("s"));
        QCOMPARE(spin()->value(), 15);
        // Goes from the range 10 to 20 to a value of -5. A spin box clamps to its current limits,
        // so the new range has to be in place before the value is set, or the box would show 10.
        select(drive_db::TRIM);
        QCOMPARE(spin()->minimum(), -100);
        QCOMPARE(spin()->value(), -5);
    }

    void fixed_point_editor_set_up()
    {
        show_menu(drive, 0);
        select(drive_db::FREQUENCY);
        // The editor works in the displayed unit, here 0 to 50 Hz with two places, and not in the
        // stored integer.
        QCOMPARE(fixed()->decimals(), 2);
        QCOMPARE(fixed()->minimum(), 0.0);
        QCOMPARE(fixed()->maximum(), 50.0);
        QCOMPARE(fixed()->suffix(), QStringLiteral("Hz"));
        QCOMPARE(fixed()->value(), 50.0);
    }

    void fixed_point_edit()
    {
        show_menu(drive, 0);
        select(drive_db::GAIN);
        // In binary floating point 0.29 * 100 comes out slightly below 29, so cutting off the
        // fraction would store 28. The expected 29 requires rounding.
        fixed()->setValue(0.29);
        QCOMPARE(param(drive, 0, drive_db::GAIN)->value.load(), 29);
        QCOMPARE(cell(drive_db::GAIN, 1), QStringLiteral("0.29 %"));
        QVERIFY(highlighted(drive_db::GAIN));
    }

    void digit_lists_and_composed_value()
    {
        show_menu(drive, 0);
        select(drive_db::DIGITS);
        // Each list runs from 0 to the digit of the maximum at that position, and the current
        // index is the digit of the value. Maximum 0x1f23 and value 0x0112 give the lowest box the
        // entries 0 to 3 with 2 chosen.
        QCOMPARE(digit_list(0), QStringList({"0", "1", "2", "3"}));
        QCOMPARE(digit_box(0)->currentIndex(), 2);
        QCOMPARE(digit_list(1), QStringList({"0", "1", "2"}));
        QCOMPARE(digit_box(1)->currentIndex(), 1);
        // Splitting at the empty string gives one entry per character; SkipEmptyParts drops the
        // empty ones at both ends. The digit f allows all sixteen entries.
        QCOMPARE(digit_list(2), QString("0123456789abcdef").split("", Qt::SkipEmptyParts));
        QCOMPARE(digit_box(2)->currentIndex(), 1);
        QCOMPARE(digit_list(3), QStringList({"0", "1"}));
        QCOMPARE(digit_box(3)->currentIndex(), 0);
        QCOMPARE(param(drive, 0, drive_db::DIGITS)->value.load(), 0x0112);

        // The index is also the digit, so the value becomes 0x0122, which is 256 + 2 * 16 + 2 =
        // 290.
        digit_box(1)->setCurrentIndex(2);
        QCOMPARE(param(drive, 0, drive_db::DIGITS)->value.load(), 290);
        QCOMPARE(cell(drive_db::DIGITS, 1), QStringLiteral("0x0122 "));
        QVERIFY(highlighted(drive_db::DIGITS));
    }

    // Our choice where a digit of the value has no entry: that box stays empty and nothing is
    // written until the user picks a digit there, so no value outside the limits is ever composed.
    void digit_outside_its_list()
    {
        const ParamPtr digits = param(drive, 0, drive_db::DIGITS);
        // The second digit is 4, but its list ends at 2, so index -1 stands for no choice.
        digits->value = 0x0142;
        show_menu(drive, 0);
        select(drive_db::DIGITS);
        QCOMPARE(shown_editor(), QStringLiteral("cb"));
        QCOMPARE(digit_box(1)->currentIndex(), -1);
        QCOMPARE(digit_box(0)->currentIndex(), 2);
        // One box is still empty, so this change is not written and both the parameter and the
        // cell keep 0x0142.
        digit_box(0)->setCurrentIndex(3);
        QCOMPARE(digits->value.load(), 0x0142);
        QCOMPARE(cell(drive_db::DIGITS, 1), QStringLiteral("0x0142 "));
        // Now all four boxes have a digit. The value is composed from what they show, so the 3
        // picked earlier arrives together with this 2: 0x0123.
        digit_box(1)->setCurrentIndex(2);
        QCOMPARE(digits->value.load(), 0x0123);
    }

    void out_of_range_value_waits_for_a_change()
    {
        const ParamPtr ranged = param(drive, 0, drive_db::RANGED);
        ranged->value = 50;
        show_menu(drive, 0);
        select(drive_db::RANGED);
        // The spin box clamps 50 to its maximum of 20, but only on screen: the parameter and the
        // cell keep 50 until the user changes something.
        QCOMPARE(spin()->value(), 20);
        QCOMPARE(ranged->value.load(), 50);
        QCOMPARE(cell(drive_db::RANGED, 1), QStringLiteral("50 s"));
        // Uses 19 because setting 20 again would not change the box, and no change signal would be
        // sent.
        spin()->setValue(19);
        QCOMPARE(ranged->value.load(), 19);
    }

    // Starts with values the editors cannot show, a digit missing from its list and a number below
    // the minimum of 10, because a clamped or incomplete editor that passed on its contents would
    // alter just these.
    void setting_up_editors_never_writes()
    {
        ParamPtr digits = param(drive, 0, drive_db::DIGITS);
        digits->value = 0x0142;
        param(drive, 0, drive_db::RANGED)->value = 5;
        show_menu(drive, 0);
        std::vector<int> before;
        for (const ParamPtr &p : drive->menu_at(0)->param_list)
            before.push_back(p->value);
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts << cell(row, 1);
        // Every kind of editor, set up after every other kind.
        for (int round = 0; round < 2; ++round)
            for (int row = 0; row < table()->rowCount(); ++row)
                select(row);
        std::vector<int> after;
        for (const ParamPtr &p : drive->menu_at(0)->param_list)
            after.push_back(p->value);
        QCOMPARE(after, before);
        for (int row = 0; row < table()->rowCount(); ++row)
            QCOMPARE(cell(row, 1), texts.at(row));
    }

    void another_cell_of_the_row_keeps_the_info()
    {
        show_menu(drive, 0);
        select(drive_db::GAIN);
        // Emptied as a marker: if moving to another column rewrote the panel, text would appear
        // again.
        info()->clear();
        table()->setCurrentCell(drive_db::GAIN, 2);
        QCOMPARE(info()->toPlainText(), QString());
        QCOMPARE(shown_editor(), QStringLiteral("dsp"));
    }

    // Row 0 stays current, now on another parameter: the panel and the editor follow it there,
    // and nothing reaches the parameter selected before.
    void menu_selection_moves_the_info_and_the_editor()
    {
        show_menu(drive, 0);
        select(drive_db::CONTROL);
        const int control_before = param(drive, 0, drive_db::CONTROL)->value.load();
        show_menu(drive, 1);
        QVERIFY2(info()->toPlainText().startsWith(QStringLiteral("F1.00:\n")), qPrintable(info()->toPlainText()));
        QCOMPARE(shown_editor(), QStringLiteral("sp"));
        // The edit must go to F1.00, the parameter now in row 0. An editor still tied to the
        // earlier parameter would change F0.00 instead, which the last comparison would catch.
        spin()->setValue(3);
        QCOMPARE(param(drive, 1, 0)->value.load(), 3);
        QCOMPARE(param(drive, 0, drive_db::CONTROL)->value.load(), control_before);
    }

    // Clearing removes the rows and the editor but keeps the column headings.
    void clearing_the_viewer()
    {
        show_menu(drive, 0);
        select(drive_db::CONTROL);
        window->clear_param_viewer();
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("Param Number"));
        QCOMPARE(shown_editor(), QStringLiteral("none"));
        // The menu is no longer the active one, so showing it fills the table again.
        show_menu(drive, 0);
        QCOMPARE(table()->rowCount(), drive_db::MENU0_SIZE);
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots as tests.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
