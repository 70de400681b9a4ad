/*
 * Carries one tovoctl command from its arguments to an exit status. run() parses the line, finds
 * the command in the table, checks its number of arguments, creates the port and the drives and
 * calls the handler through a member pointer; a CCliFailure thrown on the way becomes its message
 * and status there. prepare_drive() settles the drive and the port's settings, and open_line()
 * creates the link that the reading and failure helpers use, so these must not run before it.
 */
#include "TovoCtl.h"

#include "CliDrives.h"
#include "CliFailure.h"
#include "CliLink.h"
#include "CliPort.h"
#include "BusScan.h"
#include "CommServer.h"
#include "Drive.h"
#include "LogFile.h"
#include "Menu.h"
#include "ParamCompare.h"
#include "Parameter.h"
#include "ProgramVersion.h"
#include "SerialPort.h"
#include "ValueText.h"

#include <QJsonDocument>
#include <QTextStream>

#include <chrono>

namespace {

// Per attempt at 9600 baud: more patient than the window's, since a script has nobody to press
// Retry. Other rates wait as much longer or shorter as the frames take on the wire, like the scan.
constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{100};
// The databases' own data format is 8-E-1, and the window's default parity E.
const QString DEFAULT_PARITY = QStringLiteral("E");
// Parity as people name it, and the letter the port takes.
const std::pair<const char *, const char *> PARITY_WORDS[] = {
    {"none", "N"}, {"even", "E"}, {"odd", "O"}, {"mark", "M"}, {"space", "S"}};

} // namespace

// Both bounds are allowed values. The text is read as decimal, so "0x10", an empty text and a
// number too large for an int all fail the conversion and give the same usage error as a value out
// of range.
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

// The decimal places of such a parameter depend on the value of another one in the drive, which
// read_modifiers() fetches before the value is shown.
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
    // A single dash before a word then means the long option: "-json" is --json and not a row of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option &entry : options())
        parser.addOption(entry.option);
}

CTovoCtl::~CTovoCtl() = default;

