#pragma once

#include "BusScan.h"
#include "CommServer.h"
#include "DriveIdentity.h"
#include "IdentityRead.h"
#include "TrendRecorder.h"
#include "ValueMatch.h"
#include "ParamList.h"
#include "UserPrompts.h"

#include <QColor>
#include <QLocale>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <array>
#include <chrono>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CBackgroundWork;
class CTrendView;
class CPlantView;
struct CPlantTileState;
class QTimer;
class QDockWidget;
class CCommServer;
class CDrive;
class CMenu;
class CSerialError;
class CSerialPort;
struct CValueMismatch;
class QComboBox;
class CElidedLabel;
class QLabel;
class QProgressBar;
class QStandardItemModel;

namespace ProjectFile {
class ReadError;
}

namespace Ui {
class MainWindow;
}

// What a test (or another front end) may choose for a window; the defaults are what the program uses.
struct CMainWindowOptions
{
    // Every message box and file dialog goes through this; null means the real dialogs.
    std::shared_ptr<CUserPrompts> prompts;
    // The user's default locale as language_TERRITORY; empty when the system gives none.
    QString system_locale = QLocale::system().name();
};

class CTovoSoftMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The trend's settings, beside config.xml; captures are written into the folder as CSV files.
    static const QString TREND_SETTINGS_FILE;
    static const QString CAPTURE_FOLDER;
    static const QString DB_FILES_ROOT_PATH;
    static const QString PROJECT_NODE_NAME;
    static constexpr int PROJECT_FILE_VERSION = 3;
    static const QString CONFIG_FILE_NAME;
    static const QString CONFIG_NODE_NAME;
    static const QString LOG_FILE_PATH;
    // No slash after the colon: these still name the resources under ":/linear/Resource/".
    static const QString READY_ICON_PATH;
    static const QString FWD_ICON_PATH;
    static const QString REV_ICON_PATH;
    static const QString WARNING_ICON_PATH;
    static const QString FAULT_ICON_PATH;

    static constexpr int PA_COL_INDEX = 0;
    static constexpr int PA_COL_VALUE = 1;
    static constexpr int PA_COL_NAME = 2;
    static constexpr int PA_COL_COUNT = 3;
    // The refresh tick while connected, which is also the trend's sampling interval.
    static constexpr int REFRESH_INTERVAL_MS = 100;
    // Rows of the parameter table a dock below it leaves visible, where the screen allows.
    static constexpr int TABLE_ROWS_KEPT = 10;
    // The project tree's width at start; the user may drag it wider.
    static constexpr int PROJECT_TREE_WIDTH = 200;

    // The language code that means Simplified Chinese; every other code means English.
    static const QString CHINESE;
    static const QString ENGLISH;

    explicit CTovoSoftMainWindow(CMainWindowOptions options = {}, QWidget *parent = nullptr);
    ~CTovoSoftMainWindow() override;

    // Appends one stamped entry to the log file. A plain method rather than a slot: connectSlotsByName
    // warns about every slot whose name starts with "on_" and names no child. Connect it with
    // QObject::connect(sender, &Sender::log_msg_signal, window, &CTovoSoftMainWindow::on_log_msg).
    void on_log_msg(const QString &msg);

    // Reads the settings file; the language code it holds, or nothing (no message either way).
    std::optional<QString> load_config() const;
    // Writes the settings file with the current language; a failure shows the "Unknown Error" box.
    void save_config();

    // Hides the value editors and blocks their change signals; the info box keeps its text.
    void disable_param_edit();

    // For when the shown menu goes away (its drive removed, the project replaced): no rows, the
    // headers set again, the editors hidden, no active menu. Never touches the menu item itself,
    // which may already be gone.
    void clear_param_viewer();
    // Fills the table from `menu`, or refreshes it in place when it already has the rows: a refill
    // of the shown menu replaces texts and backgrounds only, it creates no cell and no row.
    void setup_param_viewer(CMenu *menu);
    // The value column as wide as the menu's longest choice name or value, so that what the
    // engineer reads is whole, as far as the parameter names stay whole too; when both cannot,
    // the values get two fifths of the room. Again whenever the table's room changes.
    void fit_value_column(const CMenu &menu);
    void update_row_bg_color(const CParameter &param, int row);
    // The menu's parameters then the active drive's status poll list, or that status list alone
    // for no menu or a menu of another drive.
    ParamList initiate_poll_list(CMenu *menu) const;
    // Shows the info of the parameter at `row` of the active menu and, when it may be changed now
    // and belongs to the active drive, its editor.
    void setup_selected_param_info(int row);
    // Composes the raw value from the four digit boxes; connected to each box's currentIndexChanged.
    void write_hex_param_value();
    void write_choice_value();
    // Redraws the status panel while connected to the active drive; otherwise leaves it alone.
    void update_drive_status();
    void set_drive_status_as_default();
    bool is_connected() const { return connected; }

    // Runs the body of a command handler and shows any exception that escapes it in the critical
    // "Unknown Error" box (one Abort button), with the error's message and `where` (the handler's
    // name). Every handler of this window wraps its body in it, because an exception must never
    // leave a slot:
    //     void CTovoSoftMainWindow::on_actionX_triggered()
    //     {
    //         run_guarded("on_actionX_triggered", [&] { ... });
    //     }
    template<class F>
    void run_guarded(const char *where, F &&body)
    {
        try {
            std::forward<F>(body)();
        } catch (const std::exception &e) {
            show_unknown_error(where, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            show_unknown_error(where, tr("An error of an unknown kind occurred."));
        }
    }
    // The "Unknown Error" box itself, for errors that are caught elsewhere.
    void show_unknown_error(const char *where, const QString &message);
    // A failure the user can put right, in a critical box that says what failed, on which port or
    // file, and what to do; the system's own words behind the details button. False for a port
    // failure of no known kind: the caller passes it on to the "Unknown Error" box.
    bool show_port_failure(const CSerialError &error);
    void show_project_failure(const QString &path, const ProjectFile::ReadError &error);

    CUserPrompts &prompts() const { return *prompts_; }

    // Shows a notification of the communication server: a critical box with the code, a warning box
    // with the code, or an information box with the text alone. Closing a critical timeout box while
    // connected disconnects.
    void on_comm_server_notification(int type, int code, const QString &text);

    // Drives (MainWindowDrives.cpp). Attaching: on success the project tree owns `drive`; when its
    // database is missing it stays outside the tree and its maker still owns it. Throws when the
    // database holds a broken row, leaving the drive outside the tree as well.
    void append_drive(CDrive *drive);
    // Runs the bus scan on the port with a progress dialog; nothing when cancelled before any find
    // or when the port cannot be opened (then said in a box).
    std::optional<std::vector<ScanHit>> scan_bus(const CBusScan::Plan &plan);
    // A drive found on the line, with the database chosen for it and its automatic name.
    void add_found_drive(const QString &type, int db_version, int node);
    void show_db_error(const QString &error);

    // The project file (MainWindowProject.cpp); both report every outcome in a box. True when the
    // file was written, or read whole.
    bool save_project_file(const QString &path);
    bool load_project(const QString &path);
    // Offers to save a changed project: true when the caller may go on (saved, or the changes
    // discarded), false when the user cancelled or the save did not happen.
    bool ask_for_saving_project();
    const QString &get_project_path() const { return project_path; }
    bool is_project_changed() const { return project_changed; }
    CDrive *get_active_drive() const { return active_drive; }

signals:
    void start_param_poll_signal(int address, ParamList poll_list);
    void hold_param_poll_signal();
    void bg_write_param_signal(int address, ParamPtr param, int value, bool store);

private slots:
    void on_actionAbout_triggered();
    void on_actionHelp_triggered();
    void on_actionSelectChinese_toggled(bool checked);
    void on_actionSelectEnglish_toggled(bool checked);
    void on_actionCommSetting_triggered();
    void on_actionSaveParamsToFile_triggered();
    void on_actionLoadParamsToDrive_triggered();
    void on_actionCompare_triggered();
    void on_actionReportDrive_triggered();
    void on_actionReportProject_triggered();
    void on_project_view_doubleClicked(const QModelIndex &index);
    void on_project_view_clicked(const QModelIndex &index);
    void on_tb_params_currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void on_sp_value_valueChanged(int value);
    void on_dsp_value_valueChanged(double value);
    void on_actionConnect_toggled(bool checked);
    void on_actionAddDrive_triggered();
    void on_actionScanBus_triggered();
    void on_actionRemoveDrive_triggered();
    void on_actionConfigDrive_triggered();
    void on_actionSetDriveAsActive_triggered();
    void on_actionNewProject_triggered();
    void on_actionOpenProject_triggered();
    void on_actionSaveProject_triggered();
    void on_actionSaveProjectAs_triggered();
    void on_actionCloseProject_triggered();

protected:
    // The 100 ms refresh tick while connected; other timers are not ours.
    void timerEvent(QTimerEvent *event) override;
    // The save offer, then the exit question; closing does not disconnect first.
    void closeEvent(QCloseEvent *event) override;

private:
    // The state at a glance (MainWindowState.cpp): port, active drive and connection in the status
    // bar, the table's caption; refreshed on a timer and after the commands that change them.
    void setup_state_display();
    void update_state_display();
    // Connected, and the polled values no longer come: polling stopped, or a run of reads got no
    // answer. Everything that shows a polled number then shows it as stale.
    bool values_stale() const;
    // The status panel while the drive's state is not known: no picture, dashes for the numbers.
    void show_drive_status_stale();
    // Marks `drive` (or none) as the active drive, in the tree as well.
    void make_active(CDrive *drive);
    // Runs `body` through `work`, holding back the communication server's notifications until its
    // progress dialog has gone.
    void run_in_background(CBackgroundWork &work, const std::function<void()> &body);
    void show_held_notes();
    // Runs a backup or restore off the GUI thread behind a progress dialog with Cancel.
    // Compare and report (MainWindowCompare.cpp). The drive of a compare or report: the connected
    // active one, else the one selected in the tree (with a warning when none is).
    CDrive *drive_to_compare();
    // False when nothing was written (nothing ticked, or the user declined).
    void empty_progress_bar();
    bool write_differences(CDrive &drive, const CCommServer::WritePlan &plan, const QStringList &rescaled,
                           const QString &source);
    bool take_differences_into_project(CDrive &drive, const CCommServer::WritePlan &plan, const QStringList &rescaled,
                                       const QString &source);
    void write_report(const std::vector<const CDrive *> &drives, const QString &proposed_name);
    // A full read of the menus the tree shows of the connected active `drive`, with a progress
    // dialog; nullopt when the user cancelled it. Warns when some parameters could not be read.
    std::optional<CCommServer::ReadOutcome> read_shown_menus(CDrive &drive, const QString &label, bool with_read_only);
    void run_transfer(const QString &label, const std::function<void(const std::atomic<bool> &)> &transfer);
    // Values changed offline (MainWindowOfflineEdits.cpp). Remembers the project's value of a
    // parameter before its first offline edit since the file was read or written.
    void note_offline_edit(const ParamPtr &param);
    // The active drive's parameters whose value differs from that remembered one.
    ParamList offline_changes() const;
    // At a connect, before polling replaces them: the user writes the values changed offline to
    // the drive (those that pass an apply's checks), takes the drive's, or cancels (false).
    bool settle_offline_changes();
    // Parts of the connect toggle (MainWindowConnection.cpp).
    void connect_to_drive();
    enum class ProbeOutcome { ANSWERED, TIMED_OUT, CANCELLED };
    // The probe reads of a connect, off the GUI thread; the port is open.
    ProbeOutcome probe_active_drive();
    void disconnect_from_drive();
    // Runs `reads` off the GUI thread under a cancellable progress box titled `what`; Cancel cuts
    // a read on the silent line short. False when the user cancelled.
    bool read_in_background(const QString &what, const std::function<void(const CBackgroundWork &)> &reads);
    // Drive identity (MainWindowIdentity.cpp). After the probe and before any value is shown as
    // the drive's: reads what the drive reports and, when it does not fit the active drive's
    // database, lets the user take the database that fits, stay connected read-only, or not
    // connect (CANCELLED).
    ProbeOutcome check_drive_identity();
    ProbeOutcome settle_identity_mismatch(const CIdentityRule &rule, const IdentityReading &reading);
    // Makes the active drive use the database `choice` (its values carried over as a type change
    // in Drive Setting does); false when the database could not be taken.
    bool switch_to_database(const DatabaseChoice &choice);
    void enter_read_only();
    // At a disconnect: the project gets back the values it had before a read-only connection.
    void leave_read_only();
    // While connected read-only: nothing may be written to the drive, and the project does not
    // take the polled values of a drive its database does not describe.
    bool read_only_connection() const;
    // On the commands that write to the drive while they are disabled for a read-only connection.
    void say_why_writes_are_refused(const QString &why);
    // What the status bar says of the connected drive's identity.
    QString identity_summary() const;
    // Learns what the drive reads at once (at connect, before polling starts); a cancelled learning
    // leaves single reads.
    void learn_read_limits();
    QString read_limits_text() const;
    // The newest installed database that fits the connected drive's identity; nothing when not
    // connected, or the identity was not read or fits none.
    std::optional<DatabaseChoice> database_of_connected_drive() const;
    // Unchecks Connect without running its handler again.
    void uncheck_connect();
    void wait_for_poll_held() const;
    // Editing (MainWindowEditors.cpp). Which editor a parameter gets now, if any.
    struct EditorShape
    {
        enum Kind { NONE, INTEGER, FIXED, DIGITS, CHOICE };
        Kind kind = NONE;
        int dp = 0;
        bool operator!=(const EditorShape &other) const { return kind != other.kind || dp != other.dp; }
    };
    EditorShape editor_shape_of(const CParameter &p) const;
    // Why `p` gets no editor, in the user's words, where the editor would be; empty when it gets one.
    QString why_not_editable(const CParameter &p) const;
    // Shows that reason where the editor would be, or nothing when there is none.
    void explain_no_editor(const CParameter &p);
    // The menu of a tree item becomes the shown one; nothing for a drive or an empty place.
    void open_menu_at(const QModelIndex &index);
    // Shows the editor that fits `param` with its value and limits, and makes it the parameter
    // that every commit of the editor goes to.
    void setup_editor(const ParamPtr &param);
    void show_in_editor(const CParameter &p);
    // The list entry of `raw`, or none for a value without a name, without handing anything on.
    void show_choice(int raw);
    // The shown editor when it belongs to the table's current row.
    QWidget *editor_of_current_row() const;
    // Whether leaving an editor commits what was typed: offline only.
    void editors_follow_connection();
    // The user is typing in the editor or has a digit list open: nothing may replace the value.
    bool editor_in_use() const;
    // On each refresh tick: the editor shows the polled value once it changes, and is set up again
    // when the parameter's editability or places changed.
    void follow_polled_values();
    // After a command that may have changed which drive is active: the shown parameter gets the
    // editor that fits now, or none.
    void retarget_editor();
    // The shown editor's minimum and maximum with their unit, in the places it shows.
    QString editor_limits() const;
    // Says beside the editor why a typed number will not be written.
    void explain_typed_value();
    // The next tick puts the polled value into the editor again (after a write the drive refused).
    void forget_editor_value();
    // The parameter of the table's current row, or null.
    ParamPtr current_param() const;
    // A committed value: written to the connected drive, or kept in the project while offline.
    void apply_edit(const ParamPtr &param, int raw_value);
    // The drive of the tree's current item (a drive or one of its menus). With no current item it
    // shows the command's warning box and returns null.
    CDrive *selected_drive(const QString &warning_title, const QString &warning_text);
    // A question box; true only when answered Yes.
    bool ask_yes(const QString &title, const QString &text, QMessageBox::StandardButtons buttons);
    // No drives, no active drive, the table cleared; only while disconnected.
    void clear_project();
    // Disconnects through the Connect action when connected. False when still connected afterwards:
    // the disconnect failed and its handler has shown why.
    bool disconnect_via_connect();
    void choose_language(const QString &system_locale);
    void install_catalogue();
    void set_language_check_marks();
    void tell_what_waits_for_a_restart();
    void apply_language();
    void build_status_texts();

    std::shared_ptr<CUserPrompts> prompts_;
    Ui::MainWindow *ui = nullptr;

    // The current language: empty until chosen, then CHINESE or ENGLISH.
    QString language;
    // Installed in the application while the language is Chinese; its destructor uninstalls it.
    QTranslator trans;
    // Qt's own texts (Yes, No, Cancel, the file dialog), installed and removed together with trans.
    QTranslator qt_trans;

    QString project_path;
    // See note_offline_edit; emptied when the project is read, written or cleared.
    std::map<ParamPtr, int> offline_edits;
    CDrive *active_drive = nullptr;
    CMenu *active_menu = nullptr;
    bool connected = false;
    // What the drive on the line reported at connect, and what was made of it.
    struct ConnectedIdentity
    {
        enum Check { NOT_CHECKED, FITS, READ_ONLY };
        Check check = NOT_CHECKED;
        std::optional<DriveIdentity> reported;
        IdentityRegisters registers;
    };
    ConnectedIdentity drive_identity;
    // The active drive's values when a read-only connection began.
    std::vector<CMenuValues> values_before_read_only;
    int update_params_timer_id = 0;
    bool project_changed = false;
    // Set while a refresh tick runs: an error box it opens must not let a nested tick start another.
    bool refreshing = false;

    // Made once at construction in the language of that moment; a later switch leaves them.
    QStringList PA_HEADER_STRS;
    QStringList trip_string_table;
    QStringList warning_string_table;

    // The parameter whose info the info box shows, and the one the shown editor belongs to (null
    // while no editor is shown). A commit goes to editor_param, never to whatever row is current.
    ParamPtr info_param;
    ParamPtr editor_param;
    EditorShape editor_shape;
    // The polled value the editor last took; a different polled value replaces the shown one.
    std::optional<int> editor_seen_value;

    // Digit editors of hex-digit parameters, lowest digit first.
    std::vector<QComboBox *> cb_pv_list;
    QColor tb_params_non_default_color;
    QProgressBar *progressBar = nullptr;
    CElidedLabel *port_state = nullptr;
    CElidedLabel *drive_state = nullptr;
    CElidedLabel *connection_state = nullptr;
    // True while a connect attempt probes the line.
    bool connecting = false;
    // Set once the start-up's language handler has run.
    bool language_marks_set = false;
    std::chrono::steady_clock::time_point connected_at;
    // What the communication thread said when it stopped polling on its own.
    QString poll_stop_reason;
    struct HeldNote
    {
        int type;
        int code;
        QString text;
    };
    // Set while a long exchange runs behind its progress dialog.
    std::optional<std::vector<HeldNote>> held_notes;
    QStandardItemModel *project_model = nullptr;

    // The one serial line, shared by reference with the communication server and its transport.
    std::unique_ptr<CSerialPort> port;
    // A child of the window; stopped and waited for before the port it uses goes.
    CCommServer *comm_server = nullptr;

    // The trend (MainWindowTrend.cpp): the recorder is fed on the refresh tick while the thread
    // polls; pinned parameters join every poll list of their drive.
    void setup_trend();
    CTrendSettings load_trend_settings() const;
    void save_trend_settings();
    // At a connect: the status series of the active drive and its pins. The recording of the
    // same drive goes on after the time offline; another drive's starts empty.
    void start_trend();
    // A sample of what was read since the last tick, or a gap while nothing can be read.
    void trend_tick();
    // Whether the recording is of `drive`: its node and its records.
    bool trend_follows(const CDrive &drive) const;
    int trend_node = -1;
    QString pin_name(const CParameter &param) const;
    void show_param_context_menu(const QPoint &at);
    void toggle_trend_pin(const ParamPtr &param);
    CTrendRecorder *trend_recorder = nullptr;
    CTrendView *trend_view = nullptr;
    QDockWidget *trend_dock = nullptr;

    // The plant view (MainWindowPlant.cpp): a tile per project drive, fed by the communication
    // thread's status reads of the other drives and by the active drive's own polling.
    static constexpr int PLANT_REFRESH_MS = 250;
    // An answer older than this is not shown as the drive's state.
    static constexpr int PLANT_STALE_MS = 3000;
    void setup_plant();
    // The docks' titles and menu entries, in the language of the moment.
    void name_docks();
    std::vector<CDrive *> project_drives() const;
    CDrive *plant_drive_at(int row) const;
    // Tells the communication thread which drives to read: none unless connected with the dock shown.
    void send_plant_drives();
    // At a connect: nothing of the last connection is shown, and the drives are told again.
    void restart_plant();
    void refresh_plant();
    QString fault_text(int code) const;
    QString warning_text(int code) const;
    CPlantTileState plant_state_of(const CDrive &drive) const;
    void take_plant_reading(const CPlantReading &reading);
    void capture_plant_trip(int address, const CPlantReading &before, const CPlantReading &after);
    void activate_from_plant(int row);
    CPlantView *plant_view = nullptr;
    QDockWidget *plant_dock = nullptr;
    QTimer *plant_timer = nullptr;
    // The newest reading of each other drive, and its newest answer.
    std::map<int, CPlantReading> plant_readings;
    std::map<int, CPlantReading> plant_answers;
    std::optional<std::vector<int>> plant_sent;
    ParamList trend_pins;

    // Project state, its display and what keeps work from being lost.
    // The title names the project file (or "Untitled") and carries the unsaved mark.
    void set_project_path(const QString &path);
    void set_project_changed(bool changed);
    void update_window_title();
    // Save Project without its handler's guard: true once the project is written.
    bool save_project();
    // The filter of an open dialog: `filter` first, then every file.
    QString open_filter(const QString &filter) const;
    // Connecting needs a port name; every other setting has its default from the start.
    bool port_has_name() const;
    // The database file of the drive's type and version, or empty when there is none (the
    // "Database File Not Exist" box shown).
    QString existing_database_path(const CDrive &drive);
    void hide_rows_of(CDrive &drive);
    // Gives the drive the menus of the database of its (changed) type and version, carrying over
    // the values that fit. False when that database is missing, and throws on a broken database
    // row: in both cases the drive keeps its old menus.
    bool reload_drive_database(CDrive &drive);
    // The same, running `undo` (which puts the drive's settings back) when the database is not
    // taken, whether it is missing or broken.
    bool reload_or_undo(CDrive &drive, const std::function<void()> &undo);
    enum class ValueSource { PROJECT_FILE, EARLIER_DATABASE };
    // One box listing the parameters whose values did not come over.
    void report_value_mismatches(const std::vector<CValueMismatch> &mismatches, ValueSource source);
};

// The text of integer / 10^dp with exactly dp decimals, and that number.
std::pair<QString, double> int_to_float(int integer, int dp);
// The four hexadecimal digits of a raw value, lowest first.
std::array<int, 4> get_digits_from_hex(int value);
