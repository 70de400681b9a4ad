#include "TovoSoftMainWindow.h"

#include "ui_TovoSoftMainWindow.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

QString hex_digit(int digit)
{
    return QString::number(digit, 16);
}

double scaled(int raw, int dp)
{
    return int_to_float(raw, dp).second;
}

} // namespace

CTovoSoftMainWindow::EditorShape CTovoSoftMainWindow::editor_shape_of(const CParameter &p) const
{
    const CDrive *drive = p.drive();
    if (!p.writable() || !drive || !drive->active || read_only_connection())
        return {};
    if (p.hex_limit) {
        // The boxes can only compose values whose every digit lies between the limits' digits,
        // and such a value always lies between the limits. A position whose list would be empty
        // admits no value at all: then no editor.
        const auto low = get_digits_from_hex(p.minimum);
        const auto high = get_digits_from_hex(p.maximum);
        for (int i = 0; i < 4; ++i)
            if (low[i] > high[i])
                return {};
        return {EditorShape::DIGITS, 0};
    }
    const int dp = p.get_dp();
    if (!p.choices.empty() && dp == 0)
        return {EditorShape::CHOICE, 0};
    return {dp == 0 ? EditorShape::INTEGER : EditorShape::FIXED, dp};
}

QString CTovoSoftMainWindow::why_not_editable(const CParameter &p) const
{
    if (p.read_only())
        return tr("Read-only: the drive shows this value but takes none.");
    const CDrive *drive = p.drive();
    if (!drive)
        return QString();
    if (!p.writable())
        return tr("Can be changed only while the drive is stopped.");
    if (!drive->active)
        return tr("Belongs to %1, which is not the active drive: set it as active to change this value.")
            .arg(drive->name);
    if (read_only_connection())
        return tr("Connected read-only: the drive on the line does not fit the project's parameter database, so "
                  "nothing is written to it.");
    if (editor_shape_of(p).kind == EditorShape::NONE)
        return tr("Cannot be changed here: the limits in the parameter database leave no value to choose.");
    return QString();
}

void CTovoSoftMainWindow::explain_no_editor(const CParameter &p)
{
    const QString why = why_not_editable(p);
    if (ui->lb_not_editable->text() != why)
        ui->lb_not_editable->setText(why);
    ui->lb_not_editable->setVisible(!why.isEmpty());
}

void CTovoSoftMainWindow::setup_editor(const ParamPtr &param)
{
    const CParameter &p = *param;
    editor_shape = editor_shape_of(p);
    switch (editor_shape.kind) {
    case EditorShape::DIGITS:
        ui->frame_cb->show();
        break;
    case EditorShape::CHOICE: {
        ui->frame_sb->show();
        ui->cb_choice->show();
        const QSignalBlocker blocker(ui->cb_choice);
        ui->cb_choice->clear();
        for (const Choice &choice : p.choices.choices())
            ui->cb_choice->addItem(p.shown_value_str(0, choice.value), choice.value);
        // Values the list leaves out stay reachable, within the limits, through the number box.
        if (p.choices.covers(p.minimum, p.maximum))
            break;
        [[fallthrough]];
    }
    case EditorShape::INTEGER:
        ui->frame_sb->show();
        ui->sp_value->show();
        ui->sp_value->setMinimum(p.minimum);
        ui->sp_value->setMaximum(p.maximum);
        ui->sp_value->setSuffix(p.sz_unit);
        break;
    case EditorShape::FIXED:
        ui->frame_sb->show();
        ui->dsp_value->show();
        ui->dsp_value->setDecimals(editor_shape.dp);
        ui->dsp_value->setMinimum(scaled(p.minimum, editor_shape.dp));
        ui->dsp_value->setMaximum(scaled(p.maximum, editor_shape.dp));
        ui->dsp_value->setSuffix(p.sz_unit);
        break;
    case EditorShape::NONE:
        return;
    }
    editor_param = param;
    show_in_editor(p);
    editors_follow_connection();

    const QString limits = tr("Limits: %1").arg(editor_limits());
    ui->lb_limits->setText(limits);
    ui->lb_limits->show();
    ui->sp_value->setToolTip(limits);
    ui->dsp_value->setToolTip(limits);
    ui->cb_choice->setToolTip(limits);

    if (editor_shape.kind == EditorShape::DIGITS) {
        ui->cb_pv_thous->blockSignals(false);
        ui->cb_pv_hunds->blockSignals(false);
        ui->cb_pv_tens->blockSignals(false);
        ui->cb_pv_ones->blockSignals(false);
    } else if (editor_shape.kind == EditorShape::INTEGER) {
        ui->sp_value->blockSignals(false);
    } else if (editor_shape.kind == EditorShape::CHOICE) {
        ui->cb_choice->blockSignals(false);
        ui->sp_value->blockSignals(ui->sp_value->isHidden());
    } else {
        ui->dsp_value->blockSignals(false);
    }
}

