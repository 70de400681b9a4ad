#pragma once

class QDockWidget;
class QMainWindow;
class QTableView;

// Room for a dock at the bottom of the window that must not squeeze the table it sits under:
// the dock takes close to half the window, but the table keeps `kept_rows` rows where the screen
// allows it, the window growing within its screen first. A floating dock is left as it is.
void make_room_for_dock(QMainWindow &window, QDockWidget &dock, const QTableView &table, int kept_rows);

// Room for a dock at the side: the window grows by the dock's width within its screen (moving left
// when it would pass the screen's edge), so that what sits beside the dock keeps its width.
void widen_for_dock(QMainWindow &window, QDockWidget &dock);
