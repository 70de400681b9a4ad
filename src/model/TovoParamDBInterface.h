#pragma once

#include "ParamDBInterface.h"

#include <QSqlDatabase>

class QSqlError;

// Reads one SQLite parameter database, read only, during one attach. Runs on the GUI thread.
//
// No query runs in the constructor: the unit list is read on first use, so that whoever connects
// to db_err_signal right after construction also hears about the unit query.
//
// Each reader registers its own connection name and removes it when it goes, so two readers never
// share or replace each other's connection.
//
// Column values: a NULL text becomes the empty text. Every numeric column must hold an integer
// (or a real or a text that is exactly one) that fits its field; NULL or anything else is a broken
// database and stops the read with std::runtime_error, like a Unit that is not a position in the
// unit list. So do a named value (ChoiceTable, optional) of no parameter of the menu, outside its
// parameter's limits, or without a name in the reader's language. So do a menu ID outside 0..126
// or out of sequence (rows and wire numbers are derived from it), a ParamID outside 0..255, and a
// Dp outside 0..9.
class CTovoParamDBInterface : public CParamDBInterface
{
    Q_OBJECT

public:
    CTovoParamDBInterface(QObject *parent, const QString &param_file_path,
                          const QString &language = QStringLiteral("zh_CN"));
    ~CTovoParamDBInterface() override;

    QSqlDatabase db;
    QString language;
    QString name_col_name;
    QString desc_col_name;

    MenuList get_menu_list() override;
    ParamList get_param_list(CMenu &menu) override;
    QStringList get_unit_list();

    void emit_db_error(const QSqlError &error);

signals:
    void db_err_signal(const QString &error);

private:
    bool open_db();
    const QStringList &units();
    // The optional ChoiceTable: without it every parameter is a plain number.
    bool has_choice_table();
    void read_choices(const CMenu &menu, ParamList &params);

    QString connection_name;
    bool unit_list_read = false;
    bool choice_table_known = false;
    bool choice_table = false;
};
