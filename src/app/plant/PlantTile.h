#pragma once

#include <QFrame>
#include <QScopedPointer>
#include <QString>

namespace Ui {
class PlantTile;
}

// What one tile of the plant view shows of a drive. Texts arrive translated and formatted.
struct CPlantTileState
{
    enum class Kind { Offline, Ready, Forward, Reverse, Fault, NoAnswer };
    Kind kind = Kind::Offline;
    bool warning = false;
    QString state_text;
    QString frequency;
    QString current;
    // The fault's, else the warning's text.
    QString code_text;
    QString age;
};

// One drive of the plant view: name, node and type, its state picture, output frequency and
// current, the fault or warning, and the age of its last answer; red on a fault.
class CPlantTile : public QFrame
{
    Q_OBJECT

public:
    CPlantTile(const QString &name, int node, const QString &type, QWidget *parent = nullptr);
    ~CPlantTile() override;

    void show_state(const CPlantTileState &state);
    // The active drive is framed so that it stands out among the others.
    void set_active(bool active);
    CPlantTileState::Kind kind() const { return shown; }
    // The resource path of the state picture shown, empty when none.
    QString picture() const { return shown_icon; }
    QString name() const;
    QString state_text() const;
    QString frequency_text() const;
    // The output frequency and current as shown side by side.
    QString values_text() const;
    QString code_text() const;
    QString age_text() const;

signals:
    void activate_requested();
    void menu_requested(const QPoint &global);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A language switch reaches the tile's own words at once, as it does the menus.
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void show_node();

    const QScopedPointer<Ui::PlantTile> ui;
    const int node;
    const QString type;
    CPlantTileState::Kind shown = CPlantTileState::Kind::Offline;
    QString shown_icon;
    QString frequency;
    bool active = false;
};
