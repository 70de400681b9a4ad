#include "DriveTestSupport.h"

#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TOVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVO_ASAN 1
#endif
#endif

namespace {

constexpr int NODE = 1;
constexpr int BAUD = 19200;
// Seconds. Every failed exchange costs four of these, so they bound how long the GUI thread can
// be kept waiting on the line.
constexpr double PORT_TIMEOUT = 0.1;
// The probe: up to three one-shot reads of up to four attempts. Longer than the wait for a hold
// (a background write and a read, four attempts each).
constexpr double LONGEST_GUI_WAIT = 3 * 4 * PORT_TIMEOUT;
// Liveness, not speed: a loaded CI machine or a sanitizer build may be slow, a hang is not.
constexpr double GAP_MARGIN = 2.0;
// Injected delays, one per phase: a slow drive, inside the port's timeout and far past it. A
// reply later than the timeout must never land in a later exchange as that exchange's reply: a
// read reply does not name its register (the transport waits for owed replies before it asks
// anything else). TOVO_SOAK_DELAYS_MS (e.g. "50,600") tries other delays.
const char DEFAULT_DELAYS_MS[] = "20,150";
constexpr int PHASE_MS = 10000;
// Once in every block the drive falls silent for a spell, long enough for more than ten poll
// timeouts in a row (each read of a silent drive also waits a second for late replies): the
// window calls the link lost, shows the timeout box once and goes on asking, and resumes by
// itself when the drive answers again; it stays connected throughout.
constexpr int SILENCE_BLOCK_MS = 60000;
constexpr int SILENCE_FROM_MS = 30000;
constexpr int SILENCE_MS = 22000;
constexpr int MENU_MS = 6000;
// The rows of the shipped Tovo200 V0003 tree that the soak shows in turn: plain, decimal,
// signed, hexadecimal-digit and level-1 parameters among them.
constexpr int SOAK_MENUS[] = {0, 2, 6, 8, 9, 11, 13};
// Every fifth edit is a value outside the parameter's limits, which the drive refuses.
constexpr int REFUSED_EVERY = 5;
constexpr int WRITE_WAIT_MS = 30000;
// How long a box stays up before the user closes it; the window's event loop runs meanwhile.
constexpr int BOX_READING_MS = 40;
#ifndef TOVO_ASAN
constexpr long RSS_MARGIN_KIB = 8 * 1024;
#endif
const char *const DIGIT_BOXES[] = {"cb_pv_ones", "cb_pv_tens", "cb_pv_hunds", "cb_pv_thous"};

int env_int(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

std::vector<int> soak_delays_ms()
{
    const QByteArray text = qEnvironmentVariableIsSet("TOVO_SOAK_DELAYS_MS") ? qgetenv("TOVO_SOAK_DELAYS_MS")
                                                                             : QByteArray(DEFAULT_DELAYS_MS);
    std::vector<int> delays;
    for (const QByteArray &field : text.split(',')) {
        bool ok = false;
        const int ms = field.trimmed().toInt(&ok);
        if (ok && ms >= 0)
            delays.push_back(ms);
    }
    if (delays.empty())
        qFatal("TOVO_SOAK_DELAYS_MS holds no delay: %s", text.constData());
    return delays;
}

int soak_seconds()
{
    return std::max(10, env_int("TOVO_SOAK_SECONDS", 90));
}

long resident_kib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Boxes answered as a user does: each stays up for a moment, during which the window's event
// loop goes on (ticks, more notifications, a second box over the first), then its default
// button closes it.
class CSoakPrompts : public CUserPrompts
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    QMessageBox::StandardButton message(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons) override
    {
        boxes.append({icon, title, text});
        most_open = std::max(most_open, ++open);
        QEventLoop reading;
        QTimer::singleShot(BOX_READING_MS, &reading, &QEventLoop::quit);
        reading.exec();
        --open;
        if (buttons.testFlag(QMessageBox::Ok))
            return QMessageBox::Ok;
        return buttons.testFlag(QMessageBox::Abort) ? QMessageBox::Abort : QMessageBox::NoButton;
    }
    QString save_file_name(QWidget *, const QString &caption, const QString &, const QString &,
                           const QString &) override
    {
        file_dialogs << caption;
        return QString();
    }
    QString open_file_name(QWidget *, const QString &caption, const QString &) override
    {
        file_dialogs << caption;
        return QString();
    }

    int count(const QString &title) const
    {
        return int(std::count_if(boxes.begin(), boxes.end(), [&](const Box &b) { return b.title == title; }));
    }

    QList<Box> boxes;
    QStringList file_dialogs;
    int open = 0;
    int most_open = 0;
};

// What the drive's parameter registers have held. The program is the only writer of them during
// the soak, so a register holds its start value or one that the drive took from a write frame;
// kept from the drive's own line thread, right after the drive handled each frame.
class CRegisterHistory
{
public:
    struct WriteSeen
    {
        int frames = 0;
        // The value of the write frames, as a 16-bit pattern.
        int pattern = -1;
        bool applied = false;
        // A read frame followed: the write is over and its notification, if any, is queued.
        bool done = false;
    };

