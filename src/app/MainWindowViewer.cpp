#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

std::pair<QString, double> int_to_float(int integer, int dp)
{
    // Both the division and the formatting round correctly, so the text is the exact decimal for
    // every 32-bit integer and the dp (up to 9) that a database can hold.
    const double number = dp > 0 ? integer / std::pow(10.0, dp) : double(integer);
    return {QString::number(number, 'f', dp > 0 ? dp : 0), number};
}

std::array<int, 4> get_digits_from_hex(int value)
{
    const auto bits = static_cast<unsigned>(value);
    return {int(bits & 15u), int((bits >> 4) & 15u), int((bits >> 8) & 15u), int((bits >> 12) & 15u)};
}

namespace {

QTableWidgetItem *set_cell_text(QTableWidget *table, int row, int column, const QString &text)
{
    QTableWidgetItem *cell = table->item(row, column);
    if (cell) {
        // Unchanged texts are not written again, so an idle refresh repaints nothing.
        cell->setText(text);
    } else {
        cell = new QTableWidgetItem(text);
        table->setItem(row, column, cell);
    }
    return cell;
}

} // namespace

void CTovoSoftMainWindow::clear_param_viewer()
{
    ui->tb_params->setRowCount(0);
    ui->tb_params->setColumnCount(PA_COL_COUNT);
    ui->tb_params->setHorizontalHeaderLabels(PA_HEADER_STRS);
    disable_param_edit();
    info_param.reset();
    active_menu = nullptr;
}

void CTovoSoftMainWindow::setup_param_viewer(CMenu *menu)
{
    run_guarded("setup_param_viewer", [&] {
        if (!menu)
            throw std::invalid_argument("there is no menu to show in the parameter table");
        QTableWidget *table = ui->tb_params;
        const int count = static_cast<int>(menu->param_list.size());
        // Polled values that stopped coming are greyed; a project's values are never stale.
        const bool stale = values_stale() && menu->drive() == active_drive;
        const QVariant value_colour =
            stale ? QVariant::fromValue(palette().color(QPalette::Disabled, QPalette::Text)) : QVariant();
        for (int row = 0; row < count; ++row) {
            const CParameter &p = *menu->param_list[row];
            if (row >= table->rowCount())
                table->insertRow(row);
            set_cell_text(table, row, PA_COL_INDEX, p.table_number());
            set_cell_text(table, row, PA_COL_NAME, p.name);
            QTableWidgetItem *value = set_cell_text(
                table, row, PA_COL_VALUE, p.choices.empty() ? p.get_value_str() : p.shown_value_str(p.get_dp(), p.value.load()));
            if (value->data(Qt::ForegroundRole) != value_colour)
                value->setData(Qt::ForegroundRole, value_colour);
            update_row_bg_color(p, row);
        }
        // Dropping the current row moves it to the last row left, which counts as a row change.
        table->setRowCount(count);
    });
}

void CTovoSoftMainWindow::fit_value_column(const CMenu &menu)
{
    QTableWidget *table = ui->tb_params;
    const QFontMetrics metrics = table->fontMetrics();
    int widest = 0;
    int longest_name = 0;
    for (const ParamPtr &p : menu.param_list) {
        longest_name = std::max(longest_name, metrics.horizontalAdvance(p->name));
        // Every name a choice may show, not only the current one: a value changed at the drive
        // must not come out cut.
        for (const Choice &choice : p->choices.choices())
            widest = std::max(widest, metrics.horizontalAdvance(p->choices.text_of(choice.value, QString())));
        widest = std::max(widest, metrics.horizontalAdvance(p->shown_value_str(p->get_dp(), p->value.load())));
    }
    // The cell's margins either side, as the view draws them, and a character's room to spare.
    const int padding = 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table)
        + 2 * metrics.averageCharWidth();
    const QHeaderView *columns = table->horizontalHeader();
    const int header = columns->fontMetrics().horizontalAdvance(PA_HEADER_STRS.value(PA_COL_VALUE)) + padding;
    const int wanted = std::max({columns->defaultSectionSize(), header, widest + padding});
    // What the names leave, but at least two fifths of the room when both cannot be whole.
    const int room = table->viewport()->width() - table->columnWidth(PA_COL_INDEX);
    const int allowed = std::max(room - longest_name - padding, room * 2 / 5);
    table->setColumnWidth(PA_COL_VALUE, std::max(header, std::min(wanted, allowed)));
}

