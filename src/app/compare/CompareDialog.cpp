/*
 * Compares two parameter sets of a drive row by row and applies the ticked differences from one
 * side to the other. A compare fills set_a, set_b and compared, builds one check per possible
 * target, clears the ticks and redraws. Ticks are indices into compared, so they have to be
 * cleared whenever compared is replaced. A redraw ends in refresh_checks, which drops the ticks no
 * target takes, locks such rows and then sets the buttons. Applying plans the write from the
 * ticks, passes it to the window's callback, and then takes the target side again and compares
 * anew.
 */
#include "CompareDialog.h"

#include "ui_CompareDialog.h"

#include "Drive.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QSignalBlocker>
#include <QTimer>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int TICK_COLUMN = 0;
constexpr int CHECK_COLUMN = 6;
constexpr int RUN_STATE_WATCH_MS = 200;
// A table row is not an index into compared once a filter hides rows: the first row shown may be
// compared[7]. The tick cell carries the real index under this role.
constexpr int ROW_INDEX_ROLE = Qt::UserRole;
// The entries for other drives all carry OTHER_DRIVE as their ordinary data, so the position in
// others needs a role of its own.
constexpr int OTHER_DRIVE_ROLE = Qt::UserRole + 1;

// A drive's values are a moment's: the name says when they were read.
QString drive_read_label()
{
    return CCompareDialog::tr("Drive (read %1)").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

// Leaves out Qt::ItemIsEditable, which a new table item has by default, so a cell can be selected
// but not typed over.
QTableWidgetItem *text_item(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

CCompareDialog::CCompareDialog(QWidget *parent, CDrive &drive, bool online, std::vector<CDrive *> others,
                               Actions actions)
    : QDialog(parent)
    , ui(new Ui::CompareDialog)
    , drive(drive)
    , online(online)
    , others(std::move(others))
    , actions(std::move(actions))
{
    ui->setupUi(this);
    ui->lb_drive->setText(tr("%1 (%2, version %3, node %4)")
                              .arg(drive.name, drive.type)
                              .arg(drive.db_version)
                              .arg(drive.address));
    fill_sources(ui->cb_source_a);
    fill_sources(ui->cb_source_b);
    // DRIVE_READ is in the boxes only when online, so the preset has to follow the same condition.
    choose_sources(online ? DRIVE_READ : PROJECT, DEFAULTS);
    retranslate_filter();
    // Set before the signals below are connected, so that filling the box and choosing an entry do
    // not redraw the table; show_rows at the end does it once.
    ui->cb_filter->setCurrentIndex(DIFFERING);
    ui->tw_rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tw_rows->horizontalHeader()->setStretchLastSection(true);
    connect(ui->cb_filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { show_rows(); });
    connect(ui->le_search, &QLineEdit::textChanged, this, [this] { show_rows(); });
    // What is writable follows the drive's run state, which polling keeps up to date meanwhile.
    auto *run_state_watch = new QTimer(this);
    // Compares first, so that the checks are not made again at each timeout. refresh_checks stores
    // the state it worked with, which ends the difference until the next change.
    connect(run_state_watch, &QTimer::timeout, this, [this] {
        if (this->drive.run_state != checked_run_state)
            refresh_checks();
    });
    run_state_watch->start(RUN_STATE_WATCH_MS);
    // Only the user's own clicks are meant to arrive here. show_rows and refresh_checks change
    // items too, but block the table's signals while they do.
    connect(ui->tw_rows, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != TICK_COLUMN)
            return;
        const int index = item->data(ROW_INDEX_ROLE).toInt();
        if (item->checkState() == Qt::Checked)
            ticks.insert(index);
        else
            ticks.erase(index);
        refresh_checks();
    });
    show_rows();
}

CCompareDialog::~CCompareDialog() = default;

void CCompareDialog::retranslate_filter()
{
    // The entries stand in the order of Filter, because show_rows casts the box's index to it:
    // index 1 is DIFFERING, index 3 is ONLY_IN_B.
    ui->cb_filter->addItem(tr("All parameters"));
    ui->cb_filter->addItem(tr("Differing"));
    ui->cb_filter->addItem(tr("Only in A"));
    ui->cb_filter->addItem(tr("Only in B"));
}

