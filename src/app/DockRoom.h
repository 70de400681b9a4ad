#pragma once

class QDockWidget;
class QMainWindow;
class QTableView;

// Room for a dock at the bottom of the window that must not squeeze the table it sits under:
// the dock takes close to half the window, but the table keeps `kept_rows` rows where the screen
// allows it, the window growing within its screen first. A floating dock is left as it is.
void make_room_for_dock(QMainWindow &window, QDockWidget &dock, const QTableView &table, int kept_rows);
