#pragma once

#include <QString>

#include <optional>
#include <vector>

// One parameter as the virtual drive serves it: where it lives and what the drive accepts.
struct SimParameter
{
    int menu_id = 0;
    int param = 0;
    int default_value = 0;
    int minimum = 0;
    int maximum = 0;
    bool is_signed = false;
    int access = 0;
    // Minimum and Maximum hold one limit per hexadecimal digit (bits 0..3 the lowest digit).
    bool multi_limit = false;
    // What a monitoring parameter shows is known by its name (the output frequency, say).
    QString english_name;
    int dp = 0;

    // The wire menu number (database ID + 1) in the high byte.
    int register_address() const { return ((menu_id + 1) << 8) | param; }
};

// Reads ParameterTable of a parameter database, read only. Throws std::runtime_error when the
// file is missing, cannot be queried, or holds a parameter that no register can address.
std::vector<SimParameter> load_sim_parameters(const QString &database_file);

// <root>/<type>/<type>_Parameters_V<nnnn>.db
QString sim_database_path(const QString &root, const QString &type, int version);

// The highest version found under <root>/<type>/, or -1.
int sim_latest_database_version(const QString &root, const QString &type);

// Where the drive reports its identity (the database's IdentityTable): wire register addresses,
// and the firmware's decimal places.
struct SimIdentity
{
    int product_register = -1;
    int firmware_register = -1;
    int firmware_dp = 0;
};

// Nothing for a database without an identity table. Throws std::runtime_error like
// load_sim_parameters, and when the table names a register that is no parameter of the database.
std::optional<SimIdentity> load_sim_identity(const QString &database_file);

// The raw register value of a firmware version written as the drive shows it ("1.10" with 2
// places is 110). Throws std::invalid_argument for text that is no such version.
int sim_firmware_raw(const QString &text, int dp);
