#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

// Makes a device unopenable for this process while it lives, as it is for a user outside the
// device's group: its mode bits are cleared, and a process running as root, whom no mode bit
// stops, acts as the user "nobody" meanwhile. Process-wide: other threads are affected too.
class CDeniedDevice
{
public:
    explicit CDeniedDevice(const QString &device)
        : path(device.toLocal8Bit())
    {
        struct stat info{};
        if (::stat(path.constData(), &info) != 0 || ::chmod(path.constData(), 0) != 0)
            qFatal("cannot take the permissions of %s", path.constData());
        mode = info.st_mode & 07777;
        if (::geteuid() == 0) {
            if (::seteuid(NOBODY) != 0)
                qFatal("cannot act as nobody");
            acting_as_nobody = true;
        }
    }
    ~CDeniedDevice()
    {
        if (acting_as_nobody && ::seteuid(0) != 0)
            qFatal("cannot act as root again");
        ::chmod(path.constData(), mode);
    }

    CDeniedDevice(const CDeniedDevice &) = delete;
    CDeniedDevice &operator=(const CDeniedDevice &) = delete;

private:
    static constexpr uid_t NOBODY = 65534;
    QByteArray path;
    mode_t mode = 0;
    bool acting_as_nobody = false;
};
