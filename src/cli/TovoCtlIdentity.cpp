/*
 * Reads the product and firmware registers of a node and matches them against the installed
 * parameter databases, so that a command works with a database that fits or stops before it
 * writes. With a database given, identified_drive only prepares the drive and check_identity
 * compares it once the line is open; without one, identified_drive opens the line itself and takes
 * the first fitting database. Callers therefore go through identified_drive, open_line and
 * check_identity in that order. The outcome is kept in node_identity, which tells check_identity
 * that the work is done and is what identity_json prints. cmd_identify does its own reading and
 * leaves node_identity unset.
 */
#include "TovoCtl.h"

#include "CliDrives.h"
#include "CliFailure.h"
#include "CliLink.h"
#include "Drive.h"
#include "DriveDatabase.h"
#include "IdentityRead.h"

#include <QDir>
#include <QJsonArray>

namespace {

QString database_name(const QString &type, int version)
{
    return QStringLiteral("%1 V%2").arg(type).arg(version);
}

// `value` formats each bound, so the same code serves plain product numbers and firmware numbers
// with decimal places. A range whose ends are equal shows as one value: {1,1} and {3,5} give "1,
// 3–5".
QString ranges_text(const std::vector<CIdentityRule::Range> &ranges, const std::function<QString(int)> &value)
{
    QStringList texts;
    for (const CIdentityRule::Range &range : ranges)
        texts << (range.first == range.second ? value(range.first)
                                              : QStringLiteral("%1–%2").arg(value(range.first), value(range.second)));
    return texts.join(QStringLiteral(", "));
}

} // namespace

QString CTovoCtl::db_root() const
{
    return run_folder + QStringLiteral("/DBFiles/");
}

bool CTovoCtl::database_given() const
{
    // One of the three is enough: --db-version alone also keeps the identity from choosing the
    // database.
    return parser.isSet(QStringLiteral("project")) || parser.isSet(QStringLiteral("type"))
        || parser.isSet(QStringLiteral("db-version"));
}

