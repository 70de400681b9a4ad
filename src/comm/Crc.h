#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
// On the wire the low byte goes first.
class ModbusCrc
{
public:
    static quint16 Calc(const QByteArray &bytes);
    static quint16 Calc(const char *bytes, std::size_t length);

    // The frame with its CRC appended, low byte first.
    static QByteArray append_to(QByteArray frame);
    // Whether the last two bytes of the frame are the CRC of the bytes before them.
    static bool check(const QByteArray &frame);
};
