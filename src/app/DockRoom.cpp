#include "DockRoom.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace {

// The height of `rows` rows of the table with its header and frame.
int rows_height(const QTableView &table, int rows)
{
    int height = 2 * table.frameWidth() + table.verticalHeader()->defaultSectionSize() * rows;
    if (!table.horizontalHeader()->isHidden())
        height += table.horizontalHeader()->height();
    return height;
}

} // namespace

void make_room_for_dock(QMainWindow &window, QDockWidget &dock, const QTableView &table, int kept_rows)
{
    if (dock.isFloating())
        return;
    const int wanted = std::max(dock.minimumSizeHint().height(), window.height() * 9 / 20);
    // Called as the dock appears, before the window has laid it out: the table still has the
    // height it had without the dock.
    const int spare = std::max(0, table.height() - rows_height(table, kept_rows));
    int grown = 0;
    if (wanted > spare && !window.isMaximized() && !window.isFullScreen()) {
        const QRect screen = window.screen()->availableGeometry();
        const int frame = window.frameGeometry().height() - window.height();
        const int room = std::max(0, screen.height() - frame - window.height());
        grown = std::min(wanted - spare, room);
        if (grown > 0) {
            window.resize(window.width(), window.height() + grown);
            // Grown downwards past the screen's bottom, it moves up by as much.
            const int below = window.frameGeometry().bottom() + grown - screen.bottom();
            if (below > 0)
                window.move(window.x(), std::max(screen.top(), window.y() - below));
        }
    }
    const int height = std::max(dock.minimumSizeHint().height(), std::min(wanted, spare + grown));
    window.resizeDocks({&dock}, {height}, Qt::Vertical);
}

void widen_for_dock(QMainWindow &window, QDockWidget &dock)
{
    if (dock.isFloating() || window.isMaximized() || window.isFullScreen())
        return;
    const QRect screen = window.screen()->availableGeometry();
    const int frame = window.frameGeometry().width() - window.width();
    const int room = std::max(0, screen.width() - frame - window.width());
    const int grown = std::min(dock.minimumSizeHint().width(), room);
    if (grown <= 0)
        return;
    window.resize(window.width() + grown, window.height());
    const int beyond = window.frameGeometry().right() + grown - screen.right();
    if (beyond > 0)
        window.move(std::max(screen.left(), window.x() - beyond), window.y());
}
