/*
 * Keeps a drive's tree item, its menus and its status polling in step. initiate_status_poll_list()
 * has to run once the database menus are attached, because it takes the modifier records from one
 * of them, and it then adds the status menu as the last child. Values arrive in those shared
 * records, and update_status(), dp_modifiers() and get_status() read them there. remove_menus()
 * takes it all down before other menus are attached.
 */
#include "Drive.h"

#include "Menu.h"
#include "Parameter.h"

#include <QCoreApplication>
#include <QFont>

#include <iostream>

CDrive::CDrive(const QString &d_type, int address, int db_version, const QString &name)
    : name(name)
    , type(d_type)
    , address(address)
    , db_version(db_version)
{
    // An empty name leaves the item's text blank until update_name() fills it in.
    setText(name);
    setEditable(false);
}

void CDrive::activate()
{
    active = true;
    QFont bold;
    bold.setBold(true);
    setFont(bold);
}

void CDrive::deactivate()
{
    active = false;
    setFont(QFont());
    active_menu = nullptr;
}

void CDrive::update_name()
{
    // The automatic name is stored, not just shown. A drive named Tovo200@1 this way therefore
    // keeps that name when its address later changes, unless the name is emptied first.
    if (name.isEmpty())
        name = automatic_name(type, address);
    setText(name);
    // A name chosen by the user says nothing of what the drive is and where it answers.
    setToolTip(QCoreApplication::translate("CDrive", "%1, parameter version %2, node %3")
                   .arg(type)
                   .arg(db_version)
                   .arg(address));
}

QString CDrive::automatic_name(const QString &type, int address)
{
    return type + QLatin1Char('@') + QString::number(address);
}

void CDrive::activate_menu(CMenu *menu)
{
    active_menu = menu;
}

CMenu *CDrive::menu_at(int row) const
{
    return as_menu(child(row));
}

int CDrive::database_menu_count() const
{
    // The status menu is an ordinary child row, so it has to be taken off the count once it
    // exists.
    return status_menu ? rowCount() - 1 : rowCount();
}

std::vector<int> CDrive::rows_hidden_in_tree() const
{
    std::vector<int> rows;
    // With 16 database menus, row 16 is the status menu, the count is 16 and only the status row
    // is added below. With 17 menus the count passes 16 and both rows are hidden.
    if (database_menu_count() > HIDDEN_MENU_ROW)
        rows.push_back(HIDDEN_MENU_ROW);
    if (status_menu)
        rows.push_back(status_menu->row());
    return rows;
}

void CDrive::remove_menus()
{
    // These are plain pointers to child items, which removeRows() deletes, so they are cleared
    // before the rows go.
    active_menu = nullptr;
    status_menu = nullptr;
    status_poll_list.clear();
    status_param = freq_reference_param = freq_feedback_param = DCBus_param = nullptr;
    output_current_param = falut_code_param = warning_code_param = output_voltage_param = nullptr;
    // With the indexes at -1 the modifier getters search the menus again instead of indexing the
    // emptied poll list.
    freq_dp_param_poll_index = accdec_time_dp_param_poll_index = status_word_param_poll_index = -1;
    removeRows(0, rowCount());
}

ParamPtr CDrive::find_param(int row, int param) const
{
    // The menu is chosen by its row among the children, not by its own menu number: row 2 is the
    // third menu.
    const CMenu *holder = menu_at(row);
    if (!holder)
        return nullptr;
    for (const ParamPtr &p : holder->param_list)
        if (p->param == param)
            return p;
    return nullptr;
}

ParamPtr CDrive::add_status_register(int param, const char *name, int dp, bool freq_dp, int unit,
                                     const char *sz_unit)
{
    // The record is created with the current status menu, so that menu must exist before the first
    // call. The same record goes into the menu and the poll list, so a polled value shows up in
    // both.
    auto p = std::make_shared<CParameter>(status_menu);
    p->menu = -1;
    p->param = param;
    p->access = 2;
    p->dp = dp;
    p->freqDp = freq_dp;
    p->unit = unit;
    p->name = QString::fromLatin1(name);
    p->sz_unit = QString::fromLatin1(sz_unit);
    status_menu->param_list.push_back(p);
    status_poll_list.push_back(p);
    return p;
}

