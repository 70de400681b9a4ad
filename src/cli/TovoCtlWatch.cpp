/*
 * Watches drives over time and searches a line for them. The monitor identifies each drive first,
 * then takes samples in a loop with a fixed period and writes a row per drive and sample as CSV or
 * as a JSON line; a missed answer leaves gaps but does not end the loop. The scan builds a plan
 * from the options, probes the line, groups the answers by node and adds the identity and fitting
 * databases where they can be had. In both, no reply turns into an exit status only after the
 * results have been written.
 */
#include "TovoCtl.h"

#include "BusScan.h"
#include "CliDrives.h"
#include "CliFailure.h"
#include "CliLink.h"
#include "Drive.h"
#include "IdentityRead.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "TrendCsv.h"
#include "ValueText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// In milliseconds, used when --period is not given.
constexpr int DEFAULT_PERIOD_MS = 1000;
// The decimal-place modifiers change only when someone sets them up: read again this seldom, and
// whenever the node answers again after a missed sample (it may have been set up meanwhile).
constexpr std::chrono::seconds MODIFIER_RECHECK{30};

// A name may hold a comma or a quote; numbers stay bare, as before names were shown.
QString csv_field(const QString &text)
{
    // Only text with a comma or a quote goes through CTrendCsv::quoted, so a plain number is never
    // changed.
    return text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ? CTrendCsv::quoted(text) : text;
}

} // namespace

// Removes the node list from the arguments, so what is left for the caller are parameter numbers.
// Repeated nodes are dropped and the order is kept: "5,1,5" gives 5 and 1. A first argument made
// of digits is always taken as nodes, even with --project; something like F0.03 does not match and
// stays as a parameter.
std::vector<int> CTovoCtl::monitor_nodes(QStringList &arguments)
{
    static const QRegularExpression node_list(QStringLiteral("^[0-9]+(,[0-9]+)*$"));
    if (!arguments.isEmpty() && node_list.match(arguments.front().trimmed()).hasMatch()) {
        std::vector<int> nodes;
        for (const QString &node : arguments.takeFirst().split(QLatin1Char(','))) {
            const int address = node_argument(node);
            if (std::find(nodes.begin(), nodes.end(), address) == nodes.end())
                nodes.push_back(address);
        }
        return nodes;
    }
    if (!parser.isSet(QStringLiteral("project")))
        throw CCliFailure(CliExit::USAGE, tr("monitor needs a node, a list of nodes (e.g. 1,5,17), or --project for "
                                             "every drive of the project."));
    // The project's drives are used only when no node was named.
    const std::vector<int> nodes = drives->project_nodes(parser.value(QStringLiteral("project")), *port);
    if (nodes.empty())
        throw CCliFailure(CliExit::USAGE, tr("The project %1 has no drive to monitor.").arg(parser.value(QStringLiteral("project"))));
    return nodes;
}

