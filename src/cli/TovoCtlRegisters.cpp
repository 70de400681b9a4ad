/*
 * Reads and writes registers by their bare numbers, with no names, limits or decimal places from a
 * database. Both directions check all arguments before the line is opened, so a usage error sends
 * nothing. The store bit is part of the register number as typed, but it is stripped before
 * sending and handed to the link as a flag; reads reject it. A read carries on past failed
 * registers and fails at the end, while a write stops at the first failure, and both attach what
 * was done to the failure.
 */
#include "TovoCtl.h"

#include "CliFailure.h"
#include "CliLink.h"
#include "Drive.h"
#include "InterruptWatch.h"
#include "Parameter.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Bit 7 of the menu byte, bit 15 of the register: a write the drive keeps in its memory.
constexpr int STORE_BIT = 0x8000;
// Serves as the highest register number, the highest value and the mask for a 16-bit word.
constexpr int LARGEST_REGISTER = 0xFFFF;
// The most registers one Modbus read may ask for.
constexpr int MOST_REGISTERS = 125;

QString register_text(int reg)
{
    // Only the digits are made upper case, and they are padded to four: 259 gives "0x0103".
    return QStringLiteral("0x") + QString::number(reg, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString word_text(int value)
{
    return QStringLiteral("%1 (%2)").arg(value).arg(register_text(value));
}

} // namespace

std::optional<int> CTovoCtl::register_argument(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9a-fA-F]{1,4})$"));
    static const QRegularExpression decimal(QStringLiteral("^\\d{1,5}$"));
    const QString trimmed = text.trimmed();
    // Four hex digits at most cannot exceed 0xFFFF, so this branch needs no range check.
    if (const QRegularExpressionMatch match = hex.match(trimmed); match.hasMatch())
        return match.captured(1).toInt(nullptr, 16);
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    // Five decimal digits can exceed 16 bits: "70000" gets here and throws a usage failure,
    // whereas "123456" matches neither pattern and gives nothing.
    return integer_option(trimmed, tr("A register"), 0, LARGEST_REGISTER);
}

void CTovoCtl::read_registers(int node, const QStringList &registers)
{
    const int count = parser.isSet(QStringLiteral("count"))
                          ? integer_option(parser.value(QStringLiteral("count")), tr("The count"), 1, MOST_REGISTERS)
                          : 1;
    ParamList records;
    std::vector<int> addresses;
    for (const QString &text : registers) {
        // Dereferenced without a test: the caller must pass only texts that register_argument
        // accepts.
        const int first = *register_argument(text);
        if (first & STORE_BIT)
            throw CCliFailure(CliExit::USAGE, tr("%1 has the store bit (0x8000), which a read does not take: read %2.")
                                                  .arg(text, register_text(first & ~STORE_BIT)));
        // The last register of the run must stay below the bit: from 0x7FFE a count of 2 ends at
        // 0x7FFF and passes, a count of 3 reaches 0x8000 and throws.
        if (first + count - 1 >= STORE_BIT)
            throw CCliFailure(CliExit::USAGE,
                              tr("%1 registers from %2 run into the store bit (0x8000).").arg(count).arg(text));
        for (int reg = first; reg < first + count; ++reg) {
            records.push_back(CCliLink::register_record(reg));
            // `addresses` runs parallel to `records`, and so to the results, so that index k names
            // the register of each result.
            addresses.push_back(reg);
        }
    }
    // Only the line settings are wanted; a database given (or the project) may set them up.
    if (database_given())
        prepare_drive(node);
    else
        apply_port_options(false);
    report(tr("Raw registers: read as they are, bypassing the database (no names, units or decimal places)."));
    open_line(node);
    const std::vector<CommResult> results = link->read_all(node, records);
    QJsonArray values;
    std::optional<CCliFailure> failure;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const QString reg = register_text(addresses[k]);
        if (results[k].status != CCommInterface::STATUS_OK) {
            const CCliFailure failed(CCliLink::exit_code_of(results[k].status),
                                     link->failure_text(reg, node, results[k].status));
            // The first failure decides the exit status and is thrown after the loop; later ones
            // are only reported, so the registers that did answer are still printed.
            if (failure)
                report(failed.message());
            else
                failure = failed;
            continue;
        }
        // Keeps the low 16 bits, so a value held as -1 shows as 65535 (0xFFFF).
        const int value = int(results[k].value) & LARGEST_REGISTER;
        if (json)
            values.append(QJsonObject{{QStringLiteral("register"), reg}, {QStringLiteral("value"), value}});
        else
            print(QStringLiteral("%1  %2").arg(reg, word_text(value)));
    }
    const QJsonObject done{{QStringLiteral("node"), node}, {QStringLiteral("raw"), true}, {QStringLiteral("registers"), values}};
    // The JSON of the failure still holds the values that were read.
    if (failure)
        throw failure->with(done);
    if (json)
        print_json(done);
}

