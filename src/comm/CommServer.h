#pragma once

#include "BackupFile.h"
#include "CommInterface.h"
#include "ParamList.h"
#include "PlantSchedule.h"
#include "ReadLimits.h"
#include "RunPlanner.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class CBackupTarget;
class CDrive;
class CSerialPort;

// The communication thread: polls the current poll list of the active drive over and over, sends
// the user's edits before its next read, and carries the probe read and the backup and restore that
// the GUI thread runs. It never shows a window; it reports through its three signals.
//
// Threads: the object lives in the GUI thread, so the window's signals reach its slots directly, on
// the GUI thread. run() and the background write run on the communication thread. Every exchange on
// the line, from either thread, happens under `lock`; the hand-over of a poll list and the start and
// hold flags are under `poll_list_lock`; the two are never held together.
class CCommServer : public QThread
{
    Q_OBJECT

public:
    // Notification kinds, as message-box icons. The code of an information is the number of
    // records a transfer could not handle (0: all done), of a warning or critical one a status.
    static constexpr int NOTIFY_INFORMATION = 1;
    static constexpr int NOTIFY_WARNING = 2;
    static constexpr int NOTIFY_CRITICAL = 3;
    // More poll-read timeouts in a row than this and the link counts as lost: notified once, and
    // polling goes on as probes of the list's first register, each followed by a wait that doubles
    // from the first to the longest, until the drive answers again.
    static constexpr int TIMEOUT_LIMIT = 10;
    static constexpr int LOST_LINK_FIRST_WAIT_MS = 500;
    static constexpr int LOST_LINK_LONGEST_WAIT_MS = 4000;
    static constexpr unsigned long PASS_PAUSE_MS = 5;
    static constexpr unsigned long TRANSFER_PAUSE_MS = 50;
    static constexpr int RESTORE_PAUSE_EVERY = 20;
    // Reads of the register after a write that got no good reply, each with the transport's own
    // attempts.
    static constexpr int READ_BACK_TRIES = 3;
    // Status reads of other project drives after each pass of the active drive's list, when due:
    // few enough that the active drive keeps most of the line.
    static constexpr int PLANT_READS_PER_PASS = 2;
    using BackupPlan = std::vector<ParamList>;

    CCommServer(CSerialPort &port, QObject *parent = nullptr);
    // Stops the loop and waits for it: a thread still running when its object goes is a crash.
    ~CCommServer() override;

    // Never blocks.
    bool pollHeld() const { return poll_held; }
    // False once the thread stopped polling on its own (an unexpected error) or was held.
    bool polling() const { return poll_active; }

    // How the line answers the poll reads, for the window to show: when the last answer came
    // (a value or a drive's refusal, both prove the drive is there), and how many reads in a row
    // got none or a garbled one since. A backup, restore or compare talks to the same drive: its
    // answers count too. While the link is lost, the wait before the next probe.
    struct LinkHealth
    {
        std::optional<std::chrono::steady_clock::time_point> last_answer;
        int unanswered_in_a_row = 0;
        bool lost = false;
        std::chrono::milliseconds retry_wait{0};
    };
    LinkHealth link_health() const;

    // One-shot read on the calling (GUI) thread. Stores the status in the record, never its value.
    // An unexpected error is notified and then passes on to the caller.
    // A read that the port's interrupt() cut short (a connect the user cancelled) passes on without
    // a notification: whoever interrupted knows why.
    CommResult read_single_param(int address, const ParamPtr &param);
    // One-shot read of a register by its number (wire menu byte high, parameter low), 16 bits
    // unsigned, for what no parameter record describes (the identity of a drive that may not fit
    // the database). Errors as read_single_param.
    CommResult read_register(int address, int reg);
    // Learns what the drive at `address` allows in one read (reads only, under the transport lock,
    // on the calling thread), logs it, and reads every list by those limits until the next
    // learning. `registers`: the register addresses the drive's database holds.
    ReadLimits learn_read_limits(int address, const std::set<int> &registers);
    // Limits known without learning (a drive that reads only singly: the default).
    void set_read_limits(const ReadLimits &limits, std::set<int> registers);
    ReadLimits read_limits() const;
    // The registers that a drive refused within a run during the connection, read alone since.
    std::set<int> read_alone() const;
    // The register addresses of a drive's database and status list, for learning its limits.
    static std::set<int> database_registers(const CDrive &drive);
    // One-shot read of `records` by runs, under the transport lock; one result per record.
    std::vector<CommResult> read_records(int address, const ParamList &records);

