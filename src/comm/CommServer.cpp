/*
 * Keeps a drive's parameters up to date from a background thread and carries out single reads,
 * writes, backups and restores on the caller's thread. The poll thread takes over a new list at
 * the top of a pass, reads it in runs of registers, sends a queued write between runs and then
 * reads a few other drives. Callers and poll thread share the line through `lock`, which a
 * transfer holds from start to end. Lists and writes are handed over through shadow fields with
 * locks of their own, so queuing them does not wait for an exchange.
 */
#include "CommServer.h"

#include "BackupFile.h"
#include "BackupTarget.h"
#include "Drive.h"
#include "Menu.h"
#include "LineComm.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "WholeFile.h"


#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Diagnostics for whoever started the program from a terminal; never translated.
void print_line(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed after each line, since stdout is buffered in blocks when it is not a terminal and
    // the text would otherwise show late.
    std::fflush(stdout);
}

QString hex_code(int status)
{
    return QStringLiteral("0x") + QString::number(status, 16);
}

// A refusal is an answer: STATUS_SECURITY gives false, because the drive did reply. The link
// bookkeeping rests on this difference.
bool is_unanswered(int status)
{
    return status == CCommInterface::STATUS_TIMEOUT || status == CCommInterface::STATUS_TRANSMISSION_ERROR;
}

QString status_text(int status)
{
    return CCommInterface::STATUS_MSG_MAP.value(status);
}

} // namespace

CCommServer::CCommServer(CSerialPort &port, QObject *parent)
    : QThread(parent)
    , port(port)
    , comm_interface(std::make_unique<CLineComm>(port))
{
    // A queued connection stores its arguments by registered type, so these must be known before a
    // signal carries them to another thread.
    qRegisterMetaType<ParamPtr>("ParamPtr");
    qRegisterMetaType<ParamList>("ParamList");
    qRegisterMetaType<CPlantReading>("CPlantReading");
}

CCommServer::~CCommServer()
{
    // The order matters: ask for the stop, wait for the QThread, then take `running`, which run()
    // holds for its whole length. The last step also covers a run() that was called directly and
    // not through start(), for which wait() returns at once.
    request_stop();
    wait();
    std::lock_guard<std::mutex> ended(running);
}

void CCommServer::request_stop()
{
    // The flag is set before the port is interrupted, so that whoever catches the resulting
    // CSerialInterrupted already finds stop_requested true and stays silent.
    stop_requested = true;
    wake_up();
    port.interrupt();
}

void CCommServer::wake_up()
{
    {
        // Counted under wake_lock so that the change cannot fall between back_off() testing its
        // condition and going to sleep. A counter, unlike a flag, needs no one to reset it.
        std::lock_guard<std::mutex> guard(wake_lock);
        ++wakes;
    }
    wake.notify_all();
}

// Sleeps for the retry wait or until a wake-up, then doubles the wait up to the limit: 200 ms
// would be followed by 400. The caller passes the wake count from before its exchanges, so a
// wake-up during them ends the sleep at once. The wait doubles even when the sleep was cut short.
void CCommServer::back_off(unsigned wakes_before)
{
    const int wait_ms = retry_wait_ms;
    std::unique_lock<std::mutex> guard(wake_lock);
    wake.wait_for(guard, std::chrono::milliseconds(wait_ms), [&] { return wakes != wakes_before; });
    retry_wait_ms = std::min(2 * wait_ms, LOST_LINK_LONGEST_WAIT_MS);
}

// Both conditions are needed: an interruption without a stop request is still reported as an
// error, and so is a different error during a stop.
bool CCommServer::is_stopping_on(const std::exception &e) const
{
    return stop_requested && dynamic_cast<const CSerialInterrupted *>(&e);
}

void CCommServer::on_start_list_poll(int address, ParamList poll_list)
{
    std::lock_guard<std::mutex> guard(poll_list_lock);
    shadow_poll_list = std::move(poll_list);
    shadow_poll_address = address;
    // Lets stop_polling() notice that a start came in after the poll thread's last check, so an
    // error on the old list does not switch off the new one.
    ++starts;
    unanswered_in_a_row = 0;
    poll_active = true;
    poll_held = false;
    wake_up();
}

CCommServer::LinkHealth CCommServer::link_health() const
{
    LinkHealth health;
    // Zero stands for no answer so far; last_answer then keeps its default and is not turned into
    // a time point at the clock's epoch.
    const auto ticks = last_answer_ticks.load();
    if (ticks != 0)
        health.last_answer = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
    health.unanswered_in_a_row = unanswered_in_a_row;
    health.lost = link_lost;
    health.retry_wait = std::chrono::milliseconds(retry_wait_ms.load());
    return health;
}

// Returns without waiting for the poll thread, which may still be in an exchange; that thread
// raises poll_held at its next check. session_ended makes run() forget the link's history when it
// takes the next list.
void CCommServer::on_hold_list_poll()
{
    poll_active = false;
    session_ended = true;
    // A write not taken up yet belongs to the connection that ends here: sent after the next
    // start it could reach another drive, or this one long after the user moved on.
    std::lock_guard<std::mutex> guard(bg_write_lock);
    bg_write_param.reset();
    bg_write_request = false;
    wake_up();
}

// There is one slot, not a queue: a second request before the poll thread takes the first replaces
// it. The fields change together under the lock, so a value cannot be paired with another
// request's parameter.
void CCommServer::on_bg_write_requested(int address, ParamPtr param, int value, bool save)
{
    std::lock_guard<std::mutex> guard(bg_write_lock);
    bg_write_param = std::move(param);
    bg_write_address = address;
    bg_write_value = value;
    bg_write_save = save;
    bg_write_request = true;
    wake_up();
}

