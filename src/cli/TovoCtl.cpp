#include "TovoCtl.h"

#include "BusScan.h"
#include "CliDrives.h"
#include "CliFailure.h"
#include "CliLink.h"
#include "CommServer.h"
#include "Drive.h"
#include "LogFile.h"
#include "Menu.h"
#include "ParamCompare.h"
#include "ParamSet.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "ValueText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <chrono>
#include <thread>

namespace {

const QString DEFAULT_TYPE = QStringLiteral("Tovo200");
// Seconds per attempt: more patient than the window's, since a script has nobody to press Retry.
constexpr double DEFAULT_TIMEOUT = 0.1;
constexpr int DEFAULT_PERIOD_MS = 1000;

// A backup file is written record by record, each write checked (see the window's backup).
constexpr QIODevice::OpenMode BACKUP_WRITE_MODE = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;

int integer_option(const QString &text, const QString &what, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw CCliFailure(CliExit::USAGE, CTovoCtl::tr("%1 must be a whole number from %2 to %3, not \"%4\".")
                                              .arg(what)
                                              .arg(low)
                                              .arg(high)
                                              .arg(text));
    return value;
}

// The status registers and the decimal-place modifiers, as the window polls them.
bool follows_modifier(const CParameter &p)
{
    return p.freqDp || p.accDecDp;
}

} // namespace

CTovoCtl::CTovoCtl(QTextStream &out, QTextStream &err, QString run_folder, QString language)
    : out(out)
    , err(err)
    , run_folder(std::move(run_folder))
    , language(std::move(language))
    , command_list(commands())
{
    add_options(parser);
}

CTovoCtl::~CTovoCtl() = default;

std::vector<CTovoCtl::Command> CTovoCtl::commands() const
{
    return {
        {QStringLiteral("read"), tr("<node> <param>..."),
         tr("Reads parameters (by table number, e.g. F0.03) and prints them in the table's units."), 2, -1,
         &CTovoCtl::cmd_read},
        {QStringLiteral("write"), tr("<node> <param>=<value>..."),
         tr("Writes parameters in the table's units and stores them in the drive's memory (--no-store: "
            "only until the drive is switched off). Every value is checked against the database before "
            "anything is sent."),
         2, -1, &CTovoCtl::cmd_write},
        {QStringLiteral("backup"), tr("<node> <file.par>"),
         tr("Reads every parameter that is not read-only into a parameter file, as the window's backup does."), 2,
         2, &CTovoCtl::cmd_backup},
        {QStringLiteral("restore"), tr("<node> <file.par>"),
         tr("Writes every record of a parameter file to the drive and stores it, as the window's restore does. "
            "The whole file is checked against the database first."),
         2, 2, &CTovoCtl::cmd_restore},
        {QStringLiteral("compare"), tr("<node> <file.par>|defaults|project"),
         tr("Reads the drive and compares it with a parameter file, the database defaults or the project's "
            "values (--project); prints the differences (--all: every parameter). Exit status 7 when they differ."),
         2, 2, &CTovoCtl::cmd_compare},
        {QStringLiteral("scan"), QString(),
         tr("Finds the drives that answer on the port (--port): probes every node of the range at every baud rate "
            "and parity of the lists, and prints the node, the line settings and what answered."),
         0, 0, &CTovoCtl::cmd_scan},
        {QStringLiteral("monitor"), tr("<node> [param...]"),
         tr("Prints the status values (and the given parameters) every period as CSV (--json: one object a "
            "line), until interrupted or --count samples."),
         1, -1, &CTovoCtl::cmd_monitor},
    };
}

const CTovoCtl::Command *CTovoCtl::command_named(const QString &name) const
{
    for (const Command &command : command_list)
        if (command.name == name)
            return &command;
    return nullptr;
}

