/*
 * Computes the frame checksum a byte at a time from a table built at compile time; append_to and
 * check both go through Calc, so they agree on the value.
 */
#include "Crc.h"

#include <array>

namespace {

constexpr std::array<quint16, 256> make_table()
{
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        // Entry i is i shifted out bit by bit: 1 becomes 0xA001 after the first step and 0xC0C1
        // after the eighth.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> crc_table = make_table();

} // namespace

quint16 ModbusCrc::Calc(const char *bytes, std::size_t length)
{
    quint16 crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        crc = quint16((crc >> 8) ^ crc_table[(crc ^ quint8(bytes[i])) & 0xFF]);
    return crc;
}

quint16 ModbusCrc::Calc(const QByteArray &bytes)
{
    return Calc(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray ModbusCrc::append_to(QByteArray frame)
{
    const quint16 crc = Calc(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

bool ModbusCrc::check(const QByteArray &frame)
{
    // At least one byte must precede the CRC, which also keeps body positive for the indexing
    // below.
    if (frame.size() < 3)
        return false;
    const int body = frame.size() - 2;
    const quint16 crc = Calc(frame.constData(), std::size_t(body));
    return quint8(frame[body]) == (crc & 0xFF) && quint8(frame[body + 1]) == (crc >> 8);
}
