/*
 * Runs a simulated Modbus drive from the command line: it checks the options, sets up one
 * CVirtualDrive from a parameter database, and serves it over a pseudo-terminal or a TCP socket
 * until a stop signal arrives. Setup is strictly ordered: the database is chosen, the drive is
 * built and configured, the stop signals are blocked, and only then is the drive started. After
 * that the main thread just waits for a signal, while a detached thread passes lines of standard
 * input to CSimControl. The two share the drive through a ControlGate, whose pointer is cleared
 * under its lock before the drive is stopped. A rejected option ends the process with status 2, an
 * exception caught in main with status 1.
 */
#include "SimControl.h"
#include "SimParameter.h"
#include "VirtualDrive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// std::exit does not unwind the stack, so a CVirtualDrive living in main is not destroyed on this
// path. Every call is therefore made before start or start_tcp; a check added after the start
// should throw instead, so that main's handler runs after the drive's destructor.
[[noreturn]] void refuse(const QString &message)
{
    std::cerr << "tovo-drive-sim: " << message.toStdString() << "\n";
    std::exit(2);
}

// Gives back a number within low and high, both included, or does not return at all, so callers
// use the result without checking it. The text for what goes straight into the error message and
// should read as its subject, such as "--ramp" or "a node address".
int to_int(const QString &text, const char *what, int low, int high)
{
    bool ok = false;
    // Base 0 follows the C prefixes: "500" and "0x1F4" give the same number, and a leading zero
    // means octal, so "010" is 8. Text that is empty, has trailing letters or does not fit an int
    // clears ok.
    const int number = text.trimmed().toInt(&ok, 0);
    if (!ok || number < low || number > high)
        refuse(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"").arg(what).arg(low).arg(high).arg(text));
    return number;
}

// Accepts both spellings of the option together: "--node 1,2 --node 5" arrives as two values and
// gives 1, 2, 5. The order is kept, which matters because report_identity reads its defaults from
// the drive's first node. Duplicates are not removed here.
std::vector<int> parse_nodes(const QStringList &values)
{
    std::vector<int> nodes;
    for (const QString &value : values) {
        for (const QString &part : value.split(',', Qt::SkipEmptyParts))
            nodes.push_back(to_int(part, "a node address", 1, 247));
    }
    // Reached when the option is absent and also when it holds nothing but commas, since empty
    // parts are skipped. The result thus has at least one entry.
    if (nodes.empty())
        nodes.push_back(1);
    return nodes;
}

// Each name sets its bit in the mask, so order and repetition make no difference: "cut,delay"
// equals "delay,cut,cut". Only truly empty parts are skipped; a part made of blanks is trimmed to
// nothing and then refused as an unknown kind. Text without any part gives 0.
unsigned parse_fault_kinds(const QString &text)
{
    unsigned kinds = 0;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed();
        if (kind == "no-reply")
            kinds |= CVirtualDrive::NoReply;
        else if (kind == "wrong-node")
            kinds |= CVirtualDrive::WrongNode;
        else if (kind == "bad-crc")
            kinds |= CVirtualDrive::BadCrc;
        else if (kind == "cut")
            kinds |= CVirtualDrive::CutReply;
        else if (kind == "delay")
            kinds |= CVirtualDrive::Delay;
        else if (kind == "all")
            kinds |= CVirtualDrive::AllFaults;
        else
            refuse(QStringLiteral("unknown fault kind \"%1\"").arg(kind));
    }
    return kinds;
}

// Builds the line printed for --verbose: the raw bytes in hex, then a decoded form for functions 3
// and 6. Any other function shows its bytes alone.
QString describe(const CVirtualDrive::Request &request)
{
    QString text = QString::fromLatin1(request.frame.toHex(' '));
    // The field value has two meanings: for a read it is the number of registers, for a write the
    // number to be written. Register 261 is padded to four hex digits and shown as 0x0105.
    if (request.function == 3)
        text += QStringLiteral("  node %1 read 0x%2 count %3")
                    .arg(request.node)
                    .arg(request.reg, 4, 16, QChar('0'))
                    .arg(request.value);
    else if (request.function == 6)
        text += QStringLiteral("  node %1 write 0x%2 = %3%4")
                    .arg(request.node)
                    .arg(request.reg, 4, 16, QChar('0'))
                    .arg(request.value)
                    .arg(request.store ? QStringLiteral(" (store)") : QString());
    // Added last and apart from the decoding, so a frame with a wrong checksum still shows what it
    // appeared to ask for.
    if (!request.crc_ok)
        text += QStringLiteral("  bad CRC");
    return text;
}