// The table that run() and help_text() work from. The two numbers after the examples are the least
// and the most arguments after the command's name, with -1 for no upper limit. run() checks them
// before it calls the handler, so a handler with a least of 2 can take its first two arguments
// without looking.
std::vector<CTovoCtl::Command> CTovoCtl::commands() const
{
    const auto examples = [](std::initializer_list<const char *> lines) {
        QStringList list;
        for (const char *line : lines)
            list << QStringLiteral("tovoctl ") + QLatin1String(line);
        return list;
    };
    return {
        {QStringLiteral("read"), tr("<node> <param>|<register>..."), tr("Reads parameters or raw registers."),
         tr("Reads parameters (by table number, e.g. F0.03) and prints them in the table's units. A register "
            "given as on the wire (0x0103, or decimal) is read raw, bypassing the database: its 16-bit value, "
            "--count registers from there."),
         examples({"read 5 F0.03 F0.09 -p /dev/ttyUSB0", "read 5 F0.03 --json -p COM3 -b 19200",
                   "read 5 0x0103 --count 4 -p /dev/ttyUSB0"}),
         2, -1, &CTovoCtl::cmd_read},
        {QStringLiteral("write"), tr("<node> <param>=<value>|<register>=<value>..."),
         tr("Writes parameters or raw registers."),
         tr("Writes parameters in the table's units and stores them in the drive's memory (--no-store: "
            "only until the drive is switched off). A parameter with named values also takes a name, in English "
            "or Chinese, in any case, or the start of only one name. Every value is checked against the database "
            "before anything is sent. A register given as on the wire (0x0103=0x1194) is written raw, bypassing "
            "the database's checks, and not stored; a register with the store bit (0x8000) is refused "
            "unless --store-bit."),
         examples({"write 5 F0.03=42.50 F0.09=15.0 -p /dev/ttyUSB0", "write 5 F0.03=40 --no-store -p COM3",
                   "write 5 0x0103=0x1194 -p /dev/ttyUSB0"}),
         2, -1, &CTovoCtl::cmd_write},
        {QStringLiteral("backup"), tr("<node> <file.par>"), tr("Reads every writable parameter into a parameter file."),
         tr("Reads every parameter that is not read-only into a parameter file, as the window's backup does "
            "(--verbose: names the read-only ones it skips)."),
         examples({"backup 5 node5.par -p /dev/ttyUSB0", "backup 5 node5.par --log log.txt -p COM3 -b 19200"}), 2,
         2, &CTovoCtl::cmd_backup},
        {QStringLiteral("restore"), tr("<node> <file.par>"), tr("Writes a parameter file to the drive."),
         tr("Writes every record of a parameter file to the drive and stores it, as the window's restore does. "
            "The whole file is checked against the database first. The summary goes to standard output, "
            "errors to standard error."),
         examples({"restore 17 node5.par -p /dev/ttyUSB0", "restore 17 node5.par --json -p COM3"}), 2, 2,
         &CTovoCtl::cmd_restore},
        {QStringLiteral("compare"), tr("<node> <file.par>|defaults|project"),
         tr("Compares the drive with a file, the defaults or the project."),
         tr("Reads the drive and compares it with a parameter file, the database defaults or the project's "
            "values (--project); prints the differences (--all: every parameter). Exit status 7 when they differ."),
         examples({"compare 17 node5.par -p /dev/ttyUSB0", "compare 5 defaults --all -p COM3",
                   "compare 5 project --project plant.dpj"}),
         2, 2, &CTovoCtl::cmd_compare},
        {QStringLiteral("scan"), QString(), tr("Finds the drives on the port."),
         tr("Finds the drives that answer on the port (--port): probes every node of the range at every baud rate "
            "and parity of the lists, and prints the node, the line settings and what answered."),
         examples({"scan -p /dev/ttyUSB0", "scan -p COM3 --bauds 9600,19200 --last 20"}), 0, 0, &CTovoCtl::cmd_scan},
        {QStringLiteral("monitor"), tr("<node>[,node...] [param...]"), tr("Prints the status values every period."),
         tr("Prints the status values (and the given parameters) every period as CSV (--json: one object a "
            "line), until interrupted or --count samples. Several nodes, or every drive of the project "
            "(--project without a node), give one row per drive per sample, with its node. A sample the drive "
            "does not answer is an empty cell; the exit status says so at the end."),
         examples({"monitor 5 -p /dev/ttyUSB0", "monitor 5 F0.03 --count 10 --period 500 -p COM3",
                   "monitor 1,5,17 --count 5 -p /dev/ttyUSB0"}),
         0, -1, &CTovoCtl::cmd_monitor},
        {QStringLiteral("identify"), tr("<node>"), tr("Reads what the drive reports about itself."),
         tr("Reads the product number and firmware the drive reports (reads only) and prints its type and the "
            "installed databases that fit it."),
         examples({"identify 5 -p /dev/ttyUSB0", "identify 5 --json -p COM3 -b 19200"}), 1, 1,
         &CTovoCtl::cmd_identify},
    };
}