std::optional<CIdentityRule> CTovoCtl::identity_rule(const QString &type, int version) const
{
    // An empty result means that the database names no identity, which callers treat as "not
    // checked" and not as an error. A file that cannot be read as a rule ends the command, with
    // the path in the message.
    const QString path = db_file_path(db_root(), type, version);
    try {
        return CIdentityRule::read(path);
    } catch (const std::runtime_error &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("The parameter database %1 is broken: %2")
                                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
}

QString CTovoCtl::identity_text(const DriveIdentity &identity, int firmware_dp) const
{
    return tr("product %1, firmware %2").arg(identity.product).arg(firmware_text(identity.firmware, firmware_dp));
}

std::optional<DriveIdentity> CTovoCtl::read_node_identity(int node, const IdentityRegisters &registers)
{
    // The registers are read one by one over the link, so the line must be open before this is
    // called.
    const IdentityReading reading =
        read_identity([this, node](int reg) { return link->read_register(node, reg); }, registers);
    if (reading.status == CCommInterface::STATUS_OK)
        return reading.identity;
    // Only silence throws. The empty result below then counts as an identity that fits no
    // database: identified_drive finds no candidates and check_identity sees a mismatch.
    if (CCliLink::exit_code_of(reading.status) == CliExit::NO_REPLY)
        throw silent_node(node);
    return std::nullopt;
}

CDrive &CTovoCtl::identified_drive(int node)
{
    // node_identity stays unset on this path, which is what makes the later check_identity read
    // the node and compare.
    if (database_given())
        return prepare_drive(node);

    std::optional<IdentityRegisters> registers;
    std::vector<DatabaseChoice> fitting;
    try {
        // The databases say which registers hold the identity, so they are searched before the
        // port is touched; a broken one fails the command with the line still closed.
        registers = family_identity_registers(db_root());
    } catch (const std::runtime_error &e) {
        throw CCliFailure(CliExit::FILE_ERROR, QString::fromUtf8(e.what()));
    }
    if (!registers) {
        // Databases that name no identity: the default type, as before there was an identity.
        CDrive &drive = drives->from_database(DEFAULT_TYPE, -1, node);
        apply_port_options(false);
        // Marked as not checked, so check_identity returns at once. The line is still closed here,
        // and the caller opens it.
        node_identity = NodeIdentity{false, std::nullopt, 0, false, database_name(drive.type, drive.db_version)};
        return drive;
    }
    // No project can be in play here, since database_given() was false, so the port settings come
    // from the options without one.
    apply_port_options(false);
    // The identity has to be read before a database can be chosen, so the line opens earlier than
    // on the other paths. The caller's own open_line afterwards changes nothing.
    open_line(node);
    const std::optional<DriveIdentity> identity = read_node_identity(node, *registers);
    // A drive that refused the reads skips the search and leaves `fitting` empty, so it is handled
    // below like a drive that no database fits.
    if (identity) {
        try {
            fitting = databases_fitting(db_root(), *identity);
        } catch (const std::runtime_error &e) {
            throw CCliFailure(CliExit::FILE_ERROR, QString::fromUtf8(e.what()));
        }
    }
    const QString reported = identity ? identity_text(*identity, registers->firmware_dp)
                                      : tr("no identity (the drive refused the reads)");
    if (fitting.empty()) {
        if (!parser.isSet(QStringLiteral("ignore-identity")))
            throw CCliFailure(CliExit::IDENTITY,
                              tr("Node %1 reports %2; no installed parameter database fits it. Nothing was written. "
                                 "Give --type and --db-version with --ignore-identity to use a database all the same.")
                                  .arg(node)
                                  .arg(reported));
        // Version -1 asks for the newest database of the type; the version really loaded is then
        // taken from the drive for the message and for node_identity.
        CDrive &drive = drives->from_database(DEFAULT_TYPE, -1, node);
        report(tr("Node %1 reports %2; no installed parameter database fits it. Using %3 (--ignore-identity).")
                   .arg(node)
                   .arg(reported, database_name(drive.type, drive.db_version)));
        // Recorded as checked but not fitting. check_identity then returns early, so the mismatch
        // is neither reported twice nor refused after --ignore-identity let it pass.
        node_identity = NodeIdentity{true, identity, registers->firmware_dp, false,
                                     database_name(drive.type, drive.db_version)};
        return drive;
    }
    // The choice rests on the order databases_fitting returns: its first entry has to be the
    // newest, or an older database would be used without notice.
    const DatabaseChoice &chosen = fitting.front();
    CDrive &drive = drives->from_database(chosen.type, chosen.version, node);
    report(tr("Node %1 reports %2: using the database %3.")
               .arg(node)
               .arg(reported, database_name(chosen.type, chosen.version)));
    node_identity = NodeIdentity{true, identity, registers->firmware_dp, true, database_name(chosen.type, chosen.version)};
    return drive;
}

void CTovoCtl::check_identity(CDrive &drive, bool refuse)
{
    // Already settled by identified_drive or by an earlier call: a second call neither reads the
    // node again nor repeats the messages.
    if (node_identity)
        return;
    const QString database = database_name(drive.type, drive.db_version);
    const std::optional<CIdentityRule> rule = identity_rule(drive.type, drive.db_version);
    // Without a rule there is nothing to compare, so even a refusing caller goes on. Only such a
    // caller is told so; the others find it as "checked": false in the JSON.
    if (!rule) {
        node_identity = NodeIdentity{false, std::nullopt, 0, false, database};
        if (refuse)
            report(tr("The database %1 names no identity registers: identity not checked.").arg(database));
        return;
    }
    const int dp = rule->registers().firmware_dp;
    // A silent node throws from here, and node_identity then stays unset.
    const std::optional<DriveIdentity> identity = read_node_identity(drive.address, rule->registers());
    const bool fits = identity && rule->fits(*identity);
    // Set before any throw below, because the failure carries identity_json(), which reads it.
    node_identity = NodeIdentity{true, identity, dp, fits, database};
    if (fits)
        return;
    const QString served = tr("product %1, firmware %2")
                               .arg(ranges_text(rule->products(), [](int v) { return QString::number(v); }),
                                    ranges_text(rule->firmwares(), [dp](int v) { return firmware_text(v, dp); }));
    const QString mismatch =
        tr("Node %1 reports %2, but the database %3 is for %4.")
            .arg(drive.address)
            .arg(identity ? identity_text(*identity, dp) : tr("no identity (the drive refused the reads)"), database,
                 served);
    // A caller that does not refuse only gets a warning: its values are still shown, though
    // perhaps under the wrong names or units.
    if (!refuse) {
        report(mismatch + QLatin1Char(' ') + tr("Names, units and limits may not be this drive's."));
        return;
    }
    if (!parser.isSet(QStringLiteral("ignore-identity")))
        throw CCliFailure(CliExit::IDENTITY,
                          mismatch + QLatin1Char(' ')
                              + tr("Nothing was written. \"tovoctl identify %1\" names the database that fits; "
                                   "--ignore-identity goes on all the same.")
                                    .arg(drive.address))
            .with(QJsonObject{{QStringLiteral("node"), drive.address}, {QStringLiteral("identity"), identity_json()}});
    report(mismatch + QLatin1Char(' ') + tr("Going on all the same (--ignore-identity)."));
}

QJsonObject CTovoCtl::identity_json() const
{
    // An empty object means that no identity was looked at yet. An unchecked one gives just
    // "checked" and "database", without "fits", so that it cannot be taken for a mismatch.
    if (!node_identity)
        return {};
    QJsonObject object{{QStringLiteral("checked"), node_identity->checked},
                       {QStringLiteral("database"), node_identity->database}};
    if (!node_identity->checked)
        return object;
    object.insert(QStringLiteral("fits"), node_identity->fits);
    // A drive that refused the reads has "fits": false but no product or firmware, which sets it
    // apart from one that reported an identity of another type.
    if (node_identity->identity) {
        object.insert(QStringLiteral("product"), node_identity->identity->product);
        object.insert(QStringLiteral("firmware"),
                      firmware_text(node_identity->identity->firmware, node_identity->firmware_dp));
        object.insert(QStringLiteral("firmware_raw"), node_identity->identity->firmware);
    }
    return object;
}

void CTovoCtl::cmd_identify(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    std::optional<IdentityRegisters> registers;
    std::optional<CIdentityRule> given_rule;
    QString given;
    if (database_given()) {
        // Only the type, the version and the port settings are wanted from the drive; the identity
        // is read below, whether or not the given database fits.
        const CDrive &drive = prepare_drive(node);
        given = database_name(drive.type, drive.db_version);
        given_rule = identity_rule(drive.type, drive.db_version);
        if (given_rule)
            registers = given_rule->registers();
    } else {
        apply_port_options(false);
    }
    try {
        // The given database's own registers come first. The ones the installed databases share
        // are looked up when no database was given or the given one names none.
        if (!registers)
            registers = family_identity_registers(db_root());
    } catch (const std::runtime_error &e) {
        throw CCliFailure(CliExit::FILE_ERROR, QString::fromUtf8(e.what()));
    }
    if (!registers)
        throw CCliFailure(CliExit::FILE_ERROR,
                          tr("No installed parameter database names identity registers: identity not checked."));
    open_line(node);
    const IdentityReading reading =
        read_identity([this, node](int reg) { return link->read_register(node, reg); }, *registers);
    // Here a refusal is a failure, unlike in read_node_identity, because the identity is the whole
    // result of the command.
    if (reading.status != CCommInterface::STATUS_OK) {
        if (CCliLink::exit_code_of(reading.status) == CliExit::NO_REPLY)
            throw silent_node(node);
        throw CCliFailure(CliExit::REFUSED,
                          tr("Node %1 refused the identity reads (%2): it does not report an identity there.")
                              .arg(node)
                              .arg(link->refusal(node, reading.status)));
    }
    std::vector<DatabaseChoice> fitting;
    try {
        // An empty list is a valid answer: the command still prints what the node reported and
        // ends without a failure.
        fitting = databases_fitting(db_root(), reading.identity);
    } catch (const std::runtime_error &e) {
        throw CCliFailure(CliExit::FILE_ERROR, QString::fromUtf8(e.what()));
    }
    const QString firmware = firmware_text(reading.identity.firmware, registers->firmware_dp);
    // The type comes from the first fitting database, while the full list is printed as well. An
    // empty type becomes null in JSON and "unknown type" in text.
    const QString type = fitting.empty() ? QString() : fitting.front().type;
    if (json) {
        QJsonArray databases;
        for (const DatabaseChoice &choice : fitting)
            databases.append(QJsonObject{{QStringLiteral("type"), choice.type}, {QStringLiteral("version"), choice.version}});
        QJsonObject object{{QStringLiteral("node"), node},
                           {QStringLiteral("type"), type.isEmpty() ? QJsonValue() : QJsonValue(type)},
                           {QStringLiteral("product"), reading.identity.product},
                           {QStringLiteral("firmware"), firmware},
                           {QStringLiteral("firmware_raw"), reading.identity.firmware},
                           {QStringLiteral("databases"), databases}};
        // "checked" tells a database without an identity rule from one that does not fit, since
        // "fits" is false for both.
        if (!given.isEmpty())
            object.insert(QStringLiteral("given"),
                          QJsonObject{{QStringLiteral("database"), given},
                                      {QStringLiteral("checked"), bool(given_rule)},
                                      {QStringLiteral("fits"), given_rule && given_rule->fits(reading.identity)}});
        print_json(object);
        return;
    }
    print(tr("Node %1: %2, product %3, firmware %4")
              .arg(node)
              .arg(type.isEmpty() ? tr("unknown type") : type)
              .arg(reading.identity.product)
              .arg(firmware));
    QStringList names;
    for (const DatabaseChoice &choice : fitting)
        names << database_name(choice.type, choice.version);
    print(names.isEmpty() ? tr("Database: no installed database fits.") : tr("Database: %1").arg(names.join(QStringLiteral(", "))));
    // The rule is tested for presence first, because the second condition dereferences it.
    if (!given.isEmpty())
        print(!given_rule ? tr("%1: identity not checked (no identity table).").arg(given)
              : given_rule->fits(reading.identity) ? tr("%1: fits.").arg(given)
                                                   : tr("%1: does not fit.").arg(given));
}