void CCompareDialog::fill_sources(QComboBox *box)
{
    if (online)
        box->addItem(tr("Drive (read now)"), DRIVE_READ);
    box->addItem(tr("Project values"), PROJECT);
    box->addItem(tr("Database defaults"), DEFAULTS);
    box->addItem(tr("Backup file (*.par)…"), BACKUP_FILE);
    for (std::size_t i = 0; i < others.size(); ++i) {
        box->addItem(tr("Project values of %1").arg(others[i]->name), OTHER_DRIVE);
        // addItem sets only the ordinary data, so the position is added afterwards to the entry
        // just appended, at count() - 1.
        box->setItemData(box->count() - 1, int(i), OTHER_DRIVE_ROLE);
    }
}

// Both sources have to be among the offered entries. findData gives -1 for one that is missing,
// which leaves that box with nothing selected.
void CCompareDialog::choose_sources(Source a, Source b)
{
    ui->cb_source_a->setCurrentIndex(ui->cb_source_a->findData(a));
    ui->cb_source_b->setCurrentIndex(ui->cb_source_b->findData(b));
}

CCompareDialog::Source CCompareDialog::source_of(QComboBox *box) const
{
    return Source(box->currentData().toInt());
}

// Turns a box's choice into values. A cancel comes back as nullopt, a failure as an exception, so
// that the caller can end quietly on the first and the second gets reported.
std::optional<CParamSet> CCompareDialog::take_set(QComboBox *box)
{
    const QString label = box->currentText();
    switch (source_of(box)) {
    case DRIVE_READ: {
        const auto read = actions.read_drive();
        if (!read)
            return std::nullopt;
        return CParamSet::from_drive_read(*read, drive_read_label());
    }
    case PROJECT:
        return CParamSet::project_values(drive, label);
    case DEFAULTS:
        return CParamSet::defaults(drive, label);
    case BACKUP_FILE: {
        const QString path = actions.choose_backup_file();
        if (path.isEmpty())
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
        return CParamSet::from_backup(file, drive, QFileInfo(path).fileName());
    }
    case OTHER_DRIVE:
        // The box's second role picks the drive. at() throws on a position outside others instead
        // of reading past its end.
        return CParamSet::project_values(*others.at(std::size_t(box->currentData(OTHER_DRIVE_ROLE).toInt())), label);
    }
    throw std::logic_error("unknown compare source");
}

void CCompareDialog::on_pb_compare_clicked()
{
    guarded("on_pb_compare_clicked", [this] { compare(); });
}

void CCompareDialog::compare()
{
    set_a = take_set(ui->cb_source_a);
    // When side A was cancelled, B is not asked for, so the user who stopped a drive read does not
    // get a file dialog next.
    set_b = set_a ? take_set(ui->cb_source_b) : std::nullopt;
    if (!set_a || !set_b) {
        // A cancel of either side empties the whole comparison. The two sets are present or absent
        // together, and other_side_of relies on that by testing set_a alone.
        compared.clear();
        set_a.reset();
        set_b.reset();
    } else {
        // Remembers what was compared. The user may choose other sources afterwards without
        // comparing, and the buttons must still act on the rows in the table.
        compared_a = source_of(ui->cb_source_a);
        compared_b = source_of(ui->cb_source_b);
        compared = compare_sets(*set_a, *set_b, drive);
    }
    // The checks have to exist before show_rows, which ends in refresh_checks and asks them about
    // each shown row. The old ticks go as well, since their indices would now point at other rows.
    make_checks();
    ticks.clear();
    ui->lb_message->clear();
    name_sides();
    show_rows();
}

void CCompareDialog::name_sides()
{
    const auto header = [this](int column, const std::optional<CParamSet> &set, const QString &unnamed) {
        ui->tw_rows->horizontalHeaderItem(column)->setText(set ? set->name() : unnamed);
    };
    header(4, set_a, tr("Value A"));
    header(5, set_b, tr("Value B"));
    const auto button = [this](QPushButton *button, Source target, const QString &unnamed, const QString &named) {
        // With the drive as A and the project as B, the drive button names B, whose values would
        // be written, and the project button names A. Without a direction the button keeps its
        // plain text.
        const auto from_b = other_side_of(target);
        button->setText(from_b ? named.arg((*from_b ? set_b : set_a)->name()) : unnamed);
    };
    button(ui->pb_apply_to_drive, DRIVE_READ, tr("Apply to drive…"), tr("Write “%1” to the drive…"));
    button(ui->pb_take_into_project, PROJECT, tr("Take into project"), tr("Take “%1” into the project"));
}

