/*
 * Reads and writes single values on one drive, named either by table number or as raw registers.
 * Both commands first decide which of the two kinds was given, since registers go to their own
 * methods and need no drive database. For parameters, all arguments are resolved before the line
 * is opened, and the decimal-place modifiers are read before values are formatted or parsed. A
 * write with several assignments is planned as a whole by plan_decimal_places before the first
 * value is sent, then sent in the order given.
 */
#include "TovoCtl.h"

#include "CliFailure.h"
#include "CliLink.h"
#include "Drive.h"
#include "InterruptWatch.h"
#include "Parameter.h"
#include "ValueText.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <algorithm>
#include <set>
#include <utility>

namespace {

// How many of `arguments` (or of their parts before "=") are registers as on the wire; throws
// CCliFailure (usage) when some are and others are not.
template<typename IsRegister>
bool all_registers(const QStringList &arguments, const IsRegister &is_register)
{
    // With three arguments a count of 0 gives false, 3 gives true, and 1 or 2 throw. An empty list
    // counts 0 and gives false.
    const auto registers = std::count_if(arguments.begin(), arguments.end(), is_register);
    if (registers > 0 && registers < arguments.size())
        throw CCliFailure(CliExit::USAGE, CTovoCtl::tr("Give table numbers (F0.03) or registers (0x0103), not both."));
    return registers > 0;
}

} // namespace

// Failures of single parameters are collected and do not stop the others from being shown. The
// command still ends with an exception if there was one, with the values that could be read
// attached to it.
void CTovoCtl::cmd_read(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    if (all_registers(arguments.mid(1), [](const QString &a) { return register_argument(a).has_value(); })) {
        read_registers(node, arguments.mid(1));
        return;
    }
    // The register branch has returned by now, so --count can only have been given together with
    // table numbers.
    if (parser.isSet(QStringLiteral("count")))
        throw CCliFailure(CliExit::USAGE, tr("read --count counts registers from a raw register (0x0103), not "
                                             "parameters."));
    CDrive &drive = identified_drive(node);
    ParamList params;
    for (const QString &number : arguments.mid(1))
        params.push_back(param_argument(drive, number));
    open_line(node);
    check_identity(drive, false);
    // Has to come before the results are shown: get_dp below depends on the modifiers the drive
    // has now.
    read_modifiers(drive, params, false);
    // Learning costs a few reads: worth it only where two of the asked registers can share one.
    std::set<int> asked;
    for (const ParamPtr &p : params)
        asked.insert(p->register_address());
    // Looks for two neighbouring registers within the same block of 256. 0x0103 and 0x0104
    // qualify; 0x01FF and 0x0200 do not, because the low byte of the second is 0. The set also
    // drops registers asked for twice.
    if (std::any_of(asked.begin(), asked.end(), [&asked](int reg) { return asked.count(reg + 1) && ((reg + 1) & 0xFF); }))
        link->learn_read_limits(drive);
    const std::vector<CommResult> results = link->read_all(node, params);
    QJsonArray values;
    std::vector<CCliFailure> failures;
    // The results are matched by position: results[k] belongs to params[k].
    for (std::size_t k = 0; k < params.size(); ++k) {
        const ParamPtr &p = params[k];
        const CommResult &result = results[k];
        if (result.status != CCommInterface::STATUS_OK) {
            failures.emplace_back(CCliLink::exit_code_of(result.status),
                                  link->failure_text(p->table_number(), node, result.status));
            continue;
        }
        if (json)
            values.append(param_json(*p, p->get_dp(), int(result.value)));
        else
            print(param_line(*p, p->get_dp(), int(result.value)));
    }
    // The values that were read are printed all the same; the first failure ends the command.
    const QJsonObject done{
        {QStringLiteral("node"), node}, {QStringLiteral("identity"), identity_json()}, {QStringLiteral("values"), values}};
    if (failures.empty()) {
        if (json)
            print_json(done);
        return;
    }
    // Starts at 1 because the first failure leaves as the exception below, and its message would
    // otherwise appear twice.
    for (std::size_t k = 1; k < failures.size(); ++k)
        report(failures[k].message());
    throw failures.front().with(done);
}

