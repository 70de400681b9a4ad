/*
 * Carries out a command's exchanges with a drive by calling the communication server directly and
 * waiting for the result. Each exchange runs inside guarded(), which marks the line and turns a
 * serial error into a CCliFailure with the port status. Silence or a refusal comes back as a
 * status instead, which exit_code_of() and failure_text() translate. The text also draws on what
 * the port saw arrive, so ask for it before the next exchange marks the line anew.
 */
#include "CliLink.h"

#include "CliFailure.h"
#include "Drive.h"
#include "ModbusRTUComm.h"
#include "Parameter.h"

CCliLink::CCliLink(CCliPort &port)
    : line(port)
    , comm_server(port)
{
    // Standard output belongs to the command's own results.
    comm_server.set_terminal_echo(false);
    // Without a context object the lambda runs directly in the emitting thread, so a failure
    // signalled during a write is stored before that write returns.
    QObject::connect(&comm_server, &CCommServer::comm_notify_signal,
                     [this](int type, int, const QString &text) {
                         if (type == CCommServer::NOTIFY_CRITICAL)
                             line_failure = text;
                     });
}

void CCliLink::open()
{
    try {
        line.open();
    } catch (const CSerialError &e) {
        throw CCliFailure(CliExit::PORT, tr("Cannot open the port %1: %2")
                                              .arg(line.line_name(), QString::fromLocal8Bit(e.what())));
    }
}

void CCliLink::aim_at(int address)
{
    // The transfers talk to the node of the newest poll list handed over; the server's thread is
    // never started, so nothing polls it.
    comm_server.on_start_list_poll(address, {});
}

// Meant for failed exchanges: whatever is neither a timeout nor a transmission error counts as a
// refusal, even a success status.
int CCliLink::exit_code_of(int status)
{
    if (status == CCommInterface::STATUS_TIMEOUT || status == CCommInterface::STATUS_TRANSMISSION_ERROR)
        return CliExit::NO_REPLY;
    return CliExit::REFUSED;
}

QString CCliLink::failure_text(const QString &number, int address, int status) const
{
    if (exit_code_of(status) == CliExit::NO_REPLY)
        return tr("%1: %2.").arg(number, silence(address));
    return tr("%1: node %2 refused: %3.").arg(number).arg(address).arg(refusal(address, status));
}

// A reply from another node is checked before garbled data because it points to a wrong address, a
// more definite cause.
QString CCliLink::silence(int address) const
{
    const CCliPort::Arrivals arrived = line.arrivals(address);
    if (arrived.other_node)
        return tr("node %1 did not answer, node %2 did: check the node address").arg(address).arg(*arrived.other_node);
    if (arrived.garbled)
        return tr("node %1: replies were garbled: check baud rate and parity").arg(address);
    return tr("node %1 does not answer on %2").arg(address).arg(line.line_name());
}

QString CCliLink::refusal(int address, int status) const
{
    const QString text = CCommInterface::STATUS_MSG_MAP.value(status, QString::number(status));
    std::optional<int> code;
    // The status is first mapped back to its Modbus exception code; a status outside the map falls
    // back on the exception seen on the line, if there was one.
    if (const int mapped = CModbusRTUComm::ERROR_MAP.key(status, -1); mapped >= 0)
        code = mapped;
    else
        code = line.arrivals(address).exception;
    if (!code)
        return text;
    // The code is shown as two hex digits: 2 becomes 02 and 10 becomes 0A.
    return tr("exception %1, %2").arg(QString::number(*code, 16).toUpper().rightJustified(2, QLatin1Char('0')), text);
}

// Returns whatever the exchange returns, which may be void. The mark must precede the exchange, or
// arrivals() could still describe an earlier one.
template<typename Exchange>
auto CCliLink::guarded(const Exchange &exchange) -> decltype(exchange())
{
    line.mark();
    try {
        return exchange();
    } catch (const CSerialError &e) {
        throw line_failed(line, e);
    }
}

CCliFailure CCliLink::line_failed(const CSerialPort &port, const CSerialError &error)
{
    return CCliFailure(CliExit::PORT, tr("The port %1 failed: %2")
                                          .arg(port.line_name(), QString::fromLocal8Bit(error.what())));
}

CommResult CCliLink::read(int address, const ParamPtr &param)
{
    return guarded([&] { return comm_server.read_single_param(address, param); });
}

CommResult CCliLink::read_register(int address, int reg)
{
    return read(address, register_record(reg));
}

// Builds a bare record that needs no database. The high byte of the register selects the menu and
// the low byte the parameter: 0x0103 passes 1 to menu_id_from_wire() and sets param to 3.
ParamPtr CCliLink::register_record(int reg)
{
    const auto record = std::make_shared<CParameter>(nullptr);
    record->menu = CParameter::menu_id_from_wire(reg >> 8);
    record->param = reg & 0xFF;
    return record;
}

CommResult CCliLink::write(int address, const ParamPtr &param, int value, bool store)
{
    // Cleared first, so that a message left by an earlier exchange is not taken for a failure of
    // this write.
    line_failure.clear();
    const CommResult result = guarded([&] { return comm_server.write_single_param(address, param, value, store); });
    // The server reports a write that failed on the line, not by the drive, and gives this status.
    if (result.status == CCommInterface::STATUS_UNKNOWN_ERROR && !line_failure.isEmpty())
        throw CCliFailure(CliExit::PORT, line_failure);
    return result;
}

CCommServer::ReadOutcome CCliLink::read_params(const CCommServer::BackupPlan &plan)
{
    return guarded([&] { return comm_server.read_params(plan); });
}

void CCliLink::learn_read_limits(const CDrive &drive)
{
    guarded([&] { return comm_server.learn_read_limits(drive.address, CCommServer::database_registers(drive)); });
}

std::vector<CommResult> CCliLink::read_all(int address, const ParamList &params)
{
    return guarded([&] { return comm_server.read_records(address, params); });
}

// A refusal proves a node is there just as a value does, so only silence or garbled replies give
// false; a failing port still throws.
bool CCliLink::answers(int address, const ParamPtr &probe)
{
    return exit_code_of(read(address, probe).status) != CliExit::NO_REPLY;
}
