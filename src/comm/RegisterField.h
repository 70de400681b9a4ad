#pragma once

#include "CommInterface.h"

#include <QByteArray>

// The parts of a parameter request and reply that every framing shares: the PDU of a read or write
// of one holding register (wire menu number in the high byte of the register address, parameter
// number in the low byte) and the value field in it.
namespace RegisterField {

// Throws CCommError when the number does not fit one byte; `what` names it in the message.
quint8 byte_field(const char *what, int number);
// The width of the value field in bytes for a value type and size code; throws CCommError for
// unknown codes.
int value_width(int ptype, int psize);
QByteArray encode_integer(qint64 value, int ptype, int width);
QByteArray encode_float(double value);
// Only for a reply judged good, which holds the whole value at `offset`.
CommResult decode(const QByteArray &reply, int offset, int ptype, int width);

// The most registers one read asks for, as Modbus allows.
constexpr int MAX_RUN = 125;
// Function code, register address and count: `count` consecutive registers from `param` (one for
// a parameter, whatever its size).
QByteArray read_pdu(int menu, int param, int count = 1);
// The PDU of a read of a run of registers; throws CCommError for a count outside 1 to MAX_RUN or a
// run past parameter 255, which the parameter byte cannot carry into the next menu.
QByteArray run_read_pdu(int menu, int first_param, int count);
// The registers of a read reply judged good, from `offset` on.
std::vector<quint16> run_words(const QByteArray &reply, int offset, int count);
// Function code, register address (the store flag in the menu byte) and the value field.
QByteArray write_pdu(int menu, int param, const QByteArray &field, bool save);

} // namespace RegisterField