// The list at the end of each entry names the commands the option belongs to, and an empty list
// makes it a global option. option_help() sorts the help by it, while the constructor gives all
// the options to the parser whatever the command is.
std::vector<CTovoCtl::Option> CTovoCtl::options() const
{
    // Without a value name the option is a plain switch; with one the parser expects a value, and
    // the help shows the name in angle brackets.
    const auto option = [](const QStringList &names, const QString &description, const QString &value = QString()) {
        return QCommandLineOption(names, description, value);
    };
    const auto name = [](const char *text) { return QStringList{QString::fromLatin1(text)}; };
    const auto short_and_long = [](const char *letter, const char *word) {
        return QStringList{QString::fromLatin1(letter), QString::fromLatin1(word)};
    };
    const auto only = [](std::initializer_list<const char *> commands) {
        QStringList list;
        for (const char *command : commands)
            list << QString::fromLatin1(command);
        return list;
    };
    // The commands that work on a drive at a given node, which leaves out scan: it looks for nodes
    // and needs no database.
    const QStringList node_commands = only({"read", "write", "backup", "restore", "compare", "monitor", "identify"});
    return {
        {option(short_and_long("h", "help"), tr("Shows this help, or a command's with the command.")), {}},
        {option(name("version"), tr("Shows the program's version.")), {}},
        {option(short_and_long("p", "port"),
                tr("Serial port device (e.g. /dev/ttyUSB0, COM3), or a network gateway: tcp://host:502 (Modbus TCP) "
                   "or rtu+tcp://host:4001 (RTU over TCP)."),
                tr("name")),
         {}},
        {option(short_and_long("b", "baud"), tr("Baud rate (default 9600)."), tr("rate")), {}},
        {option(short_and_long("P", "parity"), tr("Parity: none, even or odd (N, E, O; also M, S); default E, as the "
                                                  "drive's 8-E-1."),
                tr("parity")),
         {}},
        {option(short_and_long("s", "stopbits"), tr("Stop bits: 1 or 2 (default 1)."), tr("bits")), {}},
        {option(short_and_long("t", "timeout"),
                tr("Reply timeout per attempt in seconds (default 0.1 at 9600 baud, longer at lower rates as the "
                   "frames take longer)."),
                tr("seconds")),
         {}},
        {option(short_and_long("v", "verbose"),
                tr("Prints every frame sent (->) and received (<-) in hexadecimal with its time on standard error; "
                   "backup also names the read-only parameters it skips.")),
         {}},
        {option(name("json"), tr("Prints machine-readable JSON instead of text.")), {}},
        {option(name("type"), tr("Drive type whose database gives names, units and limits (default: the type "
                                 "whose database fits the identity the drive reports)."),
                tr("type")),
         node_commands},
        {option(name("db-version"),
                tr("Database version of the type (default: the newest that fits the drive)."), tr("number")),
         node_commands},
        {option(name("project"), tr("Takes the port settings and the drive at the node from a project file."),
                tr("file.dpj")),
         node_commands},
        {option(name("ignore-identity"),
                tr("Go on when the drive is not one the database given fits (write, restore, compare), or no "
                   "installed database fits it.")),
         node_commands},
        {option(name("no-store"), tr("The drive keeps the values only until it is switched off.")), only({"write"})},
        {option(name("store-bit"),
                tr("Allows raw registers with the store bit (0x8000): the drive keeps such a value after it is "
                   "switched off.")),
         only({"write"})},
        {option(name("all"), tr("Lists the parameters that are the same too.")), only({"compare"})},
        {option(name("period"), tr("Milliseconds between samples (default 1000)."), tr("ms")), only({"monitor"})},
        {option(name("count"),
                tr("monitor: stops after this many samples (default: never); read: registers from a raw register "
                   "on (default 1)."),
                tr("n")),
         only({"monitor", "read"})},
        {option(name("bauds"), tr("Baud rates to try, separated by commas (default: all the settings offer)."),
                tr("list")),
         only({"scan"})},
        {option(name("parities"), tr("Parities to try, separated by commas (default: N,E,O)."), tr("list")),
         only({"scan"})},
        {option(name("first"), tr("First node address (default 1)."), tr("node")), only({"scan"})},
        {option(name("last"), tr("Last node address (default 247)."), tr("node")), only({"scan"})},
        {option(name("node-timeout"), tr("Milliseconds to wait for each node at 9600 baud (default 50)."), tr("ms")),
         only({"scan"})},
        {option(name("log"), tr("Appends the transfers' log lines to this file instead of standard error."),
                tr("file")),
         only({"backup", "restore"})},
    };
}

// The name must match exactly, case included. The pointer leads into command_list and holds only
// while that vector is unchanged; nullptr means that there is no such command.
const CTovoCtl::Command *CTovoCtl::command_named(const QString &name) const
{
    for (const Command &command : command_list)
        if (command.name == name)
            return &command;
    return nullptr;
}

