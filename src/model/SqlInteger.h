#pragma once

#include <QVariant>
#include <QtGlobal>

// A database column's value as an integer: an integer, or a real or a text that is exactly one.
// False for anything else, NULL included.
bool exact_integer(const QVariant &value, qint64 &out);