// Builds a check for each target that one compared side stands for. A check left empty takes its
// target out of verdict and keeps its button disabled.
void CCompareDialog::make_checks()
{
    to_drive.reset();
    to_project.reset();
    // Must be called only with a direction from other_side_of: that guarantees both sets are
    // present, so they can be dereferenced. from_b names the side the values come from; the
    // opposite side supplies the modifiers of the place written to.
    const auto emplace = [this](std::optional<CApplyCheck> &check, CApplyCheck::Target target, bool from_b) {
        const CParamSet &source = from_b ? *set_b : *set_a;
        const CParamSet &written_to = from_b ? *set_a : *set_b;
        check.emplace(drive, compared, from_b, target, source.modifiers(drive), written_to.modifiers(drive));
    };
    // Writing to the drive needs more than a direction: the drive has to be online and the window
    // must have given no reason against it. The project needs the direction alone.
    if (const auto from_b = other_side_of(DRIVE_READ); from_b && online && actions.drive_write_refusal.isEmpty())
        emplace(to_drive, CApplyCheck::DRIVE, *from_b);
    if (const auto from_b = other_side_of(PROJECT))
        emplace(to_project, CApplyCheck::PROJECT, *from_b);
}

// A row is taken as soon as one target accepts it, while the note collects the reasons of those
// that refuse. If the drive refuses and the project accepts, the row can be ticked and its note
// reads "To the drive: " with the reason. The prefix appears only when both targets are on offer.
CCompareDialog::Verdict CCompareDialog::verdict(int index) const
{
    const std::vector<int> ticked = ticked_rows();
    Verdict verdict;
    QStringList reasons;
    const std::vector<std::pair<const std::optional<CApplyCheck> *, QString>> targets = {
        {&to_drive, tr("To the drive: ")}, {&to_project, tr("Into the project: ")}};
    const bool both = to_drive && to_project;
    for (const auto &target : targets) {
        const std::optional<CApplyCheck> &check = *target.first;
        if (!check)
            continue;
        // Judged with the modifiers as they would be after the present ticks, so the answer for
        // one row can change when another is ticked.
        const QString why = check->refusal(index, check->modifiers_after(ticked));
        verdict.taken = verdict.taken || why.isEmpty();
        if (!why.isEmpty())
            reasons.append(both ? target.second + why : why);
    }
    // Equal rows have nothing to apply: they are never taken and their note stays empty.
    verdict.taken = verdict.taken && compared[std::size_t(index)].kind != CParamRow::SAME;
    if (compared[std::size_t(index)].kind != CParamRow::SAME)
        verdict.note = reasons.isEmpty() ? tr("yes") : reasons.join(QLatin1Char('\n'));
    return verdict;
}

void CCompareDialog::refresh_checks()
{
    // Stored before the checks are made, so the watch timer compares against the state they were
    // made with.
    checked_run_state = drive.run_state;
    // Dropping a tick (of a modifier, say) changes the others' checks: again until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        // Each verdict reads ticks afresh, so a tick dropped earlier in the pass already counts.
        // The outer loop ends because a further pass needs at least one erased tick, and none are
        // added here.
        for (auto tick = ticks.begin(); tick != ticks.end();) {
            if (verdict(*tick).taken) {
                ++tick;
            } else {
                tick = ticks.erase(tick);
                changed = true;
            }
        }
    }
    // Changing flags, check state or text emits itemChanged, whose handler calls this method
    // again; without the blocker it would call itself.
    const QSignalBlocker blocker(ui->tw_rows);
    for (int r = 0; r < ui->tw_rows->rowCount(); ++r) {
        QTableWidgetItem *tick = ui->tw_rows->item(r, TICK_COLUMN);
        const int index = tick->data(ROW_INDEX_ROLE).toInt();
        const Verdict found = verdict(index);
        if (found.taken) {
            // tick_shown reads ItemIsUserCheckable to find the rows it may tick, so this flag has
            // to follow the verdict.
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            tick->setCheckState(ticks.count(index) > 0 ? Qt::Checked : Qt::Unchecked);
        } else {
            tick->setFlags(Qt::ItemIsEnabled);
            // An empty check state removes the box from the cell, whereas Qt::Unchecked would
            // still draw one.
            tick->setData(Qt::CheckStateRole, QVariant());
        }
        ui->tw_rows->item(r, CHECK_COLUMN)->setText(found.note);
        ui->tw_rows->item(r, CHECK_COLUMN)->setToolTip(found.note);
    }
    update_buttons();
}