void CTovoSoftMainWindow::show_in_editor(const CParameter &p)
{
    const int raw = p.value.load();
    editor_seen_value = raw;
    switch (editor_shape.kind) {
    case EditorShape::DIGITS: {
        const auto low = get_digits_from_hex(p.minimum);
        const auto high = get_digits_from_hex(p.maximum);
        const auto now = get_digits_from_hex(raw);
        for (int i = 0; i < 4; ++i) {
            QComboBox *box = cb_pv_list[i];
            const QSignalBlocker blocker(box);
            box->clear();
            for (int digit = low[i]; digit <= high[i]; ++digit)
                box->addItem(hex_digit(digit));
            // A value digit outside its list leaves that box without an entry, and nothing is
            // written until the user picks one there (write_hex_param_value).
            box->setCurrentIndex(now[i] >= low[i] && now[i] <= high[i] ? now[i] - low[i] : -1);
        }
        break;
    }
    case EditorShape::CHOICE:
        show_choice(raw);
        [[fallthrough]];
    case EditorShape::INTEGER:
        // A value outside the limits shows as the nearest limit; that is no edit.
        ui->sp_value->show_value(raw);
        break;
    case EditorShape::FIXED:
        ui->dsp_value->show_value(scaled(raw, editor_shape.dp));
        break;
    case EditorShape::NONE:
        break;
    }
}

void CTovoSoftMainWindow::show_choice(int raw)
{
    const QSignalBlocker blocker(ui->cb_choice);
    ui->cb_choice->setCurrentIndex(ui->cb_choice->findData(raw));
}

QWidget *CTovoSoftMainWindow::editor_of_current_row() const
{
    if (!editor_param || editor_param != current_param())
        return nullptr;
    switch (editor_shape.kind) {
    case EditorShape::INTEGER:
        return ui->sp_value;
    case EditorShape::FIXED:
        return ui->dsp_value;
    case EditorShape::DIGITS:
        return ui->cb_pv_thous;
    case EditorShape::CHOICE:
        return ui->cb_choice;
    case EditorShape::NONE:
        break;
    }
    return nullptr;
}

void CTovoSoftMainWindow::editors_follow_connection()
{
    // Online only an explicit commit reaches the drive; offline the project keeps what was typed.
    ui->sp_value->set_leaving_commits(!connected);
    ui->dsp_value->set_leaving_commits(!connected);
}

bool CTovoSoftMainWindow::editor_in_use() const
{
    switch (editor_shape.kind) {
    case EditorShape::DIGITS:
        return std::any_of(cb_pv_list.begin(), cb_pv_list.end(),
                           [](const QComboBox *box) { return box->view()->isVisible(); });
    case EditorShape::INTEGER:
        return ui->sp_value->is_typing();
    case EditorShape::FIXED:
        return ui->dsp_value->is_typing();
    case EditorShape::CHOICE:
        return ui->cb_choice->view()->isVisible() || ui->sp_value->is_typing();
    case EditorShape::NONE:
        break;
    }
    return false;
}

void CTovoSoftMainWindow::follow_polled_values()
{
    const ParamPtr p = current_param();
    if (!p || p != info_param || editor_in_use())
        return;
    // The drive may have started or stopped, or a decimal-place modifier changed: the editor that
    // fits now replaces the one shown.
    if (editor_shape_of(*p) != (editor_param ? editor_shape : EditorShape{})) {
        setup_selected_param_info(ui->tb_params->currentRow());
        return;
    }
    // A disconnect hid the reason with the editors; the next connection shows it again.
    if (!editor_param) {
        explain_no_editor(*p);
        return;
    }
    // Only a change of the polled value replaces what the editor shows: right after a commit the
    // drive has not reported the new value yet, and the editor keeps the user's.
    if (editor_param && editor_param->value.load() != editor_seen_value)
        show_in_editor(*editor_param);
}