// All drives are identified before the first sample, so a wrong one stops the command before any
// row is written. Rows then go out drive by drive within each sample.
void CTovoCtl::cmd_monitor(const QStringList &given)
{
    // A copy, because monitor_nodes takes the node list out of it.
    QStringList arguments = given;
    const std::vector<int> nodes = monitor_nodes(arguments);
    // One drive keeps the rows it always had; several name their node in each row.
    const bool several = nodes.size() > 1;
    // The period may be from 10 ms to one hour.
    const int period = parser.isSet(QStringLiteral("period"))
                           ? integer_option(parser.value(QStringLiteral("period")), tr("The period"), 10, 3600000)
                           : DEFAULT_PERIOD_MS;
    // 0 stands for no limit. The option itself starts at 1, so a user cannot give 0.
    const int count = parser.isSet(QStringLiteral("count"))
                          ? integer_option(parser.value(QStringLiteral("count")), tr("The count"), 1, 1000000000)
                          : 0;
    struct Watched
    {
        CDrive *drive;
        ParamList columns;
        QJsonObject identity;
        bool modifiers_due = true;
        std::chrono::steady_clock::time_point modifiers_read;
    };
    std::vector<Watched> watched;
    for (const int node : nodes) {
        // Each drive is identified on its own.
        node_identity.reset();
        CDrive &drive = identified_drive(node);
        // The status registers come first, then the parameters asked for, each looked up in this
        // drive's own database.
        ParamList columns;
        for (const ParamPtr &p : drive.status_menu->param_list)
            columns.push_back(p);
        for (const QString &number : arguments)
            columns.push_back(param_argument(drive, number));
        open_line(node);
        check_identity(drive, false);
        // modifiers_due starts as true, so the modifiers are read ahead of the first sample and
        // its values get the right decimal places.
        watched.push_back({&drive, columns, identity_json(), true, {}});
    }
    // The window's names: FS.32 for the status registers, the table number for the others.
    const auto column_name = [](const CParameter &p) { return p.menu < 0 ? p.log_label() : p.table_number(); };
    if (!json) {
        QStringList header{QStringLiteral("time")};
        if (several)
            header << QStringLiteral("node");
        for (const ParamPtr &p : watched.front().columns)
            header << column_name(*p) + (p->sz_unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(p->sz_unit));
        print(header.join(QLatin1Char(',')));
    }
    // silent_nodes names each node once, while missed counts rows: a node silent in 3 samples is
    // listed once and adds 3.
    std::vector<int> silent_nodes;
    int missed = 0;
    auto next = std::chrono::steady_clock::now();
    for (int sample = 0; count == 0 || sample < count; ++sample) {
        for (Watched &w : watched) {
            const int node = w.drive->address;
            // The time is noted only after a successful read. If the node does not answer, the
            // modifiers remain due and are tried again at the next sample.
            if (w.modifiers_due || std::chrono::steady_clock::now() - w.modifiers_read >= MODIFIER_RECHECK) {
                try {
                    read_modifiers(*w.drive, w.columns, false);
                    w.modifiers_due = false;
                    w.modifiers_read = std::chrono::steady_clock::now();
                } catch (const CCliFailure &failure) {
                    // Only a missing reply is tolerated here, as a drive may be switched off for a
                    // while; any other failure ends the monitoring.
                    if (failure.exit_code() != CliExit::NO_REPLY)
                        throw;
                    report(failure.message());
                }
            }
            // Taken for each drive just before its values are read, so the rows of one sample may
            // carry different times.
            const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
            QStringList fields{time};
            QJsonObject line{{QStringLiteral("time"), time}, {QStringLiteral("identity"), w.identity}};
            if (several) {
                fields << QString::number(node);
                line.insert(QStringLiteral("node"), node);
            }
            QJsonObject choices;
            bool silent = false;
            for (const ParamPtr &p : w.columns) {
                const CommResult result = link->read(node, p);
                QString text;
                // In JSON the number stands under the column's name and the name of a choice goes
                // into a separate object, so the value itself stays numeric text. The CSV cell has
                // room for one of them and gets what text_of returns.
                if (result.status == CCommInterface::STATUS_OK) {
                    const int raw = int(result.value);
                    const QString number = CValueText::format(*p, p->get_dp(), raw);
                    line.insert(column_name(*p), number);
                    if (!p->choices.empty())
                        choices.insert(column_name(*p), choice_json(p->choice_name(raw)));
                    text = csv_field(p->choices.text_of(raw, number));
                } else {
                    // Only a missing reply makes the row count as missed. A refused read is
                    // reported and leaves a gap as well, but does not by itself change the exit
                    // status.
                    silent = silent || CCliLink::exit_code_of(result.status) == CliExit::NO_REPLY;
                    report(link->failure_text(column_name(*p), node, result.status));
                    // A failed value becomes null in JSON and an empty cell in CSV. The cell is
                    // still appended below, which keeps the later columns in their places.
                    line.insert(column_name(*p), QJsonValue());
                }
                fields << text;
            }
            // Counted once per row, however many of its columns went unanswered. The modifiers are
            // marked as due only for a drive that has any.
            if (silent) {
                ++missed;
                if (std::find(silent_nodes.begin(), silent_nodes.end(), node) == silent_nodes.end())
                    silent_nodes.push_back(node);
                w.modifiers_due =
                    w.drive->freq_dp_param_poll_index >= 0 || w.drive->accdec_time_dp_param_poll_index >= 0;
            }
            if (!choices.isEmpty())
                line.insert(QStringLiteral("choices"), choices);
            if (json)
                out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
            else
                out << fields.join(QLatin1Char(',')) << '\n';
            // Flushed row by row, so a program reading from a pipe sees each one as it is taken.
            out.flush();
        }
        // The next time is reckoned from the last planned one and not from now, so the time spent
        // reading does not add up: with 1000 ms and 300 ms of reading it sleeps about 700 ms. When
        // reading takes longer than the period, sleep_until returns at once.
        next += std::chrono::milliseconds(period);
        // No wait after the last sample: a count of 3 sleeps twice.
        if (count == 0 || sample + 1 < count)
            std::this_thread::sleep_until(next);
    }
    // Reached only with a limited count, since the loop has no other regular end. The rows are
    // already out; this sets the exit status and names the nodes.
    if (!silent_nodes.empty()) {
        QStringList listed;
        for (const int node : silent_nodes)
            listed << QString::number(node);
        throw CCliFailure(CliExit::NO_REPLY, tr("Node %1 did not answer every read: %2 samples have empty cells.")
                                                 .arg(listed.join(QStringLiteral(", ")))
                                                 .arg(missed));
    }
}

