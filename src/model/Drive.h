#pragma once

#include "ParamList.h"
#include "Parameter.h"

#include <QStandardItem>
#include <QString>

#include <vector>

class CMenu;

// A drive of the project: a top-level item of the project tree whose children are its menus in
// database order, then its status menu. All fields belong to the GUI thread; the communication
// thread only stores values into the records of `status_poll_list`.
class CDrive : public QStandardItem
{
public:
    static constexpr int DRIVE_STATUS_READY = 0;
    static constexpr int DRIVE_STATUS_RUNNING_FWD = 1;
    static constexpr int DRIVE_STATUS_RUNNING_REV = 2;
    static constexpr int DRIVE_STATUS_FAULT = 3;

    // The seventeenth menu of a database is kept out of the tree view.
    static constexpr int HIDDEN_MENU_ROW = 16;

    struct Status
    {
        int status;
        bool warning;
    };

    explicit CDrive(const QString &d_type = QStringLiteral("Tovo200"), int address = 1, int db_version = 0,
                    const QString &name = QString());

    QString name;
    // Hides QStandardItem::type(); tree items are told apart with as_drive() / as_menu().
    QString type;
    int address;
    int db_version;
    bool active = false;
    CMenu *active_menu = nullptr;
    int freq_dp_modifier_menu = 2;
    int freq_dp_modifier_param_index = 27;
    int accdec_time_dp_modifier_menu = 2;
    int accdec_time_dp_modifier_param_index = 28;
    ParamPtr status_param;
    ParamPtr freq_reference_param;
    ParamPtr freq_feedback_param;
    ParamPtr DCBus_param;
    ParamPtr output_current_param;
    ParamPtr falut_code_param;
    ParamPtr warning_code_param;
    ParamPtr output_voltage_param;
    int freq_dp_param_poll_index = -1;
    int accdec_time_dp_param_poll_index = -1;
    // -1 until the status poll list is built.
    int status_word_param_poll_index = -1;
    // Built once on the GUI thread before any poll list holding its entries reaches the
    // communication thread, and never changed afterwards.
    ParamList status_poll_list;
    int modified_freq_dp = 1;
    int modified_accdec_time_dp = 2;
    int run_state = 0;
    CMenu *status_menu = nullptr;

    void activate();
    void deactivate();
    // An empty name becomes the automatic one.
    void update_name();
    // The name a drive gets when the user gives none: type@address.
    static QString automatic_name(const QString &type, int address);
    void activate_menu(CMenu *menu);
    void initiate_status_poll_list();
    // The run state from the polled status word.
    void update_status();
    // The modifiers' records (nullptr where the database lacks one) and their values now: what
    // polling brought while connected, the project's values offline; 0 without a record.
    ParamPtr freq_dp_modifier_record() const;
    ParamPtr accdec_time_dp_modifier_record() const;
    DpModifiers dp_modifiers() const;
    // At a connect: the run state is unknown until the status word is polled, and unknown counts
    // as running, so that no editor offers what a running drive refuses.
    void forget_status();
    Status get_status() const;
    // The state and warning flag a status word says.
    static Status status_of_word(int word);

    // The child menu in `row`, or nullptr when there is none.
    CMenu *menu_at(int row) const;
    // Number of database menus: the children without the status menu.
    int database_menu_count() const;
    // Rows the tree view hides: the seventeenth menu when the database has one, and the status menu.
    std::vector<int> rows_hidden_in_tree() const;
    // Drops every child row (menus and status menu) and forgets what pointed into them.
    void remove_menus();

private:
    ParamPtr add_status_register(int param, const char *name, int dp, bool freq_dp, int unit,
                                 const char *sz_unit);
    ParamPtr find_param(int row, int param) const;
};

// The drive behind a tree item, or nullptr when the item is no drive.
CDrive *as_drive(QStandardItem *item);
