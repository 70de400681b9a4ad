/*
 * Records values of the active drive as trend series and shows them in a dock. setup_trend must
 * run first, since it creates the recorder, view and dock that the other methods use. start_trend
 * fits the series to the active drive, trend_tick then adds a sample or a gap and refreshes the
 * view, and the table's context menu pins further parameters. The pins in trend_pins outlive a
 * change of drive, while trend_node helps to tell whether the recording still belongs to the drive
 * at hand.
 */
#include "TovoSoftMainWindow.h"
#include "ui_TovoSoftMainWindow.h"

#include "DockRoom.h"
#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "trend/TrendView.h"

#include <QDockWidget>
#include <QMenu>
#include <QSettings>

#include <algorithm>
#include <stdexcept>

// A relative name, so the file is looked up in the current working directory.
const QString CTovoSoftMainWindow::TREND_SETTINGS_FILE = QStringLiteral("trend.ini");
const QString CTovoSoftMainWindow::CAPTURE_FOLDER = QStringLiteral("captures");

void CTovoSoftMainWindow::setup_trend()
{
    trend_recorder = new CTrendRecorder(load_trend_settings(), this);
    // The folder must be set before load, which reads the captures from it.
    trend_recorder->captures().set_folder(CAPTURE_FOLDER);
    // The captures of earlier sessions; a file that is no capture stays where it is, named in the log.
    for (const QString &unread : trend_recorder->captures().load())
        on_log_msg(tr("Capture not read: %1").arg(unread));
    trend_view = new CTrendView(*trend_recorder, *prompts_, [this](int code) { return fault_text(code); });
    connect(trend_view, &CTrendView::settings_changed, this, [this] {
        run_guarded("save_trend_settings", [&] { save_trend_settings(); });
    });
    trend_dock = new QDockWidget(this);
    trend_dock->setObjectName(QStringLiteral("dockTrend"));
    trend_dock->setWidget(trend_view);
    addDockWidget(Qt::BottomDockWidgetArea, trend_dock);
    // Out of the way until asked for: the table keeps its room.
    trend_dock->hide();
    // A chart needs height, and the table its rows.
    connect(trend_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            make_room_for_dock(*this, *trend_dock, *ui->tb_params, TABLE_ROWS_KEPT);
    });
    // Qt keeps this action's check mark in step with the dock, also when toggle_trend_pin shows
    // it.
    QAction *show = trend_dock->toggleViewAction();
    show->setObjectName(QStringLiteral("actionShowTrend"));
    ui->menu_2->addSeparator();
    ui->menu_2->addAction(show);

    // Qt emits customContextMenuRequested only under this policy.
    ui->tb_params->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tb_params, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        run_guarded("tb_params_context_menu", [&] { show_param_context_menu(at); });
    });
}

CTrendSettings CTovoSoftMainWindow::load_trend_settings() const
{
    QSettings file(TREND_SETTINGS_FILE, QSettings::IniFormat);
    CTrendSettings s;
    // The interval comes from the constant and is neither read from the file nor saved to it.
    s.sample_interval_ms = REFRESH_INTERVAL_MS;
    // A missing key falls back to the default of CTrendSettings, and the clamp catches values
    // edited by hand: 10 becomes 60, 100000 becomes 86400, and text that is no number reads as 0
    // and so becomes 60 too.
    s.buffer_seconds = std::clamp(file.value(QStringLiteral("trend/buffer_seconds"), s.buffer_seconds).toInt(), 60, 86400);
    s.pre_trip_seconds = std::clamp(file.value(QStringLiteral("trend/pre_trip_seconds"), s.pre_trip_seconds).toInt(), 1, 600);
    s.post_trip_seconds = std::clamp(file.value(QStringLiteral("trend/post_trip_seconds"), s.post_trip_seconds).toInt(), 0, 600);
    return s;
}

void CTovoSoftMainWindow::save_trend_settings()
{
    QSettings file(TREND_SETTINGS_FILE, QSettings::IniFormat);
    const CTrendSettings &s = trend_recorder->settings();
    file.setValue(QStringLiteral("trend/buffer_seconds"), s.buffer_seconds);
    file.setValue(QStringLiteral("trend/pre_trip_seconds"), s.pre_trip_seconds);
    file.setValue(QStringLiteral("trend/post_trip_seconds"), s.post_trip_seconds);
    // QSettings may put off writing; sync forces it now, so that the status below can tell of a
    // failure.
    file.sync();
    if (file.status() != QSettings::NoError)
        throw std::runtime_error(tr("Cannot write %1").arg(TREND_SETTINGS_FILE).toStdString());
}

