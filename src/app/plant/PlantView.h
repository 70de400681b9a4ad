#pragma once

#include "PlantTile.h"

#include <QWidget>

#include <vector>

class QGridLayout;

// The plant dock's contents: one tile per drive of the project, in project order, two columns
// wide so that twenty drives fit a dock beside the table without scrolling. Says what the user
// asked of a drive by its row; the window does it.
class CPlantView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int COLUMNS = 2;
    // Between tiles, and around them.
    static constexpr int SPACING = 2;
    static constexpr int MARGIN = 2;

    struct Drive
    {
        QString name;
        int node = 0;
        QString type;

        friend bool operator==(const Drive &a, const Drive &b)
        {
            return a.name == b.name && a.node == b.node && a.type == b.type;
        }
    };

    explicit CPlantView(QWidget *parent = nullptr);

    // Builds the tiles again only when the drives changed.
    void set_drives(const std::vector<Drive> &drives);
    const std::vector<Drive> &drives() const { return shown_drives; }
    void show_state(int row, const CPlantTileState &state);
    void set_active_row(int row);
    CPlantTile *tile(int row) const;

signals:
    void activate_requested(int row);
    void setting_requested(int row);
    void trend_requested(int row);

private:
    void offer_menu(int row, const QPoint &global);

    QGridLayout *grid = nullptr;
    std::vector<Drive> shown_drives;
    std::vector<CPlantTile *> tiles;
};
