#pragma once

#include "ParamList.h"

#include <QStandardItem>
#include <QString>

class CDrive;

// A menu node of the project tree, child of its drive item. Its records are filled once by the
// creator, before they are handed to the communication thread, and stay unchanged afterwards.
class CMenu : public QStandardItem
{
public:
    static const QString MENU_PREFIX;
    static const QString MENU_NAME_SPLITTER;

    CMenu(int menu, const QString &menu_char, const QString &name);
    ~CMenu() override;

    int menu;
    QString name;
    ParamList param_list;
    QString menu_char;
    QString sz_menu_index;

    // The drive item holding this menu, or nullptr while the menu is not under one.
    CDrive *drive() const;
};

// The menu behind a tree item, or nullptr when the item is no menu.
CMenu *as_menu(QStandardItem *item);