// Rebuilds the table from compared for the current filter and search. It leaves ticks alone, so a
// ticked row gets its mark back when it is shown again.
void CCompareDialog::show_rows()
{
    const Filter filter = Filter(ui->cb_filter->currentIndex());
    const QString search = ui->le_search->text().trimmed();
    const QSignalBlocker blocker(ui->tw_rows);
    ui->tw_rows->setRowCount(0);
    int shown = 0;
    for (std::size_t i = 0; i < compared.size(); ++i) {
        const CParamRow &row = compared[i];
        const bool kind_fits = filter == ALL || (filter == DIFFERING && row.kind != CParamRow::SAME)
                               || (filter == ONLY_IN_A && row.kind == CParamRow::ONLY_IN_A)
                               || (filter == ONLY_IN_B && row.kind == CParamRow::ONLY_IN_B);
        // The search is trimmed and matches any part of the number or the name without regard to
        // case; an empty search lets every row of the right kind through.
        if (!kind_fits || !(search.isEmpty() || row.number.contains(search, Qt::CaseInsensitive)
                            || row.name.contains(search, Qt::CaseInsensitive)))
            continue;
        ui->tw_rows->insertRow(shown);
        // Starts locked and without a box. refresh_checks at the end gives it one if the row can
        // be applied.
        auto *tick = new QTableWidgetItem;
        tick->setData(ROW_INDEX_ROLE, int(i));
        tick->setFlags(Qt::ItemIsEnabled);
        ui->tw_rows->setItem(shown, TICK_COLUMN, tick);
        ui->tw_rows->setItem(shown, 1, text_item(row.number));
        ui->tw_rows->setItem(shown, 2, text_item(row.name));
        ui->tw_rows->setItem(shown, 3, text_item(row.unit));
        // A side without a value says why when it knows (a value not read).
        const auto side_text = [&row](bool b) {
            const std::optional<int> &value = row.value(b);
            const QString &text = b ? row.b_text : row.a_text;
            return value ? row.shown_text(b) : text.isEmpty() ? tr("(none)") : text;
        };
        ui->tw_rows->setItem(shown, 4, text_item(side_text(false)));
        ui->tw_rows->setItem(shown, 5, text_item(side_text(true)));
        ui->tw_rows->setItem(shown, CHECK_COLUMN, text_item(QString()));
        ++shown;
    }
    // Counted over all compared rows, not just the shown ones, so the figures do not move with the
    // filter; only the first number does.
    const CParamCounts counts = count_rows(compared);
    QString text = tr("Shown %1 of %2; differing %3, only in A %4, only in B %5")
                       .arg(shown)
                       .arg(int(compared.size()))
                       .arg(counts.different)
                       .arg(counts.only_in_a)
                       .arg(counts.only_in_b);
    if (counts.not_read > 0)
        text += tr("; %n not read", nullptr, counts.not_read);
    const int left_out = (set_a ? left_out_of(*set_a, drive) : 0) + (set_b ? left_out_of(*set_b, drive) : 0);
    if (left_out > 0)
        text += tr("; %n value(s) of read-only, status or hidden parameters not compared", nullptr, left_out);
    ui->lb_counts->setText(text);
    // Has to come after the rows are built, since it fills their tick and check columns from the
    // stored indices.
    refresh_checks();
}

// The set yields the indices in ascending order and without duplicates, so the checks see the rows
// in the order of compared.
std::vector<int> CCompareDialog::ticked_rows() const
{
    return std::vector<int>(ticks.begin(), ticks.end());
}

// Gives the side the values come from, which is the one opposite the target. With A as PROJECT and
// B as DEFAULTS, the target PROJECT gives true: B's values go into the project. Two sources of the
// same kind have no direction, so nothing can be applied between them.
std::optional<bool> CCompareDialog::other_side_of(Source target) const
{
    if (!set_a || compared_a == compared_b)
        return std::nullopt;
    if (compared_a == target)
        return true;
    if (compared_b == target)
        return false;
    return std::nullopt;
}

