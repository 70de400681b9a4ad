#pragma once

#include <QCoreApplication>
#include <QString>

class CParameter;

// A parameter's value as people write it on a command line, in the table's units: decimal with the
// parameter's decimal places, hexadecimal digits for a digit-coded parameter, or for a parameter
// with named values one of its names (see CChoiceList::lookup).
class CValueText
{
    Q_DECLARE_TR_FUNCTIONS(CValueText)

public:
    // The raw value for `text`, checked against the parameter's limits. `dp` is the number of
    // decimal places the drive uses for it now. Throws std::invalid_argument with a message for
    // the user when the text is no such value, or lies outside the limits.
    static int parse(const CParameter &param, int dp, const QString &text);
    // The value without its unit.
    static QString format(const CParameter &param, int dp, int raw);
    // "min … max" with the unit.
    static QString limits(const CParameter &param, int dp);

private:
    // The value a name stands for; throws std::invalid_argument listing the choices when the text
    // names none or begins more than one.
    static int chosen(const CParameter &param, const QString &text);
};
