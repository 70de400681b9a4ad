#pragma once

#include "BackupFile.h"
#include "BusScan.h"
#include "CommServer.h"
#include "DriveIdentity.h"
#include "ParamList.h"
#include "ParamSet.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CCliDrives;
class CCliFailure;
class CCliLink;
class CCliPort;
class CDrive;
class QFile;
class QTextStream;

// The command line of TovoSoft: parses one command with its options, carries it out against the
// drives on a serial line and prints what it found, for people or (--json) for machines. run()
// returns the exit status (CliExit); it never ends the process itself, so that tests run it
// in-process as well.
class CTovoCtl : public QObject
{
    Q_OBJECT

public:
    // `run_folder` holds DBFiles/; `language` names the database columns to show ("zh_CN", "En").
    CTovoCtl(QTextStream &out, QTextStream &err, QString run_folder, QString language);
    ~CTovoCtl() override;

    // `arguments` as main() gets them, the program's name first.
    int run(const QStringList &arguments);

private:
    // The type whose newest database serves when nothing else says which.
    static inline const QString DEFAULT_TYPE = QStringLiteral("Tovo200");

    struct Command
    {
        QString name;
        QString syntax;
        // One line, for the command list.
        QString brief;
        QString summary;
        QStringList examples;
        int least_arguments;
        // -1: any number.
        int most_arguments;
        void (CTovoCtl::*handler)(const QStringList &arguments);
    };

    struct Option
    {
        QCommandLineOption option;
        // The commands the option is for; none: every command (a global option).
        QStringList commands;
    };

    std::vector<Command> commands() const;
    std::vector<Option> options() const;
    const Command *command_named(const QString &name) const;
    QString help_text(const Command *command) const;
    // The options `for_command` takes of its own, or the global ones for an empty name, as help lines.
    QString option_help(const QString &for_command) const;
    bool verbose() const;

    // Values (TovoCtlValues.cpp).
    void cmd_read(const QStringList &arguments);
    void cmd_write(const QStringList &arguments);
    struct Assignment
    {
        ParamPtr param;
        QString text;
        int raw = 0;
        // The decimal places `text` was read with: the drive's when this value is written.
        int dp = 0;
    };
    // Throws CCliFailure (usage) for a text that is no value of the parameter within its limits.
    static void parse_assignment(Assignment &a, int dp);
    static void plan_decimal_places(CDrive &drive, std::vector<Assignment> &assignments);
    // Whole drives (TovoCtlTransfers.cpp).
    void cmd_backup(const QStringList &arguments);
    void cmd_restore(const QStringList &arguments);
    void cmd_compare(const QStringList &arguments);
    // Watching the line (TovoCtlWatch.cpp).
    void cmd_monitor(const QStringList &arguments);
    // The nodes monitor watches: its first argument's list, taken off the arguments, or the
    // project's drives.
    std::vector<int> monitor_nodes(QStringList &arguments);
    void cmd_scan(const QStringList &arguments);
    CBusScan::Plan scan_plan() const;

    // The drive at `node` from --project or --type/--version, with the port set up from the
    // project and the options. Nothing is opened.
    CDrive &prepare_drive(int node);