namespace {

constexpr int HELP_WIDTH = 79;
// Where the descriptions start; option_help() keeps at least two spaces free before this column.
constexpr int HELP_COLUMN = 26;

// `text` in lines of at most HELP_WIDTH, each after `indent` spaces; the first line's indent is
// the caller's.
QString wrapped(const QString &text, int first_used, int indent)
{
    QString result;
    int used = first_used;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The space before the word counts too: at 70 used columns a word of 8 letters ends at 79
        // and stays, one of 9 goes to the next line. A word longer than a whole line is not
        // broken, and the first test keeps it from leaving an empty line above it.
        if (used > indent && used + 1 + word.size() > HELP_WIDTH) {
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            used = indent;
        } else if (used > indent || (used == indent && !result.isEmpty())) {
            result += QLatin1Char(' ');
            ++used;
        }
        result += word;
        used += word.size();
    }
    // The newline comes even for an empty text, so whatever a caller appends starts on a line of
    // its own.
    return result + QLatin1Char('\n');
}

} // namespace

QString CTovoCtl::option_help(const QString &for_command) const
{
    QString text;
    for (const Option &entry : options()) {
        // Without a command only the global options pass, with one only those that name it.
        // help_text() prints the two groups one after the other, and no option shows up in both.
        if (for_command.isEmpty() ? !entry.commands.isEmpty() : !entry.commands.contains(for_command))
            continue;
        QStringList names;
        for (const QString &name : entry.option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!entry.option.valueName().isEmpty())
            head += QStringLiteral(" <%1>").arg(entry.option.valueName());
        // "  -s, --stopbits <bits>" has 23 characters and is padded to 26. "  -t, --timeout
        // <seconds>" has 25, which leaves less than two spaces, so its description starts at the
        // same column on the next line.
        if (head.size() + 2 > HELP_COLUMN)
            head += QLatin1Char('\n') + QString(HELP_COLUMN, QLatin1Char(' '));
        else
            head = head.leftJustified(HELP_COLUMN);
        // The head has filled the line up to the column, hence the same number for the part
        // already used and for the indent.
        text += head + wrapped(entry.option.description(), HELP_COLUMN, HELP_COLUMN);
    }
    return text;
}

// A null command gives the general help with the list of commands; otherwise the text covers that
// one command, with its own options ahead of the global ones.
QString CTovoCtl::help_text(const Command *command) const
{
    if (!command) {
        QString text = tr("Usage: tovoctl [options] <command> [arguments]") + QLatin1Char('\n')
                       + wrapped(tr("Reads, writes, backs up, restores, compares and watches Tovo drives over "
                                    "Modbus RTU, and finds them on a line."),
                                 0, 0)
                       + QLatin1Char('\n') + tr("Commands:") + QLatin1Char('\n');
        // The width of 10 leaves two spaces after the longest name, "identify". A name of ten
        // letters or more would run into its description, since padding does not shorten it.
        for (const Command &c : command_list)
            text += QStringLiteral("  %1%2\n").arg(c.name.leftJustified(10), c.brief);
        text += QLatin1Char('\n') + tr("Global options:") + QLatin1Char('\n') + option_help(QString());
        text += QLatin1Char('\n') + tr("\"tovoctl <command> --help\" describes a command, its options and examples.")
                + QLatin1Char('\n');
        text += wrapped(tr("Exit status: 0 done, 1 unexpected error, 2 usage, 3 port, 4 no reply, 5 refused, 6 file, "
                           "7 compare found differences, 8 the drive is not one the database fits, 130 interrupted "
                           "(Ctrl+C)."),
                        0, 0);
        return text;
    }
    // Trimming takes off the space that a command without arguments, such as scan, leaves behind
    // its name.
    QString text = tr("Usage: tovoctl [options] %1").arg(command->name + QLatin1Char(' ') + command->syntax).trimmed()
                   + QLatin1Char('\n') + wrapped(command->summary, 0, 0);
    const QString own = option_help(command->name);
    if (!own.isEmpty())
        text += QLatin1Char('\n') + tr("Options of %1:").arg(command->name) + QLatin1Char('\n') + own;
    text += QLatin1Char('\n') + tr("Examples:") + QLatin1Char('\n');
    for (const QString &example : command->examples)
        text += QStringLiteral("  ") + example + QLatin1Char('\n');
    text += QLatin1Char('\n') + tr("Global options:") + QLatin1Char('\n') + option_help(QString());
    return text;
}