    // While refused, every write of this server (one-shot, background, restore, apply) fails
    // before a frame goes out, with `refused_write_text()` as its error: the drive on the line is
    // not the one the database describes, and a value's meaning there is not known.
    void refuse_writes(bool refuse) { writes_refused = refuse; }
    bool refusing_writes() const { return writes_refused; }
    static QString refused_write_text();
    // One-shot write. An unexpected error is notified and gives STATUS_UNKNOWN_ERROR: the caller
    // must never take a write that did not happen for a done one.
    CommResult write_single_param(int address, const ParamPtr &param, int value, bool save);
    // After a write that got no good reply (STATUS_TIMEOUT, STATUS_TRANSMISSION_ERROR) the frame
    // may still have reached the drive: reads the register back, reads only, with retries, into the
    // record. `told` says what the drive holds compared with `written` and with `shown_before`, the
    // value the user saw before the write; `held` is empty when no read got the value.
    static bool without_good_reply(int status);
    struct ReadBack
    {
        std::optional<int> held;
        QString told;
    };
    ReadBack read_back(int address, CParameter &param, int written, int shown_before);
    // Carries out the pending background write, if any.
    void write_param_on_background();

    // The project's drives whose status registers the thread reads beside the active drive's
    // list while it polls, in project order; empty turns the plant view off. Reads only: every
    // reading goes out by plant_reading_signal. Never blocks.
    void set_plant_drives(std::vector<int> addresses);

    // The transfers run on the calling thread (the window runs them on a worker of its own) and
    // hold the transport lock from start to end; they talk to the node of the newest poll list
    // handed over. Each sends its summary when it ran to its end or was cancelled, and a critical
    // notification when an unexpected error stopped it: `cancel`, when given, is looked at before
    // every record, so that the frame in flight is always finished. Each also returns how it ended,
    // for a caller that has to tell the ends apart (the command line).
    struct TransferOutcome
    {
        int done = 0;
        int failed = 0;
        // Of the failed records, those the drive did not answer (or only garbled): no refusal.
        int unanswered = 0;
        // Left out by a cancel or by an unexpected error.
        int not_done = 0;
        bool cancelled = false;
        // The unexpected error that stopped the transfer, or empty; whether it came from the line.
        QString error;
        bool line_error = false;

        bool complete() const { return failed == 0 && not_done == 0 && !cancelled && error.isEmpty(); }
    };
    // Backup: every parameter of `drive` that is not read-only into `target`, which replaces its file
    // only when every record was read (see CBackupTarget).
    TransferOutcome on_save_all_params_requested(CBackupTarget &target, CDrive &drive);
    // The records of a backup, menu by menu in the drive's order; taken on the GUI thread, which
    // owns the drive, so that the transfer touches no drive item.
    static BackupPlan backup_plan(const CDrive &drive);
    TransferOutcome save_params(CBackupTarget &target, const BackupPlan &plan, const std::atomic<bool> *cancel = nullptr);
    // Compare read: the records of `plan` that are not read-only, read into memory. Like the
    // backup, but nothing is written anywhere and no summary is notified: the caller shows the
    // result; nor does it pause between menus. Progress after each row of the plan; `cancel` is
    // looked at after every record.
    struct ParamValue
    {
        ParamPtr record;
        int value = 0;
    };
    struct FailedRead
    {
        ParamPtr record;
        int status = 0;
    };
    struct ReadOutcome
    {
        std::vector<ParamValue> values;
        std::vector<FailedRead> failed;
        bool cancelled = false;
    };
    // `with_read_only`: the read-only records too (a report shows them; a compare never does).
    ReadOutcome read_params(const BackupPlan &plan, const std::atomic<bool> *cancel = nullptr, bool with_read_only = false);
    // Writes each value to its record with the store flag, in order, with progress after each one.
    // `cancel` is looked at before every write. The outcome says of every value of the plan whether
    // it was written, failed (with the status) or not sent (a cancel, or an unexpected failure that
    // stopped the writes, whose message is `error`: then the first value not sent was in flight and
    // may have reached the drive); the caller shows it, nothing is notified.
    using WritePlan = std::vector<ParamValue>;
    struct FailedWrite
    {
        ParamValue param;
        int status = 0;
    };
    struct WriteOutcome
    {
        std::vector<ParamValue> written;
        std::vector<FailedWrite> failed;
        std::vector<ParamValue> not_sent;
        bool cancelled = false;
        QString error;
    };
    WriteOutcome write_params(const WritePlan &plan, const std::atomic<bool> *cancel = nullptr);
    // Restore: every record of a backup file that BackupFile::read took whole, with the store flag.
    TransferOutcome on_load_all_params_requested(const std::vector<BackupFile::Entry> &records,
                                                 const std::atomic<bool> *cancel = nullptr);

