/*
 * Runs the plant dock, which shows the project's drives as tiles and refreshes them on a timer. A
 * tick sends comm_server the addresses to read and redraws the tiles; the readings come back by
 * signal to take_plant_reading, which keeps the latest reading and the latest good answer for each
 * address. plant_state_of makes a tile's state from these, but takes the active drive's from its
 * own parameter records. A change to a fault between two good answers is handed to trend_recorder
 * as a capture. Requests from a tile carry a row, looked up in the project when they arrive.
 */
#include "TovoSoftMainWindow.h"
#include "ui_TovoSoftMainWindow.h"

#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "DockRoom.h"
#include "plant/PlantView.h"

#include <QDateTime>
#include <QDockWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A status without a case of its own counts as Ready. A warning does not change the kind; it
// travels as a separate flag.
CPlantTileState::Kind kind_of(const CDrive::Status &status)
{
    switch (status.status) {
    case CDrive::DRIVE_STATUS_FAULT: return CPlantTileState::Kind::Fault;
    case CDrive::DRIVE_STATUS_RUNNING_FWD: return CPlantTileState::Kind::Forward;
    case CDrive::DRIVE_STATUS_RUNNING_REV: return CPlantTileState::Kind::Reverse;
    default: return CPlantTileState::Kind::Ready;
    }
}

// The dock as wide as two columns of tiles need, and never narrower than it was: a dock that
// shrank and grew with its texts would move the table beside it.
void fit_to_tiles(QScrollArea &scroll, int tile_width)
{
    // The vertical scroll bar is counted even while it is not shown: horizontal scrolling is off,
    // so its appearance would otherwise cut off the right-hand tiles.
    const int needed = CPlantView::COLUMNS * (tile_width + CPlantView::SPACING) + 2 * CPlantView::MARGIN
        + scroll.verticalScrollBar()->sizeHint().width() + 2 * scroll.frameWidth();
    if (needed > scroll.minimumWidth())
        scroll.setMinimumWidth(needed);
}

// A register's raw value as its record shows it, without the record being touched.
QString register_text(const ParamPtr &record, int raw)
{
    // Takes the decimal places from the project's record but not its value, which may differ from
    // what the drive reported. Without a record the text is empty.
    return record ? record->_get_value_str(record->get_dp(), raw).trimmed() : QString();
}

} // namespace

// Needs ui and comm_server to exist already, since the menu entry and the reading signal are
// attached here.
void CTovoSoftMainWindow::setup_plant()
{
    plant_view = new CPlantView;
    plant_view->setObjectName(QStringLiteral("plantView"));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The view and the scroll area are made without a parent: the scroll area takes over the view
    // here, and the dock takes over the scroll area below.
    scroll->setWidget(plant_view);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two tiles wide, and room for the scroll bar of a project larger than the dock.
    fit_to_tiles(*scroll, CPlantTile(QString(), 247, QStringLiteral("Tovo300")).minimumSizeHint().width());
    plant_dock = new QDockWidget(this);
    plant_dock->setObjectName(QStringLiteral("dockPlant"));
    plant_dock->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, plant_dock);
    plant_dock->hide();
    // The tree and the table keep their width.
    connect(plant_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            widen_for_dock(*this, *plant_dock);
    });
    QAction *show = plant_dock->toggleViewAction();
    show->setObjectName(QStringLiteral("actionShowPlant"));
    ui->menu_2->addAction(show);

    connect(plant_view, &CPlantView::activate_requested, this, [this](int row) {
        run_guarded("activate_from_plant", [&] { activate_from_plant(row); });
    });
    connect(plant_view, &CPlantView::setting_requested, this, [this](int row) {
        run_guarded("plant_drive_setting", [&] {
            if (CDrive *drive = plant_drive_at(row)) {
                // The action is given no drive, so the drive must be made the current entry of the
                // tree first.
                ui->project_view->setCurrentIndex(drive->index());
                on_actionConfigDrive_triggered();
            }
        });
    });
    connect(plant_view, &CPlantView::trend_requested, this, [this](int row) {
        run_guarded("plant_add_to_trend", [&] {
            // The trend records the active drive: the drive becomes it, and the trend is shown.
            activate_from_plant(row);
            // The activation can end without a change, for example when the disconnect does not go
            // through; the trend is then not opened for the wrong drive.
            if (plant_drive_at(row) == active_drive)
                trend_dock->show();
        });
    });
    connect(comm_server, &CCommServer::plant_reading_signal, this, &CTovoSoftMainWindow::take_plant_reading);

    plant_timer = new QTimer(this);
    plant_timer->setInterval(PLANT_REFRESH_MS);
    connect(plant_timer, &QTimer::timeout, this, [this] { run_guarded("refresh_plant", [&] { refresh_plant(); }); });
    // Cheap while the dock is hidden: the tick then only tells the thread to read no drives.
    plant_timer->start();
}