// Refuses as much as possible before the line is opened: malformed arguments, read-only parameters
// and values with fixed decimal places. Values that follow a modifier can only be parsed once the
// drive's modifiers are known. After the first failed or interrupted write the rest is not sent,
// and the exception carries what was already written.
void CTovoCtl::cmd_write(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    // indexOf gives -1 without a "=" and 0 when nothing stands before it, so both are refused. An
    // empty value, as in "F0.03=", passes here and is left to the parser.
    for (const QString &argument : arguments.mid(1))
        if (argument.indexOf(QLatin1Char('=')) <= 0)
            throw CCliFailure(CliExit::USAGE, tr("\"%1\" is no <param>=<value>.").arg(argument));
    if (all_registers(arguments.mid(1), [](const QString &a) {
            return register_argument(a.left(a.indexOf(QLatin1Char('=')))).has_value();
        })) {
        write_registers(node, arguments.mid(1));
        return;
    }
    if (parser.isSet(QStringLiteral("store-bit")))
        throw CCliFailure(CliExit::USAGE, tr("--store-bit is for raw registers (0x8103=...); a parameter is stored "
                                             "unless --no-store."));
    CDrive &drive = identified_drive(node);
    std::vector<Assignment> assignments;
    for (const QString &argument : arguments.mid(1)) {
        const int equals = argument.indexOf(QLatin1Char('='));
        const ParamPtr p = param_argument(drive, argument.left(equals));
        // A negative menu marks the status registers, which are no more writable than a read-only
        // parameter.
        if (p->read_only() || p->menu < 0)
            throw CCliFailure(CliExit::USAGE, tr("%1 is read-only.").arg(p->table_number()));
        // The split is at the first "=", so a further one would belong to the value.
        assignments.push_back({p, argument.mid(equals + 1)});
    }
    // What does not depend on the drive is refused before the port is even opened.
    for (Assignment &a : assignments)
        if (!follows_modifier(*a.param))
            parse_assignment(a, a.param->dp);
    open_line(node);
    check_identity(drive, true);
    ParamList params;
    for (const Assignment &a : assignments)
        params.push_back(a.param);
    // The modifiers must be current before plan_decimal_places, which starts from the values held
    // in their records.
    read_modifiers(drive, params, true);
    plan_decimal_places(drive, assignments);
    const bool store = !parser.isSet(QStringLiteral("no-store"));
    QJsonArray written;
    // Captures by reference and builds the object when called, so at a failure it holds just the
    // values written up to then.
    const auto done = [&] {
        return QJsonObject{{QStringLiteral("node"), node}, {QStringLiteral("stored"), store}, {QStringLiteral("values"), written}};
    };
    const CInterruptWatch interrupt;
    for (std::size_t k = 0; k < assignments.size(); ++k) {
        // Checked between writes, so a write under way is finished first; k is the number already
        // done.
        if (interrupt.requested())
            throw writes_interrupted(k, assignments.size()).with(done());
        const Assignment &a = assignments[k];
        const CommResult result = link->write(node, a.param, a.raw, store);
        // The last argument tells whether assignments after this one are left unsent: false when
        // the last one fails.
        if (result.status != CCommInterface::STATUS_OK)
            throw write_failed(a.param->table_number(), node, result.status, k + 1 < assignments.size())
                .with(done());
        if (json)
            written.append(param_json(*a.param, a.dp, a.raw));
        else
            print(store ? tr("%1 written and stored.").arg(param_line(*a.param, a.dp, a.raw))
                        : tr("%1 written, not stored.").arg(param_line(*a.param, a.dp, a.raw)));
    }
    if (json)
        print_json(done());
}

// Sets raw and dp together: dp records the decimal places under which the text was read, and is
// needed later to print the value and to notice a change. If parsing throws, neither is changed.
void CTovoCtl::parse_assignment(Assignment &a, int dp)
{
    try {
        a.raw = CValueText::parse(*a.param, dp, a.text);
        a.dp = dp;
    } catch (const std::invalid_argument &e) {
        throw CCliFailure(CliExit::USAGE, QString::fromStdString(e.what()));
    }
}

// Plays the command through on the local records without sending anything. The first pass parses
// each value with the decimal places in force at its turn; the second compares these with the
// places in force at the end.
void CTovoCtl::plan_decimal_places(CDrive &drive, std::vector<Assignment> &assignments)
{
    // The modifier records take the values the command writes to them, in order, so that each
    // value is read with the decimal places the drive has when that value arrives; they are put
    // back afterwards, since nothing has been written yet.
    std::vector<std::pair<ParamPtr, int>> modifiers;
    // A negative index means the drive has no such modifier, so the list holds none, one or two
    // records.
    for (const int index : {drive.freq_dp_param_poll_index, drive.accdec_time_dp_param_poll_index})
        if (index >= 0)
            modifiers.emplace_back(drive.status_poll_list[std::size_t(index)], 0);
    for (auto &[record, before] : modifiers)
        before = record->value.load();
    // The guard also runs when a value is refused by an exception. update_status follows the
    // restored values so that whatever it derives from them matches the drive again.
    const auto restore = qScopeGuard([&] {
        for (const auto &[record, before] : modifiers)
            record->value = before;
        drive.update_status();
    });
    // Only to be called for a parameter that follows a modifier; anything not marked freqDp is
    // taken to follow the one for the acceleration and deceleration times.
    const auto modifier_of = [&drive](const CParameter &p) {
        const int index = p.freqDp ? drive.freq_dp_param_poll_index : drive.accdec_time_dp_param_poll_index;
        return drive.status_poll_list[std::size_t(index)];
    };
    for (Assignment &a : assignments) {
        parse_assignment(a, a.param->get_dp());
        // If the assignment is itself to a modifier, its new value is put into the record at once,
        // so the next get_dp in this loop already answers with the new decimal places.
        for (const auto &entry : modifiers)
            if (entry.first == a.param) {
                a.param->value = a.raw;
                drive.update_status();
            }
    }
    // A value followed by a change of its own decimal places would show as another number than
    // the one typed (50.0 Hz becoming 500.0 Hz): refused before anything is sent.
    for (const Assignment &a : assignments) {
        // The records still hold the final modifiers here, as the guard has not run yet. A
        // frequency typed as 50.00 with 2 places is raw 5000; if a later assignment leaves 1
        // place, the same 5000 would read 500.0, so 1 differs from 2 and the command is refused.
        if (!follows_modifier(*a.param) || a.param->get_dp() == a.dp)
            continue;
        const QString modifier_number = modifier_of(*a.param)->table_number();
        throw CCliFailure(CliExit::USAGE,
                          tr("%1=%2 comes before %3, which changes its decimal places: the drive would then show %4. "
                             "Give %3 first. Nothing was sent.")
                              .arg(a.param->table_number(), a.text, modifier_number,
                                   a.param->_get_value_str(a.param->get_dp(), a.raw).trimmed()));
    }
}
