#pragma once

#include "CommServer.h"
#include "ParamList.h"
#include "ParamSet.h"

#include <QString>

#include <optional>
#include <vector>

class CDrive;

// One parameter of two sets side by side. `record` is the drive's parameter of that number, empty
// for a parameter that the drive's database lacks (a record of a backup file, say); such a row
// is shown but can never be applied.
struct CParamRow
{
    enum Kind { SAME, DIFFERENT, ONLY_IN_A, ONLY_IN_B };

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
};

// Both sets side by side, in menu and parameter order, every parameter that either holds (the
// same ones too, for the "all" view). `layout` is the drive whose database names, units and
// decimal places (with its current modifiers) are used.
std::vector<CParamRow> compare_sets(const CParamSet &a, const CParamSet &b, const CDrive &layout);

struct CParamCounts
{
    int same = 0;
    int different = 0;
    int only_in_a = 0;
    int only_in_b = 0;
};
CParamCounts count_rows(const std::vector<CParamRow> &rows);

// What the user ticked, as values to apply: side B's values (`from_b`) or A's, of the ticked rows
// that have both a record and a value on that side. Rows the database lacks, and rows without a
// value on the side taken, are left out: nothing is applied that has no parameter to go to.
CCommServer::WritePlan apply_list(const std::vector<CParamRow> &rows, const std::vector<int> &ticked, bool from_b);

// Puts `plan` into the project's records; the caller marks the project changed.
void take_into_project(const CCommServer::WritePlan &plan);
