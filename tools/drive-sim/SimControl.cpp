/*
 * Turns one typed line into a call on the virtual drive and a sentence that reports it. execute()
 * splits the line into words, picks the branch for the first one, checks its code, direction or
 * frequency and then the optional node, and calls the drive once the whole line has passed. Errors
 * leave through refuse() as exceptions, so a refused line has changed nothing. The class keeps no
 * state but its reference to the drive, which must outlive it.
 */
#include "SimControl.h"

#include "VirtualDrive.h"

#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &what)
{
    throw std::invalid_argument((what + QStringLiteral(" (\"help\" lists the commands)")).toStdString());
}

int whole_number(const QString &text, const QString &what, int low, int high)
{
    bool ok = false;
    // Base 0 makes toInt() read C notation, so "0x1F" is 31 and "010" is 8. Text that is no number
    // or overflows an int leaves ok false and is refused like a number out of range.
    const int number = text.toInt(&ok, 0);
    if (!ok || number < low || number > high)
        refuse(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"").arg(what).arg(low).arg(high).arg(text));
    return number;
}

// The node of the command's last word when there is one more word than the command takes.
int node_of(const QStringList &words, int taken)
{
    // `taken` counts the command word too: "trip 2 5" has three words against a `taken` of 2, so 5
    // is the node, while "trip 2" names none and means every node. A fourth word is refused.
    if (words.size() > taken + 1)
        refuse(QStringLiteral("\"%1\" takes at most %2 word(s) after it").arg(words.front()).arg(taken));
    return words.size() == taken + 1 ? whole_number(words.back(), QStringLiteral("the node"), 1, 247)
                                     : CVirtualDrive::ALL_NODES;
}

QString on_node(int node)
{
    return node == CVirtualDrive::ALL_NODES ? QStringLiteral("every node") : QStringLiteral("node %1").arg(node);
}

} // namespace

QString CSimControl::help()
{
    return QStringLiteral("commands (one a line; NODE is optional, default every node):\n"
                          "  trip CODE [NODE]      trip with fault CODE: the output goes off (0 Hz, 0 A)\n"
                          "  reset [NODE]          clear the fault and the warning\n"
                          "  warn CODE [NODE]      raise warning CODE (0 clears it)\n"
                          "  run fwd|rev [NODE]    run forward or reverse\n"
                          "  stop [NODE]           stop\n"
                          "  ref HZ [NODE]         frequency reference in Hz, e.g. ref 35.5\n"
                          "  silent [NODE]         answer nothing from now on (default the whole line)\n"
                          "  answer [NODE]         answer again\n"
                          "  quit                  stop the virtual drive");
}

QString CSimControl::execute(const QString &line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank line is no error; it gets an empty answer and the drive is not touched.
    if (words.isEmpty())
        return QString();
    const QString command = words.front().toLower();
    if (command == QLatin1String("help"))
        return help();
    if (command == QLatin1String("trip")) {
        if (words.size() < 2)
            refuse(QStringLiteral("trip needs a fault code, e.g. trip 2"));
        const int code = whole_number(words[1], QStringLiteral("the fault code"), 1, 65535);
        // The node is read before the drive is called, so a bad node cannot leave a trip half
        // done. A number from 1 to 247 that the drive does not serve is refused by the drive
        // itself.
        const int node = node_of(words, 2);
        drive.set_fault(code, node);
        return QStringLiteral("tripped %1 with fault %2").arg(on_node(node)).arg(code);
    }
    if (command == QLatin1String("reset")) {
        const int node = node_of(words, 1);
        // With a node the drive does not serve, this first call throws, so the warning stays as it
        // was too.
        drive.set_fault(0, node);
        drive.set_warning(0, node);
        return QStringLiteral("reset %1").arg(on_node(node));
    }
    if (command == QLatin1String("warn")) {
        if (words.size() < 2)
            refuse(QStringLiteral("warn needs a warning code, e.g. warn 3"));
        const int code = whole_number(words[1], QStringLiteral("the warning code"), 0, 65535);
        const int node = node_of(words, 2);
        drive.set_warning(code, node);
        return QStringLiteral("warning %1 on %2").arg(code).arg(on_node(node));
    }
    if (command == QLatin1String("run")) {
        // value(1) gives an empty string when the word is missing, so a bare "run" ends in the
        // same refusal as a wrong direction.
        const QString direction = words.value(1).toLower();
        if (direction != QLatin1String("fwd") && direction != QLatin1String("rev"))
            refuse(QStringLiteral("run takes fwd or rev, e.g. run fwd"));
        const int node = node_of(words, 2);
        drive.set_run_state(direction == QLatin1String("fwd") ? CVirtualDrive::RunState::Forward
                                                              : CVirtualDrive::RunState::Reverse,
                            node);
        return QStringLiteral("running %1 on %2").arg(direction == QLatin1String("fwd") ? "forward" : "reverse",
                                                      on_node(node));
    }
    if (command == QLatin1String("stop")) {
        const int node = node_of(words, 1);
        drive.set_run_state(CVirtualDrive::RunState::Stopped, node);
        return QStringLiteral("stopped %1").arg(on_node(node));
    }
    if (command == QLatin1String("ref")) {
        bool ok = false;
        const double hertz = words.value(1).toDouble(&ok);
        // The range test is negated so that "nan", which fails every comparison, is refused as
        // well. The upper limit is what fits a 16-bit register in hundredths: 65535.
        if (!ok || !(hertz >= 0.0 && hertz <= 655.35))
            refuse(QStringLiteral("ref takes a frequency from 0 to 655.35 Hz, e.g. ref 35.5"));
        const int node = node_of(words, 2);
        // The drive counts hundredths of a hertz. Rounding is needed because 0.29 * 100 is
        // slightly below 29 in binary and would be cut to 28. The answer shows the rounded value,
        // so "ref 35.456" reports 35.46 Hz.
        const int hundredths = int(std::lround(hertz * 100));
        drive.set_reference(hundredths, node);
        return QStringLiteral("reference %1 Hz on %2").arg(hundredths / 100.0, 0, 'f', 2).arg(on_node(node));
    }
    if (command == QLatin1String("silent") || command == QLatin1String("answer")) {
        const int node = node_of(words, 1);
        const bool silent = command == QLatin1String("silent");
        drive.set_silent(silent, node);
        const QString said = silent ? QStringLiteral("silent: no replies") : QStringLiteral("answering again");
        return node == CVirtualDrive::ALL_NODES ? said : QStringLiteral("node %1 %2").arg(node).arg(said);
    }
    // Each branch above returns or throws, so only an unknown command gets here. refuse() does not
    // return, which is why no return statement follows.
    refuse(QStringLiteral("unknown command \"%1\"").arg(words.front()));
}