    explicit CRegisterHistory(const CVirtualDrive &sim) : sim(sim) {}

    void seed(int reg, int pattern)
    {
        std::lock_guard<std::mutex> guard(lock);
        held[reg].insert(pattern);
    }

    void on_request(const CVirtualDrive::Request &request)
    {
        if (request.node != NODE || !request.crc_ok)
            return;
        if (request.function == 6) {
            int now = -1;
            try {
                now = sim.register_value(NODE, request.reg);
            } catch (const std::invalid_argument &) {
                // No such register: nothing held changed.
            }
            std::lock_guard<std::mutex> guard(lock);
            if (now >= 0)
                held[request.reg].insert(now);
            if (request.reg == watched_reg) {
                ++watched.frames;
                watched.pattern = request.value;
                watched.applied = watched.applied || now == request.value;
            }
        } else if (request.function == 3) {
            std::lock_guard<std::mutex> guard(lock);
            if (watched.frames > 0)
                watched.done = true;
        }
    }

    // Call before the write to `reg` is requested: its frames are counted from here on. Writes go
    // out one at a time, so every write frame to `reg` from then on belongs to it.
    void watch(int reg)
    {
        std::lock_guard<std::mutex> guard(lock);
        watched_reg = reg;
        watched = WriteSeen();
    }
    WriteSeen seen() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return watched;
    }
    std::set<int> values(int reg) const
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = held.find(reg);
        return found == held.end() ? std::set<int>() : found->second;
    }

private:
    const CVirtualDrive &sim;
    mutable std::mutex lock;
    std::map<int, std::set<int>> held;
    int watched_reg = -1;
    WriteSeen watched;
};

// Status registers move by themselves (the output ramps): a shown value must lie in what the
// register can hold. 0 is also what a record holds before its first good read.
struct StatusRange
{
    int reg;
    std::set<int> values;
    int low;
    int high;
};

QString project_for(const QString &port)
{
    QByteArray text = project_text(port, drive_text("Soak", "Tovo200", NODE, 3));
    text.replace("<baud>9600<", "<baud>" + QByteArray::number(BAUD) + "<");
    text.replace("<timeout>0.2<", "<timeout>" + QByteArray::number(PORT_TIMEOUT) + "<");
    // This kernel's pseudo-terminals refuse parity once they were opened with it, and the soak
    // connects again after a stop.
    text.replace("<parity>E<", "<parity>N<");
    return QString::fromUtf8(text);
}

} // namespace

// The real window connected to a virtual drive that spoils a fifth of its replies (no reply, wrong
// node, bad CRC, cut reply, late reply), polling menus of the shipped Tovo200 database while
// edits go out, for TOVO_SOAK_SECONDS (default 90). tools/soak.sh runs it for longer.
class TestSoak : public QObject
{
    Q_OBJECT

    std::unique_ptr<CTempWorkDir> work;
    std::unique_ptr<CVirtualDrive> sim;
    std::unique_ptr<CRegisterHistory> history;
    std::shared_ptr<CSoakPrompts> prompts;
    std::unique_ptr<CTovoSoftMainWindow> window;
    CDrive *drive = nullptr;
    CMenu *shown_menu = nullptr;
    std::mt19937 random;

    // Filled on the GUI thread only.
    std::vector<StatusRange> status_ranges;
    QStringList wrong_values;
    int wrong_value_count = 0;
    int ticks_checked = 0;
    // What the panel shows before the first refresh.
    QString initial_state;
    QElapsedTimer heartbeat;
    qint64 longest_gap_ms = 0;
    struct LastWrite
    {
        ParamPtr param;
        int value = 0;
        int count = 0;
    } last_write;