void CTovoCtl::add_options(QCommandLineParser &p) const
{
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addOptions({
        {{QStringLiteral("h"), QStringLiteral("help")}, tr("Shows this help, or a command's with the command.")},
        {QStringLiteral("port"), tr("Serial port device (e.g. /dev/ttyUSB0, COM3)."), tr("name")},
        {QStringLiteral("baud"), tr("Baud rate (default 9600)."), tr("rate")},
        {QStringLiteral("parity"), tr("Parity: N, E, O, M or S (default N)."), tr("letter")},
        {QStringLiteral("stopbits"), tr("Stop bits: 1 or 2 (default 1)."), tr("bits")},
        {QStringLiteral("timeout"), tr("Reply timeout per attempt in seconds (default 0.1)."), tr("seconds")},
        {QStringLiteral("type"), tr("Drive type whose database gives names, units and limits (default Tovo200)."),
         tr("type")},
        {QStringLiteral("version"), tr("Database version of the type (default: the newest)."), tr("number")},
        {QStringLiteral("project"), tr("Takes the port settings and the drive at the node from a project file."),
         tr("file.dpj")},
        {QStringLiteral("json"), tr("Prints machine-readable JSON instead of text.")},
        {QStringLiteral("no-store"), tr("write: the drive keeps the values only until it is switched off.")},
        {QStringLiteral("all"), tr("compare: lists the parameters that are the same too.")},
        {QStringLiteral("period"), tr("monitor: milliseconds between samples (default 1000)."), tr("ms")},
        {QStringLiteral("count"), tr("monitor: stops after this many samples (default: never)."), tr("n")},
        {QStringLiteral("bauds"), tr("scan: baud rates to try, separated by commas (default: all the settings offer)."),
         tr("list")},
        {QStringLiteral("parities"), tr("scan: parities to try, separated by commas (default: N,E,O)."), tr("list")},
        {QStringLiteral("first"), tr("scan: first node address (default 1)."), tr("node")},
        {QStringLiteral("last"), tr("scan: last node address (default 247)."), tr("node")},
        {QStringLiteral("node-timeout"), tr("scan: milliseconds to wait for each node at 9600 baud (default 50)."),
         tr("ms")},
        {QStringLiteral("log"), tr("Appends the transfers' log lines to this file instead of standard error."),
         tr("file")},
    });
}

QString CTovoCtl::help_text(const Command *command) const
{
    QCommandLineParser help;
    add_options(help);
    if (!command) {
        help.setApplicationDescription(tr("Reads, writes, backs up, restores, compares and watches Tovo drives "
                                          "over Modbus RTU, and finds them on a line."));
        help.addPositionalArgument(QStringLiteral("command"), tr("One of the commands below."),
                                   tr("<command> [arguments]"));
        QString text = help.helpText() + QLatin1Char('\n') + tr("Commands:") + QLatin1Char('\n');
        for (const Command &c : command_list)
            text += QStringLiteral("  %1 %2\n").arg(c.name, c.syntax);
        text += tr("\"tovoctl <command> --help\" describes a command.\n");
        text += tr("Exit status: 0 done, 1 unexpected error, 2 usage, 3 port, 4 no reply, 5 refused, 6 file, "
                   "7 compare found differences.\n");
        return text;
    }
    help.addPositionalArgument(command->name, command->summary, command->name + QLatin1Char(' ') + command->syntax);
    return help.helpText();
}

int CTovoCtl::run(const QStringList &arguments)
{
    // Also for a command line the parser refuses.
    json = arguments.mid(1).contains(QStringLiteral("--json"));
    try {
        if (!parser.parse(arguments))
            throw CCliFailure(CliExit::USAGE, parser.errorText());
        json = parser.isSet(QStringLiteral("json"));
        const QStringList positional = parser.positionalArguments();
        const Command *command = positional.isEmpty() ? nullptr : command_named(positional.first());
        if (parser.isSet(QStringLiteral("help"))) {
            out << help_text(command);
            out.flush();
            return CliExit::OK;
        }
        if (positional.isEmpty())
            throw CCliFailure(CliExit::USAGE, tr("No command given; \"tovoctl --help\" lists them."));
        if (!command)
            throw CCliFailure(CliExit::USAGE,
                              tr("Unknown command \"%1\"; \"tovoctl --help\" lists them.").arg(positional.first()));
        const QStringList rest = positional.mid(1);
        if (rest.size() < command->least_arguments
            || (command->most_arguments >= 0 && rest.size() > command->most_arguments))
            throw CCliFailure(CliExit::USAGE,
                              tr("Usage: tovoctl %1 %2").arg(command->name, command->syntax).trimmed());
        port = std::make_unique<CSerialPort>();
        drives = std::make_unique<CCliDrives>(run_folder + QStringLiteral("/DBFiles/"), language,
                                              [this](const QString &error) { report(error); });
        (this->*(command->handler))(rest);
        out.flush();
        return CliExit::OK;
    } catch (const CCliFailure &failure) {
        report(failure.message());
        if (json)
            print_json({{QStringLiteral("error"), failure.message()}, {QStringLiteral("exit"), failure.exit_code()}});
        out.flush();
        return failure.exit_code();
    } catch (const std::exception &e) {
        report(tr("Unexpected error: %1").arg(QString::fromLocal8Bit(e.what())));
        out.flush();
        return CliExit::INTERNAL;
    }
}