bool CTovoCtl::verbose() const
{
    return parser.isSet(QStringLiteral("verbose"));
}

// No exit happens in here: each path returns a status after flushing standard output. The order of
// the checks decides which message a faulty command line gets, and nothing touches the port before
// they have passed.
int CTovoCtl::run(const QStringList &arguments)
{
    // Also for a command line the parser refuses.
    json = arguments.mid(1).contains(QStringLiteral("--json"));
    try {
        // parse() only reports a bad command line, so the error can leave through the catch below
        // and also appear as JSON.
        if (!parser.parse(arguments))
            throw CCliFailure(CliExit::USAGE, parser.errorText());
        // The parser's answer replaces the first look at the raw arguments. The two differ when
        // "--json" was the value of another option, or when it was written with a single dash.
        json = parser.isSet(QStringLiteral("json"));
        const QStringList positional = parser.positionalArguments();
        const Command *command = positional.isEmpty() ? nullptr : command_named(positional.first());
        // Help and version come before the command is checked, so they work without one. An
        // unknown command with --help gets the general help and the status OK, as command is null
        // then.
        if (parser.isSet(QStringLiteral("help"))) {
            out << help_text(command);
            out.flush();
            return CliExit::OK;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            print(QStringLiteral("tovoctl %1").arg(QStringLiteral(TOVO_VERSION)));
            out.flush();
            return CliExit::OK;
        }
        if (positional.isEmpty())
            throw CCliFailure(CliExit::USAGE, tr("No command given; \"tovoctl --help\" lists them."));
        if (!command)
            throw CCliFailure(CliExit::USAGE,
                              tr("Unknown command \"%1\"; \"tovoctl --help\" lists them.").arg(positional.first()));
        const QStringList rest = positional.mid(1);
        // "backup 5" leaves one argument where two are needed and ends here. A negative upper
        // limit skips the second test.
        if (rest.size() < command->least_arguments
            || (command->most_arguments >= 0 && rest.size() > command->most_arguments))
            throw CCliFailure(CliExit::USAGE,
                              tr("Usage: tovoctl %1 %2").arg(command->name, command->syntax).trimmed());
        // The link keeps a reference to this port, so the port has to live as long as the link
        // does.
        port = std::make_unique<CCliPort>();
        if (verbose())
            port->set_trace([this](const QString &line) {
                err << line << '\n';
                err.flush();
            });
        drives = std::make_unique<CCliDrives>(run_folder + QStringLiteral("/DBFiles/"), language,
                                              [this](const QString &error) { report(error); });
        (this->*(command->handler))(rest);
        out.flush();
        return CliExit::OK;
    } catch (const CCliFailure &failure) {
        report(failure.message());
        // The message goes to standard error in either mode. With --json standard output also gets
        // an object, made of what the failure carries as already done plus the error text and the
        // status, so that a script can tell how far the command came.
        if (json) {
            QJsonObject object = failure.done();
            object.insert(QStringLiteral("error"), failure.message());
            object.insert(QStringLiteral("exit"), failure.exit_code());
            print_json(object);
        }
        out.flush();
        return failure.exit_code();
    } catch (const std::exception &e) {
        // Other standard exceptions, the ones that no code turned into a CCliFailure, end here
        // with a status of their own.
        report(tr("Unexpected error: %1").arg(QString::fromLocal8Bit(e.what())));
        out.flush();
        return CliExit::INTERNAL;
    }
}

// The addresses Modbus gives to single devices on a serial line. 0 is the broadcast address, which
// no device replies to, so a read from it could not succeed.
int CTovoCtl::node_argument(const QString &text)
{
    return integer_option(text, tr("The node address"), 1, 247);
}

