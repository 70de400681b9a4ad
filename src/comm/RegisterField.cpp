/*
 * Turns parameter numbers and values into the bytes of a Modbus read or write, and reply bytes
 * back into numbers, keeping no state between calls. On the way out, encode_integer or
 * encode_float fills a value field and write_pdu puts it behind the function code and address. On
 * the way back, decode or run_words reads from the reply. Numbers that do not fit are refused with
 * a CCommError, while the decoding side checks no lengths and relies on its caller.
 */
#include "RegisterField.h"

#include "ModbusRTUComm.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace RegisterField {

quint8 byte_field(const char *what, int number)
{
    if (number < 0 || number > 255)
        throw CCommError(std::string(what) + " " + std::to_string(number) + " does not fit in one byte (0 to 255)");
    return quint8(number);
}

int value_width(int ptype, int psize)
{
    if (ptype != CCommInterface::PARAM_TYPE_UNSIGNED && ptype != CCommInterface::PARAM_TYPE_SIGNED
        && ptype != CCommInterface::PARAM_TYPE_FLOAT)
        throw CCommError("unknown value type code " + std::to_string(ptype));
    // Checked for a float too, although its width is 4 whatever the size code says, so an unknown
    // code fails for every type.
    if (!CModbusRTUComm::PACK_FMT_MAP.contains(psize))
        throw CCommError("unknown parameter size code " + std::to_string(psize));
    return ptype == CCommInterface::PARAM_TYPE_FLOAT ? 4 : CModbusRTUComm::PACK_FMT_MAP.value(psize);
}

namespace {

QByteArray big_endian(quint64 pattern, int width)
{
    QByteArray field(width, '\0');
    // Filled from the last byte backwards, so the most significant byte comes first: 0x1234 at
    // width 2 gives 12 34.
    for (int i = width - 1; i >= 0; --i, pattern >>= 8)
        field[i] = char(pattern & 0xFF);
    return field;
}

} // namespace

QByteArray encode_integer(qint64 value, int ptype, int width)
{
    const int bits = width * 8;
    // 16 bits hold -32768 to 32767 signed and 0 to 65535 unsigned. Without the range check, the
    // mask at the end would quietly cut a larger value and turn 65536 into 0.
    const qint64 low = ptype == CCommInterface::PARAM_TYPE_SIGNED ? -(qint64(1) << (bits - 1)) : 0;
    const qint64 high = ptype == CCommInterface::PARAM_TYPE_SIGNED ? (qint64(1) << (bits - 1)) - 1
                                                                  : (qint64(1) << bits) - 1;
    if (value < low || value > high)
        throw CCommError("value " + std::to_string(value) + " does not fit a " + std::to_string(bits) + "-bit "
                         + (ptype == CCommInterface::PARAM_TYPE_SIGNED ? "signed" : "unsigned") + " field ("
                         + std::to_string(low) + " to " + std::to_string(high) + ")");
    // Two's complement: the low bits of the value are the register pattern.
    return big_endian(quint64(value) & ((quint64(1) << bits) - 1), width);
}

QByteArray encode_float(double value)
{
    // Tested before the conversion, since narrowing a double outside the float range is undefined
    // in C++.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw CCommError("value " + std::to_string(value) + " does not fit a 32-bit float field");
    const float single = float(value);
    quint32 pattern = 0;
    std::memcpy(&pattern, &single, sizeof pattern);
    return big_endian(pattern, 4);
}

CommResult decode(const QByteArray &reply, int offset, int ptype, int width)
{
    quint64 pattern = 0;
    // The cast to quint8 keeps a byte of 0x80 or above from being sign-extended over the bytes
    // already gathered.
    for (int i = 0; i < width; ++i)
        pattern = (pattern << 8) | quint8(reply[offset + i]);

    CommResult result{CCommInterface::STATUS_OK, 0, 0.0};
    if (ptype == CCommInterface::PARAM_TYPE_FLOAT) {
        const quint32 bits32 = quint32(pattern);
        float single = 0.0f;
        std::memcpy(&single, &bits32, sizeof single);
        result.fvalue = single;
        // Whole part, clamped: a float may lie far outside what the integer can hold.
        const double whole = std::trunc(result.fvalue);
        // 9.0e18 lies just below the qint64 limit of about 9.22e18, so the cast cannot overflow.
        // NaN leaves the integer at 0 and shows only in fvalue.
        if (std::isfinite(whole) && std::fabs(whole) < 9.0e18)
            result.value = qint64(whole);
        else if (!std::isnan(whole))
            result.value = whole > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return result;
    }
    const int bits = width * 8;
    qint64 value = qint64(pattern);
    // FF FE at width 2 gives 65534; its top bit is set, and taking off 65536 leaves -2.
    if (ptype == CCommInterface::PARAM_TYPE_SIGNED && (pattern >> (bits - 1)) & 1)
        value -= qint64(1) << bits;
    result.value = value;
    result.fvalue = double(value);
    return result;
}


QByteArray read_pdu(int menu, int param, int count)
{
    QByteArray pdu;
    pdu.append(char(CModbusRTUComm::FC_READ));
    pdu.append(char(byte_field("menu number", menu)));
    pdu.append(char(byte_field("parameter number", param)));
    pdu.append(char(count >> 8));
    pdu.append(char(count & 0xFF));
    return pdu;
}

QByteArray run_read_pdu(int menu, int first_param, int count)
{
    if (count < 1 || count > MAX_RUN)
        throw CCommError("a read of " + std::to_string(count) + " registers: one read asks for 1 to "
                         + std::to_string(MAX_RUN));
    // Called for its check alone: from parameter 250, a count of 6 ends at 255 and passes, while 7
    // would end at 256 and throws.
    byte_field("last parameter number of the run", first_param + count - 1);
    return read_pdu(menu, first_param, count);
}

std::vector<quint16> run_words(const QByteArray &reply, int offset, int count)
{
    std::vector<quint16> words;
    words.reserve(std::size_t(count));
    // Needs 2 * count bytes from `offset` on: with offset 2, word 1 comes from bytes 4 and 5, high
    // byte first.
    for (int i = 0; i < count; ++i)
        words.push_back(quint16((quint8(reply[offset + 2 * i]) << 8) | quint8(reply[offset + 2 * i + 1])));
    return words;
}

QByteArray write_pdu(int menu, int param, const QByteArray &field, bool save)
{
    // A negative menu would otherwise pass once the store flag is added.
    const quint8 menu_byte = byte_field("menu number", menu);
    QByteArray pdu;
    pdu.append(char(CModbusRTUComm::FC_WRITE));
    // Checked again with the flag added: a menu that fits a byte by itself may no longer do so,
    // and a wrapped sum would address another menu.
    pdu.append(char(save ? byte_field("menu number with the store flag", menu_byte + CModbusRTUComm::STORE_FLAG)
                         : menu_byte));
    pdu.append(char(byte_field("parameter number", param)));
    pdu.append(field);
    return pdu;
}

} // namespace RegisterField