int CTovoCtl::node_argument(const QString &text)
{
    return integer_option(text, tr("The node address"), 1, 247);
}

ParamPtr CTovoCtl::param_argument(const CDrive &drive, const QString &number) const
{
    const ParamPtr p = CCliDrives::find(drive, number.trimmed());
    if (!p)
        throw CCliFailure(CliExit::USAGE, tr("%1 has no parameter %2.").arg(drive.type + QStringLiteral(" V")
                                                                                    + QString::number(drive.db_version),
                                                                                number));
    return p;
}

void CTovoCtl::apply_port_options(bool from_project)
{
    const auto option = [this](const char *name) { return parser.value(QString::fromLatin1(name)); };
    if (parser.isSet(QStringLiteral("port")))
        port->set_port(option("port"));
    if (!port->port() || port->port()->isEmpty())
        throw CCliFailure(CliExit::USAGE, tr("No port given: use --port (or --project)."));
    if (parser.isSet(QStringLiteral("baud"))) {
        const int baud = integer_option(option("baud"), tr("The baud rate"), 1, 4000000);
        if (!CSerialPort::is_supported_baudrate(baud))
            throw CCliFailure(CliExit::USAGE, tr("The baud rate %1 is not supported here.").arg(baud));
        port->set_baudrate(baud);
    }
    if (parser.isSet(QStringLiteral("parity")))
        port->set_parity(parity_option(option("parity")));
    if (parser.isSet(QStringLiteral("stopbits")))
        port->set_stopbits(integer_option(option("stopbits"), tr("The number of stop bits"), 1, 2));
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        const double seconds = option("timeout").toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 99.99)
            throw CCliFailure(CliExit::USAGE,
                              tr("The timeout must be a number of seconds above 0 and at most 99.99, not \"%1\".")
                                  .arg(option("timeout")));
        port->set_timeout(seconds);
    } else if (!from_project || !port->timeout()) {
        port->set_timeout(DEFAULT_TIMEOUT);
    }
}

CDrive &CTovoCtl::prepare_drive(int node)
{
    const bool from_project = parser.isSet(QStringLiteral("project"));
    if (from_project && (parser.isSet(QStringLiteral("type")) || parser.isSet(QStringLiteral("version"))))
        throw CCliFailure(CliExit::USAGE, tr("--project gives the drive's type and version: leave out --type and --version."));
    CDrive *drive = nullptr;
    if (from_project) {
        drive = &drives->from_project(parser.value(QStringLiteral("project")), *port, node);
    } else {
        const QString type = parser.isSet(QStringLiteral("type")) ? parser.value(QStringLiteral("type")) : DEFAULT_TYPE;
        const int version = parser.isSet(QStringLiteral("version"))
                                ? integer_option(parser.value(QStringLiteral("version")), tr("The version"), 0, 9999)
                                : -1;
        drive = &drives->from_database(type, version, node);
    }
    apply_port_options(from_project);
    return *drive;
}

void CTovoCtl::open_line(int node)
{
    link = std::make_unique<CCliLink>(*port);
    connect(&link->server(), &CCommServer::log_msg_signal, this, &CTovoCtl::log);
    connect(&link->server(), &CCommServer::comm_notify_signal, this, [this](int type, int code, const QString &text) {
        if (type == CCommServer::NOTIFY_INFORMATION) {
            transfer_summary = text;
            transfer_incomplete = code;
        }
    });
    link->open();
    link->aim_at(node);
}