// Spaces around the number are ignored in the search, but the error message quotes the text as it
// was given, beside the type and version of the database searched.
ParamPtr CTovoCtl::param_argument(const CDrive &drive, const QString &number) const
{
    const ParamPtr p = CCliDrives::find(drive, number.trimmed());
    if (!p)
        throw CCliFailure(CliExit::USAGE, tr("%1 has no parameter %2.").arg(drive.type + QStringLiteral(" V")
                                                                                    + QString::number(drive.db_version),
                                                                                number));
    return p;
}

// Options on the command line win over the project's settings, and those win over the defaults
// here. With from_project set, the port must hold the project's settings already. The baud rate
// and the stop bits have no default here: without an option the port keeps what it has.
void CTovoCtl::apply_port_options(bool from_project)
{
    const auto option = [this](const char *name) { return parser.value(QString::fromLatin1(name)); };
    if (parser.isSet(QStringLiteral("port"))) {
        std::optional<CGateway> gateway;
        try {
            // No gateway in the result means that the text is the name of a serial port; a gateway
            // address that cannot be used arrives as invalid_argument and becomes a usage error.
            gateway = CGateway::from_url(option("port"));
        } catch (const std::invalid_argument &e) {
            throw CCliFailure(CliExit::USAGE, QString::fromLocal8Bit(e.what()));
        }
        // Also set when empty, so that a serial port named on the command line replaces a gateway
        // that came from the project.
        port->set_gateway(gateway);
        if (!gateway)
            port->set_port(option("port"));
    }
    if (port->line_name().isEmpty())
        throw CCliFailure(CliExit::USAGE, tr("No port given: use --port (or --project)."));
    if (parser.isSet(QStringLiteral("baud"))) {
        const int baud = integer_option(option("baud"), tr("The baud rate"), 1, 4000000);
        // The range above only catches senseless numbers; which rates can be used within it is for
        // the serial port to say.
        if (!CSerialPort::is_supported_baudrate(baud))
            throw CCliFailure(CliExit::USAGE, tr("The baud rate %1 is not supported here.").arg(baud));
        port->set_baudrate(baud);
    }
    if (parser.isSet(QStringLiteral("parity")))
        port->set_parity(parity_option(option("parity")));
    else if (!from_project)
        port->set_parity(DEFAULT_PARITY);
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
        // Has to come after the baud rate is settled, as the wait depends on it. A project that
        // brings no timeout gets this one too.
        const auto wait = CBusScan::wait_at(DEFAULT_TIMEOUT, port->baudrate());
        // The port takes seconds as a fraction, so a wait of 100 ms is passed as 0.1.
        port->set_timeout(std::chrono::duration<double>(wait).count());
    }
}

// The drive comes either from the project or from a database, never from both, which is why --type
// and --db-version are refused beside --project. Nothing is opened here; the port only gets its
// settings.
CDrive &CTovoCtl::prepare_drive(int node)
{
    const bool from_project = parser.isSet(QStringLiteral("project"));
    if (from_project && (parser.isSet(QStringLiteral("type")) || parser.isSet(QStringLiteral("db-version"))))
        throw CCliFailure(CliExit::USAGE,
                          tr("--project gives the drive's type and version: leave out --type and --db-version."));
    CDrive *drive = nullptr;
    if (from_project) {
        drive = &drives->from_project(parser.value(QStringLiteral("project")), *port, node);
    } else {
        const QString type = parser.isSet(QStringLiteral("type")) ? parser.value(QStringLiteral("type")) : DEFAULT_TYPE;
        // -1 lies outside the range a user can give, so it can stand for no version given.
        const int version = parser.isSet(QStringLiteral("db-version"))
                                ? integer_option(parser.value(QStringLiteral("db-version")), tr("The version"), 0, 9999)
                                : -1;
        drive = &drives->from_database(type, version, node);
    }
    // Must follow the choice of the drive: from_project() works on the same port, and the command
    // line is to have the last word on its settings.
    apply_port_options(from_project);
    return *drive;
}

