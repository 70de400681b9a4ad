#pragma once

#include "SerialPort.h"
#include "VirtualDrive.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The line on which tests reach the virtual drive: its pseudo-terminal, or a gateway on loopback
// when TOVO_TEST_LINE names a framing ("mbap" or "rtu"). CTest runs the tests that work through
// the line once per kind (tovo_add_test_run), so that every feature is proven over each of them.
inline std::optional<CVirtualDrive::Framing> test_line_framing()
{
    const QByteArray line = qgetenv("TOVO_TEST_LINE");
    if (line == "mbap")
        return CVirtualDrive::Framing::Mbap;
    if (line == "rtu")
        return CVirtualDrive::Framing::Rtu;
    if (!line.isEmpty() && line != "serial")
        qFatal("TOVO_TEST_LINE must be serial, mbap or rtu, not %s", line.constData());
    return std::nullopt;
}

// For a test of what only a serial line has (a device node, baud rates, a port another program
// holds).
inline bool on_serial_line()
{
    return !test_line_framing();
}

// Starts the drive on the test line; `link` names the pseudo-terminal's stable link.
inline void start_on_test_line(CVirtualDrive &drive, const QString &link)
{
    if (const std::optional<CVirtualDrive::Framing> framing = test_line_framing())
        drive.start_tcp(QStringLiteral("127.0.0.1"), 0, *framing);
    else
        drive.start(link);
}

// Points the port at the drive, whichever line it is on.
inline void aim_at(CSerialPort &port, const CVirtualDrive &drive)
{
    const std::optional<CGateway> gateway = CGateway::from_url(drive.port_name());
    port.set_gateway(gateway);
    if (!gateway)
        port.set_port(drive.port_name());
}
