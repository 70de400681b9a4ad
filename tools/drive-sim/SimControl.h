#pragma once

#include <QString>

class CVirtualDrive;

// The virtual drive's control input, one command a line (from its standard input), so that a
// person trying TovoSoft, or a test, can make a trip or a silence happen while a program is
// connected: restarting the drive would disconnect it.
class CSimControl
{
public:
    explicit CSimControl(CVirtualDrive &drive) : drive(drive) {}

    // Carries out one line and says what it did. Throws std::invalid_argument, whose text says what
    // is wrong and how the command is written, for a line that is no command; nothing is changed then.
    QString execute(const QString &line);

    static QString help();

private:
    CVirtualDrive &drive;
};