void CCompareDialog::update_buttons()
{
    const std::vector<int> ticked = ticked_rows();
    // A button is offered only when its target takes every ticked row.
    const auto takes_all = [&ticked](const std::optional<CApplyCheck> &check) {
        // all_of is true for an empty range, so without this test a button would be enabled with
        // nothing ticked.
        if (!check || ticked.empty())
            return false;
        const DpModifiers after = check->modifiers_after(ticked);
        // Stricter than verdict, which is content with one target: a ticked row that only the
        // project takes disables the drive button.
        return std::all_of(ticked.begin(), ticked.end(),
                           [&](int index) { return check->refusal(index, after).isEmpty(); });
    };
    ui->pb_apply_to_drive->setEnabled(takes_all(to_drive));
    ui->pb_apply_to_drive->setToolTip(actions.drive_write_refusal);
    ui->pb_take_into_project->setEnabled(takes_all(to_project));
}

void CCompareDialog::tick_shown()
{
    // A ticked modifier can make rows that follow it applicable: tick those too.
    for (std::size_t before = std::size_t(-1); before != ticks.size();) {
        before = ticks.size();
        for (int r = 0; r < ui->tw_rows->rowCount(); ++r) {
            const QTableWidgetItem *tick = ui->tw_rows->item(r, TICK_COLUMN);
            if (tick->flags() & Qt::ItemIsUserCheckable)
                ticks.insert(tick->data(ROW_INDEX_ROLE).toInt());
        }
        refresh_checks();
    }
}

void CCompareDialog::on_pb_tick_shown_clicked()
{
    tick_shown();
}

void CCompareDialog::on_pb_untick_clicked()
{
    // Unlike ticking, this also reaches the rows that the filter or the search hides.
    ticks.clear();
    refresh_checks();
}

void CCompareDialog::guarded(const char *where, const std::function<void()> &body)
{
    run_reported(where, body, actions.show_error);
}

void CCompareDialog::apply(const std::optional<CApplyCheck> &check, Source target, const Actions::Apply &write)
{
    const auto from_b = other_side_of(target);
    // A direction alone is not enough: when writing to the drive is refused, other_side_of still
    // gives a side but there is no check.
    if (!check || !from_b)
        return;
    const std::vector<int> ticked = ticked_rows();
    CCommServer::WritePlan plan;
    try {
        plan = check->plan(ticked);
    } catch (const CApplyRefused &e) {
        // Something changed since the ticks (the drive started, say): nothing is written.
        ui->lb_message->setText(tr("Nothing was applied; these ticked values cannot be applied now:\n%1")
                                    .arg(QString::fromStdString(e.what())));
        // Drops the ticks that no target takes any more and shows the reasons in their rows.
        refresh_checks();
        return;
    }
    // When the user declines, the ticks and the table stay, so the same selection can be tried
    // again.
    if (!write(plan, check->rescaled(ticked), (*from_b ? set_b : set_a)->name()))
        return;
    ui->lb_message->clear();
    // The target side shows what it holds now, not what it held before (a refused write stays a
    // difference). A cancelled drive read leaves the table as it was.
    std::optional<CParamSet> &target_side = *from_b ? set_a : set_b;
    if (target == DRIVE_READ) {
        const auto read = actions.read_drive();
        if (!read)
            return;
        target_side = CParamSet::from_drive_read(*read, drive_read_label());
    } else {
        // The side keeps the name it was compared under, while its values are taken again from the
        // project.
        target_side = CParamSet::project_values(drive, target_side->name());
    }
    compared = compare_sets(*set_a, *set_b, drive);
    // The check parameter refers to to_drive or to_project, which this call rebuilds, so it must
    // not be used from here on.
    make_checks();
    ticks.clear();
    name_sides();
    show_rows();
}

void CCompareDialog::on_pb_apply_to_drive_clicked()
{
    guarded("on_pb_apply_to_drive_clicked", [this] { apply(to_drive, DRIVE_READ, actions.write_to_drive); });
}

void CCompareDialog::on_pb_take_into_project_clicked()
{
    guarded("on_pb_take_into_project_clicked", [this] { apply(to_project, PROJECT, actions.take_into_project); });
}
