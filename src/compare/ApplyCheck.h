#pragma once

#include "CommServer.h"
#include "ParamCompare.h"
#include "Parameter.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

class CDrive;

// Ticked rows that failed a check at the moment of applying; nothing of the apply was written.
class CApplyRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether the values of one side of a compare may go to the other side, row by row, before any
// of them is written: a value must have a writable parameter to go to, fit its 16-bit register,
// lie within its limits, mean the same with the target's decimal places after the apply (a
// modifier applied with it counts), and, for the drive, be writable in the drive's run state now.
class CApplyCheck
{
    Q_DECLARE_TR_FUNCTIONS(CApplyCheck)

public:
    enum Target { DRIVE, PROJECT };

    // `from_b`: the values of side B go to side A (else A's to B). `source` and `target_now` are
    // the modifiers of the side taken and of the side written to.
    CApplyCheck(const CDrive &layout, const std::vector<CParamRow> &rows, bool from_b, Target target,
                DpModifiers source, DpModifiers target_now);

    // Why row `index` cannot be applied when the target has the modifiers `after` once applied;
    // empty when it can. A row without a difference is never offered and gets no reason.
    QString refusal(int index, const DpModifiers &after) const;
    // The target's modifiers once the ticked modifier rows are applied.
    DpModifiers modifiers_after(const std::vector<int> &ticked) const;
    // The ticked rows as values to write, all checked together. Throws CApplyRefused naming every
    // ticked row that fails (the run state may have changed since it was ticked).
    CCommServer::WritePlan plan(const std::vector<int> &ticked) const;
    // The shown parameters whose stored value stays but whose meaning changes because the apply of
    // `ticked` changes a modifier: those following it that are not among the ticked.
    QStringList rescaled(const std::vector<int> &ticked) const;

    // Which values were written, refused or not sent, by table number, for the user.
    static QString summary(const CCommServer::WriteOutcome &outcome);

private:
    bool is_modifier(const ParamPtr &record) const;

    const CDrive &layout;
    const std::vector<CParamRow> &rows;
    bool from_b;
    Target target;
    DpModifiers source;
    DpModifiers target_now;
};

// Puts `plan` into the project's records; the caller marks the project changed.
void take_into_project(const CCommServer::WritePlan &plan);