// Creates the link on the first call. When one exists, the call changes nothing, neither the
// connections nor the node it is aimed at. The port's settings should be complete by then, as the
// port is opened at the end.
void CTovoCtl::open_line(int node)
{
    // The identity may have opened it already, before the database was chosen.
    if (link)
        return;
    link = std::make_unique<CCliLink>(*port);
    connect(&link->server(), &CCommServer::log_msg_signal, this, &CTovoCtl::log);
    // Keeps the text of the latest information notice for the command's own output. Notices of
    // other types are not used here.
    connect(&link->server(), &CCommServer::comm_notify_signal, this, [this](int type, int, const QString &text) {
        if (type == CCommServer::NOTIFY_INFORMATION)
            transfer_summary = text;
    });
    // Comes before the opening, so the settings are on the screen even when the port cannot be
    // opened. A usual line reads "/dev/ttyUSB0: 9600 baud, 8E1, timeout 0.100 s per attempt."
    if (verbose()) {
        const std::optional<double> timeout = port->timeout();
        report(tr("%1: %2 baud, 8%3%4, timeout %5 s per attempt.")
                   .arg(port->line_name())
                   .arg(port->baudrate())
                   .arg(port->parity())
                   .arg(port->stopbits())
                   .arg(timeout ? QString::number(*timeout, 'f', 3) : tr("none")));
    }
    link->open();
    link->aim_at(node);
}

// Reads the parameters that set the decimal places of others, and does so only when one of
// `params` depends on them. With `required` a refusal ends the command; otherwise it costs a
// warning and the database's places are used. A node that does not reply ends the command in both
// cases.
void CTovoCtl::read_modifiers(CDrive &drive, const ParamList &params, bool required)
{
    if (std::none_of(params.begin(), params.end(), [](const ParamPtr &p) { return follows_modifier(*p); }))
        return;
    // A negative index means that the drive's database has no such modifier, and the loop passes
    // over it.
    for (const int index : {drive.freq_dp_param_poll_index, drive.accdec_time_dp_param_poll_index}) {
        if (index < 0)
            continue;
        const ParamPtr &modifier = drive.status_poll_list[std::size_t(index)];
        const CommResult result = link->read(drive.address, modifier);
        // The user asked for other parameters than this one: silence is the node's, not its.
        if (CCliLink::exit_code_of(result.status) == CliExit::NO_REPLY)
            throw silent_node(drive.address);
        if (result.status == CCommInterface::STATUS_OK) {
            // The record belongs to the drive's own poll list, so the value stays with the drive
            // for whatever is formatted later.
            modifier->value = int(result.value);
            continue;
        }
        const QString refused = link->failure_text(modifier->table_number(), drive.address, result.status);
        if (required)
            throw CCliFailure(CCliLink::exit_code_of(result.status), refused);
        // A modifier of 0 leaves the database's places.
        modifier->value = 0;
        report(tr("%1 The values that follow it are shown with the database's decimal places.").arg(refused));
    }
    // Runs once, after the loop, so that it works with the new values of both modifiers and not
    // with a mix of old and new.
    drive.update_status();
}

// Probes the node with the first parameter of the first menu before a longer job starts. A refusal
// passes as an answer, since it proves that the node is there; only silence throws. A database
// without such a parameter is reported as a file error, because the line is not at fault.
void CTovoCtl::require_answer(CDrive &drive)
{
    const CMenu *first = drive.menu_at(0);
    if (!first || first->param_list.empty())
        throw CCliFailure(CliExit::FILE_ERROR, tr("The database of %1 has no parameter to probe the node with.").arg(drive.type));
    if (!link->answers(drive.address, first->param_list.front()))
        throw silent_node(drive.address);
}