int CCommServer::value_type(const CParameter &param)
{
    return param.is_signed ? CCommInterface::PARAM_TYPE_SIGNED : CCommInterface::PARAM_TYPE_UNSIGNED;
}

void CCommServer::notify(int type, int code, const QString &text)
{
    emit comm_notify_signal(type, code, text);
}

void CCommServer::echo(const QString &line) const
{
    if (terminal_echo)
        print_line(line);
}

void CCommServer::log_and_print(const QString &line)
{
    emit log_msg_signal(line);
    echo(line);
}

// Records the status in the parameter but leaves its value alone; the caller gets that in the
// result. When the read throws, the old access status stays.
CommResult CCommServer::read_single_param(int address, const ParamPtr &param)
{
    const CommResult result =
        one_shot_read([&] { return comm_interface->ReadParam(address, param->wire_menu(), param->param,
                                                             value_type(*param), param->size); });
    param->access_status = result.status;
    return result;
}

CommResult CCommServer::read_register(int address, int reg)
{
    // The high byte of the register is the wire menu and the low byte the parameter: 0x0100
    // becomes menu 1, parameter 0. Type and size are left at their defaults, unsigned 16 bits.
    return one_shot_read([&] { return comm_interface->ReadParam(address, reg >> 8, reg & 0xFF); });
}

CommResult CCommServer::one_shot_read(const std::function<CommResult()> &read)
{
    std::lock_guard<std::mutex> guard(lock);
    try {
        return read();
    } catch (const CSerialInterrupted &) {
        // An interruption is passed on without a message, since it is no failure of the read
        // itself.
        throw;
    } catch (const std::exception &e) {
        // Shown while the lock is still held: the probe's own error box follows it.
        const QString text = tr("Reading Error: ") + QString::fromLocal8Bit(e.what());
        notify(NOTIFY_CRITICAL, CCommInterface::STATUS_UNKNOWN_ERROR, text);
        echo(text);
        throw;
    }
}

QString CCommServer::refused_write_text()
{
    return tr("Nothing was written: this connection is read-only, because the drive on the line does not fit "
              "the project's parameter database. Disconnect, and connect with the database that fits the drive.");
}

// The writes of single parameters, of a restore and of write_params() all pass through here, so
// the read-only state of a connection is enforced in one place. The refusal is thrown before
// anything is sent. The caller must hold `lock`.
CommResult CCommServer::send_write(int address, int wire_menu, int param, qint64 value, bool save, int ptype,
                                   int psize)
{
    if (writes_refused)
        throw CCommError(refused_write_text().toStdString());
    return comm_interface->WriteParam(address, wire_menu, param, value, save, ptype, psize);
}

// An empty result means that the write threw: either the thread is stopping, or the error has
// already been shown. A drive's refusal is no exception; it comes back as a normal result for the
// caller to report.
std::optional<CommResult> CCommServer::try_write(int address, CParameter &param, int value, bool save)
{
    std::unique_lock<std::mutex> guard(lock);
    try {
        const CommResult result =
            send_write(address, param.wire_menu(), param.param, value, save, value_type(param), param.size);
        param.access_status = result.status;
        return result;
    } catch (const std::exception &e) {
        if (is_stopping_on(e))
            return std::nullopt;
        param.access_status = CCommInterface::STATUS_UNKNOWN_ERROR;
        // The line is released before the message goes out, so that other exchanges need not wait
        // for whoever handles it.
        guard.unlock();
        const QString text = tr("Writing Error: ") + QString::fromLocal8Bit(e.what());
        notify(NOTIFY_CRITICAL, CCommInterface::STATUS_UNKNOWN_ERROR, text);
        echo(text);
        return std::nullopt;
    }
}

// Turns the empty result of try_write() into STATUS_UNKNOWN_ERROR, so the caller sees a failure
// and need not report an exception again.
CommResult CCommServer::write_single_param(int address, const ParamPtr &param, int value, bool save)
{
    return try_write(address, *param, value, save).value_or(CommResult{CCommInterface::STATUS_UNKNOWN_ERROR, 0, 0.0});
}

// Takes the queued write out of its slot and sends it on the poll thread. The slot's lock is
// released before the exchange, so a new request can be queued meanwhile; once taken, a write can
// no longer be withdrawn by a hold.
void CCommServer::write_param_on_background()
{
    if (!bg_write_request)
        return;
    ParamPtr param;
    int address = 0;
    int value = 0;
    bool save = true;
    {
        std::lock_guard<std::mutex> guard(bg_write_lock);
        param = std::move(bg_write_param);
        address = bg_write_address;
        value = bg_write_value;
        save = bg_write_save;
        bg_write_request = false;
    }
    // A hold may have emptied the slot between the unlocked look at bg_write_request and the lock.
    if (!param)
        return;
    // An unexpected error has already been reported by try_write: one failure, one message.
    const int shown_before = param->value.load();
    const auto result = try_write(address, *param, value, save);
    if (result && result->status != CCommInterface::STATUS_OK) {
        QString text = tr("Writing Error, Error Code: ") + hex_code(result->status);
        // Without a good reply the frame may still have reached the drive: the user must learn
        // what it holds now, not guess from the error.
        if (without_good_reply(result->status))
            text += QLatin1Char('\n') + read_back(address, *param, value, shown_before).told;
        notify(NOTIFY_WARNING, result->status, text);
        echo(text);
    }
}

