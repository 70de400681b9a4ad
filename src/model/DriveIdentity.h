#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// What a drive reports about itself: raw register values (firmware 110 is "1.10").
struct DriveIdentity
{
    int product = 0;
    int firmware = 0;

    friend bool operator==(const DriveIdentity &a, const DriveIdentity &b)
    {
        return a.product == b.product && a.firmware == b.firmware;
    }
    friend bool operator!=(const DriveIdentity &a, const DriveIdentity &b) { return !(a == b); }
};

// Register addresses of the identity as on the wire (wire menu byte high, parameter number low, as
// CParameter::register_address gives: Fd.09 is 0x0E09), and the firmware's decimal places.
struct IdentityRegisters
{
    int product = 0;
    int firmware = 0;
    int firmware_dp = 0;

    friend bool operator==(const IdentityRegisters &a, const IdentityRegisters &b)
    {
        return a.product == b.product && a.firmware == b.firmware && a.firmware_dp == b.firmware_dp;
    }
    friend bool operator!=(const IdentityRegisters &a, const IdentityRegisters &b) { return !(a == b); }
};

// Which drives a database fits, from its IdentityTable: the identity registers and, per role, the
// raw values it serves (any of the ranges).
class CIdentityRule
{
public:
    using Range = std::pair<int, int>;

    // Nothing when the database has no identity table (identity "not checked"); throws
    // std::runtime_error when the table is there but broken or the file cannot be read.
    static std::optional<CIdentityRule> read(const QString &db_path);

    const IdentityRegisters &registers() const;
    bool fits(const DriveIdentity &identity) const;

    const std::vector<Range> &products() const;
    const std::vector<Range> &firmwares() const;

private:
    IdentityRegisters identity_registers;
    std::vector<Range> product_ranges;
    std::vector<Range> firmware_ranges;
};

// "1.10" from 110 with 2 places.
QString firmware_text(int raw, int dp);

struct DatabaseChoice
{
    QString type;
    int version = 0;

    friend bool operator==(const DatabaseChoice &a, const DatabaseChoice &b)
    {
        return a.type == b.type && a.version == b.version;
    }
};

// Every installed database (under the database root, see DriveDatabase.h) whose rule fits,
// newest version first. A database without an identity table never fits: its fit is unknown.
// Throws std::runtime_error when the root cannot be listed or a database's table is broken.
std::vector<DatabaseChoice> databases_fitting(const QString &root, const DriveIdentity &identity);

// The identity registers to read when no database is chosen yet (scan, tovoctl without
// --type): those the installed databases' tables name; nothing when none has a table. Throws
// std::runtime_error when two databases name different registers, or as databases_fitting does.
std::optional<IdentityRegisters> family_identity_registers(const QString &root);