// Lists the drives in tree order and skips other items, so a position here is a tile's row, not a
// model row: with a drive, another item and a drive in the model, tile row 1 is model row 2.
std::vector<CDrive *> CTovoSoftMainWindow::project_drives() const
{
    std::vector<CDrive *> drives;
    for (int row = 0; row < project_model->rowCount(); ++row)
        if (CDrive *drive = as_drive(project_model->item(row)))
            drives.push_back(drive);
    return drives;
}

CDrive *CTovoSoftMainWindow::plant_drive_at(int row) const
{
    const std::vector<CDrive *> drives = project_drives();
    // The project may have changed since the tiles were drawn, so a row past the end gives null
    // and callers must test for it.
    return row >= 0 && row < int(drives.size()) ? drives[std::size_t(row)] : nullptr;
}

void CTovoSoftMainWindow::send_plant_drives()
{
    // Stays empty while disconnected or hidden, and is sent even so, which ends the reading.
    // Drives sharing an address are read once: 1, 3, 3 is sent as 1, 3.
    std::vector<int> addresses;
    if (connected && !plant_dock->isHidden()) {
        for (const CDrive *drive : project_drives())
            if (std::find(addresses.begin(), addresses.end(), drive->address) == addresses.end())
                addresses.push_back(drive->address);
    }
    // An unset plant_sent means that nothing was sent yet, which differs from an empty list sent:
    // after a reset even an empty list goes out.
    if (plant_sent && *plant_sent == addresses)
        return;
    comm_server->set_plant_drives(addresses);
    plant_sent = addresses;
}

// Drops what an earlier connection left, so that its answers are neither shown nor compared with
// new ones, and sends the list again even if it is unchanged.
void CTovoSoftMainWindow::restart_plant()
{
    plant_readings.clear();
    plant_answers.clear();
    plant_sent.reset();
    send_plant_drives();
}

void CTovoSoftMainWindow::refresh_plant()
{
    // Comes before the test for a hidden dock, because hiding the dock must still get the empty
    // list sent.
    send_plant_drives();
    if (plant_dock->isHidden())
        return;
    const std::vector<CDrive *> drives = project_drives();
    std::vector<CPlantView::Drive> shown;
    for (const CDrive *drive : drives)
        shown.push_back({drive->text(), drive->address, drive->type});
    // The tiles must match the project before the loop addresses them by row.
    plant_view->set_drives(shown);
    int active_row = -1;
    int widest = 0;
    for (std::size_t row = 0; row < drives.size(); ++row) {
        if (drives[row] == active_drive)
            active_row = int(row);
        plant_view->show_state(int(row), plant_state_of(*drives[row]));
        // Measured after show_state, since the texts just set can change the width a tile needs.
        widest = std::max(widest, plant_view->tile(int(row))->minimumSizeHint().width());
    }
    plant_view->set_active_row(active_row);
    // The cast relies on setup_plant having given the dock a QScrollArea as its widget.
    fit_to_tiles(*static_cast<QScrollArea *>(plant_dock->widget()), widest);
}

QString CTovoSoftMainWindow::fault_text(int code) const
{
    // Entry 0 is not used as a text: with a table of 3 entries, codes 1 and 2 have one, while 0, 3
    // and negative codes are shown as unknown.
    return code > 0 && code < trip_string_table.size() ? trip_string_table.at(code) : tr("%1: Unknown fault").arg(code);
}

QString CTovoSoftMainWindow::warning_text(int code) const
{
    return code > 0 && code < warning_string_table.size() ? warning_string_table.at(code)
                                                           : tr("%1: Unknown warning").arg(code);
}

