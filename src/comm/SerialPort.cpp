#include "SerialPort.h"

#include <QDir>
#include <QSerialPortInfo>

#include <cmath>

std::optional<QString> CSerialPort::port() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.port;
}

void CSerialPort::set_port(const QString &name)
{
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.port = name;
}

int CSerialPort::baudrate() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.baudrate;
}

void CSerialPort::set_baudrate(int baud)
{
    if (baud <= 0)
        throw std::invalid_argument("baud rate must be positive, not " + std::to_string(baud));
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.baudrate = baud;
    line_settings_changed = true;
}

QString CSerialPort::parity() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.parity;
}

void CSerialPort::set_parity(const QString &letter)
{
    static const QStringList letters{"N", "E", "O", "M", "S"};
    if (!letters.contains(letter))
        throw std::invalid_argument("parity must be one of N, E, O, M, S, not \"" + letter.toStdString() + "\"");
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.parity = letter;
    line_settings_changed = true;
}

int CSerialPort::stopbits() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.stopbits;
}

void CSerialPort::set_stopbits(int bits)
{
    if (bits != 1 && bits != 2)
        throw std::invalid_argument("stop bits must be 1 or 2, not " + std::to_string(bits));
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.stopbits = bits;
    line_settings_changed = true;
}

std::optional<double> CSerialPort::timeout() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings.timeout;
}

void CSerialPort::set_timeout(std::optional<double> seconds)
{
    if (seconds && !(std::isfinite(*seconds) && *seconds >= 0.0))
        throw std::invalid_argument("timeout must be a finite number of seconds, 0 or more");
    std::lock_guard<std::mutex> guard(settings_lock);
    settings.timeout = seconds;
}

CSerialPort::Settings CSerialPort::settings_snapshot() const
{
    std::lock_guard<std::mutex> guard(settings_lock);
    return settings;
}

QStringList CSerialPort::listed_ports() const
{
    return available_ports();
}

QStringList CSerialPort::extra_ports()
{
    const QString extra = qEnvironmentVariable("TOVOSOFT_EXTRA_PORTS");
    return extra.split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QStringList CSerialPort::available_ports()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names.append(info.portName());
#else
        // The device path, which open() takes as it is.
        names.append(info.systemLocation());
#endif
    }
    for (const QString &name : extra_ports()) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}