// Another identity than the database's: what is not given stays the database's own.
void report_identity(CVirtualDrive &drive, const QString &database, const QString &product_text,
                     const QString &firmware_text)
{
    // The identity record tells which registers hold the product and firmware numbers and how many
    // decimals the firmware has; without it there is no place to put the new values.
    const std::optional<SimIdentity> where = load_sim_identity(database);
    if (!where)
        refuse(QStringLiteral("--product and --firmware need a database with an identity table"));
    // A number that was not given is read from the first node, and the resulting pair is then
    // handed over in one call. With several nodes, the first one's value is thus the one that
    // counts.
    const int first_node = drive.nodes().front();
    const int product = product_text.isEmpty() ? drive.register_value(first_node, where->product_register)
                                               : to_int(product_text, "--product", 0, 65535);
    int firmware = drive.register_value(first_node, where->firmware_register);
    if (!firmware_text.isEmpty()) {
        try {
            // Text like "1.10" has to become the raw register number using the decimals from the
            // identity record. Its invalid_argument is turned into a refusal here; otherwise main
            // would catch it and end with status 1, as for a runtime failure, and without naming
            // the option.
            firmware = sim_firmware_raw(firmware_text, where->firmware_dp);
        } catch (const std::invalid_argument &error) {
            refuse(QStringLiteral("--firmware: %1").arg(QString::fromStdString(error.what())));
        }
    }
    drive.set_identity(*where, product, firmware);
}

// The drive as the control input reaches it: gone once the drive stops, so that a command that
// comes in then finds nothing to change.
struct ControlGate
{
    // Held for the whole of a command, not just while the pointer is read, so clearing drive also
    // waits for a command that is still running.
    std::mutex lock;
    CVirtualDrive *drive = nullptr;
};

// Commands from standard input until it ends; "quit" stops the drive as Ctrl+C does. An input that
// ends (the drive started in the background) leaves the drive running.
void take_control_commands(std::shared_ptr<ControlGate> gate)
{
    // Started in the background of a shell (`&`), a read of the terminal would stop the whole
    // drive; ignored, the read fails instead and only the commands go.
    std::signal(SIGTTIN, SIG_IGN);
    // The thread is detached because it may sit in getline for as long as the input stays open,
    // and joining it would hold up the exit. It can therefore outlive the drive, so it captures
    // its own shared_ptr: the gate must not vanish with main's copy.
    std::thread([gate] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            if (text == QLatin1String("quit")) {
                // The signal goes to the process, not to this thread, so the sigwait in main can
                // take it. Raised for this thread alone it would stay pending here, as the thread
                // inherits the blocked mask, and the drive would run on. Handled before the lock
                // is taken, as it does not touch the drive.
                kill(getpid(), SIGTERM);
                return;
            }
            std::lock_guard<std::mutex> guard(gate->lock);
            // Null means that main has begun to stop the drive; no later command can succeed, so
            // the thread ends.
            if (!gate->drive)
                return;
            // An exception leaving the thread function would terminate the whole process, so a
            // rejected command is only reported and the next line is read.
            try {
                const QString reply = CSimControl(*gate->drive).execute(text);
                if (!reply.isEmpty())
                    std::cout << reply.toStdString() << std::endl;
            } catch (const std::exception &error) {
                std::cout << "refused: " << error.what() << std::endl;
            }
        }
    }).detach();
}

} // namespace

