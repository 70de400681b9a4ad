#include "TovoCtl.h"

#include "CliDrives.h"
#include "CliFailure.h"
#include "CliLink.h"
#include "CommServer.h"
#include "Drive.h"
#include "LogFile.h"
#include "Menu.h"
#include "ParamCompare.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "ValueText.h"

#include <QJsonDocument>
#include <QTextStream>

#include <chrono>

namespace {

// Seconds per attempt: more patient than the window's, since a script has nobody to press Retry.
constexpr double DEFAULT_TIMEOUT = 0.1;

} // namespace

int CTovoCtl::integer_option(const QString &text, const QString &what, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw CCliFailure(CliExit::USAGE, tr("%1 must be a whole number from %2 to %3, not \"%4\".")
                                              .arg(what)
                                              .arg(low)
                                              .arg(high)
                                              .arg(text));
    return value;
}

bool CTovoCtl::follows_modifier(const CParameter &p)
{
    return p.freqDp || p.accDecDp;
}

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
            "only until the drive is switched off). A parameter with named values also takes a name, in English "
            "or Chinese, in any case, or the start of only one name. Every value is checked against the database "
            "before anything is sent."),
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
        {QStringLiteral("monitor"), tr("<node>[,node...] [param...]"),
         tr("Prints the status values (and the given parameters) every period as CSV (--json: one object a "
            "line), until interrupted or --count samples. Several nodes, or every drive of the project "
            "(--project without a node), give one row per drive per sample, with its node."),
         0, -1, &CTovoCtl::cmd_monitor},
        {QStringLiteral("identify"), tr("<node>"),
         tr("Reads the product number and firmware the drive reports (reads only) and prints its type and the "
            "installed databases that fit it."),
         1, 1, &CTovoCtl::cmd_identify},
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
        {QStringLiteral("port"),
         tr("Serial port device (e.g. /dev/ttyUSB0, COM3), or a network gateway: tcp://host:502 (Modbus TCP) or "
            "rtu+tcp://host:4001 (RTU over TCP)."),
         tr("name")},
        {QStringLiteral("baud"), tr("Baud rate (default 9600)."), tr("rate")},
        {QStringLiteral("parity"), tr("Parity: N, E, O, M or S (default N)."), tr("letter")},
        {QStringLiteral("stopbits"), tr("Stop bits: 1 or 2 (default 1)."), tr("bits")},
        {QStringLiteral("timeout"), tr("Reply timeout per attempt in seconds (default 0.1)."), tr("seconds")},
        {QStringLiteral("type"), tr("Drive type whose database gives names, units and limits (default: the type "
                                    "whose database fits the identity the drive reports)."),
         tr("type")},
        {QStringLiteral("version"), tr("Database version of the type (default: the newest that fits the drive)."),
         tr("number")},
        {QStringLiteral("project"), tr("Takes the port settings and the drive at the node from a project file."),
         tr("file.dpj")},
        {QStringLiteral("json"), tr("Prints machine-readable JSON instead of text.")},
        {QStringLiteral("ignore-identity"),
         tr("Go on when the drive is not one the database given fits (write, restore, compare), or no installed "
            "database fits it.")},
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
                   "7 compare found differences, 8 the drive is not one the database fits, 130 interrupted (Ctrl+C).\n");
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
        if (json) {
            QJsonObject object = failure.done();
            object.insert(QStringLiteral("error"), failure.message());
            object.insert(QStringLiteral("exit"), failure.exit_code());
            print_json(object);
        }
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
    if (parser.isSet(QStringLiteral("port"))) {
        std::optional<CGateway> gateway;
        try {
            gateway = CGateway::from_url(option("port"));
        } catch (const std::invalid_argument &e) {
            throw CCliFailure(CliExit::USAGE, QString::fromLocal8Bit(e.what()));
        }
        port->set_gateway(gateway);
        if (!gateway)
            port->set_port(option("port"));
    }
    if (port->line_name().isEmpty())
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
    // The identity may have opened it already, before the database was chosen.
    if (link)
        return;
    link = std::make_unique<CCliLink>(*port);
    connect(&link->server(), &CCommServer::log_msg_signal, this, &CTovoCtl::log);
    connect(&link->server(), &CCommServer::comm_notify_signal, this, [this](int type, int, const QString &text) {
        if (type == CCommServer::NOTIFY_INFORMATION)
            transfer_summary = text;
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
                       tr("Node %1 does not answer on %2.").arg(node).arg(port->line_name()));
}

void CTovoCtl::fail_incomplete(CDrive &drive, const QString &summary)
{
    const bool silent = !link->answers(drive.address, drive.menu_at(0)->param_list.front());
    throw CCliFailure(silent ? CliExit::NO_REPLY : CliExit::REFUSED, summary);
}

QString CTovoCtl::param_line(const CParameter &param, int dp, int raw) const
{
    return QStringLiteral("%1  %2  %3").arg(param.table_number(), param.name, param.shown_value_str(dp, raw));
}

QJsonObject CTovoCtl::param_json(const CParameter &param, int dp, int raw) const
{
    QJsonObject object{{QStringLiteral("param"), param.table_number()},
                       {QStringLiteral("name"), param.name},
                       {QStringLiteral("value"), CValueText::format(param, dp, raw)},
                       {QStringLiteral("unit"), param.sz_unit},
                       {QStringLiteral("raw"), raw}};
    if (!param.choices.empty())
        object.insert(QStringLiteral("choice"), choice_json(param.choice_name(raw)));
    return object;
}

QJsonValue CTovoCtl::choice_json(const QString &name)
{
    return name.isEmpty() ? QJsonValue() : QJsonValue(name);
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
