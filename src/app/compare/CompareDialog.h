#pragma once

#include "ApplyCheck.h"
#include "CommServer.h"
#include "ParamCompare.h"
#include "ParamSet.h"
#include "ReportedCommand.h"

#include <QDialog>
#include <QScopedPointer>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class CDrive;
class QComboBox;

namespace Ui {
class CompareDialog;
}

// Two parameter sets of one drive side by side, with filters, search, counts and the ticked
// differences applied to the drive or taken into the project. Everything that reaches the line,
// a file dialog or the project goes through the window's `Actions`.
class CCompareDialog : public QDialog
{
    Q_OBJECT

public:
    struct Actions
    {
        // The full online read of the drive; nullopt when the user cancelled it.
        std::function<std::optional<CCommServer::ReadOutcome>()> read_drive;
        // A backup file to compare with; empty when the user chose none.
        std::function<QString()> choose_backup_file;
        // Confirms with the user (naming `source`, the compared side whose values these are, and
        // `rescaled`, the parameters whose meaning a changed modifier changes) and writes; the
        // window shows which values were written. False when nothing was written (the user declined).
        using Apply = std::function<bool(const CCommServer::WritePlan &, const QStringList &rescaled, const QString &source)>;
        Apply write_to_drive;
        // The same for the project; false when the user declined.
        Apply take_into_project;
        // Shows an error that ended a command of the dialog, as the window shows its own.
        ErrorReport show_error;
        // Why nothing may be written to the drive although it is connected (it does not fit the
        // project's database); empty when writes may go.
        QString drive_write_refusal;
    };

    enum Source { DRIVE_READ, PROJECT, DEFAULTS, BACKUP_FILE, OTHER_DRIVE };
    enum Filter { ALL, DIFFERING, ONLY_IN_A, ONLY_IN_B };

    // `online`: the drive is the connected active one, so it can be read and written. `others`:
    // the project's other drives of the same type and version.
    CCompareDialog(QWidget *parent, CDrive &drive, bool online, std::vector<CDrive *> others, Actions actions);
    ~CCompareDialog() override;

    // Chooses the two sources by kind (for OTHER_DRIVE the first other drive) without comparing.
    void choose_sources(Source a, Source b);
    const std::vector<CParamRow> &rows() const { return compared; }

private slots:
    void on_pb_compare_clicked();
    void on_pb_apply_to_drive_clicked();
    void on_pb_take_into_project_clicked();
    void on_pb_tick_shown_clicked();
    void on_pb_untick_clicked();

private:
    void compare();
    void guarded(const char *where, const std::function<void()> &body);
    void tick_shown();
    void fill_sources(QComboBox *box);
    // nullopt when the user cancelled (the drive read, or the file dialog).
    std::optional<CParamSet> take_set(QComboBox *box);
    // The compared sides' names on the value columns and on the buttons that apply one to the other.
    void name_sides();
    Source source_of(QComboBox *box) const;
    void show_rows();
    void update_buttons();
    // The checks of each target the compared sources offer; rebuilt after every compare.
    void make_checks();
    // Whether some offered target takes row `index` with the ticks as they are, and the note that
    // says so or why not.
    struct Verdict
    {
        bool taken = false;
        QString note;
    };
    Verdict verdict(int index) const;
    // Drops the ticks no offered target takes and locks such shown rows, with the reasons; again
    // after every tick, since a ticked modifier changes what the other rows mean.
    void refresh_checks();
    // Applies the ticked rows to `target` through `apply`, after the checks.
    void apply(const std::optional<CApplyCheck> &check, Source target, const Actions::Apply &write);
    std::vector<int> ticked_rows() const;
    // The side (B when true) whose values go to `target`; nullopt when neither side is `target`.
    std::optional<bool> other_side_of(Source target) const;
    void retranslate_filter();

    const QScopedPointer<Ui::CompareDialog> ui;
    CDrive &drive;
    bool online;
    std::vector<CDrive *> others;
    Actions actions;
    std::optional<CParamSet> set_a;
    std::optional<CParamSet> set_b;
    Source compared_a = PROJECT;
    Source compared_b = PROJECT;
    std::vector<CParamRow> compared;
    std::optional<CApplyCheck> to_drive;
    std::optional<CApplyCheck> to_project;
    // Indices into `compared`: ticks stay while the filter or the search hides their rows.
    std::set<int> ticks;
    // The run state the shown checks were made with.
    int checked_run_state = -1;
};