void CTovoSoftMainWindow::retarget_editor()
{
    const ParamPtr p = current_param();
    if (p && p == info_param)
        setup_selected_param_info(ui->tb_params->currentRow());
    else
        disable_param_edit();
}

QString CTovoSoftMainWindow::editor_limits() const
{
    const CParameter &p = *editor_param;
    return tr("%1 … %2").arg(p._get_value_str(editor_shape.dp, p.minimum).trimmed(),
                             p._get_value_str(editor_shape.dp, p.maximum).trimmed());
}

void CTovoSoftMainWindow::explain_typed_value()
{
    // Beside the editor, where the user looks while typing; it stays after the Enter it explains.
    const auto explain = [this](const QString &refusal) {
        ui->lb_refusal->setText(refusal);
        ui->lb_refusal->setVisible(!refusal.isEmpty());
    };
    const bool number_box = editor_shape.kind == EditorShape::INTEGER || editor_shape.kind == EditorShape::CHOICE;
    if (!editor_param || (!number_box && editor_shape.kind != EditorShape::FIXED)) {
        explain(QString());
        return;
    }
    const bool integer = number_box;
    const std::optional<double> typed = integer ? ui->sp_value->typed_number() : ui->dsp_value->typed_number();
    const double minimum = integer ? ui->sp_value->minimum() : ui->dsp_value->minimum();
    const double maximum = integer ? ui->sp_value->maximum() : ui->dsp_value->maximum();
    if (!typed) {
        explain(QString());
        return;
    }
    const double steps = *typed * std::pow(10.0, editor_shape.dp);
    const bool too_many_places = std::abs(steps - std::round(steps)) > 1e-6;
    if (*typed < minimum || *typed > maximum)
        explain(tr("%1 is outside the limits %2 of %3: it will not be written.")
                    .arg(QLocale().toString(*typed), editor_limits(), editor_param->table_number()));
    else if (too_many_places && editor_shape.dp == 0)
        explain(tr("%1 is not a whole number: it will not be written.").arg(QLocale().toString(*typed)));
    else if (too_many_places)
        explain(tr("%1 has more than %2 decimal places: it will not be written.")
                    .arg(QLocale().toString(*typed))
                    .arg(editor_shape.dp));
    else
        explain(QString());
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
        if (!editor_param)
            return;
        apply_edit(editor_param, value);
        if (editor_shape.kind == EditorShape::CHOICE)
            show_choice(value);
    });
}

void CTovoSoftMainWindow::write_choice_value()
{
    run_guarded("write_choice_value", [&] {
        const QVariant chosen = ui->cb_choice->currentData();
        if (!editor_param || editor_shape.kind != EditorShape::CHOICE || !chosen.isValid())
            return;
        const int raw = chosen.toInt();
        apply_edit(editor_param, raw);
        ui->sp_value->show_value(raw);
    });
}

void CTovoSoftMainWindow::on_dsp_value_valueChanged(double value)
{
    run_guarded("on_dsp_value_valueChanged", [&] {
        // Scaled by the places the editor shows, which are the parameter's places when it was set
        // up: a decimal-place modifier that changed since must not rescale what the user typed.
        if (editor_param)
            apply_edit(editor_param, static_cast<int>(std::llround(value * std::pow(10.0, ui->dsp_value->decimals()))));
    });
}

void CTovoSoftMainWindow::write_hex_param_value()
{
    run_guarded("write_hex_param_value", [&] {
        if (!editor_param)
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
        apply_edit(editor_param, raw);
    });
}

void CTovoSoftMainWindow::forget_editor_value()
{
    editor_seen_value.reset();
}

void CTovoSoftMainWindow::apply_edit(const ParamPtr &param, int raw_value)
{
    // The drive or the project holds this value already: committing it again changes nothing.
    if (raw_value == param->value.load())
        return;
    if (connected) {
        // Only the connected drive is polled and written to; an editor of any other drive is a
        // fault of ours, and the value goes nowhere.
        if (!active_drive || param->drive() != active_drive)
            throw std::logic_error("the edited parameter " + param->table_number().toStdString()
                                   + " belongs to no connected drive; nothing was written");
        // The table follows once the drive reports the value on a later poll, and the project,
        // which holds the drive's values while connected, no longer matches its file.
        emit bg_write_param_signal(active_drive->address, param, raw_value, true);
        set_project_changed(true);
        return;
    }
    note_offline_edit(param);
    param->value = raw_value;
    set_project_changed(true);
    if (active_menu && param->parent == active_menu)
        setup_param_viewer(active_menu);
}
