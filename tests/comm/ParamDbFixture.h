#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A small parameter database with the schema of the real ones (MenuTable, ParameterTable,
// UnitTable, AccessTable), so that tests never depend on the shipped databases.
struct FixtureChoice
{
    int value = 0;
    QString en_name;
    QString cn_name;
};

struct FixtureParameter
{
    int menu = 0;
    int param = 0;
    QString en_name;
    QString cn_name;
    int default_value = 0;
    int minimum = 0;
    int maximum = 0;
    int dp = 0;
    bool freq_dp = false;
    bool accdec_dp = false;
    bool is_signed = false;
    int access = 0;
    bool multi_limit = false;
    int unit = 0;
    QString en_description;
    QString cn_description;
    // Named values: the database gets a ChoiceTable only when some parameter has any.
    std::vector<FixtureChoice> choices;
};

struct FixtureMenu
{
    int id = 0;
    QString id_map;
    QString en_name;
    QString cn_name;
};

// Three menus; parameters of every kind the records know:
//   0.05 frequency, 0..5000 (dp 2), default 1000     0.06 signed -100..100, default -5
//   0.07 read only (access 2), default 75           1.00 access 1, 0..3
//   1.02 hexadecimal digits, per-digit limits 0x0000..0x2131, default 0x0101
//   1.03 unsigned 0..65535, default 65535            2.10 acc/dec time
//   2.27 and 2.28 the decimal-place modifiers (0..1)
std::vector<FixtureMenu> fixture_menus();
std::vector<FixtureParameter> fixture_parameters();
QStringList fixture_units();

// Writes the database file and returns its path. Throws std::runtime_error on failure.
QString write_param_db(const QString &path, const std::vector<FixtureMenu> &menus = fixture_menus(),
                       const std::vector<FixtureParameter> &parameters = fixture_parameters(),
                       const QStringList &units = fixture_units());
