#pragma once

#include "ParamList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CMenu;

using MenuList = std::vector<std::unique_ptr<CMenu>>;

// A parameter database reader. Its QObject parent stands for the window that created it.
class CParamDBInterface : public QObject
{
    Q_OBJECT

public:
    CParamDBInterface(QObject *parent, const QString &param_file_path);

    QString param_file_path;
    // Unit labels in UnitTable.ID order; empty until read.
    QStringList unit_list;

    // The menus in ascending ID, each with an empty parameter list; the caller owns them until it
    // hands them to a drive item.
    virtual MenuList get_menu_list() = 0;
    // The parameters of `menu` in ascending number, each with `menu` as its parent.
    virtual ParamList get_param_list(CMenu &menu) = 0;
};