void CTovoCtl::read_modifiers(CDrive &drive, const ParamList &params)
{
    if (std::none_of(params.begin(), params.end(), [](const ParamPtr &p) { return follows_modifier(*p); }))
        return;
    for (const int index : {drive.freq_dp_param_poll_index, drive.accdec_time_dp_param_poll_index}) {
        if (index < 0)
            continue;
        const ParamPtr &modifier = drive.status_poll_list[std::size_t(index)];
        const CommResult result = link->read(drive.address, modifier);
        // The user asked for other parameters than this one: silence is the node's, not its.
        if (CCliLink::exit_code_of(result.status) == CliExit::NO_REPLY)
            throw silent_node(drive.address);
        if (result.status != CCommInterface::STATUS_OK)
            throw CCliFailure(CCliLink::exit_code_of(result.status),
                              CCliLink::failure_text(modifier->table_number(), drive.address, result.status));
        modifier->value = int(result.value);
    }
    drive.update_status();
}

void CTovoCtl::require_answer(CDrive &drive)
{
    const CMenu *first = drive.menu_at(0);
    if (!first || first->param_list.empty())
        throw CCliFailure(CliExit::FILE_ERROR, tr("The database of %1 has no parameter to probe the node with.").arg(drive.type));
    if (!link->answers(drive.address, first->param_list.front()))
        throw silent_node(drive.address);
}

CCliFailure CTovoCtl::silent_node(int node) const
{
    return CCliFailure(CliExit::NO_REPLY,
                       tr("Node %1 does not answer on %2.").arg(node).arg(port->port().value_or(QString())));
}

void CTovoCtl::fail_incomplete(CDrive &drive, const QString &summary)
{
    const bool silent = !link->answers(drive.address, drive.menu_at(0)->param_list.front());
    throw CCliFailure(silent ? CliExit::NO_REPLY : CliExit::REFUSED, summary);
}

QString CTovoCtl::param_line(const CParameter &param, int raw) const
{
    return QStringLiteral("%1  %2  %3").arg(param.table_number(), param.name, param._get_value_str(param.get_dp(), raw).trimmed());
}

QJsonObject CTovoCtl::param_json(const CParameter &param, int raw) const
{
    return {{QStringLiteral("param"), param.table_number()},
            {QStringLiteral("name"), param.name},
            {QStringLiteral("value"), CValueText::format(param, param.get_dp(), raw)},
            {QStringLiteral("unit"), param.sz_unit},
            {QStringLiteral("raw"), raw}};
}

void CTovoCtl::cmd_read(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    CDrive &drive = prepare_drive(node);
    ParamList params;
    for (const QString &number : arguments.mid(1))
        params.push_back(param_argument(drive, number));
    open_line(node);
    read_modifiers(drive, params);
    QJsonArray values;
    std::vector<CCliFailure> failures;
    for (const ParamPtr &p : params) {
        const CommResult result = link->read(node, p);
        if (result.status != CCommInterface::STATUS_OK) {
            failures.emplace_back(CCliLink::exit_code_of(result.status),
                                  CCliLink::failure_text(p->table_number(), node, result.status));
            continue;
        }
        if (json)
            values.append(param_json(*p, int(result.value)));
        else
            print(param_line(*p, int(result.value)));
    }
    // The values that were read are printed all the same; the first failure ends the command.
    if (failures.empty()) {
        if (json)
            print_json({{QStringLiteral("node"), node}, {QStringLiteral("values"), values}});
        return;
    }
    for (std::size_t k = 1; k < failures.size(); ++k)
        report(failures[k].message());
    throw failures.front();
}

