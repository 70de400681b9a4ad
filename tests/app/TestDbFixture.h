#pragma once

#include "AppTestSupport.h"
#include "Drive.h"
#include "Menu.h"
#include "ParamDbFixture.h"
#include "Parameter.h"

#include <QDir>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeView>

#include <vector>

// A parameter database laid out for the table, editor and connection tests, attached to the real
// window through append_drive from the working directory's DBFiles.
//
//   menu 0 "F0" (30 parameters, numbers 0..29, row = number): the kinds of editor
//   menu 1 "F1" (12 parameters)          menu 2 "F2": acc time, modifiers 27 and 28
//   menu 3 "F3": parameters 5 and 123    menu 4 "F4": no parameters
namespace drive_db {

const QString TYPE = QStringLiteral("Tovo900");
constexpr int VERSION = 1;

enum Menu0Row {
    CONTROL = 0,    // 0..2, the probe read's parameter
    FREQUENCY = 1,  // 0..5000, 2 places that follow the frequency modifier, Hz
    GAIN = 2,       // 0..1000, 2 places, %
    TRIM = 3,       // signed -100..100, default -5
    READ_ONLY = 4,  // access 2
    LEVEL_ONE = 5,  // access 1: writable while stopped only
    DIGITS = 6,     // hexadecimal digits 0x0000..0x1f23, default 0x0112
    NO_DIGITS = 7,  // hexadecimal digits 0x0010..0x0101: the tens list would be empty
    RANGED = 8,     // 10..20, default 15
    WIDE = 9,       // 0..70000: a maximum that no 16-bit register can hold
    SOURCE = 12,    // 0..8, named 0, 1, 2 and 8 (partly named choices), default 1
    DIRECTION = 13, // 0..1, both named (a choice of its whole range)
};
constexpr int MENU0_SIZE = 30;
constexpr int MENU1_SIZE = 12;
constexpr int FREQ_MODIFIER_MENU = 2;
constexpr int FREQ_MODIFIER_PARAM = 27;

inline std::vector<FixtureMenu> menus()
{
    return {
        {0, QStringLiteral("0"), QStringLiteral("Basic Settings"), QStringLiteral("基本设置")},
        {1, QStringLiteral("1"), QStringLiteral("Start and Stop"), QStringLiteral("启动与停止")},
        {2, QStringLiteral("2"), QStringLiteral("Auxiliary"), QStringLiteral("辅助功能")},
        {3, QStringLiteral("3"), QStringLiteral("Motor"), QStringLiteral("电机参数")},
        {4, QStringLiteral("4"), QStringLiteral("Reserved"), QStringLiteral("保留")},
    };
}

inline std::vector<FixtureParameter> parameters()
{
    std::vector<FixtureParameter> list;
    auto add = [&list](int menu, int param, const QString &name, int def, int min, int max) -> FixtureParameter & {
        FixtureParameter p;
        p.menu = menu;
        p.param = param;
        p.en_name = name;
        p.cn_name = name;
        p.default_value = def;
        p.minimum = min;
        p.maximum = max;
        p.en_description = QStringLiteral("What %1 does.").arg(name);
        p.cn_description = p.en_description;
        list.push_back(p);
        return list.back();
    };
    add(0, CONTROL, QStringLiteral("Control source"), 0, 0, 2);
    FixtureParameter &freq = add(0, FREQUENCY, QStringLiteral("Preset frequency"), 5000, 0, 5000);
    freq.dp = 2;
    freq.freq_dp = true;
    freq.unit = 1;
    FixtureParameter &gain = add(0, GAIN, QStringLiteral("Gain"), 100, 0, 1000);
    gain.dp = 2;
    gain.unit = 3;
    FixtureParameter &trim = add(0, TRIM, QStringLiteral("Trim"), -5, -100, 100);
    trim.is_signed = true;
    add(0, READ_ONLY, QStringLiteral("Rated power"), 75, 0, 5000).access = 2;
    add(0, LEVEL_ONE, QStringLiteral("Start mode"), 0, 0, 3).access = 1;
    add(0, DIGITS, QStringLiteral("Terminal digits"), 0x0112, 0x0000, 0x1f23).multi_limit = true;
    add(0, NO_DIGITS, QStringLiteral("Odd digits"), 0x0010, 0x0010, 0x0101).multi_limit = true;
    FixtureParameter &ranged = add(0, RANGED, QStringLiteral("Ranged"), 15, 10, 20);
    ranged.unit = 2;
    add(0, WIDE, QStringLiteral("Wide"), 0, 0, 70000);
    for (int param = 10; param < SOURCE; ++param)
        add(0, param, QStringLiteral("Setting %1").arg(param), 0, 0, 100);
    add(0, SOURCE, QStringLiteral("Frequency source"), 1, 0, 8).choices = {
        {0, QStringLiteral("Keypad"), QStringLiteral("操作面板")},
        {1, QStringLiteral("Terminals"), QStringLiteral("端子")},
        {2, QStringLiteral("AI1"), QStringLiteral("模拟输入1")},
        {8, QStringLiteral("Communication"), QStringLiteral("通讯给定")}};
    add(0, DIRECTION, QStringLiteral("Direction"), 0, 0, 1).choices = {
        {0, QStringLiteral("Forward"), QStringLiteral("正向")}, {1, QStringLiteral("Reverse"), QStringLiteral("反向")}};
    for (int param = DIRECTION + 1; param < MENU0_SIZE; ++param)
        add(0, param, QStringLiteral("Setting %1").arg(param), 0, 0, 100);
    for (int param = 0; param < MENU1_SIZE; ++param)
        add(1, param, QStringLiteral("Start setting %1").arg(param), param, 0, 100);
    FixtureParameter &acc = add(2, 10, QStringLiteral("Acceleration time"), 100, 1, 60000);
    acc.accdec_dp = true;
    acc.dp = 1;
    acc.unit = 2;
    add(2, FREQ_MODIFIER_PARAM, QStringLiteral("Frequency decimal places"), 0, 0, 1).access = 1;
    add(2, 28, QStringLiteral("Acc/dec time decimal places"), 0, 0, 1).access = 1;
    add(3, 5, QStringLiteral("Rated motor power"), 40, 1, 1000).dp = 1;
    add(3, 123, QStringLiteral("Motor slip"), 3, 0, 100);
    return list;
}

// Writes the database under <working directory>/DBFiles/ and returns its path.
inline QString write(const std::vector<FixtureParameter> &params = parameters())
{
    const QString dir = QDir::current().filePath(QStringLiteral("DBFiles/") + TYPE);
    if (!QDir().mkpath(dir))
        qFatal("cannot create %s", qPrintable(dir));
    return write_param_db(QStringLiteral("%1/%2_Parameters_V%3.db").arg(dir, TYPE).arg(VERSION, 4, 10, QLatin1Char('0')),
                          menus(), params);
}

} // namespace drive_db

// A window with drives of the test database.
class CTestDbWindowFixture : public CWindowFixture
{
protected:
    QString db_path;

    void set_up_window()
    {
        set_up(false);
        start(QStringLiteral("en_US"));
        db_path = drive_db::write();
    }

    // The first drive attached becomes the active one.
    CDrive *attach(int address)
    {
        auto *drive = new CDrive(drive_db::TYPE, address, drive_db::VERSION, QString());
        drive->update_name();
        window->append_drive(drive);
        if (!drive->model())
            qFatal("append_drive did not take the drive");
        return drive;
    }

    QTreeView *tree() const { return child<QTreeView>("project_view"); }
    QStandardItemModel *model() const { return static_cast<QStandardItemModel *>(tree()->model()); }
    QTableWidget *table() const { return child<QTableWidget>("tb_params"); }

    // As the user double-clicks the item in the tree.
    void double_click(QStandardItem *item) const { emit tree()->doubleClicked(item->index()); }
    void show_menu(CDrive *drive, int menu_row) const { double_click(drive->menu_at(menu_row)); }

    static ParamPtr param(CDrive *drive, int menu_row, int position)
    {
        return drive->menu_at(menu_row)->param_list.at(std::size_t(position));
    }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<no cell>");
    }
};