// Turns the link's phrase into a sentence: "node 5 does not answer on /dev/ttyUSB0" gets a capital
// N and a full stop. The phrase describes the last exchange, so this must be called before
// anything else is sent. The failure is returned, and the caller throws it.
CCliFailure CTovoCtl::silent_node(int node) const
{
    const QString why = link->silence(node);
    return CCliFailure(CliExit::NO_REPLY, why.left(1).toUpper() + why.mid(1) + QLatin1Char('.'));
}

// `written` counts the values already sent and accepted, so with 3 of 10 the user knows that the
// drive holds a partly written set.
CCliFailure CTovoCtl::writes_interrupted(std::size_t written, std::size_t total) const
{
    return CCliFailure(CliExit::INTERRUPTED,
                       tr("Interrupted: %1 of %2 values written, the rest not sent.").arg(written).arg(total));
}

// Takes its text from the last exchange, so it has to be called right after the write that failed.
// `more_after` tells whether values were still waiting; for the last value the added sentence
// would be untrue.
CCliFailure CTovoCtl::write_failed(const QString &what, int node, int status, bool more_after) const
{
    QString text = link->failure_text(what, node, status);
    if (more_after)
        text += QLatin1Char(' ') + tr("The values after it were not written.");
    return CCliFailure(CCliLink::exit_code_of(status), text);
}

// Always throws. One more probe finds the exit status for an incomplete transfer: a node that is
// silent now counts as no reply, one that answers must have refused something. The first menu
// needs at least one parameter, which require_answer() checks, because there is no test here.
void CTovoCtl::fail_incomplete(CDrive &drive, const QString &summary)
{
    const bool silent = !link->answers(drive.address, drive.menu_at(0)->param_list.front());
    throw CCliFailure(silent ? CliExit::NO_REPLY : CliExit::REFUSED, summary);
}

// `dp` and `raw` come from the caller, so a reading or a file's value can be shown without being
// stored in the parameter first.
QString CTovoCtl::param_line(const CParameter &param, int dp, int raw) const
{
    return QStringLiteral("%1  %2  %3").arg(param.table_number(), param.name, param.shown_value_str(dp, raw));
}

// "value" is the formatted text and "raw" the plain number, so a script can pick either. "choice"
// appears only for a parameter with named values, and is null when the number has no name among
// them.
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

// JSON null keeps a number without a name apart from a name that is an empty text.
QJsonValue CTovoCtl::choice_json(const QString &name)
{
    return name.isEmpty() ? QJsonValue() : QJsonValue(name);
}

// Takes the whole word or the letter in any case and returns the capital letter: "Even", "even"
// and "e" all give "E". A shortened word such as "ev" is refused.
QString CTovoCtl::parity_option(const QString &text)
{
    for (const auto &[word, letter] : PARITY_WORDS)
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String(letter), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(letter);
    throw CCliFailure(CliExit::USAGE,
                      tr("The parity must be none, even or odd (N, E, O; also M, S), not \"%1\".").arg(text));
}

// Does not flush; run() does that once before it returns.
void CTovoCtl::print(const QString &text)
{
    out << text << '\n';
}

// The indented form ends with a newline of its own, so none is added here.
void CTovoCtl::print_json(const QJsonObject &object)
{
    out << QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Flushed at once, so that a message is visible while a long transfer still runs. The prefix sets
// the program's own messages apart from trace and log lines, which go to the same stream without
// it.
void CTovoCtl::report(const QString &text)
{
    err << QStringLiteral("tovoctl: ") << text << '\n';
    err.flush();
}

// Receives each log line of the server through the connection made in open_line(). With --log the
// lines go to the file only, and standard error gets them when the file cannot be written.
void CTovoCtl::log(const QString &line)
{
    if (!parser.isSet(QStringLiteral("log"))) {
        // The server's fixed text for each read-only parameter a backup leaves out: a long list
        // that hides what matters on a terminal; the log file keeps it.
        if (!verbose() && line.startsWith(QLatin1String("Skipped param ")))
            return;
        err << line << '\n';
        err.flush();
        return;
    }
    // Taken once, so that the entry has the same time whether it ends up in the file or on
    // standard error.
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
