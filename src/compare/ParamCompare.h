#pragma once

#include "ParamList.h"
#include "ParamSet.h"

#include <QString>

#include <optional>
#include <vector>

class CDrive;

// One parameter of two sets side by side. NOT_READ: a side's source has the parameter but could not
// give its value (a drive's read failed); that side's text says why. `record` is the drive's parameter of that number, empty
// for a parameter that the drive's database lacks (a record of a backup file, say); such a row
// is shown but can never be applied. The values are raw, as the drive stores them; each side's
// text is its number with that side's own decimal-place modifiers, shown_text() what people read
// (a named value as "2: AI1").
struct CParamRow
{
    enum Kind { SAME, DIFFERENT, ONLY_IN_A, ONLY_IN_B, NOT_READ };

    Kind kind = SAME;
    int menu_id = 0;
    int param = 0;
    ParamPtr record;
    QString number;
    QString name;
    QString unit;
    std::optional<int> a;
    std::optional<int> b;
    QString a_text;
    QString b_text;

    const std::optional<int> &value(bool from_b) const { return from_b ? b : a; }
    const QString &text(bool from_b) const { return from_b ? b_text : a_text; }
    // Empty for a side without a value.
    QString shown_text(bool from_b) const;
    // The name of a side's value; empty when the parameter has no named values or this one has none.
    QString choice_name(bool from_b) const;
};

// Both sets side by side, in menu and parameter order, every parameter that either holds (the
// same ones too, for the "all" view), except what the tree hides and what is never written:
// read-only parameters, status registers and the hidden menu. `layout` is the drive whose
// database names, units and decimal places are used.
std::vector<CParamRow> compare_sets(const CParamSet &a, const CParamSet &b, const CDrive &layout);

// How many values of `set` compare_sets() leaves out for `layout`.
int left_out_of(const CParamSet &set, const CDrive &layout);

struct CParamCounts
{
    int same = 0;
    int different = 0;
    int only_in_a = 0;
    int only_in_b = 0;
    int not_read = 0;
};
CParamCounts count_rows(const std::vector<CParamRow> &rows);