void CTovoCtl::cmd_write(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    CDrive &drive = prepare_drive(node);
    struct Assignment
    {
        ParamPtr param;
        QString text;
        int raw = 0;
    };
    std::vector<Assignment> assignments;
    for (const QString &argument : arguments.mid(1)) {
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw CCliFailure(CliExit::USAGE, tr("\"%1\" is no <param>=<value>.").arg(argument));
        const ParamPtr p = param_argument(drive, argument.left(equals));
        if (p->read_only() || p->menu < 0)
            throw CCliFailure(CliExit::USAGE, tr("%1 is read-only.").arg(p->table_number()));
        assignments.push_back({p, argument.mid(equals + 1)});
    }
    const auto check = [&](bool modifiers_known) {
        for (Assignment &a : assignments) {
            if (follows_modifier(*a.param) && !modifiers_known)
                continue;
            try {
                a.raw = CValueText::parse(*a.param, a.param->get_dp(), a.text);
            } catch (const std::invalid_argument &e) {
                throw CCliFailure(CliExit::USAGE, QString::fromStdString(e.what()));
            }
        }
    };
    // What does not depend on the drive is refused before the port is even opened.
    check(false);
    open_line(node);
    ParamList params;
    for (const Assignment &a : assignments)
        params.push_back(a.param);
    read_modifiers(drive, params);
    check(true);
    const bool store = !parser.isSet(QStringLiteral("no-store"));
    QJsonArray written;
    for (std::size_t k = 0; k < assignments.size(); ++k) {
        const Assignment &a = assignments[k];
        const CommResult result = link->write(node, a.param, a.raw, store);
        if (result.status != CCommInterface::STATUS_OK) {
            QString text = CCliLink::failure_text(a.param->table_number(), node, result.status);
            if (k + 1 < assignments.size())
                text += QLatin1Char(' ') + tr("The values after it were not written.");
            throw CCliFailure(CCliLink::exit_code_of(result.status), text);
        }
        if (json)
            written.append(param_json(*a.param, a.raw));
        else
            print(store ? tr("%1 written and stored.").arg(param_line(*a.param, a.raw))
                        : tr("%1 written, not stored.").arg(param_line(*a.param, a.raw)));
    }
    if (json)
        print_json({{QStringLiteral("node"), node}, {QStringLiteral("stored"), store}, {QStringLiteral("values"), written}});
}

int CTovoCtl::transfer(const std::function<void()> &run)
{
    transfer_summary.clear();
    transfer_incomplete = 0;
    run();
    return transfer_incomplete;
}

void CTovoCtl::cmd_backup(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    open_line(node);
    require_answer(drive);
    QFile file(arguments[1]);
    if (!file.open(BACKUP_WRITE_MODE))
        throw CCliFailure(CliExit::FILE_ERROR, tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(arguments[1]),
                                                                             file.errorString()));
    QString critical;
    const auto connection = connect(&link->server(), &CCommServer::comm_notify_signal, this,
                                    [&critical](int type, int, const QString &text) {
                                        if (type == CCommServer::NOTIFY_CRITICAL)
                                            critical = text;
                                    });
    const int incomplete = transfer([&] { link->server().save_params(file, CCommServer::backup_plan(drive)); });
    disconnect(connection);
    if (!critical.isEmpty())
        throw CCliFailure(port->hung_up() ? CliExit::PORT : CliExit::FILE_ERROR, critical);
    finish_transfer(drive, incomplete, {{QStringLiteral("file"), arguments[1]}});
}

void CTovoCtl::cmd_restore(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    const QString path = arguments[1];
    QFile file(path);
    // The whole file is checked before the first record goes out: a script must not leave a drive
    // half restored from a file that was never right.
    const CParamSet records = par_records(file, drive);
    check_restorable(records, drive, path);
    if (!file.seek(0))
        throw CCliFailure(CliExit::FILE_ERROR, cannot_read(path, file));
    open_line(node);
    require_answer(drive);
    const int incomplete = transfer([&] { link->server().on_load_all_params_requested(file, &drive); });
    finish_transfer(drive, incomplete, {{QStringLiteral("file"), path}, {QStringLiteral("records"), int(records.all().size())}});
}

void CTovoCtl::finish_transfer(CDrive &drive, int incomplete, QJsonObject details)
{
    if (incomplete > 0)
        fail_incomplete(drive, transfer_summary);
    if (!json) {
        print(transfer_summary);
        return;
    }
    details.insert(QStringLiteral("node"), drive.address);
    details.insert(QStringLiteral("summary"), transfer_summary);
    print_json(details);
}