bool CCommServer::without_good_reply(int status)
{
    return status == CCommInterface::STATUS_TIMEOUT || status == CCommInterface::STATUS_TRANSMISSION_ERROR;
}

// Finds out what the drive holds after a write whose fate is unclear. Reads without a good reply
// are repeated up to READ_BACK_TRIES times; the first real answer ends the loop. With 100 shown
// before and 150 sent, an answer of 150 reads as stored, 100 as not stored and 120 as neither. The
// comparison with the sent value comes first, so sending the value already shown counts as stored.
CCommServer::ReadBack CCommServer::read_back(int address, CParameter &param, int written, int shown_before)
{
    const auto value_text = [&param](int raw) { return param._get_value_str(param.get_dp(), raw).trimmed(); };
    for (int read = 0; read < READ_BACK_TRIES && !stop_requested; ++read) {
        CommResult result;
        try {
            // Locked per try and not around the loop, so that another thread can use the line
            // between two tries.
            std::lock_guard<std::mutex> guard(lock);
            result = comm_interface->ReadParam(address, param.wire_menu(), param.param, value_type(param), param.size);
        } catch (const std::exception &e) {
            // Both fields stay empty on a stop: nothing was learned and no text is owed.
            if (is_stopping_on(e))
                return {};
            return {std::nullopt,
                    tr("Reading it back failed: %1. What the drive holds is not known; check the line.")
                        .arg(QString::fromLocal8Bit(e.what()))};
        }
        if (without_good_reply(result.status))
            continue;
        if (result.status != CCommInterface::STATUS_OK)
            return {std::nullopt, tr("Reading it back was refused (%1). What the drive holds is not known.")
                                      .arg(status_text(result.status))};
        // The register's own answer, just read: the table may show it at once.
        const int held = int(result.value);
        param.access_status = CCommInterface::STATUS_OK;
        param.value = held;
        if (held == written)
            return {held, tr("Read back: the drive holds %1: the value was stored.").arg(value_text(held))};
        if (held == shown_before)
            return {held, tr("Read back: the drive still holds %1: %2 was not stored.")
                              .arg(value_text(held), value_text(written))};
        return {held, tr("Read back: the drive holds %1, not the %2 sent.").arg(value_text(held), value_text(written))};
    }
    return {std::nullopt, tr("Reading it back got no answer either: what the drive holds is not known. Check the "
                             "line; the table shows the value again once the drive answers.")};
}

// Acknowledges a hold: when polling is switched off, it raises poll_held and tells the caller to
// leave the pass. It uses the same lock as on_start_list_poll(), so a start cannot slip in between
// the test and the flag. The start count it notes is what stop_polling() compares with.
bool CCommServer::confirm_hold_if_stopped()
{
    std::lock_guard<std::mutex> guard(poll_list_lock);
    starts_checked = starts;
    if (poll_active)
        return false;
    poll_held = true;
    return true;
}

// Switches polling off unless a new start has come in since the last check. If the check saw 3
// starts and a fourth arrives during the failing read, the counts differ and the new poll goes on.
void CCommServer::stop_polling()
{
    std::lock_guard<std::mutex> guard(poll_list_lock);
    if (starts == starts_checked)
        poll_active = false;
}

// A list that was handed over but not yet taken names the drive connected now, while poll_address
// still belongs to the list before it. Hence the pending address goes first.
int CCommServer::transfer_address()
{
    std::lock_guard<std::mutex> guard(poll_list_lock);
    return shadow_poll_list ? shadow_poll_address : poll_address.load();
}

// The transfers call this with `lock` held, so the poll thread's exchanges wait through the pause
// as well.
void CCommServer::transfer_pause(unsigned long ms)
{
    msleep(ms);
}

// Reads one run, stores its values with the time of the answer, and updates the state of the link.
// `lock` covers the exchange alone; the records are filled in after it is released. A member that
// failed gets its new access status but keeps its last value.
void CCommServer::poll_read(const ReadRun &run)
{
    std::unique_lock<std::mutex> guard(lock);
    try {
        const std::vector<CommResult> results = read_run(poll_address, run, poll_list);
        // Stamped before the line is free: no exchange of a transfer can come between the answer
        // and its time.
        const auto answered_at = std::chrono::steady_clock::now();
        guard.unlock();
        for (std::size_t k = 0; k < run.members.size(); ++k) {
            CParameter &record = *poll_list[run.members[k]];
            record.access_status = results[k].status;
            if (results[k].status == CCommInterface::STATUS_OK) {
                record.value = int(results[k].value);
                record.store_reading(int(results[k].value), answered_at);
            }
        }
        // A run is one read for the link: answered when any of its exchanges was.
        const auto answered = std::find_if(results.begin(), results.end(),
                                           [](const CommResult &r) { return !is_unanswered(r.status); });
        // For member statuses timeout, OK, timeout this picks OK, and the link counts as alive.
        // When none was answered, the first status stands for the run, which relies on a run
        // having at least one member.
        const int status = answered != results.end() ? answered->status : results.front().status;
        if (is_unanswered(status)) {
            ++unanswered_in_a_row;
        } else {
            unanswered_in_a_row = 0;
            note_answer(status);
            link_lost = false;
        }
        // Counts timeouts in a row; any other status, a transmission error too, resets the count
        // below. The link is declared lost at the first timeout beyond TIMEOUT_LIMIT, and
        // exchange() lets the message out once per loss. After that, an answered run clears
        // link_lost again.
        if (status == CCommInterface::STATUS_TIMEOUT) {
            // Lost before it is told, so that whoever shows the notification sees the link lost.
            if (++timeout_counter > TIMEOUT_LIMIT && !link_lost.exchange(true)) {
                retry_wait_ms = LOST_LINK_FIRST_WAIT_MS;
                notify(NOTIFY_CRITICAL, CCommInterface::STATUS_TIMEOUT, tr("Comm Timeout, Check connection"));
            }
            return;
        }
        timeout_counter = 0;
    } catch (const std::exception &e) {
        // The exception may come from the bookkeeping after the unlock, and unlocking a
        // unique_lock that owns nothing throws.
        if (guard.owns_lock())
            guard.unlock();
        stop_polling_on(e);
    }
}