// Decides in a fixed order: offline, waiting for a first answer, no answer, and only then the
// state the drive reported. Each earlier case returns before old values can be shown as current.
CPlantTileState CTovoSoftMainWindow::plant_state_of(const CDrive &drive) const
{
    CPlantTileState state;
    if (!connected) {
        state.state_text = tr("Offline");
        return state;
    }
    const auto now = std::chrono::steady_clock::now();
    // Uses the steady clock, so setting the computer's time does not change an age; 2340 ms is
    // shown as 2.3 s.
    const auto age_text = [&](std::chrono::steady_clock::time_point at) {
        return tr("%1 s").arg(std::chrono::duration<double>(now - at).count(), 0, 'f', 1);
    };
    std::optional<std::chrono::steady_clock::time_point> answered;
    int word = 0, fault = 0, warning = 0, frequency = 0, current = 0;
    bool no_answer = false;
    if (&drive == active_drive) {
        // The active drive's status comes with its own polling.
        answered = comm_server->link_health().last_answer;
        no_answer = values_stale();
        // A record the drive does not have counts as 0.
        word = drive.status_param ? drive.status_param->value.load() : 0;
        fault = drive.falut_code_param ? drive.falut_code_param->value.load() : 0;
        warning = drive.warning_code_param ? drive.warning_code_param->value.load() : 0;
        frequency = drive.freq_feedback_param ? drive.freq_feedback_param->value.load() : 0;
        current = drive.output_current_param ? drive.output_current_param->value.load() : 0;
    } else {
        // The latest reading tells whether the drive answers now; the latest good answer, which
        // may be older, supplies the values.
        const auto reading = plant_readings.find(drive.address);
        const auto answer = plant_answers.find(drive.address);
        if (reading != plant_readings.end()) {
            no_answer = reading->second.no_answer;
            answered = reading->second.answered_at;
        }
        // Only an answer young enough to be the drive's state now is shown.
        if (answer == plant_answers.end() || now - *answer->second.answered_at > std::chrono::milliseconds(PLANT_STALE_MS)) {
            // An answer that is too old counts as none. A drive that has not answered yet keeps
            // the verdict of its latest reading, so it can still be shown as waiting.
            no_answer = no_answer || answer != plant_answers.end();
        } else {
            const CPlantReading &r = answer->second;
            // These numbers must agree with the order of the list in capture_plant_trip: the
            // current is at index 7 there, and 32 + 7 is the 39 used here.
            word = r.value(32);
            fault = r.value(33);
            warning = r.value(34);
            frequency = r.value(35);
            current = r.value(39);
        }
        if (!no_answer && (answer == plant_answers.end())) {
            state.state_text = tr("Waiting for an answer");
            return state;
        }
    }
    // Set before the return for a silent drive, whose tile thus still tells how long ago it
    // answered.
    if (answered)
        state.age = age_text(*answered);
    if (no_answer) {
        state.kind = CPlantTileState::Kind::NoAnswer;
        state.state_text = tr("No answer");
        state.frequency = state.current = QStringLiteral("—");
        return state;
    }
    const CDrive::Status status = CDrive::status_of_word(word);
    state.kind = kind_of(status);
    state.warning = status.warning;
    switch (state.kind) {
    case CPlantTileState::Kind::Fault: state.state_text = tr("Fault"); break;
    case CPlantTileState::Kind::Forward: state.state_text = tr("Running Forward"); break;
    case CPlantTileState::Kind::Reverse: state.state_text = tr("Running Reverse"); break;
    default: state.state_text = tr("Ready"); break;
    }
    state.frequency = register_text(drive.freq_feedback_param, frequency);
    state.current = register_text(drive.output_current_param, current);
    // A fault takes precedence over a warning present at the same time; with neither, the code
    // text stays empty.
    if (state.kind == CPlantTileState::Kind::Fault)
        state.code_text = fault_text(fault);
    else if (status.warning)
        state.code_text = warning_text(warning);
    return state;
}

void CTovoSoftMainWindow::take_plant_reading(const CPlantReading &reading)
{
    run_guarded("take_plant_reading", [&] {
        // A reading of the line of an earlier connection, or of a drive now active, is not shown.
        if (!connected || (active_drive && reading.address == active_drive->address))
            return;
        // Stored whatever its status, so a failed reading shows as no answer, while plant_answers
        // keeps the last good one.
        plant_readings[reading.address] = reading;
        if (reading.status != CCommInterface::STATUS_OK)
            return;
        // Only a change between two good answers is captured: ready, fault, fault gives one
        // capture, also with a failed reading in between. A drive already in fault at its first
        // answer gives none, as there is no sample from before.
        const auto before = plant_answers.find(reading.address);
        if (before != plant_answers.end()) {
            const auto faulted = [](const CPlantReading &r) {
                return CDrive::status_of_word(r.value(32)).status == CDrive::DRIVE_STATUS_FAULT;
            };
            const bool tripped = !faulted(before->second) && faulted(reading);
            if (tripped)
                capture_plant_trip(reading.address, before->second, reading);
        }
        // Replaced only after the comparison, which needs the previous answer.
        plant_answers[reading.address] = reading;
    });
}