    template<class T>
    T *child(const char *name) const
    {
        return window_child<T>(*window, name);
    }
    QTableWidget *table() const { return child<QTableWidget>("tb_params"); }

    static int as_number(const CParameter &p, int pattern)
    {
        return p.is_signed ? int(qint16(quint16(pattern))) : pattern;
    }

    void note_wrong(const QString &what)
    {
        if (++wrong_value_count <= 20)
            wrong_values << what;
    }

    // Runs before every timer event of the window, so it sees the table and the status panel as
    // each refresh tick left them.
    void check_shown_values()
    {
        ++ticks_checked;
        if (shown_menu) {
            const int rows = std::min(table()->rowCount(), int(shown_menu->param_list.size()));
            for (int row = 0; row < rows; ++row) {
                const CParameter &p = *shown_menu->param_list[std::size_t(row)];
                const QTableWidgetItem *cell = table()->item(row, CTovoSoftMainWindow::PA_COL_VALUE);
                const QString shown = cell ? cell->text() : QString();
                const std::set<int> held = history->values(p.register_address());
                QStringList possible;
                bool found = false;
                for (int pattern : held) {
                    const QString text = p._get_value_str(p.get_dp(), as_number(p, pattern));
                    possible << text;
                    found = found || text == cell_value_text(shown);
                }
                if (!found)
                    note_wrong(QStringLiteral("%1 shows \"%2\"; the drive held only %3")
                                   .arg(p.table_number(), shown, possible.join(QStringLiteral(", "))));
            }
        }
        for (const StatusRange &range : status_ranges) {
            const ParamPtr &p = *std::find_if(drive->status_poll_list.begin(), drive->status_poll_list.end(),
                                              [&](const ParamPtr &s) { return s->register_address() == range.reg; });
            const int value = p->value.load();
            if (!(range.values.count(value) || (value >= range.low && value <= range.high)))
                note_wrong(QStringLiteral("status register %1 holds %2").arg(range.reg).arg(value));
        }
        // While no answer comes the panel says so instead of a state: stale shown as stale is right.
        const QString state = child<QLabel>("lbStatusText")->text();
        if (state != initial_state && state != QStringLiteral("Ready") && state != QStringLiteral("Running Forward")
            && state != QStringLiteral("State unknown: no answer"))
            note_wrong(QStringLiteral("the status panel shows \"%1\"").arg(state));
        if (!child<QLabel>("lbWarningText")->text().isEmpty())
            note_wrong(QStringLiteral("the status panel shows the warning \"%1\"")
                           .arg(child<QLabel>("lbWarningText")->text()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (window && watched == window.get() && event->type() == QEvent::Timer)
            check_shown_values();
        return QObject::eventFilter(watched, event);
    }

    void show_menu(int row)
    {
        shown_menu = drive->menu_at(row);
        emit child<QTreeView>("project_view")->doubleClicked(shown_menu->index());
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Puts the table on `row` so that the window sets up that parameter's editor, as a click does.
    void select_row(int row)
    {
        table()->setCurrentCell(-1, -1);
        table()->setCurrentCell(row, 0);
    }

    // One edit through the editor that the window shows for a random row. False when the row
    // offers none or the edit would not change the value. The write goes out while the editor
    // emits, so the history watches the register before.
    bool edit_through_editor(int &reg, int &pattern)
    {
        const int row = pick(0, table()->rowCount() - 1);
        select_row(row);
        const ParamPtr p = shown_menu->param_list[std::size_t(row)];
        const int writes_before = last_write.count;
        if (!child<QWidget>("frame_sb")->isHidden()) {
            const int value = pick(p->minimum, p->maximum);
            history->watch(p->register_address());
            if (!child<QSpinBox>("sp_value")->isHidden()) {
                child<QSpinBox>("sp_value")->setValue(value);
            } else {
                auto *box = child<QDoubleSpinBox>("dsp_value");
                box->setValue(value / std::pow(10.0, box->decimals()));
            }
        } else if (!child<QWidget>("frame_cb")->isHidden()) {
            QComboBox *box = child<QComboBox>(DIGIT_BOXES[pick(0, 3)]);
            if (box->count() < 2 || box->currentIndex() < 0)
                return false;
            int index = pick(0, box->count() - 2);
            if (index >= box->currentIndex())
                ++index;
            history->watch(p->register_address());
            box->setCurrentIndex(index);
        } else {
            return false;
        }
        if (last_write.count != writes_before + 1 || last_write.param != p)
            return false;
        reg = p->register_address();
        pattern = last_write.value & 0xFFFF;
        return true;
    }

    // A value outside the limits straight through the window's background-write path: the
    // editors never offer one, and the drive refuses it with exception 0x21.
    bool refused_edit(int &reg, int &pattern)
    {
        std::vector<ParamPtr> candidates;
        for (const ParamPtr &p : shown_menu->param_list) {
            const int ceiling = p->is_signed ? 32767 : 65535;
            if (!p->hex_limit && p->access == 0 && p->maximum < ceiling)
                candidates.push_back(p);
        }
        if (candidates.empty())
            return false;
        const ParamPtr p = candidates[std::size_t(pick(0, int(candidates.size()) - 1))];
        reg = p->register_address();
        pattern = (p->maximum + 1) & 0xFFFF;
        history->watch(reg);
        emit window->bg_write_param_signal(NODE, p, p->maximum + 1, true);
        return true;
    }

    void reconnect_if_dropped(int &reconnects)
    {
        if (window->is_connected())
            return;
        ++reconnects;
        child<QAction>("actionConnect")->trigger();
    }

private slots:
    void initTestCase() { init_app_resources(); }

    void faulty_line()
    {
        const int seconds = soak_seconds();
        const auto seed = std::uint32_t(env_int("TOVO_SOAK_SEED", 20240501));
        const double rate = env_int("TOVO_SOAK_FAULT_PERCENT", 20) / 100.0;
        const std::vector<int> delays = soak_delays_ms();
        random.seed(seed);

        work = std::make_unique<CTempWorkDir>();
        const QString db = work->path(QStringLiteral("DBFiles/Tovo200/Tovo200_Parameters_V0003.db"));
        QVERIFY(QDir().mkpath(QFileInfo(db).path()));
        QVERIFY(QFile::copy(QStringLiteral(TOVO_RUN_DIR "/DBFiles/Tovo200/Tovo200_Parameters_V0003.db"), db));

        const std::vector<SimParameter> parameters = load_sim_parameters(db);
        sim = std::make_unique<CVirtualDrive>(parameters, std::vector<int>{NODE});
        history = std::make_unique<CRegisterHistory>(*sim);
        for (const SimParameter &p : parameters)
            history->seed(p.register_address(), sim->register_value(NODE, p.register_address()));
        sim->set_baud(BAUD);
        sim->set_run_state(CVirtualDrive::RunState::Forward);
        sim->set_request_observer([this](const CVirtualDrive::Request &r) { history->on_request(r); });
        sim->start(work->path(QStringLiteral("ttyTOVO")));

        const int reference = CVirtualDrive::DEFAULT_REFERENCE;
        status_ranges = {
            {CVirtualDrive::STATUS_WORD, {0, 1}, 1, 0},
            {CVirtualDrive::FAULT_CODE, {0}, 1, 0},
            {CVirtualDrive::WARNING_CODE, {0}, 1, 0},
            {CVirtualDrive::OUTPUT_FREQUENCY, {}, 0, reference},
            {CVirtualDrive::FREQUENCY_REFERENCE, {0, reference, reference / 2}, 1, 0},
            {CVirtualDrive::DC_BUS, {0, CVirtualDrive::DC_BUS_VOLTAGE}, 1, 0},
            {CVirtualDrive::OUTPUT_VOLTAGE, {}, 0, CVirtualDrive::RATED_VOLTAGE},
            {CVirtualDrive::OUTPUT_CURRENT, {0}, 20, 80},
        };

        prompts = std::make_shared<CSoakPrompts>();
        window = std::make_unique<CTovoSoftMainWindow>(CMainWindowOptions{prompts, QStringLiteral("en_US")});
        QObject::connect(window.get(), &CTovoSoftMainWindow::bg_write_param_signal, this,
                         [this](int, ParamPtr param, int value, bool) {
                             last_write.param = std::move(param);
                             last_write.value = value;
                             ++last_write.count;
                         });
        work->write(QStringLiteral("soak.dpj"), project_for(sim->port_name()).toUtf8());
        window->load_project(work->path(QStringLiteral("soak.dpj")));
        drive = window->get_active_drive();
        QVERIFY(drive);
        initial_state = child<QLabel>("lbStatusText")->text();
        window->installEventFilter(this);

        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(10);
        heartbeat.start();
        QObject::connect(&beat, &QTimer::timeout, this, [this] {
            longest_gap_ms = std::max(longest_gap_ms, heartbeat.restart());
        });
        beat.start();

        int reconnects = 0;
        child<QAction>("actionConnect")->trigger();
        QVERIFY2(window->is_connected(), "could not connect to the virtual drive");

        // Every soak menu once, so that the table and the records exist before memory is measured.
        for (int row : SOAK_MENUS) {
            show_menu(row);
            QTest::qWait(300);
        }
        const long rss_start = resident_kib();

        int edits = 0;
        int refused = 0;
        int applied = 0;
        int not_applied = 0;
        int unreported = 0;
        int reported_though_applied = 0;
        int phase = -1;
        int menu_turn = -1;
        bool silent = false;
        int silent_spells = 0;
        QStringList failures;
        QElapsedTimer clock;
        clock.start();
        const qint64 soak_ms = qint64(seconds) * 1000;
        while (clock.elapsed() < soak_ms) {
            if (clock.elapsed() / PHASE_MS != phase) {
                phase = int(clock.elapsed() / PHASE_MS);
                CVirtualDrive::FaultInjection faults;
                faults.kinds = CVirtualDrive::AllFaults;
                faults.rate = rate;
                faults.seed = seed + std::uint32_t(phase);
                faults.delay_ms = delays[std::size_t(phase) % delays.size()];
                sim->set_fault_injection(faults);
                // The output ramps toward the new reference, so the status registers keep moving.
                sim->set_reference(phase % 2 ? reference / 2 : reference);
            }
            const qint64 in_block = clock.elapsed() % SILENCE_BLOCK_MS;
            const bool spell_fits = clock.elapsed() - in_block + SILENCE_FROM_MS + SILENCE_MS + 3000 <= soak_ms;
            if ((spell_fits && in_block >= SILENCE_FROM_MS && in_block < SILENCE_FROM_MS + SILENCE_MS) != silent) {
                silent = !silent;
                silent_spells += silent;
                sim->set_silent(silent);
            }
            if (clock.elapsed() / MENU_MS != menu_turn) {
                menu_turn = int(clock.elapsed() / MENU_MS);
                show_menu(SOAK_MENUS[menu_turn % std::size(SOAK_MENUS)]);
            }
            reconnect_if_dropped(reconnects);
            sim->clear_requests();
            QTest::qWait(pick(20, 200));
            // Edits are for a line that answers, however badly.
            if (!window->is_connected() || silent)
                continue;

            int reg = 0;
            int pattern = 0;
            const bool out_of_range = (edits + 1) % REFUSED_EVERY == 0;
            if (!(out_of_range ? refused_edit(reg, pattern) : edit_through_editor(reg, pattern)))
                continue;
            ++edits;
            refused += out_of_range;
            const int warnings_before = prompts->count(QStringLiteral("Communication Warning"));
            QElapsedTimer waiting;
            waiting.start();
            while (!history->seen().done && waiting.elapsed() < WRITE_WAIT_MS) {
                QTest::qWait(5);
                // Polling stops after more than ten timeouts in a row; the pending write goes out
                // after the next start.
                reconnect_if_dropped(reconnects);
            }
            const CRegisterHistory::WriteSeen seen = history->seen();
            if (!seen.done) {
                failures << QStringLiteral("the write of %1 to register 0x%2 did not go out within %3 s")
                                .arg(pattern)
                                .arg(reg, 4, 16, QLatin1Char('0'))
                                .arg(WRITE_WAIT_MS / 1000);
                continue;
            }
            if (seen.pattern != pattern)
                failures << QStringLiteral("register 0x%1 was written %2 where the edit asked for %3")
                                .arg(reg, 4, 16, QLatin1Char('0'))
                                .arg(seen.pattern)
                                .arg(pattern);
            // The notification was queued before the read that followed the write went out.
            QCoreApplication::processEvents();
            const int warnings = prompts->count(QStringLiteral("Communication Warning")) - warnings_before;
            if (seen.applied) {
                ++applied;
                // All four replies spoiled: reported as failed although the drive took the value.
                reported_though_applied += warnings > 0;
            } else {
                ++not_applied;
                if (warnings != 1) {
                    ++unreported;
                    failures << QStringLiteral("register 0x%1 refused %2 with %3 warnings")
                                    .arg(reg, 4, 16, QLatin1Char('0'))
                                    .arg(pattern)
                                    .arg(warnings);
                }
            }
            if (out_of_range == seen.applied)
                failures << QStringLiteral("register 0x%1 %2 the value %3")
                                .arg(reg, 4, 16, QLatin1Char('0'))
                                .arg(seen.applied ? "took" : "refused")
                                .arg(pattern);
        }
        const double duration = clock.elapsed() / 1000.0;
        QCoreApplication::processEvents();
        check_shown_values();
        const long rss_end = resident_kib();
        beat.stop();

        child<QAction>("actionConnect")->trigger();
        const bool disconnected = !window->is_connected();
        window->removeEventFilter(this);
        window.reset();
        const CVirtualDrive::Counters counters = sim->counters();
        sim.reset();

        int timeout_boxes = 0;
        int probe_timeouts = 0;
        QStringList other_boxes;
        for (const CSoakPrompts::Box &box : prompts->boxes) {
            if (box.title == QStringLiteral("Communication Warning"))
                continue;
            if (box.text.startsWith(QStringLiteral("Error Code:0xfe\nError Message:Comm Timeout, Check connection\n")))
                ++timeout_boxes;
            else if (box.title == QStringLiteral("Connection timeout"))
                ++probe_timeouts;
            else
                other_boxes << box.title + QStringLiteral(": ") + box.text;
        }
        const double bound_s = LONGEST_GUI_WAIT + GAP_MARGIN;

        QStringList delay_texts;
        for (int ms : delays)
            delay_texts << QString::number(ms);
        qInfo("soak: %.1f s, seed %u, %.0f %% faults, delays of %s ms", duration, seed, rate * 100,
              qPrintable(delay_texts.join(QLatin1Char('/'))));
        qInfo("drive: %llu frames, %llu replies, %llu faults injected, %llu exception replies",
              static_cast<unsigned long long>(counters.frames), static_cast<unsigned long long>(counters.replies),
              static_cast<unsigned long long>(counters.injected), static_cast<unsigned long long>(counters.exceptions));
        qInfo("edits: %d (%d outside the limits); applied %d, not applied %d, unreported %d, "
              "reported as failed though applied %d",
              edits, refused, applied, not_applied, unreported, reported_though_applied);
        qInfo("silent spells %d: links lost %d, reconnects %d, probe timeouts %d; most boxes open at once %d",
              silent_spells, timeout_boxes, reconnects, probe_timeouts, prompts->most_open);
        qInfo("ticks checked %d, wrong values %d", ticks_checked, wrong_value_count);
        qInfo("longest GUI gap %lld ms (bound %.0f ms); RSS %ld KiB at the start, %ld KiB at the end",
              static_cast<long long>(longest_gap_ms), bound_s * 1000, rss_start, rss_end);

        QVERIFY2(wrong_value_count == 0, qPrintable(wrong_values.join(QLatin1Char('\n'))));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(other_boxes.isEmpty(), qPrintable(other_boxes.join(QLatin1Char('\n'))));
        QVERIFY2(prompts->file_dialogs.isEmpty(), qPrintable(prompts->file_dialogs.join(QLatin1Char('\n'))));
        QVERIFY(disconnected);
        QVERIFY2(longest_gap_ms < qint64(bound_s * 1000), "the GUI thread was blocked longer than the line allows");
        QVERIFY(rate == 0.0 || counters.injected > 0);
        QVERIFY(ticks_checked > seconds);
        QVERIFY(applied > 0);
        // Each spell loses the link once, and the window never drops the connection (a short run
        // may hold no spell at all).
        QCOMPARE(timeout_boxes, silent_spells);
        QCOMPARE(reconnects, 0);
        QVERIFY(not_applied > 0);
#ifndef TOVO_ASAN
        // AddressSanitizer keeps freed memory in quarantine; LeakSanitizer judges leaks there.
        QVERIFY2(rss_end - rss_start < RSS_MARGIN_KIB,
                 qPrintable(QStringLiteral("RSS grew from %1 to %2 KiB").arg(rss_start).arg(rss_end)));
#endif
        work.reset();
    }
};

int main(int argc, char **argv)
{
    // QtTest's watchdog ends a test function after five minutes; a long soak is meant to run on.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(soak_seconds()) + 600) * 1000));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