// Ends polling after an error that is not part of a stop. Polling is switched off before the
// message goes out, so its receiver already finds it stopped.
void CCommServer::stop_polling_on(const std::exception &e)
{
    if (is_stopping_on(e))
        return;
    const QString text = tr("Parameter Scanning Error:") + QString::fromLocal8Bit(e.what());
    stop_polling();
    notify(NOTIFY_CRITICAL, CCommInterface::STATUS_UNKNOWN_ERROR, text);
    echo(text);
}

// Returns one result per member of the run, in member order, whichever way the read went: from the
// shared reply, as copies of one failure, or from single reads after a refusal. The caller must
// hold `lock`, because the fallback sends several requests.
std::vector<CommResult> CCommServer::read_run(int address, const ReadRun &run, const ParamList &records)
{
    const auto alone = [&](const CParameter &p) {
        return comm_interface->ReadParam(address, p.wire_menu(), p.param, value_type(p), p.size);
    };
    // A register asked for once goes out exactly as it always did.
    if (run.count == 1 && run.members.size() == 1)
        return {alone(*records[run.members.front()])};
    const RunResult read = comm_interface->ReadParamRun(address, run.menu, run.first_param, run.count);
    std::vector<CommResult> results;
    if (read.status == CCommInterface::STATUS_OK) {
        for (std::size_t k = 0; k < run.members.size(); ++k) {
            // The offset counts from the run's first register: in a run starting at 0x0105, offset
            // 2 is the word of 0x0107.
            const quint16 word = read.words[std::size_t(run.offsets[k])];
            // The cast through qint16 restores the sign: the word 0xFFFE becomes -2 for a signed
            // parameter and 65534 for an unsigned one.
            const qint64 value = records[run.members[k]]->is_signed ? qint64(qint16(word)) : qint64(word);
            results.push_back({CCommInterface::STATUS_OK, value, double(value)});
        }
        return results;
    }
    // No answer says nothing about any one register: every value of the run failed with it.
    if (is_unanswered(read.status)) {
        results.assign(run.members.size(), CommResult{read.status, 0, 0.0});
        return results;
    }
    // Refused: one of its registers may have become unreadable, or the drive takes shorter reads
    // now. Each value is asked for alone, and the refusals tell which.
    std::set<int> refused_alone;
    for (const std::size_t member : run.members) {
        const CParameter &p = *records[member];
        results.push_back(alone(p));
        // A single read without an answer is not held against its register, since silence does not
        // show that the drive refuses it.
        if (results.back().status != CCommInterface::STATUS_OK && !is_unanswered(results.back().status))
            refused_alone.insert(p.register_address());
    }
    {
        std::lock_guard<std::mutex> guard(planner_lock);
        run_planner.remember_split(run, refused_alone);
    }
    // Raised after the planner has changed, so whoever sees the new count also gets the new
    // planner.
    ++planner_changes;
    log_and_print(QStringLiteral("The drive refused a read of %1 registers from 0x%2 (%3); read in parts from now on")
                      .arg(run.count)
                      .arg((run.menu << 8) | run.first_param, 4, 16, QLatin1Char('0'))
                      .arg(status_text(read.status)));
    return results;
}

// Gives one item per record in the same order, because the members of a planned run are used as
// indexes into the record list.
std::vector<CRunPlanner::Item> CCommServer::run_items(const ParamList &records)
{
    std::vector<CRunPlanner::Item> items;
    for (const ParamPtr &p : records) {
        // A register the frame cannot address is asked for alone, to fail as it always did.
        const bool addressable = p->wire_menu() >= 0 && p->wire_menu() <= 255 && p->param >= 0 && p->param <= 255;
        // A parameter that is not 16 bits wide is kept out of shared reads, whose reply is taken
        // apart as one 16-bit word per register.
        items.push_back({p->register_address(), addressable && p->size == CCommInterface::PARAM_SIZE_16BIT});
    }
    return items;
}

// Hands out a copy, so that planning runs outside the lock and a change made meanwhile cannot
// alter the planner halfway through.
CRunPlanner CCommServer::planner() const
{
    std::lock_guard<std::mutex> guard(planner_lock);
    return run_planner;
}

const std::vector<ReadRun> &CCommServer::poll_runs()
{
    // The count is read before the planner is copied. A change in between leaves planned_at_change
    // behind, and the next pass simply plans again; in the other order that change could be
    // missed.
    const unsigned changes = planner_changes;
    if (!runs_planned || changes != planned_at_change) {
        planned_runs = planner().plan(run_items(poll_list));
        planned_at_change = changes;
        runs_planned = true;
    }
    return planned_runs;
}

CCommServer::RunReads CCommServer::plan_reads(const ParamList &records) const
{
    return {records, planner().plan(run_items(records)), std::vector<std::optional<CommResult>>(records.size()), 0};
}

