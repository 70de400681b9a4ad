#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One named value of a choice parameter, in both languages and in the one the record was read in.
struct Choice
{
    int value = 0;
    QString name;
    QString english;
    QString chinese;
};

// The named values of one parameter, ascending by value. Empty for a parameter that is no choice
// or from a database without named values: such a parameter shows and takes bare numbers.
class CChoiceList
{
    Q_DECLARE_TR_FUNCTIONS(CChoiceList)

public:
    CChoiceList() = default;
    explicit CChoiceList(std::vector<Choice> choices);

    bool empty() const { return list.empty(); }
    const std::vector<Choice> &choices() const { return list; }
    // Null when the value has no name.
    const Choice *find(int value) const;
    // Whether every value from `minimum` to `maximum` has a name.
    bool covers(int minimum, int maximum) const;

    // What a user typed for a choice: a number, or a name in either language, case-insensitive,
    // whole or as a prefix that only one name begins with. An exact name wins over prefixes.
    struct Lookup
    {
        std::optional<int> value;
        // The values whose names begin with an ambiguous text; empty when nothing matched.
        std::vector<int> candidates;
    };
    Lookup lookup(const QString &text) const;
    // What a person reads for `value`: a named one as "2: AI1" (the number people type); one
    // without a name as `number` (its text with places and unit), marked "(no name)" in a choice
    // list and bare in an empty one. Every text that shows a value by name is made here; files
    // and the wire keep the number.
    QString text_of(int value, const QString &number) const;
    // "0: keypad, 1: terminals, ..." in the record's language, for a message.
    QString listing() const;

private:
    std::vector<Choice> list;
};
