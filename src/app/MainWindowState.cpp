#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "CommServer.h"
#include "ElidedLabel.h"
#include "Drive.h"
#include "Menu.h"
#include "SerialPort.h"

#include <QIcon>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace {

// Often enough that the age of the last answer reads as live, seldom enough to cost nothing.
constexpr int STATE_REFRESH_MS = 250;
// Poll reads in a row without an answer before the window says the values are stale. A read
// fails only after four attempts and the wait for their late replies: a second without an
// answer, which a lost reply on a noisy line never costs.
constexpr int STALE_AFTER_UNANSWERED = 1;

const QString ACTIVE_DRIVE_ICON = QStringLiteral(":linear/Resource/sheweimoren.png");

// Left of the widgets already there (the progress bar), in the order of the calls.
CElidedLabel *add_state_label(QStatusBar *bar, int index, const QString &name)
{
    auto *label = new CElidedLabel(bar);
    label->setObjectName(name);
    // They show a drive's name as the user gave it, which is no markup.
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setContentsMargins(4, 0, 4, 0);
    bar->insertPermanentWidget(index, label);
    return label;
}

QString seconds(std::chrono::steady_clock::duration age)
{
    return QString::number(std::chrono::duration<double>(age).count(), 'f', 1);
}

// Red and bold for what the user must not overlook.
void show_as_alarm(QLabel &label, bool alarm)
{
    // Setting a style sheet polishes the label again, even the same one: only when it changes,
    // since this runs four times a second.
    const QString style = alarm ? QStringLiteral("color: #c00000; font-weight: bold;") : QString();
    if (label.styleSheet() != style)
        label.setStyleSheet(style);
}

} // namespace

void CTovoSoftMainWindow::setup_state_display()
{
    port_state = add_state_label(ui->statusBar, 0, QStringLiteral("port_state"));
    drive_state = add_state_label(ui->statusBar, 1, QStringLiteral("drive_state"));
    connection_state = add_state_label(ui->statusBar, 2, QStringLiteral("connection_state"));
    auto *refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, &CTovoSoftMainWindow::update_state_display);
    refresh->start(STATE_REFRESH_MS);
    update_state_display();
}

void CTovoSoftMainWindow::update_state_display()
{
    const QString port_name = port->port().value_or(QString());
    if (const std::optional<CGateway> gateway = port->gateway())
        port_state->show_text(tr("Gateway %1").arg(gateway->url()));
    else
        port_state->show_text(tr("Port %1, %2 baud, 8%3%4")
                                  .arg(port_name.isEmpty() ? tr("(none)") : port_name)
                                  .arg(port->baudrate())
                                  .arg(port->parity())
                                  .arg(port->stopbits()));
    if (!active_drive)
        drive_state->show_text(tr("No active drive"));
    else if (connected)
        drive_state->show_text(
            tr("Drive %1 (node %2): %3").arg(active_drive->name).arg(active_drive->address).arg(identity_summary()),
            read_limits_text());
    else
        drive_state->show_text(
            tr("Drive %1 (%2, node %3)").arg(active_drive->name, active_drive->type).arg(active_drive->address));
    show_as_alarm(*drive_state, read_only_connection());
    const CDrive *menu_drive = active_menu ? active_menu->drive() : nullptr;
    ui->lb_table_caption->setText(menu_drive ? tr("%1: %2").arg(menu_drive->name, active_menu->text()) : QString());

    const bool stale = values_stale();
    QString state;
    if (connecting) {
        state = tr("Connecting…");
    } else if (!connected) {
        state = tr("Not connected");
    } else if (!comm_server->polling()) {
        state = tr("Polling stopped: %1").arg(poll_stop_reason.isEmpty() ? tr("no answer") : poll_stop_reason);
    } else {
        const CCommServer::LinkHealth health = comm_server->link_health();
        const auto now = std::chrono::steady_clock::now();
        const bool answered = health.last_answer && *health.last_answer >= connected_at;
        if (health.lost) {
            state = tr("Link lost: no answer for %1 s, asking again every %2 s; values are stale")
                        .arg(seconds(now - (answered ? *health.last_answer : connected_at)))
                        .arg(seconds(health.retry_wait));
        } else if (stale) {
            state = tr("No answer for %1 s (%2 reads failed): values are stale")
                        .arg(seconds(now - (answered ? *health.last_answer : connected_at)))
                        .arg(health.unanswered_in_a_row);
        } else if (answered) {
            state = tr("Connected, last answer %1 s ago").arg(seconds(now - *health.last_answer));
        } else {
            state = tr("Connected, waiting for the first answer");
        }
    }
    connection_state->show_text(state);
    show_as_alarm(*connection_state, stale);
    // The panel turns stale together with this line, not only on the next refresh tick.
    update_drive_status();
}

bool CTovoSoftMainWindow::values_stale() const
{
    if (!connected)
        return false;
    const CCommServer::LinkHealth health = comm_server->link_health();
    return !comm_server->polling() || health.lost || health.unanswered_in_a_row >= STALE_AFTER_UNANSWERED;
}

void CTovoSoftMainWindow::make_active(CDrive *drive)
{
    if (active_drive) {
        active_drive->deactivate();
        active_drive->setIcon(QIcon());
    }
    active_drive = drive;
    if (drive) {
        drive->activate();
        drive->setIcon(QIcon(ACTIVE_DRIVE_ICON));
    }
    update_state_display();
}