// Sends the planned runs in order until the value at `index` is there. One run fills the results
// of its other members too: with runs {0,1,2} and {3}, fetching 0 costs an exchange, 1 and 2 cost
// none, and 3 sends the second run. False means cancelled or no runs left; a value already read is
// returned even after a cancel.
bool CCommServer::fetch(int address, RunReads &reads, std::size_t index, const std::atomic<bool> *cancel)
{
    while (!reads.results[index]) {
        if ((cancel && *cancel) || reads.next >= reads.runs.size())
            return false;
        const ReadRun &run = reads.runs[reads.next++];
        const std::vector<CommResult> results = read_run(address, run, reads.records);
        for (std::size_t k = 0; k < run.members.size(); ++k) {
            reads.results[run.members[k]] = results[k];
            note_answer(results[k].status);
        }
    }
    return true;
}

ReadLimits CCommServer::learn_read_limits(int address, const std::set<int> &registers)
{
    // Held for the whole series of probes, so no other exchange of this class mixes with them.
    std::lock_guard<std::mutex> guard(lock);
    CReadLimitLearning learning(
        [&](int menu, int first_param, int count) {
            return comm_interface->ReadParamRun(address, menu, first_param, count, CReadLimitLearning::PROBE_ATTEMPTS);
        },
        registers, port.baudrate(), [this](const QString &line) { emit log_msg_signal(line); });
    const ReadLimits limits = learning.learn();
    // Takes planner_lock while `lock` is held, as read_run() does. Code that needs both must keep
    // this order, or two threads could block each other.
    set_read_limits(limits, registers);
    return limits;
}

void CCommServer::set_read_limits(const ReadLimits &limits, std::set<int> registers)
{
    {
        std::lock_guard<std::mutex> guard(planner_lock);
        // The planner is replaced whole, so splits remembered by the previous one are gone unless
        // the new limits and registers express them.
        run_planner = CRunPlanner(limits, std::move(registers));
    }
    ++planner_changes;
}

ReadLimits CCommServer::read_limits() const
{
    std::lock_guard<std::mutex> guard(planner_lock);
    return run_planner.limits();
}

std::set<int> CCommServer::read_alone() const
{
    std::lock_guard<std::mutex> guard(planner_lock);
    return run_planner.read_alone();
}

// Joins the registers of the menus, read-only ones included, with those of the status list; the
// set drops registers that occur twice.
std::set<int> CCommServer::database_registers(const CDrive &drive)
{
    std::set<int> registers;
    for (const ParamList &menu : backup_plan(drive)) {
        for (const ParamPtr &p : menu)
            registers.insert(p->register_address());
    }
    for (const ParamPtr &p : drive.status_poll_list)
        registers.insert(p->register_address());
    return registers;
}

std::vector<CommResult> CCommServer::read_records(int address, const ParamList &records)
{
    std::lock_guard<std::mutex> guard(lock);
    RunReads reads = plan_reads(records);
    std::vector<CommResult> results;
    for (std::size_t k = 0; k < records.size(); ++k) {
        // No cancel is passed, so the plan has to cover the whole record list for the result below
        // to be present.
        fetch(address, reads, k, nullptr);
        results.push_back(*reads.results[k]);
        records[k]->access_status = results.back().status;
    }
    return results;
}

// Stores the raw tick count in an atomic, so link_health() can read it from another thread without
// a lock and build the time point again.
void CCommServer::note_answer(int status)
{
    if (!is_unanswered(status))
        last_answer_ticks = std::chrono::steady_clock::now().time_since_epoch().count();
}

// Goes through the runs once. Hold and stop are checked before each run, so either takes effect
// after at most one run and the write ahead of it, not after the whole list.
void CCommServer::poll_pass()
{
    // A copy: a run refused during the pass changes the plan of the next one.
    const std::vector<ReadRun> runs = poll_runs();
    for (const ReadRun &run : runs) {
        if (stop_requested || confirm_hold_if_stopped())
            return;
        // Taken before the exchanges, so that a wake-up during them is not missed.
        const unsigned wakes_before = wakes;
        // Sent between runs, so a value the user has entered does not wait for the rest of the
        // pass.
        write_param_on_background();
        poll_read(run);
        // While the link is lost, a pass tries its first run and then sleeps; trying the rest
        // would cost a timeout per run.
        if (link_lost) {
            back_off(wakes_before);
            return;
        }
    }
}

// Leaves the list for plant_reads() to pick up, since the schedule itself is used by the poll
// thread without a lock. A second call before that replaces the first list.
void CCommServer::set_plant_drives(std::vector<int> addresses)
{
    std::lock_guard<std::mutex> guard(plant_lock);
    shadow_plant_drives = std::move(addresses);
}

std::vector<ReadRun> CCommServer::plant_runs(int address) const
{
    std::set<int> registers;
    std::vector<CRunPlanner::Item> items;
    for (int reg = CPlantReading::FIRST_REGISTER; reg < CPlantReading::FIRST_REGISTER + CPlantReading::REGISTER_COUNT; ++reg) {
        registers.insert(reg);
        items.push_back({reg, true});
    }
    // The other drives' limits are not learned: those of the connection are tried, and a drive
    // that refuses them is read singly.
    const ReadLimits limits = plant_runs_refused.count(address) ? ReadLimits() : read_limits();
    // A planner of its own is built here, so the splits learned for the connected drive do not
    // shape the reads of another one.
    return CRunPlanner(limits, registers).plan(items);
}