QString CTovoCtl::cannot_read(const QString &path, const QFile &file)
{
    return tr("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
}

CParamSet CTovoCtl::par_records(QFile &file, const CDrive &drive)
{
    const QString path = file.fileName();
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        throw CCliFailure(CliExit::FILE_ERROR, cannot_read(path, file));
    try {
        return CParamSet::from_backup(file, drive, path);
    } catch (const std::invalid_argument &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("%1 is no parameter file: %2")
                                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
}

void CTovoCtl::check_restorable(const CParamSet &records, const CDrive &drive, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    for (const auto &[key, value] : records.all()) {
        const QString index = CParameter::backup_index_of(key.first, key.second);
        const CMenu *menu = key.first >= 0 ? drive.menu_at(key.first) : nullptr;
        ParamPtr p;
        if (menu)
            for (const ParamPtr &candidate : menu->param_list)
                if (candidate->param == key.second)
                    p = candidate;
        if (!p)
            throw CCliFailure(CliExit::FILE_ERROR, tr("%1: the record %2 names no parameter of %3 V%4.")
                                                       .arg(file, index, drive.type)
                                                       .arg(drive.db_version));
        if (p->read_only())
            throw CCliFailure(CliExit::FILE_ERROR,
                              tr("%1: the record %2 is for the read-only %3.").arg(file, index, p->table_number()));
        if (value < p->minimum || value > p->maximum)
            throw CCliFailure(CliExit::FILE_ERROR, tr("%1: the record %2 holds %3 for %4, outside its limits %5.")
                                                       .arg(file, index)
                                                       .arg(value)
                                                       .arg(p->table_number(), CValueText::limits(*p, p->dp)));
    }
}

void CTovoCtl::cmd_compare(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    const QString other = arguments[1];
    CParamSet reference;
    if (other == QStringLiteral("defaults")) {
        reference = CParamSet::defaults(drive, tr("defaults"));
    } else if (other == QStringLiteral("project")) {
        if (!parser.isSet(QStringLiteral("project")))
            throw CCliFailure(CliExit::USAGE, tr("compare ... project needs --project."));
        reference = CParamSet::project_values(drive, tr("project"));
    } else {
        QFile file(other);
        reference = par_records(file, drive);
    }
    open_line(node);
    require_answer(drive);
    ParamList all;
    for (int row = 0; row < drive.database_menu_count(); ++row)
        all.insert(all.end(), drive.menu_at(row)->param_list.begin(), drive.menu_at(row)->param_list.end());
    read_modifiers(drive, all);
    const CCommServer::ReadOutcome read = link->server().read_params(CCommServer::backup_plan(drive));
    if (read.failed > 0)
        fail_incomplete(drive, tr("%1 parameters could not be read from node %2.").arg(read.failed).arg(node));
    const std::vector<CParamRow> rows =
        compare_sets(CParamSet::from_drive_read(read, tr("node %1").arg(node)), reference, drive);
    const CParamCounts counts = count_rows(rows);
    const bool all_rows = parser.isSet(QStringLiteral("all"));
    QJsonArray listed;
    for (const CParamRow &row : rows) {
        if (row.kind == CParamRow::SAME && !all_rows)
            continue;
        if (json)
            listed.append(QJsonObject{{QStringLiteral("param"), row.number},
                                      {QStringLiteral("name"), row.name},
                                      {QStringLiteral("drive"), row.a_text.trimmed()},
                                      {QStringLiteral("other"), row.b_text.trimmed()},
                                      {QStringLiteral("same"), row.kind == CParamRow::SAME}});
        else
            print(QStringLiteral("%1  %2  %3  %4  %5")
                      .arg(row.kind == CParamRow::SAME ? QStringLiteral(" ") : QStringLiteral("*"), row.number, row.name,
                           row.a_text.isEmpty() ? QStringLiteral("-") : row.a_text.trimmed(),
                           row.b_text.isEmpty() ? QStringLiteral("-") : row.b_text.trimmed()));
    }
    const int differing = counts.different + counts.only_in_a + counts.only_in_b;
    if (json)
        print_json({{QStringLiteral("node"), node}, {QStringLiteral("other"), other}, {QStringLiteral("same"), counts.same},
                    {QStringLiteral("different"), differing}, {QStringLiteral("rows"), listed}});
    else
        print(tr("%1 the same, %2 different.").arg(counts.same).arg(differing));
    if (differing > 0)
        throw CCliFailure(CliExit::DIFFERENT, tr("Node %1 and %2 differ in %3 parameters.").arg(node).arg(other).arg(differing));
}

void CTovoCtl::cmd_monitor(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    const int period = parser.isSet(QStringLiteral("period"))
                           ? integer_option(parser.value(QStringLiteral("period")), tr("The period"), 10, 3600000)
                           : DEFAULT_PERIOD_MS;
    const int count = parser.isSet(QStringLiteral("count"))
                          ? integer_option(parser.value(QStringLiteral("count")), tr("The count"), 1, 1000000000)
                          : 0;
    ParamList columns;
    for (const ParamPtr &p : drive.status_menu->param_list)
        columns.push_back(p);
    for (const QString &number : arguments.mid(1))
        columns.push_back(param_argument(drive, number));
    open_line(node);
    if (!json) {
        QStringList header{QStringLiteral("time")};
        for (const ParamPtr &p : columns)
            header << p->table_number() + (p->sz_unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(p->sz_unit));
        print(header.join(QLatin1Char(',')));
    }
    bool any_silent = false;
    auto next = std::chrono::steady_clock::now();
    for (int sample = 0; count == 0 || sample < count; ++sample) {
        read_modifiers(drive, columns);
        const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        QStringList fields{time};
        QJsonObject line{{QStringLiteral("time"), time}};
        for (const ParamPtr &p : columns) {
            const CommResult result = link->read(node, p);
            QString text;
            if (result.status == CCommInterface::STATUS_OK) {
                text = CValueText::format(*p, p->get_dp(), int(result.value));
                line.insert(p->table_number(), text);
            } else {
                any_silent = any_silent || CCliLink::exit_code_of(result.status) == CliExit::NO_REPLY;
                report(CCliLink::failure_text(p->table_number(), node, result.status));
                line.insert(p->table_number(), QJsonValue());
            }
            fields << text;
        }
        if (json)
            out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
        else
            out << fields.join(QLatin1Char(',')) << '\n';
        out.flush();
        next += std::chrono::milliseconds(period);
        if (count == 0 || sample + 1 < count)
            std::this_thread::sleep_until(next);
    }
    if (any_silent)
        throw CCliFailure(CliExit::NO_REPLY, tr("Node %1 did not answer every read.").arg(node));
}

CBusScan::Plan CTovoCtl::scan_plan() const
{
    CBusScan::Plan plan = CBusScan::default_plan();
    const auto list = [this](const char *name) {
        return parser.value(QString::fromLatin1(name)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    if (parser.isSet(QStringLiteral("bauds"))) {
        plan.baudrates.clear();
        for (const QString &baud : list("bauds")) {
            const int rate = integer_option(baud.trimmed(), tr("A baud rate"), 1, 4000000);
            if (!CSerialPort::is_supported_baudrate(rate))
                throw CCliFailure(CliExit::USAGE, tr("The baud rate %1 is not supported here.").arg(rate));
            plan.baudrates.push_back(rate);
        }
    }
    if (parser.isSet(QStringLiteral("parities"))) {
        plan.parities.clear();
        for (const QString &parity : list("parities"))
            plan.parities << parity_option(parity.trimmed());
    }
    if (parser.isSet(QStringLiteral("stopbits")))
        plan.stopbits = integer_option(parser.value(QStringLiteral("stopbits")), tr("The number of stop bits"), 1, 2);
    if (parser.isSet(QStringLiteral("first")))
        plan.first_node = node_argument(parser.value(QStringLiteral("first")));
    if (parser.isSet(QStringLiteral("last")))
        plan.last_node = node_argument(parser.value(QStringLiteral("last")));
    if (parser.isSet(QStringLiteral("node-timeout")))
        plan.node_timeout = std::chrono::milliseconds(
            integer_option(parser.value(QStringLiteral("node-timeout")), tr("The node timeout"), 1, 10000));
    try {
        CBusScan::check(plan);
    } catch (const std::invalid_argument &e) {
        throw CCliFailure(CliExit::USAGE, tr("This scan cannot be made: %1").arg(QString::fromUtf8(e.what())));
    }
    return plan;
}

void CTovoCtl::cmd_scan(const QStringList &)
{
    if (parser.isSet(QStringLiteral("project")))
        throw CCliFailure(CliExit::USAGE, tr("scan takes the port from --port, not from a project."));
    const CBusScan::Plan plan = scan_plan();
    apply_port_options(false);
    link = std::make_unique<CCliLink>(*port);
    link->open();
    int shown = -1;
    const auto progress = [&](int done, int total) {
        // Every tenth for people; machines wait for the result.
        const int percent = total > 0 ? done * 100 / total : 100;
        if (json || percent / 10 == shown / 10)
            return;
        shown = percent;
        err << tr("Scanning: %1 % (%2 of %3 probes)").arg(percent).arg(done).arg(total) << '\n';
        err.flush();
    };
    const std::atomic<bool> cancel{false};
    std::vector<ScanHit> hits;
    try {
        hits = CBusScan(*port).run(plan, progress, cancel);
    } catch (const CSerialError &e) {
        throw CCliLink::line_failed(*port, e);
    }
    QJsonArray found;
    for (const ScanHit &hit : hits) {
        const QString settings = QStringLiteral("%1 8%2%3").arg(hit.baudrate).arg(hit.parity).arg(hit.stopbits);
        if (json)
            found.append(QJsonObject{{QStringLiteral("node"), hit.node},
                                     {QStringLiteral("baud"), hit.baudrate},
                                     {QStringLiteral("parity"), hit.parity},
                                     {QStringLiteral("stopbits"), hit.stopbits},
                                     {QStringLiteral("refused"), hit.refused},
                                     {QStringLiteral("code"), hit.code}});
        else
            print(hit.refused ? tr("node %1  %2  refused the probe (exception 0x%3)")
                                    .arg(hit.node)
                                    .arg(settings)
                                    .arg(hit.code, 2, 16, QLatin1Char('0'))
                              : tr("node %1  %2  answered (value %3)").arg(hit.node).arg(settings).arg(hit.code));
    }
    if (json)
        print_json({{QStringLiteral("port"), port->port().value_or(QString())}, {QStringLiteral("found"), found}});
    if (hits.empty())
        throw CCliFailure(CliExit::NO_REPLY, tr("No drive answered on %1.").arg(port->port().value_or(QString())));
    if (!json)
        print(tr("%1 drives found.").arg(hits.size()));
}

QString CTovoCtl::parity_option(const QString &text)
{
    const QString parity = text.toUpper();
    for (const char *offered : {"N", "E", "O", "M", "S"})
        if (parity == QLatin1String(offered))
            return parity;
    throw CCliFailure(CliExit::USAGE, tr("The parity must be N, E, O, M or S, not \"%1\".").arg(text));
}

void CTovoCtl::print(const QString &text)
{
    out << text << '\n';
}

void CTovoCtl::print_json(const QJsonObject &object)
{
    out << QJsonDocument(object).toJson(QJsonDocument::Indented);
}

void CTovoCtl::report(const QString &text)
{
    err << QStringLiteral("tovoctl: ") << text << '\n';
    err.flush();
}

void CTovoCtl::log(const QString &line)
{
    if (!parser.isSet(QStringLiteral("log"))) {
        err << line << '\n';
        err.flush();
        return;
    }
    const auto now = std::chrono::system_clock::now();
    try {
        CLogFile::append(parser.value(QStringLiteral("log")), now, line);
    } catch (const std::exception &e) {
        // A transfer goes on without its log, as the window's does; the line still reaches standard
        // error so that nothing is lost without a trace.
        report(QString::fromLocal8Bit(e.what()));
        err << CLogFile::entry(now, line);
        err.flush();
    }
}