    // Whether the diagnostics for a terminal also go to standard output (they always go out as
    // signals): a program whose standard output is for machines turns it off.
    void set_terminal_echo(bool on) { terminal_echo = on; }

    // For program exit: asks the loop to end and cuts short a wait on the line (a silent drive,
    // a port with no timeout), so that wait() returns at once whatever the thread was doing. The
    // port stays interrupted (CSerialPort::clear_interrupt) and the loop does not start again.
    // An exchange cut short this way is not reported.
    void request_stop();

public slots:
    void on_start_list_poll(int address, ParamList poll_list);
    void on_hold_list_poll();
    void on_bg_write_requested(int address, ParamPtr param, int value, bool save);

signals:
    void comm_notify_signal(int type, int code, QString text);
    void update_progress_signal(int percent);
    void log_msg_signal(QString line);
    void plant_reading_signal(CPlantReading reading);

protected:
    void run() override;
    // The backup's pause after each menu and the restore's after every 20th record.
    virtual void transfer_pause(unsigned long ms);

private:
    void poll_pass();
    // The plant view's reads due after a pass; each drive's status registers by the runs the
    // connection allows, once in one attempt: a missing drive must not hold the line.
    void plant_reads();
    CPlantReading read_plant_drive(int address);
    std::vector<ReadRun> plant_runs(int address) const;
    // The runs of the poll list, planned again when the list or the limits changed.
    const std::vector<ReadRun> &poll_runs();
    static std::vector<CRunPlanner::Item> run_items(const ParamList &records);
    CRunPlanner planner() const;
    // One read of `run` of `records` under `lock`, one result per member. A run the drive refuses
    // is read again register by register, and the split remembered.
    std::vector<CommResult> read_run(int address, const ReadRun &run, const ParamList &records);
    // A list read run by run in list order, for the transfers: fetch() reads the runs up to the
    // one that holds record `index`, unless `cancel` is set before a read. Under `lock`.
    struct RunReads
    {
        const ParamList &records;
        std::vector<ReadRun> runs;
        std::vector<std::optional<CommResult>> results;
        std::size_t next = 0;
    };
    RunReads plan_reads(const ParamList &records) const;
    bool fetch(int address, RunReads &reads, std::size_t index, const std::atomic<bool> *cancel);
    // Checks the start flag and, when polling is no longer wanted, confirms the hold: one step
    // under poll_list_lock, so that a confirmation from an earlier hold never outlives a start.
    bool confirm_hold_if_stopped();
    // The thread's own stop (timeouts, an unexpected error) ends the polling it was doing; a
    // start that came in meanwhile carries a new list and is kept.
    void stop_polling();
    // An unexpected error of a poll read ends the polling, told once; unless the thread is ending.
    void stop_polling_on(const std::exception &e);
    // The node address of the newest list handed over: the active drive's, even before the
    // thread has taken that list up.
    int transfer_address();
    // An exchange cut short by request_stop(): the thread is ending and nobody is to be told.
    bool is_stopping_on(const std::exception &e) const;
    void poll_read(const ReadRun &run);
    void note_answer(int status);
    // Between probes of a lost link; cut short by a hold, a start, a write request or the stop.
    void back_off(unsigned wakes_before);
    void wake_up();
    // The write with its notification on an unexpected error; nullopt when that happened.
    std::optional<CommResult> try_write(int address, CParameter &param, int value, bool save);
    void notify(int type, int code, const QString &text);
    static QString summary_text(const QString &title, const QString &failed_caption, int succeeded, int failed,
                                int skipped);
    // `note`, when given, follows the error after a blank line (where a backup's records went).
    void report_transfer_error(const QString &caption, const std::exception &e, const QString &note = QString());
    // The same for a backup or restore, noted in `outcome`: what is left is not done.
    void stop_transfer(const QString &caption, const std::exception &e, int left, TransferOutcome &outcome,
                       const QString &note = QString());
    void echo(const QString &line) const;
    void log_and_print(const QString &line);
    static int value_type(const CParameter &param);