// Reads one of the other drives with a single attempt per run and without waiting for late
// answers. `lock` is taken per run, so another thread may use the line in between. The first run
// that fails ends the reading.
CPlantReading CCommServer::read_plant_drive(int address)
{
    CPlantReading reading;
    reading.address = address;
    for (const ReadRun &run : plant_runs(address)) {
        RunResult read;
        {
            std::lock_guard<std::mutex> guard(lock);
            read = comm_interface->ReadParamRun(address, run.menu, run.first_param, run.count, 1,
                                                CCommInterface::LateAnswer::GivenUp);
        }
        reading.status = read.status;
        if (read.status != CCommInterface::STATUS_OK) {
            // A refused run of several registers may only be too long for this drive. Its address
            // is remembered, and its next reading is planned with default limits; silence does not
            // count as such a sign.
            if (run.count > 1 && !is_unanswered(read.status))
                plant_runs_refused.insert(address);
            break;
        }
        for (int k = 0; k < run.count; ++k)
            reading.registers[std::size_t(run.first_param + k - CPlantReading::FIRST_REGISTER)] = read.words[std::size_t(k)];
    }
    const auto now = std::chrono::steady_clock::now();
    if (is_unanswered(reading.status))
        plant_schedule.unanswered(address, now);
    else
        plant_schedule.answered(address, now);
    // Runs read before the failing one have already filled some registers. Clearing them keeps a
    // failed reading from looking partly valid.
    if (reading.status != CCommInterface::STATUS_OK)
        reading.registers.fill(0);
    reading.no_answer = plant_schedule.no_answer(address);
    reading.answered_at = plant_schedule.last_answer(address);
    return reading;
}

void CCommServer::plant_reads()
{
    {
        std::lock_guard<std::mutex> guard(plant_lock);
        if (shadow_plant_drives) {
            plant_schedule.set_drives(*shadow_plant_drives, std::chrono::steady_clock::now());
            shadow_plant_drives.reset();
        }
    }
    // The bound keeps a long list of other drives from delaying the next pass over the connected
    // drive's parameters.
    for (int read = 0; read < PLANT_READS_PER_PASS; ++read) {
        if (stop_requested || link_lost || confirm_hold_if_stopped())
            return;
        const auto address = plant_schedule.next_due(std::chrono::steady_clock::now(), poll_address);
        if (!address)
            return;
        try {
            emit plant_reading_signal(read_plant_drive(*address));
        } catch (const std::exception &e) {
            // An error here ends the polling of the connected drive as well, since both use the
            // same line.
            stop_polling_on(e);
            return;
        }
    }
}

void CCommServer::run()
{
    std::lock_guard<std::mutex> guard(running);
    while (!stop_requested) {
        {
            std::lock_guard<std::mutex> guard(poll_list_lock);
            if (shadow_poll_list) {
                poll_list = std::move(*shadow_poll_list);
                shadow_poll_list.reset();
                // The planned runs index into the old list and must not be used with the new one.
                runs_planned = false;
                poll_address = shadow_poll_address;
                list_ever_taken = true;
                // Link state is reset only when a hold came before this start. Replacing the list
                // within a connection keeps the timeout count and a lost link as they are.
                if (session_ended.exchange(false)) {
                    timeout_counter = 0;
                    link_lost = false;
                    // What the drives did on the last connection says nothing of this one.
                    plant_schedule.restart(std::chrono::steady_clock::now());
                    plant_runs_refused.clear();
                }
            }
        }
        if (list_ever_taken) {
            poll_pass();
            plant_reads();
        } else {
            write_param_on_background();
            // Under poll_list_lock, and only while no start is pending: a start that arrived
            // during the write must not find its lowered poll_held raised again.
            confirm_hold_if_stopped();
        }
        // Leaves `lock` free for a moment so that a waiting transfer can get it, and keeps the
        // loop from spinning while polling is held.
        msleep(PASS_PAUSE_MS);
    }
}

// Gives one entry per row of the drive, an empty list where a row has no menu, so that plan index
// and row stay the same.
CCommServer::BackupPlan CCommServer::backup_plan(const CDrive &drive)
{
    BackupPlan plan;
    for (int row = 0; row < drive.rowCount(); ++row) {
        const CMenu *menu = drive.menu_at(row);
        plan.push_back(menu ? menu->param_list : ParamList());
    }
    return plan;
}

CCommServer::TransferOutcome CCommServer::on_save_all_params_requested(CBackupTarget &target, CDrive &drive)
{
    return save_params(target, backup_plan(drive));
}

