/*
 * Translates between the numbers of a choice parameter and the names people read or type. The
 * constructor sorts the list by value once, and find() needs that order for its binary search.
 * covers() and text_of() go through find(), while lookup() and listing() walk the list from the
 * lowest value up.
 */
#include "ChoiceList.h"

#include <algorithm>

CChoiceList::CChoiceList(std::vector<Choice> choices)
    : list(std::move(choices))
{
    std::sort(list.begin(), list.end(), [](const Choice &a, const Choice &b) { return a.value < b.value; });
}

const Choice *CChoiceList::find(int value) const
{
    const auto it = std::lower_bound(list.begin(), list.end(), value,
                                     [](const Choice &c, int v) { return c.value < v; });
    return it != list.end() && it->value == value ? &*it : nullptr;
}

bool CChoiceList::covers(int minimum, int maximum) const
{
    if (minimum > maximum)
        return true;
    // Counted in 64 bits because the span of a wide int range does not fit an int. A list with
    // fewer entries than the span cannot cover it, so 3 names against 0 to 65535 fail without a
    // search.
    const qint64 span = qint64(maximum) - minimum + 1;
    if (qint64(list.size()) < span)
        return false;
    for (int v = minimum; v <= maximum; ++v)
        if (!find(v))
            return false;
    return true;
}

CChoiceList::Lookup CChoiceList::lookup(const QString &text) const
{
    const QString wanted = text.trimmed();
    bool is_number = false;
    const int number = wanted.toInt(&is_number);
    // A number is returned whether or not it has a name; checking that is left to the caller.
    if (is_number)
        return {number, {}};
    if (wanted.isEmpty())
        return {};
    std::vector<int> prefixed;
    for (const Choice &c : list) {
        const bool exact = c.english.compare(wanted, Qt::CaseInsensitive) == 0
                           || c.chinese.compare(wanted, Qt::CaseInsensitive) == 0;
        if (exact)
            return {c.value, {}};
        if (c.english.startsWith(wanted, Qt::CaseInsensitive) || c.chinese.startsWith(wanted, Qt::CaseInsensitive))
            prefixed.push_back(c.value);
    }
    if (prefixed.size() == 1)
        return {prefixed.front(), {}};
    return {std::nullopt, prefixed};
}

QString CChoiceList::text_of(int value, const QString &number) const
{
    if (const Choice *choice = find(value))
        return QStringLiteral("%1: %2").arg(value).arg(choice->name);
    return list.empty() ? number : tr("%1 (no name)").arg(number);
}

QString CChoiceList::listing() const
{
    QStringList items;
    for (const Choice &c : list)
        items << text_of(c.value, QString());
    return items.join(QStringLiteral(", "));
}