// The address alone is not enough, since another drive may have the same one. The series of the
// state word serves as the mark, because start_trend adds it for each drive it records.
bool CTovoSoftMainWindow::trend_follows(const CDrive &drive) const
{
    // The records of a drive whose database was loaded again are new ones.
    return trend_node == drive.address && drive.status_param && trend_recorder->find_series(drive.status_param);
}

// Needs an active drive, which is used without a test.
void CTovoSoftMainWindow::start_trend()
{
    const CDrive &d = *active_drive;
    trend_recorder->set_drive_name(d.text());
    // Pins of a removed drive, or of a database since replaced, belong to no drive any more.
    trend_pins.erase(std::remove_if(trend_pins.begin(), trend_pins.end(), [](const ParamPtr &p) { return !p->drive(); }),
                     trend_pins.end());
    // When the recording already follows this drive, nothing is reset, so connecting again to the
    // same drive continues the old curves.
    if (!trend_follows(d)) {
        trend_recorder->reset();
        trend_node = d.address;
        trend_recorder->add_series(CTrendSeries(d.freq_reference_param, tr("Frequency reference")));
        trend_recorder->add_series(CTrendSeries(d.freq_feedback_param, tr("Output frequency")));
        trend_recorder->add_series(CTrendSeries(d.output_voltage_param, tr("Output voltage")));
        trend_recorder->add_series(CTrendSeries(d.DCBus_param, tr("DC bus voltage")));
        trend_recorder->add_series(CTrendSeries(d.output_current_param, tr("Output current")));
        trend_recorder->add_series(CTrendSeries(d.status_param, tr("State word"), CTrendSeries::RUN_STATE));
        trend_recorder->add_series(CTrendSeries(d.falut_code_param, tr("Fault code"), CTrendSeries::FAULT_CODE));
        trend_recorder->add_series(CTrendSeries(d.warning_code_param, tr("Warning code"), CTrendSeries::WARNING_CODE));
    }
    // Pins of other drives stay in the list but get no series. A pin that is already recorded,
    // such as the DC bus voltage from the fixed set, is not added twice.
    for (const ParamPtr &pin : trend_pins)
        if (pin->drive() == active_drive && !trend_recorder->find_series(pin))
            trend_recorder->add_series(CTrendSeries(pin, pin_name(*pin)));
}

void CTovoSoftMainWindow::trend_tick()
{
    // While nothing can be read the recording shows a gap, never the last values as new ones.
    trend_recorder->sample(connected && !values_stale() && !held_notes);
    trend_view->refresh();
}

QString CTovoSoftMainWindow::pin_name(const CParameter &param) const
{
    return QStringLiteral("%1 %2").arg(param.table_number(), param.name);
}

void CTovoSoftMainWindow::show_param_context_menu(const QPoint &at)
{
    // rowAt gives -1 below the last row. The row is used directly as an index into param_list, so
    // the table must show the parameters in that order.
    const int row = ui->tb_params->rowAt(at.y());
    if (!active_menu || row < 0 || row >= static_cast<int>(active_menu->param_list.size()))
        return;
    // The action works on this parameter and not on the row, so it still means the same one if the
    // table changes while the menu is open.
    const ParamPtr param = active_menu->param_list[row];
    const bool pinned = std::find(trend_pins.begin(), trend_pins.end(), param) != trend_pins.end();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("trendContextMenu"));
    QAction *toggle = menu.addAction(pinned ? tr("Remove from trend") : tr("Add to trend"));
    toggle->setObjectName(QStringLiteral("actionToggleTrend"));
    connect(toggle, &QAction::triggered, this, [this, param] {
        run_guarded("toggle_trend_pin", [&] { toggle_trend_pin(param); });
    });
    // The position is relative to the viewport, not to the table with its headers, and must be
    // mapped from there.
    menu.exec(ui->tb_params->viewport()->mapToGlobal(at));
}

void CTovoSoftMainWindow::toggle_trend_pin(const ParamPtr &param)
{
    const auto found = std::find(trend_pins.begin(), trend_pins.end(), param);
    const bool pin = found == trend_pins.end();
    if (pin)
        trend_pins.push_back(param);
    else
        trend_pins.erase(found);
    // Offline too: the recording kept for the next connect follows the pins.
    if (param->drive() && trend_follows(*param->drive())) {
        // Removing a pin only makes its series inactive; pinning it again reactivates that series
        // instead of adding a second one.
        if (const auto index = trend_recorder->find_series(param))
            trend_recorder->set_series_active(*index, pin);
        else if (pin)
            trend_recorder->add_series(CTrendSeries(param, pin_name(*param)));
    }
    // A pinned parameter is polled whatever menu is shown.
    if (connected && param->drive() == active_drive)
        emit start_param_poll_signal(active_drive->address, initiate_poll_list(active_menu));
    // Adding a pin brings up the dock, while removing one leaves it as it is.
    if (pin)
        trend_dock->show();
}