    ParamList poll_list;
    // A one-shot read under `lock`, its unexpected errors notified and passed on.
    CommResult one_shot_read(const std::function<CommResult()> &read);
    // Every write goes through here, under `lock`: the one place that refuses writes.
    CommResult send_write(int address, int wire_menu, int param, qint64 value, bool save, int ptype, int psize);

    // The planner of the connection: set by a learning (a worker thread), split by whichever thread
    // read a refused run; each change counted so that the communication thread plans again.
    mutable std::mutex planner_lock;
    CRunPlanner run_planner;
    std::atomic<unsigned> planner_changes{0};
    // The communication thread's own.
    std::vector<ReadRun> planned_runs;
    unsigned planned_at_change = 0;
    bool runs_planned = false;

    std::atomic<bool> writes_refused{false};
    std::atomic<bool> poll_active{false};
    std::atomic<bool> poll_held{true};
    std::mutex poll_list_lock;
    std::atomic<int> poll_address{1};
    std::optional<ParamList> shadow_poll_list;
    int shadow_poll_address = 1;
    // Counts the starts, under poll_list_lock; the thread notes the count at each check of
    // poll_active (starts_checked, its own).
    unsigned starts = 0;
    unsigned starts_checked = 0;

    // Filled by the GUI thread and taken by the communication thread, each as one step under
    // bg_write_lock, so that a request is never taken half-written.
    std::mutex bg_write_lock;
    std::atomic<bool> bg_write_request{false};
    ParamPtr bg_write_param;
    int bg_write_address = 255;
    int bg_write_value = 0;
    bool bg_write_save = true;

    // Poll reads in a row that timed out; the communication thread's own. Both start again with
    // the first list taken up after a hold (session_ended).
    int timeout_counter = 0;
    std::atomic<bool> link_lost{false};
    std::atomic<bool> session_ended{false};
    std::atomic<int> retry_wait_ms{0};
    std::mutex wake_lock;
    std::condition_variable wake;
    std::atomic<unsigned> wakes{0};
    // Written by the communication thread, read by the GUI thread; 0 means no answer yet.
    std::atomic<std::chrono::steady_clock::rep> last_answer_ticks{0};
    std::atomic<int> unanswered_in_a_row{0};
    bool list_ever_taken = false;
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> terminal_echo{true};
    // Held by run() for its whole length and taken by the destructor after wait(): QThread's
    // own hand-over goes through futexes ThreadSanitizer cannot see, so without it the
    // thread's start-up reads of this object look as if they raced with its deletion.
    std::mutex running;

    // Handed over by the GUI thread under plant_lock, taken up by the communication thread.
    std::mutex plant_lock;
    std::optional<std::vector<int>> shadow_plant_drives;
    // The communication thread's own: the schedule, and the drives that refused a run of their
    // status registers (read singly since).
    CPlantSchedule plant_schedule;
    std::set<int> plant_runs_refused;

    CSerialPort &port;
    std::unique_ptr<CCommInterface> comm_interface;
    std::mutex lock;
};