void CDrive::initiate_status_poll_list()
{
    // A second build must not leave the first status menu behind as an extra child.
    if (status_menu) {
        // removeRow() also deletes the menu, so the pointer is dropped right after it.
        removeRow(status_menu->row());
        status_menu = nullptr;
    }
    status_poll_list.clear();
    freq_dp_param_poll_index = -1;
    accdec_time_dp_param_poll_index = -1;

    // The modifiers are the very records of the third menu, so polling them here also refreshes
    // that menu. A database without them (or without a third menu) leaves the modifiers at 0.
    if (ParamPtr p = find_param(freq_dp_modifier_menu, freq_dp_modifier_param_index)) {
        status_poll_list.push_back(p);
        freq_dp_param_poll_index = static_cast<int>(status_poll_list.size()) - 1;
    }
    if (ParamPtr p = find_param(accdec_time_dp_modifier_menu, accdec_time_dp_modifier_param_index)) {
        status_poll_list.push_back(p);
        accdec_time_dp_param_poll_index = static_cast<int>(status_poll_list.size()) - 1;
    }

    status_menu = new CMenu(-1, QStringLiteral("X"), QStringLiteral("Status Menu"));
    // Taken before the status word is appended, so the size is the index it will get: 2 when both
    // modifiers were found, 0 when neither was.
    status_word_param_poll_index = static_cast<int>(status_poll_list.size());
    status_param = add_status_register(32, "stauts word", 0, false, 0, "");
    falut_code_param = add_status_register(33, "fault code", 0, false, 0, "");
    warning_code_param = add_status_register(34, "warning code", 0, false, 0, "");
    freq_feedback_param = add_status_register(35, "freq output", 2, true, 1, "Hz");
    freq_reference_param = add_status_register(36, "freq reference", 2, true, 1, "Hz");
    DCBus_param = add_status_register(37, "DC Bus", 0, false, 5, "V");
    output_voltage_param = add_status_register(38, "voltage output", 0, false, 5, "V");
    output_current_param = add_status_register(39, "current output", 1, false, 4, "A");
    // Appended last, so that the database menus keep the rows by which find_param() looks them up.
    appendRow(status_menu);
}

void CDrive::update_status()
{
    if (status_word_param_poll_index < 0 || !status_param) {
        std::cout << "status poll list not initialized correctly" << std::endl;
        return;
    }
    // Bit 0 of the word is the run state: a word of 5 gives 1, a word of 2 gives 0. A word not
    // read yet gives 1.
    const CParameter &word = *status_poll_list[status_word_param_poll_index];
    // The value is the last connection's until polling has read it on this one.
    run_state = word.access_status.load() == CParameter::NOT_READ_YET ? 1 : word.value.load() & 1;
}

ParamPtr CDrive::freq_dp_modifier_record() const
{
    // The poll list already holds the record once it is built; before that, or when the record was
    // not found then, the menu is searched.
    if (freq_dp_param_poll_index >= 0)
        return status_poll_list[std::size_t(freq_dp_param_poll_index)];
    return find_param(freq_dp_modifier_menu, freq_dp_modifier_param_index);
}

ParamPtr CDrive::accdec_time_dp_modifier_record() const
{
    if (accdec_time_dp_param_poll_index >= 0)
        return status_poll_list[std::size_t(accdec_time_dp_param_poll_index)];
    return find_param(accdec_time_dp_modifier_menu, accdec_time_dp_modifier_param_index);
}

DpModifiers CDrive::dp_modifiers() const
{
    // Read from the records on every call: no copy that only some refresh keeps up to date.
    const auto value_of = [](const ParamPtr &record) { return record ? record->value.load() : 0; };
    return {value_of(freq_dp_modifier_record()), value_of(accdec_time_dp_modifier_record())};
}

void CDrive::forget_status()
{
    // Only the read mark is reset. The values stay, so dp_modifiers() goes on returning the last
    // ones until polling replaces them.
    for (const ParamPtr &record : status_poll_list)
        record->access_status = CParameter::NOT_READ_YET;
    run_state = 1;
}

CDrive::Status CDrive::get_status() const
{
    // Without a status record the word counts as 0, which reads as ready without a warning.
    return status_of_word(status_param ? status_param->value.load() : 0);
}

CDrive::Status CDrive::status_of_word(int s)
{
    // Bit 2 (fault) wins over the running bits, and bit 1 means reverse only together with bit 0.
    // So 11 (8+2+1) is running in reverse with a warning, 5 is a fault, and 2 alone is still
    // ready.
    int status = DRIVE_STATUS_READY;
    if (s & 4)
        status = DRIVE_STATUS_FAULT;
    else if ((s & 3) == 1)
        status = DRIVE_STATUS_RUNNING_FWD;
    else if ((s & 3) == 3)
        status = DRIVE_STATUS_RUNNING_REV;
    return {status, (s & 8) != 0};
}

CDrive *as_drive(QStandardItem *item)
{
    return dynamic_cast<CDrive *>(item);
}
