#include "Menu.h"

#include "Drive.h"
#include "Parameter.h"

const QString CMenu::MENU_PREFIX = QStringLiteral("F");
const QString CMenu::MENU_NAME_SPLITTER = QStringLiteral("-");

CMenu::CMenu(int menu, const QString &menu_char, const QString &name)
    : menu(menu)
    , name(name)
    , menu_char(menu_char)
    , sz_menu_index(MENU_PREFIX + menu_char)
{
    setText(sz_menu_index + MENU_NAME_SPLITTER + name);
    // A long name is cut at the tree's edge; the whole of it shows on hovering.
    setToolTip(text());
    setEditable(false);
}

CMenu::~CMenu()
{
    // Records can outlive the menu in a poll list; they must not point at a deleted item.
    for (const ParamPtr &p : param_list)
        if (p->parent == this)
            p->parent = nullptr;
}

CDrive *CMenu::drive() const
{
    return as_drive(parent());
}

CMenu *as_menu(QStandardItem *item)
{
    return dynamic_cast<CMenu *>(item);
}
