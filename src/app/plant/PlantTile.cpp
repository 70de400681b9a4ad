/*
 * Shows one drive's state as a framed tile and turns double clicks, keys and menu requests into
 * signals without acting on them. show_state fills the labels and remembers the picture, the
 * frequency and the kind, so that the picture and the style are redone only when they change. The
 * frame depends on both the shown kind and the active flag, so a change of either has to go
 * through restyle.
 */
#include "PlantTile.h"

#include "ui_PlantTile.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace {

QString icon_of(CPlantTileState::Kind kind)
{
    switch (kind) {
    case CPlantTileState::Kind::Ready: return QStringLiteral(":/linear/Resource/daiji.png");
    case CPlantTileState::Kind::Forward: return QStringLiteral(":/linear/Resource/zhengzhuan.png");
    case CPlantTileState::Kind::Reverse: return QStringLiteral(":/linear/Resource/fanzhuan.png");
    case CPlantTileState::Kind::Fault: return QStringLiteral(":/linear/Resource/guzhang.png");
    case CPlantTileState::Kind::NoAnswer: return QStringLiteral(":/linear/Resource/duankai2.png");
    // Offline has no picture and falls through to the empty string. There is no default label, so
    // a compiler that checks enum switches can point out a new kind that was forgotten here.
    case CPlantTileState::Kind::Offline: break;
    }
    return QString();
}

} // namespace

CPlantTile::CPlantTile(const QString &name, int node, const QString &type, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::PlantTile)
    , node(node)
    , type(type)
{
    ui->setupUi(this);
    // The tile is as wide as its layout needs: a value or the node line is never cut, and a value's
    // room does not change as it goes from a dash to a number (the dock would jump).
    ui->lbValues->setMinimumWidth(ui->lbValues->fontMetrics().horizontalAdvance(QStringLiteral("000.00 Hz  000.0 A")));
    ui->lbName->show_text(name);
    show_node();
    restyle();
}

void CPlantTile::show_node()
{
    ui->lbNode->setText(tr("Node %1 · %2").arg(node).arg(type));
}

CPlantTile::~CPlantTile() = default;

void CPlantTile::show_state(const CPlantTileState &state)
{
    // A warning of a drive that has not tripped takes the picture; the text still says how it runs.
    const bool warning_picture = state.warning && state.kind != CPlantTileState::Kind::Fault
        && state.kind != CPlantTileState::Kind::NoAnswer && state.kind != CPlantTileState::Kind::Offline;
    const QString icon = warning_picture ? QStringLiteral(":/linear/Resource/gaojing.png") : icon_of(state.kind);
    // States may arrive often; the picture is loaded again only when its path differs from the one
    // shown.
    if (icon != shown_icon) {
        shown_icon = icon;
        if (icon.isEmpty())
            ui->lbStateIcon->clear();
        else
            ui->lbStateIcon->setPixmap(QPixmap(icon));
    }
    ui->lbState->show_text(state.state_text);
    // Kept apart because the label below joins it with the current.
    frequency = state.frequency;
    // Equal texts, such as a dash for both, appear once instead of side by side.
    ui->lbValues->setText(state.frequency == state.current ? state.frequency
                                                           : QStringLiteral("%1  %2").arg(state.frequency, state.current));
    ui->lbText->show_text(state.code_text);
    ui->lbAge->setText(state.age);
    // The constructor has already styled the tile for Offline, so a first state of that kind needs
    // no new style sheet.
    if (state.kind != shown) {
        shown = state.kind;
        restyle();
    }
}

void CPlantTile::set_active(bool on)
{
    if (on == active)
        return;
    active = on;
    restyle();
}

// A fault outranks the active mark: an active drive with a fault gets the red frame, not the blue
// one. The class name in the selector keeps the border off the labels inside the tile.
void CPlantTile::restyle()
{
    QString style;
    if (shown == CPlantTileState::Kind::Fault)
        style = QStringLiteral("CPlantTile { background: #f8d0cc; border: 2px solid #c62828; }");
    else
        style = active ? QStringLiteral("CPlantTile { border: 2px solid #1565c0; }")
                       : QStringLiteral("CPlantTile { border: 1px solid #9e9e9e; }");
    setStyleSheet(style);
}

QString CPlantTile::name() const
{
    return ui->lbName->text();
}

QString CPlantTile::state_text() const
{
    return ui->lbState->text();
}

QString CPlantTile::frequency_text() const
{
    return frequency;
}

QString CPlantTile::values_text() const
{
    return ui->lbValues->text();
}

QString CPlantTile::code_text() const
{
    return ui->lbText->text();
}

QString CPlantTile::age_text() const
{
    return ui->lbAge->text();
}

void CPlantTile::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit activate_requested();
}

void CPlantTile::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Other keys go on to the base
    // class, so that they can still reach the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activate_requested();
        return;
    }
    QFrame::keyPressEvent(event);
}

void CPlantTile::contextMenuEvent(QContextMenuEvent *event)
{
    // Passed in screen coordinates, which is what the menu needs to open under the pointer.
    emit menu_requested(event->globalPos());
}

void CPlantTile::changeEvent(QEvent *event)
{
    // Only the node line is translated here. The other texts arrive translated and change with the
    // next show_state.
    if (event->type() == QEvent::LanguageChange)
        show_node();
    QFrame::changeEvent(event);
}
