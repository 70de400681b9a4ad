#pragma once

#include "Crc.h"

#include <QByteArray>
#include <QString>

// A frame written as in the protocol examples: "01 03 02 FF FB +crc", hexadecimal bytes with
// the CRC appended when the text ends in +crc.
inline QByteArray frame_from_text(QString text)
{
    const bool with_crc = text.endsWith(QStringLiteral("+crc"));
    if (with_crc)
        text.chop(4);
    const QByteArray frame = QByteArray::fromHex(text.remove(' ').toLatin1());
    return with_crc ? ModbusCrc::append_to(frame) : frame;
}