// Reads the plan menu by menu and passes each good value to the target. A parameter that cannot be
// read is counted and logged and the backup goes on; a cancel or an exception ends it. In these
// cases, too, the target is finished as incomplete, except when writing the file was itself the
// failure.
CCommServer::TransferOutcome CCommServer::save_params(CBackupTarget &target, const BackupPlan &plan,
                                                      const std::atomic<bool> *cancel)
{
    // Taken once, so the whole transfer talks to the same drive even if a new poll list is handed
    // over meanwhile.
    const int address = transfer_address();
    std::lock_guard<std::mutex> guard(lock);
    TransferOutcome outcome;
    int skipped = 0;
    int planned = 0;
    for (const ParamList &menu : plan)
        planned += int(std::count_if(menu.begin(), menu.end(), [](const ParamPtr &p) { return !p->read_only(); }));
    // The pause after each menu spaced out the one-register reads of a whole menu. A drive that
    // answers a menu in a few reads of many registers gets no such burst, and the poll loop
    // already reads it back to back; the pause stays for drives read one register at a time.
    const bool pause_after_menus = read_limits().largest_run <= 1;
    try {
        const int menus = int(plan.size());
        for (int row = 0; row < menus && !outcome.cancelled; ++row) {
            const ParamList &menu = plan[std::size_t(row)];
            ParamList readable;
            std::copy_if(menu.begin(), menu.end(), std::back_inserter(readable),
                         [](const ParamPtr &p) { return !p->read_only(); });
            RunReads reads = plan_reads(readable);
            // Indexes `readable`, not `menu`, and so must not advance for a read-only parameter.
            // With A, B (read-only) and C, A uses result 0 and C result 1.
            std::size_t next = 0;
            for (const ParamPtr &p : menu) {
                if (p->read_only()) {
                    ++skipped;
                    emit log_msg_signal(QStringLiteral("Skipped param %1 as it is read only").arg(p->log_label()));
                    continue;
                }
                // Looked at before each read: the values of a run already read are kept.
                outcome.cancelled = !fetch(address, reads, next, cancel);
                if (outcome.cancelled)
                    break;
                const CommResult result = *reads.results[next++];
                if (result.status != CCommInterface::STATUS_OK) {
                    ++outcome.failed;
                    outcome.unanswered += is_unanswered(result.status);
                    emit log_msg_signal(QStringLiteral("Failed to read param %1: %2")
                                            .arg(p->log_label(), status_text(result.status)));
                    continue;
                }
                target.add(BackupFile::format(p->menu, p->param, int(result.value)));
                ++outcome.done;
            }
            if (outcome.cancelled)
                break;
            if (pause_after_menus)
                transfer_pause(TRANSFER_PAUSE_MS);
            // Integer percent of the menus done: the third of eight gives 37, the last one 100.
            emit update_progress_signal((row + 1) * 100 / menus);
        }
        // `planned` leaves out read-only parameters, so with 50 planned, 30 read and 2 failed, 18
        // are not done, however many were skipped.
        outcome.not_done = planned - outcome.done - outcome.failed;
        if (outcome.cancelled)
            emit log_msg_signal(QStringLiteral("Backup cancelled after %1 parameters").arg(outcome.done + outcome.failed));
        const QString where = target.finish(outcome.complete());
        // Read-only parameters are left out of every backup; only failed reads, or a cancel, make
        // it incomplete.
        const QString summary = summary_text(outcome.cancelled ? tr("Backup cancelled!") : tr("Parameters Saved!"),
                                             tr("\nFailed:"), outcome.done, outcome.failed, skipped);
        // The code is zero only for a backup without failures that was not cancelled; a cancel
        // adds one.
        notify(NOTIFY_INFORMATION, outcome.failed + int(outcome.cancelled),
               where.isEmpty() ? summary : summary + QStringLiteral("\n\n") + where);
    } catch (const std::exception &e) {
        // What was read before the line failed is kept under the incomplete name, as after a cancel;
        // a file that could not be written is not tried again.
        QString where;
        if (!dynamic_cast<const CFileWriteError *>(&e)) {
            try {
                where = target.finish(false);
            } catch (const CFileWriteError &kept) {
                where = QString::fromLocal8Bit(kept.what());
            }
        }
        // Worked out again here because the exception may have come before not_done was set.
        stop_transfer(tr("Parameter Saving exception:"), e, planned - outcome.done - outcome.failed, outcome, where);
    }
    return outcome;
}

// Writes the records in order, with the save flag set, as unsigned 16-bit values. A record the
// drive refuses or leaves unanswered is counted and the rest still go out; an exception, such as
// that of a read-only connection, ends the restore. Records written before a cancel or an error
// stay in the drive.
CCommServer::TransferOutcome CCommServer::on_load_all_params_requested(const std::vector<BackupFile::Entry> &records,
                                                                       const std::atomic<bool> *cancel)
{
    TransferOutcome outcome;
    const int address = transfer_address();
    std::lock_guard<std::mutex> guard(lock);
    const int count = int(records.size());
    try {
        for (int k = 1; k <= count; ++k) {
            outcome.cancelled = cancel && *cancel;
            if (outcome.cancelled)
                break;
            // Sent before the write, so 100 percent appears while the last record is still on its
            // way.
            emit update_progress_signal(k * 100 / count);
            const BackupFile::Entry &record = records[std::size_t(k - 1)];
            const CommResult result =
                send_write(address, record.wire_menu, record.param, record.value, true,
                           CCommInterface::PARAM_TYPE_UNSIGNED, CCommInterface::PARAM_SIZE_16BIT);
            note_answer(result.status);
            if (result.status == CCommInterface::STATUS_OK) {
                ++outcome.done;
            } else {
                ++outcome.failed;
                outcome.unanswered += is_unanswered(result.status);
                log_and_print(QStringLiteral("Failed to write parameter %1: %2")
                                  .arg(CParameter::log_label_of(record.menu_id(), record.param),
                                       status_text(result.status)));
            }
            // Counts records tried, not records written, so failures do not shift the pauses.
            if (k % RESTORE_PAUSE_EVERY == 0)
                transfer_pause(TRANSFER_PAUSE_MS);
        }
        outcome.not_done = count - outcome.done - outcome.failed;
        if (outcome.cancelled)
            log_and_print(QStringLiteral("Restore cancelled, %1 records not written").arg(outcome.not_done));
        // A restore with failed records must not be headed like a clean one.
        const QString title = outcome.cancelled ? tr("Restore cancelled!")
            : outcome.failed > 0 ? tr("Restore incomplete: %1 of %2 records failed!").arg(outcome.failed).arg(count)
                                 : tr("Parameter Loaded!");
        const QString summary = summary_text(title, tr("\nFaied:"), outcome.done, outcome.failed, outcome.not_done);
        notify(NOTIFY_INFORMATION, outcome.failed + outcome.not_done,
               outcome.cancelled ? summary + tr("\nThe records after the cancel were not written.") : summary);
    } catch (const std::exception &e) {
        stop_transfer(tr("Parameter Loading exception:"), e, count - outcome.done - outcome.failed, outcome,
                      tr("%1 of %2 records were written and stored before the error; the rest were not sent.")
                          .arg(outcome.done)
                          .arg(count));
    }
    return outcome;
}