// Starts from the default plan and replaces just the parts for which an option was given. The
// finished plan is checked as a whole at the end, because its parts may fit only one by one.
CBusScan::Plan CTovoCtl::scan_plan() const
{
    CBusScan::Plan plan = CBusScan::default_plan();
    // Empty parts are skipped, so "9600,,19200" gives two rates.
    const auto list = [this](const char *name) {
        return parser.value(QString::fromLatin1(name)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    if (parser.isSet(QStringLiteral("bauds"))) {
        // Cleared first, since a given list replaces the default rates and does not add to them.
        plan.baudrates.clear();
        for (const QString &baud : list("bauds")) {
            // The range check catches what is no sensible number; whether this system can set the
            // rate is asked separately.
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

// Opens its own link without a node, as no drive is known yet. Not being able to read the identity
// registers' definition is no reason to stop: the scan still finds nodes and only leaves their
// identity unchecked.
void CTovoCtl::cmd_scan(const QStringList &)
{
    if (parser.isSet(QStringLiteral("project")))
        throw CCliFailure(CliExit::USAGE, tr("scan takes the port from --port, not from a project."));
    CBusScan::Plan plan = scan_plan();
    std::optional<IdentityRegisters> registers;
    try {
        registers = family_identity_registers(db_root());
    } catch (const std::runtime_error &e) {
        report(tr("The drives' identity will not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    // With the registers in the plan the identity is read during the scan itself, and
    // identity_from_scan later takes it from the hit without further traffic here.
    if (registers)
        plan.read_registers = identity_scan_registers(*registers);
    apply_port_options(false);
    link = std::make_unique<CCliLink>(*port);
    link->open();
    // -1 / 10 is 0 in integer division, so nothing is shown from 0 to 9 %. The first line comes at
    // 10 % or above, 19 % is then skipped, and the next one follows from 20 %.
    int shown = -1;
    const auto progress = [&](int done, int total) {
        // Every tenth for people; machines wait for the result.
        const int percent = total > 0 ? done * 100 / total : 100;
        if (json || percent / 10 == shown / 10)
            return;
        shown = percent;
        // Goes to err, which keeps standard output for the nodes found.
        err << tr("Scanning: %1 % (%2 of %3 probes)").arg(percent).arg(done).arg(total) << '\n';
        err.flush();
    };
    // run wants a cancel flag; this one stays false, so the command itself never cancels the scan.
    const std::atomic<bool> cancel{false};
    std::vector<ScanHit> hits;
    try {
        hits = CBusScan(*port).run(plan, progress, cancel);
    } catch (const CSerialError &e) {
        throw CCliLink::line_failed(*port, e);
    }
    // One line per node, however many line settings it answered at: a node is one drive.
    const std::vector<ScanNode> nodes = scan_nodes(hits);
    QJsonArray found;
    for (const ScanNode &node : nodes) {
        // The first answer stands for the node in the single fields and supplies the identity; the
        // settings list holds all of them.
        const ScanHit &first = node.answers.front();
        QStringList settings;
        QJsonArray all_settings;
        for (const ScanHit &hit : node.answers) {
            settings.append(QStringLiteral("%1 8%2%3").arg(hit.baudrate).arg(hit.parity).arg(hit.stopbits));
            all_settings.append(QJsonObject{{QStringLiteral("baud"), hit.baudrate},
                                            {QStringLiteral("parity"), hit.parity},
                                            {QStringLiteral("stopbits"), hit.stopbits}});
        }
        QString identity_line;
        QJsonObject identity{{QStringLiteral("checked"), bool(registers)}};
        // Four cases follow: the identity was read, the read failed with a status, the registers
        // were known but the hit holds no reading, or the registers were not known at all.
        const std::optional<IdentityReading> reading =
            registers ? identity_from_scan(first, *registers) : std::optional<IdentityReading>();
        if (reading && reading->status == CCommInterface::STATUS_OK) {
            const QString firmware = firmware_text(reading->identity.firmware, registers->firmware_dp);
            QJsonArray databases;
            QStringList names;
            try {
                // An exception here ends the command before the JSON document is printed, as that
                // is written only after the loop. No fitting database is not an error and is shown
                // as "none fits".
                for (const DatabaseChoice &choice : databases_fitting(db_root(), reading->identity)) {
                    databases.append(QJsonObject{{QStringLiteral("type"), choice.type}, {QStringLiteral("version"), choice.version}});
                    names << QStringLiteral("%1 V%2").arg(choice.type).arg(choice.version);
                }
            } catch (const std::runtime_error &e) {
                throw CCliFailure(CliExit::FILE_ERROR, QString::fromUtf8(e.what()));
            }
            identity.insert(QStringLiteral("product"), reading->identity.product);
            identity.insert(QStringLiteral("firmware"), firmware);
            identity.insert(QStringLiteral("firmware_raw"), reading->identity.firmware);
            identity.insert(QStringLiteral("databases"), databases);
            identity_line = tr("product %1, firmware %2, database %3")
                                .arg(reading->identity.product)
                                .arg(firmware, names.isEmpty() ? tr("none fits") : names.join(QStringLiteral(", ")));
        } else if (reading) {
            // A status without a text of its own is shown as its number.
            const QString reason = CCommInterface::STATUS_MSG_MAP.value(reading->status, QString::number(reading->status));
            identity.insert(QStringLiteral("error"), reason);
            identity_line = tr("identity not read (%1)").arg(reason);
        } else if (registers) {
            identity_line = tr("identity not read");
        } else {
            identity_line = tr("identity not checked");
        }
        // A refusal counts as found, since an exception reply also proves that a drive is there.
        // The code is then the exception, shown with two hex digits (2 becomes 0x02); otherwise it
        // is the value that was read.
        if (json)
            found.append(QJsonObject{{QStringLiteral("node"), node.node},
                                     {QStringLiteral("baud"), first.baudrate},
                                     {QStringLiteral("parity"), first.parity},
                                     {QStringLiteral("stopbits"), first.stopbits},
                                     {QStringLiteral("settings"), all_settings},
                                     {QStringLiteral("refused"), first.refused},
                                     {QStringLiteral("code"), first.code},
                                     {QStringLiteral("identity"), identity}});
        else
            print((first.refused ? tr("node %1  %2  refused the probe (exception 0x%3)")
                                       .arg(node.node)
                                       .arg(settings.join(QStringLiteral(", ")))
                                       .arg(first.code, 2, 16, QLatin1Char('0'))
                                 : tr("node %1  %2  answered (value %3)")
                                       .arg(node.node)
                                       .arg(settings.join(QStringLiteral(", ")))
                                       .arg(first.code))
                  + QStringLiteral("  ") + identity_line);
    }
    // Printed before the check for no hits, so a script gets a document with an empty list along
    // with the exit status NO_REPLY.
    if (json)
        print_json({{QStringLiteral("port"), port->line_name()}, {QStringLiteral("found"), found}});
    if (hits.empty())
        throw CCliFailure(CliExit::NO_REPLY, tr("No drive answered on %1.").arg(port->line_name()));
    if (!json)
        print(tr("%1 drives found.").arg(nodes.size()));
}