void CTovoSoftMainWindow::update_row_bg_color(const CParameter &param, int row)
{
    const bool differs = param.value.load() != param.default_value;
    // The colour alone would not say what it means.
    const QString why = differs ? tr("Orange: changed from its default %1")
                                      .arg(param._get_value_str(param.get_dp(), param.default_value).trimmed())
                                : QString();
    for (int column = 0; column < PA_COL_COUNT; ++column) {
        QTableWidgetItem *cell = ui->tb_params->item(row, column);
        if (!cell)
            continue;
        if (differs)
            cell->setBackground(tb_params_non_default_color);
        else
            // No background of its own, so that the table's alternating colours show again.
            cell->setData(Qt::BackgroundRole, QVariant());
        if (cell->toolTip() != why)
            cell->setToolTip(why);
    }
}

void CTovoSoftMainWindow::on_project_view_doubleClicked(const QModelIndex &index)
{
    run_guarded("on_project_view_doubleClicked", [&] { open_menu_at(index); });
}

void CTovoSoftMainWindow::on_project_view_clicked(const QModelIndex &index)
{
    run_guarded("on_project_view_clicked", [&] { open_menu_at(index); });
}

void CTovoSoftMainWindow::open_menu_at(const QModelIndex &index)
{
    // A drive is a top-level item; the view expands or collapses it by itself.
    if (!index.isValid() || !index.parent().isValid())
        return;
    CMenu *menu = as_menu(project_model->itemFromIndex(index));
    if (!menu || menu == active_menu)
        return;

    disable_param_edit();
    QFont bold = menu->font();
    bold.setBold(true);
    menu->setFont(bold);
    if (active_menu) {
        QFont normal = active_menu->font();
        normal.setBold(false);
        active_menu->setFont(normal);
    }
    active_menu = menu;
    setup_param_viewer(menu);
    fit_value_column(*menu);
    if (CDrive *drive = menu->drive())
        drive->activate_menu(menu);
    if (connected && active_drive)
        emit start_param_poll_signal(active_drive->address, initiate_poll_list(menu));
    // The table keeps its current row when the new menu has as many rows: the panel must then
    // describe the new menu's parameter there, not the old one's.
    const int row = ui->tb_params->currentRow();
    if (row >= 0) {
        setup_selected_param_info(row);
    } else {
        info_param.reset();
        ui->para_info_display->clear();
    }
}

ParamList CTovoSoftMainWindow::initiate_poll_list(CMenu *menu) const
{
    ParamList poll_list;
    const CDrive *menu_drive = menu ? menu->drive() : nullptr;
    if (menu_drive && menu_drive->active) {
        poll_list = menu->param_list;
        poll_list.insert(poll_list.end(), menu_drive->status_poll_list.begin(), menu_drive->status_poll_list.end());
    } else if (active_drive) {
        poll_list = active_drive->status_poll_list;
    }
    return trend_recorder->with_recorded(poll_list);
}

void CTovoSoftMainWindow::on_tb_params_currentCellChanged(int currentRow, int, int previousRow, int)
{
    run_guarded("on_tb_params_currentCellChanged", [&] {
        if (currentRow != previousRow && currentRow >= 0)
            setup_selected_param_info(currentRow);
    });
}

void CTovoSoftMainWindow::setup_selected_param_info(int row)
{
    run_guarded("setup_selected_param_info", [&] {
        if (!active_menu)
            return;
        disable_param_edit();
        if (row < 0 || row >= static_cast<int>(active_menu->param_list.size()))
            throw std::out_of_range("row " + std::to_string(row) + " holds no parameter of the shown menu");
        const ParamPtr &p = active_menu->param_list[row];
        info_param = p;
        if (editor_shape_of(*p).kind != EditorShape::NONE)
            setup_editor(p);
        else
            explain_no_editor(*p);

        const QString info = ui->tb_params->item(row, PA_COL_INDEX)->text() + QStringLiteral(":\n") + tr("Default:")
            + p->get_default_value_str() + QLatin1Char('\n') + tr("\nParameter Description: \n") + p->description;
        // Database text is shown as it is, never read as markup.
        ui->para_info_display->clear();
        ui->para_info_display->setPlainText(info);
    });
}