// Collects values and failures for the caller and writes no result into the parameters. An
// exception is not caught here: it reaches the caller, and the values gathered so far are lost
// with it.
CCommServer::ReadOutcome CCommServer::read_params(const BackupPlan &plan, const std::atomic<bool> *cancel,
                                                  bool with_read_only)
{
    const int address = transfer_address();
    std::lock_guard<std::mutex> guard(lock);
    ReadOutcome outcome;
    const int menus = int(plan.size());
    for (int row = 0; row < menus && !outcome.cancelled; ++row) {
        ParamList readable;
        const ParamList &menu = plan[std::size_t(row)];
        std::copy_if(menu.begin(), menu.end(), std::back_inserter(readable),
                     [with_read_only](const ParamPtr &p) { return with_read_only || !p->read_only(); });
        // Planned per menu, so no run joins registers from two entries of the plan.
        RunReads reads = plan_reads(readable);
        for (std::size_t next = 0; next < readable.size(); ++next) {
            const ParamPtr &p = readable[next];
            outcome.cancelled = !fetch(address, reads, next, cancel);
            if (outcome.cancelled)
                break;
            const CommResult result = *reads.results[next];
            if (result.status != CCommInterface::STATUS_OK) {
                outcome.failed.push_back({p, result.status});
                emit log_msg_signal(QStringLiteral("Failed to read param %1: %2")
                                        .arg(p->log_label(), status_text(result.status)));
                continue;
            }
            outcome.values.push_back({p, int(result.value)});
        }
        if (!outcome.cancelled)
            emit update_progress_signal((row + 1) * 100 / menus);
    }
    if (outcome.cancelled)
        emit log_msg_signal(QStringLiteral("Compare read cancelled after %1 parameters")
                                .arg(int(outcome.values.size() + outcome.failed.size())));
    return outcome;
}

// Writes the planned values and sorts them into written, failed and not sent. A refused value does
// not stop the rest. No message box is raised here; an exception ends up in the outcome's error
// text and the log.
CCommServer::WriteOutcome CCommServer::write_params(const WritePlan &plan, const std::atomic<bool> *cancel)
{
    const int address = transfer_address();
    std::lock_guard<std::mutex> guard(lock);
    WriteOutcome outcome;
    const std::size_t count = plan.size();
    // Declared outside the try block because its final position tells where the unsent part
    // begins.
    std::size_t k = 0;
    try {
        for (; k < count; ++k) {
            outcome.cancelled = cancel && *cancel;
            if (outcome.cancelled)
                break;
            CParameter &p = *plan[k].record;
            const CommResult result =
                send_write(address, p.wire_menu(), p.param, plan[k].value, true, value_type(p), p.size);
            note_answer(result.status);
            p.access_status = result.status;
            if (result.status == CCommInterface::STATUS_OK) {
                outcome.written.push_back(plan[k]);
            } else {
                outcome.failed.push_back({plan[k], result.status});
                log_and_print(QStringLiteral("Failed to write parameter %1: %2")
                                  .arg(p.log_label(), status_text(result.status)));
            }
            emit update_progress_signal(int((k + 1) * 100 / count));
        }
    } catch (const std::exception &e) {
        // The value in flight is not known to have landed: it counts with those never sent.
        outcome.error = QString::fromLocal8Bit(e.what());
        log_and_print(tr("Parameter writing exception:") + outcome.error);
    }
    // If the write at index 4 of 10 throws, entries 4 to 9 go here, six in all. After a full pass
    // k equals the count and the list is empty.
    outcome.not_sent.assign(plan.begin() + std::ptrdiff_t(k), plan.end());
    return outcome;
}

QString CCommServer::summary_text(const QString &title, const QString &failed_caption, int succeeded, int failed,
                                  int skipped)
{
    return title + tr("\nSuccessed:") + QString::number(succeeded) + failed_caption + QString::number(failed)
           + tr("\nSkipped:") + QString::number(skipped) + tr("\nCheck log file for more infomation");
}

void CCommServer::report_transfer_error(const QString &caption, const std::exception &e, const QString &note)
{
    QString text = caption + QString::fromLocal8Bit(e.what());
    if (!note.isEmpty())
        text += QStringLiteral("\n\n") + note;
    notify(NOTIFY_CRITICAL, CCommInterface::STATUS_UNKNOWN_ERROR, text);
    echo(text);
}

// Completes the outcome of a transfer that ended with an exception, then logs and reports it. The
// caller passes the number left, since only it knows how many were planned.
void CCommServer::stop_transfer(const QString &caption, const std::exception &e, int left, TransferOutcome &outcome,
                                const QString &note)
{
    outcome.not_done = left;
    outcome.error = QString::fromLocal8Bit(e.what());
    // Separates a failure of the line from others, such as a refused write or a file that could
    // not be written.
    outcome.line_error = dynamic_cast<const CSerialError *>(&e) != nullptr;
    log_and_print(QStringLiteral("Transfer stopped after %1 records done, %2 failed, %3 not done")
                      .arg(outcome.done)
                      .arg(outcome.failed)
                      .arg(left));
    report_transfer_error(caption, e, note);
}
