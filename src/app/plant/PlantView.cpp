/*
 * Lays out one tile per drive in a grid and passes on what the user asks of a tile as signals
 * carrying its row. tiles and shown_drives share their index, which is that row, and set_drives
 * replaces both together. New tiles start offline and not active, so states and the active row
 * have to be given again after the drives changed.
 */
#include "PlantView.h"

#include <QGridLayout>
#include <QMenu>

CPlantView::CPlantView(QWidget *parent)
    : QWidget(parent)
    , grid(new QGridLayout(this))
{
    grid->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    grid->setSpacing(SPACING);
    grid->setAlignment(Qt::AlignTop);
}

void CPlantView::set_drives(const std::vector<Drive> &drives)
{
    // Keeps the existing tiles, and with them the states they show.
    if (drives == shown_drives)
        return;
    // Deleting a widget also takes it out of its layout, so the grid is empty for the new tiles.
    for (CPlantTile *old : tiles)
        delete old;
    tiles.clear();
    shown_drives = drives;
    for (std::size_t row = 0; row < drives.size(); ++row) {
        const Drive &d = drives[row];
        auto *tile = new CPlantTile(d.name, d.node, d.type, this);
        tile->setObjectName(QStringLiteral("plantTile%1").arg(row));
        grid->addWidget(tile, int(row) / COLUMNS, int(row) % COLUMNS);
        const int at = int(row);
        connect(tile, &CPlantTile::activate_requested, this, [this, at] { emit activate_requested(at); });
        connect(tile, &CPlantTile::menu_requested, this, [this, at](const QPoint &global) { offer_menu(at, global); });
        tiles.push_back(tile);
    }
}

void CPlantView::show_state(int row, const CPlantTileState &state)
{
    if (CPlantTile *t = tile(row))
        t->show_state(state);
}

void CPlantView::set_active_row(int row)
{
    // A row that matches no tile, such as -1, leaves none framed.
    for (std::size_t k = 0; k < tiles.size(); ++k)
        tiles[k]->set_active(int(k) == row);
}

// Gives null for a row outside the tiles, which makes show_state ignore it.
CPlantTile *CPlantView::tile(int row) const
{
    return row >= 0 && row < int(tiles.size()) ? tiles[std::size_t(row)] : nullptr;
}

void CPlantView::offer_menu(int row, const QPoint &global)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("plantContextMenu"));
    QAction *activate = menu.addAction(tr("Set As Active"));
    activate->setObjectName(QStringLiteral("actionPlantSetActive"));
    QAction *setting = menu.addAction(tr("Drive Setting"));
    setting->setObjectName(QStringLiteral("actionPlantDriveSetting"));
    QAction *trend = menu.addAction(tr("Add to trend"));
    trend->setObjectName(QStringLiteral("actionPlantAddToTrend"));
    // exec returns null when the menu is dismissed; that matches no action, so no signal goes out.
    QAction *chosen = menu.exec(global);
    if (chosen == activate)
        emit activate_requested(row);
    else if (chosen == setting)
        emit setting_requested(row);
    else if (chosen == trend)
        emit trend_requested(row);
}