    // Identity (TovoCtlIdentity.cpp).
    void cmd_identify(const QStringList &arguments);
    // Whether --project, --type or --version chose the database.
    bool database_given() const;
    // The drive at `node`: with a database given, prepare_drive's (nothing opened; check_identity
    // checks it once the line is open). Without, the line is opened and the identity read, and the
    // drive comes from the newest installed database that fits it (said on standard error); from the
    // default type's newest when no installed database names identity registers. Throws CCliFailure
    // (identity) when none fits, unless --ignore-identity.
    CDrive &identified_drive(int node);
    // On the open line: reads the identity the database of `drive` names (unless identified_drive
    // did) and, when `refuse` and the database does not fit it, throws CCliFailure (identity)
    // unless --ignore-identity; a mismatch that is not refused is said on standard error.
    void check_identity(CDrive &drive, bool refuse);
    // Reads the identity at `node`; throws CCliFailure (no reply) for a silent node, nothing for a
    // drive that refuses the reads (it does not report an identity there).
    std::optional<DriveIdentity> read_node_identity(int node, const IdentityRegisters &registers);
    std::optional<CIdentityRule> identity_rule(const QString &type, int version) const;
    QString identity_text(const DriveIdentity &identity, int firmware_dp) const;
    // The identity as --json prints it beside the values.
    QJsonObject identity_json() const;
    QString db_root() const;
    void apply_port_options(bool from_project);
    // Opens the port (after every check of the input) and aims the transfers at `node`; once.
    void open_line(int node);
    // Reads the records the decimal places of others follow, when `params` has any of those.
    // A drive that refuses them shows the database's places (said on standard error) unless
    // `required` (a write, whose values must be read with the drive's places).
    void read_modifiers(CDrive &drive, const ParamList &params, bool required);
    // Throws CCliFailure (no reply) when the node does not answer the probe read.
    void require_answer(CDrive &drive);
    CCliFailure silent_node(int node) const;
    // The failures that end a series of writes, each saying what was and was not sent.
    CCliFailure writes_interrupted(std::size_t written, std::size_t total) const;
    CCliFailure write_failed(const QString &what, int node, int status, bool more_after) const;
    // After a transfer that could not do every record: whether the node went silent or refused.
    [[noreturn]] void fail_incomplete(CDrive &drive, const QString &summary);
    // Prints the summary of a backup or restore that did every record (with `details` for --json);
    // fails the command for one that did not, with `counts` (what went out) and the exit status
    // of the failures: port, no reply (every failed record unanswered), refused, interrupted, or
    // `other_error` for an unexpected error not of the line.
    void end_transfer(const CCommServer::TransferOutcome &outcome, const QString &counts, int other_error,
                      QJsonObject details);
    // The records of a parameter file, read whole by BackupFile::read; throws CCliFailure (file) for
    // a file that cannot be read or holds a bad line.
    std::vector<BackupFile::Entry> par_entries(const QString &path);
    CParamSet par_records(const QString &path, const CDrive &drive);
    static void read_par_file(const QString &path, const std::function<void(QFile &)> &read);
    static QString cannot_read(const QString &path, const QFile &file);
    // Every record, as it will be sent, names a writable parameter of the drive's database and lies
    // within its limits.
    static void check_restorable(const std::vector<BackupFile::Entry> &records, const CDrive &drive,
                                 const QString &path);

    static int node_argument(const QString &text);
    // A whole number of an option; throws CCliFailure (usage) for anything else.
    static int integer_option(const QString &text, const QString &what, int low, int high);
    // A parameter whose decimal places follow a drive setting (frequencies, acc/dec times).
    static bool follows_modifier(const CParameter &p);
    static QString parity_option(const QString &text);
    // A register as on the wire ("0x0103", or decimal), or nothing for a text that names none
    // (a table number).
    static std::optional<int> register_argument(const QString &text);
    // Raw register access (TovoCtlRegisters.cpp): reads and writes registers as the Modbus user
    // gives them, bypassing the database's names, limits and decimal places.
    void read_registers(int node, const QStringList &registers);
    void write_registers(int node, const QStringList &assignments);
    ParamPtr param_argument(const CDrive &drive, const QString &number) const;
    // With "choice", the value's name (null for a value without one), for a parameter with named values.
    QJsonObject param_json(const CParameter &param, int dp, int raw) const;
    static QJsonValue choice_json(const QString &name);
    QString param_line(const CParameter &param, int dp, int raw) const;

    void print(const QString &text);
    void print_json(const QJsonObject &object);
    void report(const QString &text);
    void log(const QString &line);

    QTextStream &out;
    QTextStream &err;
    QString run_folder;
    QString language;
    std::vector<Command> command_list;
    QCommandLineParser parser;
    bool json = false;
    std::unique_ptr<CCliPort> port;
    std::unique_ptr<CCliDrives> drives;
    std::unique_ptr<CCliLink> link;
    // What the node reported about itself, for --json: set once the identity was read or found
    // not checkable.
    struct NodeIdentity
    {
        bool checked = false;
        // Unset when the drive refused the identity reads.
        std::optional<DriveIdentity> identity;
        int firmware_dp = 0;
        bool fits = false;
        QString database;
    };
    std::optional<NodeIdentity> node_identity;
    // The last summary the communication server sent.
    QString transfer_summary;
};
