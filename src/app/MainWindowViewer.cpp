#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <QStandardItemModel>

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

QString hex_digit(int digit)
{
    return QString::number(digit, 16);
}

} // namespace

void CTovoSoftMainWindow::clear_param_viewer()
{
    ui->tb_params->setRowCount(0);
    ui->tb_params->setColumnCount(PA_COL_COUNT);
    ui->tb_params->setHorizontalHeaderLabels(PA_HEADER_STRS);
    disable_param_edit();
    active_menu = nullptr;
}

void CTovoSoftMainWindow::setup_param_viewer(CMenu *menu)
{
    run_guarded("setup_param_viewer", [&] {
        if (!menu)
            throw std::invalid_argument("there is no menu to show in the parameter table");
        QTableWidget *table = ui->tb_params;
        const int count = static_cast<int>(menu->param_list.size());
        for (int row = 0; row < count; ++row) {
            const CParameter &p = *menu->param_list[row];
            if (row >= table->rowCount())
                table->insertRow(row);
            set_cell_text(table, row, PA_COL_INDEX, p.table_number());
            set_cell_text(table, row, PA_COL_NAME, p.name);
            set_cell_text(table, row, PA_COL_VALUE, p.get_value_str());
            update_row_bg_color(p, row);
        }
        // Dropping the current row moves it to the last row left, which counts as a row change.
        table->setRowCount(count);
    });
}

void CTovoSoftMainWindow::update_row_bg_color(const CParameter &param, int row)
{
    const bool differs = param.value.load() != param.default_value;
    for (int column = 0; column < PA_COL_COUNT; ++column) {
        QTableWidgetItem *cell = ui->tb_params->item(row, column);
        if (!cell)
            continue;
        if (differs)
            cell->setBackground(tb_params_non_default_color);
        else
            // No background of its own, so that the table's alternating colours show again.
            cell->setData(Qt::BackgroundRole, QVariant());
    }
}

void CTovoSoftMainWindow::on_project_view_doubleClicked(const QModelIndex &index)
{
    run_guarded("on_project_view_doubleClicked", [&] {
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
        if (CDrive *drive = menu->drive())
            drive->activate_menu(menu);
        if (connected && active_drive)
            emit start_param_poll_signal(active_drive->address, initiate_poll_list(menu));
    });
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
    return poll_list;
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
        const CParameter &p = *active_menu->param_list[row];
        const int dp = p.get_dp();
        const CDrive *drive = active_menu->drive();

        if (p.writable() && drive && drive->active) {
            if (p.hex_limit) {
                const auto low = get_digits_from_hex(p.minimum);
                const auto high = get_digits_from_hex(p.maximum);
                const auto now = get_digits_from_hex(p.value.load());
                // The boxes can only compose values whose every digit lies between the limits'
                // digits, and such a value always lies between the limits. A position whose list
                // would be empty admits no value at all: then no editor. A value digit outside its
                // list leaves that box without an entry, and nothing is written until the user
                // picks one there (write_hex_param_value).
                bool composable = true;
                for (int i = 0; i < 4; ++i)
                    composable = composable && low[i] <= high[i];
                if (composable) {
                    ui->frame_cb->show();
                    for (int i = 0; i < 4; ++i) {
                        QComboBox *box = cb_pv_list[i];
                        box->clear();
                        for (int digit = low[i]; digit <= high[i]; ++digit)
                            box->addItem(hex_digit(digit));
                        box->setCurrentIndex(now[i] >= low[i] && now[i] <= high[i] ? now[i] - low[i] : -1);
                    }
                    ui->cb_pv_thous->blockSignals(false);
                    ui->cb_pv_hunds->blockSignals(false);
                    ui->cb_pv_tens->blockSignals(false);
                    ui->cb_pv_ones->blockSignals(false);
                }
            } else if (dp == 0) {
                ui->frame_sb->show();
                ui->sp_value->show();
                ui->sp_value->setMinimum(p.minimum);
                ui->sp_value->setMaximum(p.maximum);
                ui->sp_value->setSuffix(p.sz_unit);
                // A value outside the limits shows as the nearest limit; with the signals still
                // blocked that is no edit.
                ui->sp_value->setValue(p.value.load());
                ui->sp_value->blockSignals(false);
            } else {
                ui->frame_sb->show();
                ui->dsp_value->show();
                ui->dsp_value->setDecimals(dp);
                ui->dsp_value->setMinimum(int_to_float(p.minimum, dp).second);
                ui->dsp_value->setMaximum(int_to_float(p.maximum, dp).second);
                ui->dsp_value->setSuffix(p.sz_unit);
                ui->dsp_value->setValue(int_to_float(p.value.load(), dp).second);
                ui->dsp_value->blockSignals(false);
            }
        }

        const QString info = ui->tb_params->item(row, PA_COL_INDEX)->text() + QStringLiteral(":\n") + tr("Default:")
            + p.get_default_value_str() + QLatin1Char('\n') + tr("\nParameter Description: \n") + p.description;
        // Database text is shown as it is, never read as markup.
        ui->para_info_display->clear();
        ui->para_info_display->setPlainText(info);
    });
}

ParamPtr CTovoSoftMainWindow::current_param() const
{
    const int row = ui->tb_params->currentRow();
    if (!active_menu || row < 0 || row >= static_cast<int>(active_menu->param_list.size()))
        return nullptr;
    return active_menu->param_list[row];
}

void CTovoSoftMainWindow::on_sp_value_valueChanged(int value)
{
    run_guarded("on_sp_value_valueChanged", [&] {
        if (const ParamPtr p = current_param())
            apply_edit(p, value);
    });
}

void CTovoSoftMainWindow::on_dsp_value_valueChanged(double value)
{
    run_guarded("on_dsp_value_valueChanged", [&] {
        // Scaled by the places the editor shows, which are the parameter's places when it was set
        // up: a decimal-place modifier that changed since must not rescale what the user typed.
        if (const ParamPtr p = current_param())
            apply_edit(p, static_cast<int>(std::llround(value * std::pow(10.0, ui->dsp_value->decimals()))));
    });
}

void CTovoSoftMainWindow::write_hex_param_value()
{
    run_guarded("write_hex_param_value", [&] {
        const ParamPtr p = current_param();
        if (!p)
            return;
        int raw = 0;
        for (int i = 0; i < 4; ++i) {
            const QComboBox *box = cb_pv_list[i];
            // A box without an entry (its digit was outside the limits): no value can be composed.
            if (box->currentIndex() < 0)
                return;
            bool ok = false;
            const int digit = box->currentText().toInt(&ok, 16);
            if (!ok)
                throw std::runtime_error("the digit box holds no hexadecimal digit: " + box->currentText().toStdString());
            raw += digit << (4 * i);
        }
        apply_edit(p, raw);
    });
}

void CTovoSoftMainWindow::apply_edit(const ParamPtr &param, int raw_value)
{
    if (connected) {
        // The table follows once the drive reports the value on a later poll.
        emit bg_write_param_signal(active_menu->drive()->address, param, raw_value, true);
        return;
    }
    param->value = raw_value;
    set_project_changed(true);
    const int row = ui->tb_params->currentRow();
    set_cell_text(ui->tb_params, row, PA_COL_VALUE, param->get_value_str());
    update_row_bg_color(*param, row);
}
