#pragma once

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

// A record of `menu` as the database reader would fill it.
inline ParamPtr add_param(CMenu &menu, int param, int default_value = 0)
{
    auto p = std::make_shared<CParameter>(&menu);
    p->menu = menu.menu;
    p->param = param;
    p->default_value = default_value;
    p->value = default_value;
    p->maximum = 65535;
    menu.param_list.push_back(p);
    return p;
}

// A drive with `menu_count` menus "0", "1", ... holding parameters 0 and 1; the third menu also
// holds the modifiers 27 and 28 when asked for. The status poll list is built.
inline std::unique_ptr<CDrive> make_drive(int menu_count, bool with_freq_modifier = true,
                                          bool with_accdec_modifier = true)
{
    auto drive = std::make_unique<CDrive>(QStringLiteral("Tovo200"), 1, 3, QStringLiteral("Pump"));
    for (int id = 0; id < menu_count; ++id) {
        auto *menu = new CMenu(id, QString::number(id, 16).toUpper(), QStringLiteral("Menu %1").arg(id));
        add_param(*menu, 0);
        add_param(*menu, 1);
        if (id == 2 && with_freq_modifier)
            add_param(*menu, 27);
        if (id == 2 && with_accdec_modifier)
            add_param(*menu, 28);
        drive->appendRow(menu);
    }
    drive->initiate_status_poll_list();
    return drive;
}

inline ParamPtr param_of(const CDrive &drive, int row, int param)
{
    if (const CMenu *menu = drive.menu_at(row))
        for (const ParamPtr &p : menu->param_list)
            if (p->param == param)
                return p;
    throw std::logic_error("test drive has no parameter " + std::to_string(param) + " in row " + std::to_string(row));
}

// Collects what is written to std::cout while it lives.
class CoutCapture
{
public:
    CoutCapture()
        : old(std::cout.rdbuf(buffer.rdbuf()))
    {
    }
    ~CoutCapture() { std::cout.rdbuf(old); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf *old;
};