void CTovoCtl::write_registers(int node, const QStringList &assignments)
{
    struct Write
    {
        int reg;
        int value;
    };
    // The whole list is parsed before the first write, so a mistake in the last assignment does
    // not leave the earlier ones carried out.
    std::vector<Write> writes;
    for (const QString &argument : assignments) {
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString value_text = argument.mid(equals + 1).trimmed();
        const std::optional<int> reg = register_argument(argument.left(equals));
        // Values share the syntax and the 16-bit range of register numbers, so the same parser
        // reads them.
        const std::optional<int> value = register_argument(value_text);
        if (!value)
            throw CCliFailure(CliExit::USAGE, tr("%1: \"%2\" is no register value (0 to 65535, or 0x0000 to 0xFFFF).")
                                                  .arg(argument.left(equals), value_text));
        // The bit needs its own option, as it makes the value permanent: 0x8103 is turned down
        // with the hint to write 0x0103.
        if ((*reg & STORE_BIT) && !parser.isSet(QStringLiteral("store-bit")))
            throw CCliFailure(CliExit::USAGE,
                              tr("%1 has the store bit (0x8000): the drive would keep the value after it is switched "
                                 "off. Give --store-bit to mean it, or write %2. Nothing was sent.")
                                  .arg(argument.left(equals), register_text(*reg & ~STORE_BIT)));
        writes.push_back({*reg, *value});
    }
    // Everything but the database's limits is checked as for a table number: the drive meant.
    CDrive &drive = identified_drive(node);
    // Needed when a database was given, as identified_drive then leaves the line closed; otherwise
    // it is already open.
    open_line(node);
    check_identity(drive, true);
    report(tr("Raw registers: written as given, bypassing the database's checks (limits, read-only, run state)."));
    QJsonArray written;
    // Captures by reference, so each call returns the writes completed up to that moment.
    const auto done = [&] {
        return QJsonObject{{QStringLiteral("node"), node}, {QStringLiteral("raw"), true}, {QStringLiteral("registers"), written}};
    };
    const CInterruptWatch interrupt;
    for (std::size_t k = 0; k < writes.size(); ++k) {
        // Looked at between writes, so one under way is finished first; k is then the number
        // already written.
        if (interrupt.requested())
            throw writes_interrupted(k, writes.size()).with(done());
        const Write &w = writes[k];
        const bool store = w.reg & STORE_BIT;
        // The register goes out without the bit and `store` carries it, while the output below
        // shows the number as given, bit included.
        const CommResult result = link->write(node, CCliLink::register_record(w.reg & ~STORE_BIT), w.value, store);
        const QString reg = register_text(w.reg);
        // Later assignments may build on this one, so none is sent after a failure; the last
        // argument says whether any were left.
        if (result.status != CCommInterface::STATUS_OK)
            throw write_failed(reg, node, result.status, k + 1 < writes.size()).with(done());
        if (json)
            written.append(QJsonObject{{QStringLiteral("register"), reg},
                                       {QStringLiteral("value"), w.value},
                                       {QStringLiteral("stored"), store}});
        else
            print(store ? tr("%1  %2 written and stored.").arg(reg, word_text(w.value))
                        : tr("%1  %2 written, not stored.").arg(reg, word_text(w.value)));
    }
    if (json)
        print_json(done());
}