void CTovoSoftMainWindow::capture_plant_trip(int address, const CPlantReading &before, const CPlantReading &after)
{
    const auto drives = project_drives();
    const auto found = std::find_if(drives.begin(), drives.end(), [address](const CDrive *d) { return d->address == address; });
    // The drive may have left the project since it was read; nothing is captured then. Where two
    // share the address, the first in the tree gives the name and the records.
    if (found == drives.end())
        return;
    const CDrive &drive = **found;
    // The position in this list selects the register: entry k is read at FIRST_REGISTER + k. An
    // entry without a record must keep its place, or the later values would move under the wrong
    // captions.
    const std::vector<std::pair<ParamPtr, QString>> registers{
        {drive.status_param, tr("State word")},           {drive.falut_code_param, tr("Fault code")},
        {drive.warning_code_param, tr("Warning code")},   {drive.freq_feedback_param, tr("Output frequency")},
        {drive.freq_reference_param, tr("Frequency reference")}, {drive.DCBus_param, tr("DC bus voltage")},
        {drive.output_voltage_param, tr("Output voltage")}, {drive.output_current_param, tr("Output current")},
    };
    CFaultCapture capture;
    capture.drive = drive.text();
    capture.fault_code = after.value(33);
    capture.trip = *after.answered_at;
    const auto now = std::chrono::steady_clock::now();
    // Turns the steady time of the answer into wall time by subtracting its age: at 10000 ms now
    // and an age of 250 ms, the trip is at 9750 ms.
    capture.trip_wall_ms = QDateTime::currentMSecsSinceEpoch()
        - std::chrono::duration_cast<std::chrono::milliseconds>(now - capture.trip).count();
    std::vector<int> places;
    for (const auto &reg : registers) {
        CTrendColumn column;
        // Negative places are raised to 0, since the division by a power of ten below would
        // otherwise multiply the value.
        column.places = reg.first ? std::max(0, reg.first->get_dp()) : 0;
        column.unit = reg.first ? reg.first->sz_unit : QString();
        column.caption = column.unit.isEmpty() ? reg.second : QStringLiteral("%1 [%2]").arg(reg.second, column.unit);
        // The size of places is the index of this column until the push below, so the first three,
        // the state word and the two codes, become markers.
        column.marker = places.size() < 3;
        places.push_back(column.places);
        capture.columns.push_back(column);
    }
    for (const CPlantReading *r : {&before, &after}) {
        CTrendSample sample;
        sample.time = *r->answered_at;
        // Counted back from the trip: with the trip at 9750 ms and the earlier answer 1000 ms
        // before it, that sample is at 8750 ms, and the later one falls on the trip itself.
        sample.wall_ms = capture.trip_wall_ms - std::chrono::duration_cast<std::chrono::milliseconds>(capture.trip - sample.time).count();
        // Scales the raw value by its places: 5000 with 2 places becomes 50.0.
        for (std::size_t k = 0; k < places.size(); ++k)
            sample.values.push_back(r->value(CPlantReading::FIRST_REGISTER + int(k)) / std::pow(10.0, places[k]));
        capture.samples.push_back(sample);
    }
    trend_recorder->add_capture(std::move(capture));
}

// Changes nothing when the row has no drive or its drive is already active.
void CTovoSoftMainWindow::activate_from_plant(int row)
{
    CDrive *drive = plant_drive_at(row);
    if (!drive || drive == active_drive)
        return;
    // Watching the plant, the user moves from drive to drive: the link follows, reads only.
    const bool reconnect = connected;
    // The old link is closed while its drive is still the active one; if that does not succeed,
    // the active drive stays as it is.
    if (reconnect && !disconnect_via_connect())
        return;
    // The table must not go on showing a menu of the drive that is being left.
    if (active_menu && active_menu->drive() != drive)
        clear_param_viewer();
    make_active(drive);
    retarget_editor();
    // Triggered only after make_active, so that the new connection is made with the new drive.
    if (reconnect)
        ui->actionConnect->trigger();
    // Moves the active mark at once instead of at the next tick.
    refresh_plant();
}