int main(int argc, char *argv[])
{
    // No event loop is ever run; the object serves the command line parser, and main blocks in
    // sigwait instead.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovo-drive-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual Tovo drive: a Modbus RTU slave on a pseudo-terminal that serves the parameters of a\n"
        "parameter database. It prints the device path; point TovoSoft at it with\n"
        "TOVOSOFT_EXTRA_PORTS=<device or link> and choose that port in Comm Setting.\n"
        "With --tcp it listens like a network gateway instead; point TovoSoft at the printed url.\n"
        "Frequencies are in 0.01 Hz. Stop it with Ctrl+C or the command quit.\n\n"
        "While it runs, it takes commands from its standard input, one a line:\n") + CSimControl::help());
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("Parameter database file (same as --db)."),
                                 QStringLiteral("[database]"));
    const QCommandLineOption db_option(QStringLiteral("db"), QStringLiteral("Parameter database file."),
                                       QStringLiteral("file"));
    const QCommandLineOption type_option(QStringLiteral("type"),
                                         QStringLiteral("Drive type, whose database is looked up under the database "
                                                        "root as <type>/<type>_Parameters_V<nnnn>.db."),
                                         QStringLiteral("type"));
    // The name is free for the database version because the parser's built-in version option is
    // not added.
    const QCommandLineOption version_option(QStringLiteral("version"),
                                            QStringLiteral("Database version with --type (default: the highest found)."),
                                            QStringLiteral("n"));
    const QCommandLineOption root_option(QStringLiteral("db-root"),
                                         QStringLiteral("Database root for --type (default ./DBFiles/)."),
                                         QStringLiteral("dir"), QStringLiteral("./DBFiles/"));
    const QCommandLineOption node_option(QStringLiteral("node"),
                                         QStringLiteral("Node address to serve, 1 to 247; repeat it or give a comma "
                                                        "list for several drives on one line (default 1)."),
                                         QStringLiteral("n[,n...]"));
    const QCommandLineOption link_option(QStringLiteral("link"),
                                         QStringLiteral("Stable name for the device: a symbolic link that is kept "
                                                        "pointing at it, e.g. /tmp/ttyTOVO0."),
                                         QStringLiteral("path"));
    // A default value, as here, means that value() can be read without isSet. Options without one,
    // such as --fault or --ramp, are tested with isSet first, so that leaving them out keeps
    // whatever the drive starts with.
    const QCommandLineOption run_option(QStringLiteral("run"), QStringLiteral("Run state: stop, fwd or rev (default stop)."),
                                        QStringLiteral("state"), QStringLiteral("stop"));
    const QCommandLineOption fault_option(QStringLiteral("fault"), QStringLiteral("Trip with this fault code."),
                                          QStringLiteral("code"));
    const QCommandLineOption warning_option(QStringLiteral("warning"), QStringLiteral("Raise this warning code."),
                                            QStringLiteral("code"));
    const QCommandLineOption reference_option(QStringLiteral("reference"),
                                              QStringLiteral("Frequency reference in 0.01 Hz (default 5000)."),
                                              QStringLiteral("value"));
    const QCommandLineOption ramp_option(QStringLiteral("ramp"),
                                         QStringLiteral("Output frequency ramp in 0.01 Hz per second, 0 = instant "
                                                        "(default 1000)."),
                                         QStringLiteral("rate"));
    const QCommandLineOption inject_option(QStringLiteral("inject"),
                                           QStringLiteral("Faults to inject into replies, comma list of no-reply, "
                                                          "wrong-node, bad-crc, cut, delay, all."),
                                           QStringLiteral("kinds"));
    const QCommandLineOption rate_option(QStringLiteral("rate"),
                                         QStringLiteral("Share of replies that get an injected fault, 0 to 1 "
                                                        "(default 0.1)."),
                                         QStringLiteral("share"), QStringLiteral("0.1"));
    const QCommandLineOption seed_option(QStringLiteral("seed"), QStringLiteral("Seed of the fault injection (default 1)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption delay_option(QStringLiteral("delay"),
                                          QStringLiteral("Delay of a delayed reply in ms (default 200)."),
                                          QStringLiteral("ms"), QStringLiteral("200"));
    const QCommandLineOption baud_option(QStringLiteral("baud"),
                                         QStringLiteral("Emulate the line speed: each character takes 11 bits at "
                                                        "this rate (default: instant)."),
                                         QStringLiteral("rate"));
    const QCommandLineOption line_option(QStringLiteral("line-baud"),
                                         QStringLiteral("The drive's own baud rate: frames sent at another rate are "
                                                        "not answered (default: any)."),
                                         QStringLiteral("rate"));
    const QCommandLineOption product_option(QStringLiteral("product"),
        QStringLiteral("Report this product number instead of the database's."), QStringLiteral("number"));
    const QCommandLineOption firmware_option(QStringLiteral("firmware"),
        QStringLiteral("Report this firmware version (as the drive shows it, e.g. 1.10) instead of the database's."),
        QStringLiteral("version"));
    const QCommandLineOption tcp_option(QStringLiteral("tcp"),
                                        QStringLiteral("Listen on this IPv4 address and TCP port instead of a "
                                                       "pseudo-terminal, e.g. 127.0.0.1:1502, like a network gateway."),
                                        QStringLiteral("address:port"));
    const QCommandLineOption framing_option(QStringLiteral("framing"),
                                            QStringLiteral("Framing on --tcp: mbap (Modbus TCP, the default) or rtu "
                                                           "(RTU frames with CRC through the socket)."),
                                            QStringLiteral("mbap|rtu"), QStringLiteral("mbap"));
    const QCommandLineOption max_read_option(QStringLiteral("max-read"),
        QStringLiteral("The most registers one read may ask for, 1 to 125 (default 125); 1 refuses every read of "
                       "several registers with exception 3."),
        QStringLiteral("n"));
    const QCommandLineOption gaps_option(QStringLiteral("gaps"),
        QStringLiteral("A read of several registers over a number the database lacks: refuse (exception 2, the "
                       "default) or zero (reads 0 there)."),
        QStringLiteral("rule"), QStringLiteral("refuse"));
    const QCommandLineOption verbose_option(QStringLiteral("verbose"), QStringLiteral("Print every received frame."));
    // An option has to be in this list to be recognised; declaring the object above is not enough.
    parser.addOptions({db_option, type_option, version_option, root_option, node_option, link_option, run_option,
                       fault_option, warning_option, reference_option, ramp_option, inject_option, rate_option,
                       seed_option, delay_option, baud_option, line_option, product_option, firmware_option,
                       tcp_option, framing_option, max_read_option, gaps_option, verbose_option});
    // Ends the process itself for --help and for unknown options or missing values, so the code
    // below sees only a command line that parsed.
    parser.process(app);

    // The order of preference is --db, then the first positional argument, then --type. Once a
    // file is named, --type, --version and --db-root are not looked at.
    QString database = parser.value(db_option);
    if (database.isEmpty() && !parser.positionalArguments().isEmpty())
        database = parser.positionalArguments().constFirst();
    if (database.isEmpty()) {
        if (!parser.isSet(type_option))
            refuse(QStringLiteral("give a database file or --type (see --help)"));
        const QString root = parser.value(root_option);
        const QString type = parser.value(type_option);
        // The range starts at 0, so a negative number can only come from the search, where it
        // means that nothing was found. A version given by hand is not checked for existence at
        // this point.
        const int version = parser.isSet(version_option)
            ? to_int(parser.value(version_option), "--version", 0, 99999999)
            : sim_latest_database_version(root, type);
        if (version < 0)
            refuse(QStringLiteral("no database of type %1 under %2").arg(type, root));
        database = sim_database_path(root, type, version);
    }

    try {
        CVirtualDrive drive(load_sim_parameters(database), parse_nodes(parser.values(node_option)));

        // "stop" makes no call and leaves the drive in the state it was built in; it is still
        // compared, so that a misspelt state is refused rather than taken for stop.
        const QString run = parser.value(run_option);
        if (run == "fwd")
            drive.set_run_state(CVirtualDrive::RunState::Forward);
        else if (run == "rev")
            drive.set_run_state(CVirtualDrive::RunState::Reverse);
        else if (run != "stop")
            refuse(QStringLiteral("--run takes stop, fwd or rev, not \"%1\"").arg(run));
        if (parser.isSet(ramp_option))
            drive.set_ramp_rate(to_int(parser.value(ramp_option), "--ramp", 0, 1000000));
        if (parser.isSet(reference_option))
            drive.set_reference(to_int(parser.value(reference_option), "--reference", 0, 65535));
        if (parser.isSet(fault_option))
            drive.set_fault(to_int(parser.value(fault_option), "--fault", 0, 65535));
        if (parser.isSet(warning_option))
            drive.set_warning(to_int(parser.value(warning_option), "--warning", 0, 65535));
        if (parser.isSet(baud_option))
            drive.set_baud(to_int(parser.value(baud_option), "--baud", 0, 4000000));
        if (parser.isSet(line_option))
            drive.set_line_baud(to_int(parser.value(line_option), "--line-baud", 0, 4000000));
        // The help text gives this upper limit as a plain number and does not follow the constant,
        // so the two have to be kept in step.
        if (parser.isSet(max_read_option))
            drive.set_max_read(to_int(parser.value(max_read_option), "--max-read", 1, CVirtualDrive::MAX_READ_COUNT));
        const QString gaps = parser.value(gaps_option);
        if (gaps == "zero")
            drive.set_gap_rule(CVirtualDrive::GapRule::Zero);
        else if (gaps != "refuse")
            refuse(QStringLiteral("--gaps takes refuse or zero, not \"%1\"").arg(gaps));
        // The settings --rate, --seed and --delay are read only together with --inject; without it
        // even an unusable value passes unnoticed.
        if (parser.isSet(inject_option)) {
            CVirtualDrive::FaultInjection faults;
            faults.kinds = parse_fault_kinds(parser.value(inject_option));
            bool ok = false;
            faults.rate = parser.value(rate_option).toDouble(&ok);
            if (!ok || faults.rate < 0.0 || faults.rate > 1.0)
                refuse(QStringLiteral("--rate must be a number from 0 to 1"));
            // Read in base 10, unlike the numbers that go through to_int: "0x10" or "-1" clears ok
            // and is refused.
            faults.seed = std::uint32_t(parser.value(seed_option).toUInt(&ok));
            if (!ok)
                refuse(QStringLiteral("--seed must be a whole number"));
            faults.delay_ms = to_int(parser.value(delay_option), "--delay", 0, 600000);
            drive.set_fault_injection(faults);
        }
        // Either option may stand alone. The value of the absent one is an empty string, which
        // report_identity takes as "keep the database's".
        if (parser.isSet(product_option) || parser.isSet(firmware_option))
            report_identity(drive, database, parser.value(product_option), parser.value(firmware_option));
        if (parser.isSet(verbose_option)) {
            drive.set_request_observer([](const CVirtualDrive::Request &request) {
                std::cout << describe(request).toStdString() << std::endl;
            });
        }

        // The line thread inherits this mask, so that only sigwait below takes the signals.
        sigset_t stop_signals;
        // Blocking must come before the start calls and before the control thread is created,
        // since a thread takes over the mask of its creator. From here on, a stop signal that
        // arrives during startup stays pending until sigwait; before this point it has its usual
        // effect and simply ends the process.
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGINT);
        sigaddset(&stop_signals, SIGTERM);
        sigaddset(&stop_signals, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

        if (parser.isSet(tcp_option)) {
            const QString where = parser.value(tcp_option);
            const int colon = where.lastIndexOf(':');
            if (colon <= 0)
                refuse(QStringLiteral("--tcp takes address:port, e.g. 127.0.0.1:1502, not \"%1\"").arg(where));
            const QString framing = parser.value(framing_option);
            if (framing != "mbap" && framing != "rtu")
                refuse(QStringLiteral("--framing takes mbap or rtu, not \"%1\"").arg(framing));
            // The port is checked while the arguments are evaluated, so a refusal comes before
            // anything is listening. On this path --link is not used, just as --framing is not on
            // the other.
            drive.start_tcp(where.left(colon), to_int(where.mid(colon + 1), "the TCP port", 0, 65535),
                            framing == "mbap" ? CVirtualDrive::Framing::Mbap : CVirtualDrive::Framing::Rtu);
            std::cout << "database " << database.toStdString() << "\n";
            std::cout << "listening " << drive.port_name().toStdString() << std::endl;
        } else {
            // The lines below ask the drive for its names, so they follow the start. If it throws,
            // nothing has been printed that a calling script could take for a working device.
            drive.start(parser.value(link_option));
            std::cout << "database " << database.toStdString() << "\n";
            std::cout << "device " << drive.device_path().toStdString() << "\n";
            if (!drive.link_name().isEmpty())
                std::cout << "link " << drive.link_name().toStdString() << "\n";
            // std::endl flushes the lines above along with this one, so a program reading through
            // a pipe gets the whole block at once, while the drive is running.
            std::cout << "TOVOSOFT_EXTRA_PORTS=" << drive.port_name().toStdString() << std::endl;
        }
        std::cout << "type help for the commands that trip, run, stop or silence the drive" << std::endl;
        const auto gate = std::make_shared<ControlGate>();
        // Set before the thread exists, so no lock is needed for this write; every later access
        // takes it.
        gate->drive = &drive;
        take_control_commands(gate);

        int received = 0;
        // Which of the three signals came makes no difference: Ctrl+C, quit and a closed terminal
        // all lead to the same orderly stop.
        sigwait(&stop_signals, &received);
        {
            // The braces release the lock before stop is called. Once the pointer is null, no
            // command can reach the drive while it stops or after it is destroyed at the end of
            // the try block.
            std::lock_guard<std::mutex> guard(gate->lock);
            gate->drive = nullptr;
        }
        drive.stop();
        // Taken after the stop, so that the summary covers the whole run.
        const CVirtualDrive::Counters counted = drive.counters();
        std::cout << "frames " << counted.frames << ", replies " << counted.replies << ", exceptions "
                  << counted.exceptions << ", injected faults " << counted.injected << std::endl;
    } catch (const std::exception &error) {
        // The drive, if it was built, has already been destroyed by unwinding when this runs.
        // Status 1 sets such failures apart from the 2 of a refused command line.
        std::cerr << "tovo-drive-sim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
