#pragma once

#include <QString>

#include <vector>

class CDrive;

// Raw values of one menu, by parameter number, as a source (a project file, a drive's earlier
// database) holds them.
struct CMenuValues
{
    struct Value
    {
        int param;
        int value;
    };
    int menu = 0;
    // The menu's number as the table shows it ("F0"), for naming its parameters in a report.
    QString number_prefix;
    std::vector<Value> values;
};

// One parameter whose value did not come over from the source.
struct CValueMismatch
{
    enum Kind {
        // The source holds a value for a parameter the database does not have; the value is dropped.
        NOT_IN_DATABASE,
        // The database has a parameter the source holds no value for; it keeps its default.
        NOT_IN_SOURCE,
        // The source's value lies outside the parameter's limits; the parameter keeps its default.
        OUTSIDE_LIMITS,
    };
    Kind kind;
    QString drive;
    int menu;
    int param;
    // The parameter as the table numbers it, "F0.05".
    QString number;
    // Value texts with the parameter's decimal places and unit where the database knows them; a
    // raw number where it does not.
    QString value;
    QString default_value;
    QString minimum;
    QString maximum;
};

enum class LimitCheck { NONE, WITHIN_LIMITS };

// The values of every database menu of the drive (the status menu is not a setting).
std::vector<CMenuValues> values_of(const CDrive &drive);

// Puts the values into the drive's database menus, matched by parameter number within their menu:
// whatever does not match affects only that parameter. A menu of `values` the drive does not have
// counts as parameters not in the database; a database menu `values` does not name counts as
// parameters not in the source. With WITHIN_LIMITS a value outside its parameter's limits is not
// taken. Returns what did not come over, by menu and parameter number. Each menu is named at most
// once in `values`, each parameter at most once in its menu.
std::vector<CValueMismatch> put_values(CDrive &drive, const std::vector<CMenuValues> &values, LimitCheck check);
