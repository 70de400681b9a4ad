/*
 * Holds the display texts of the status codes and the base versions of the parameter operations.
 * These ignore their arguments and report STATUS_NOT_EXIST with no data, so a class that reaches a
 * line has to override them.
 */
#include "CommInterface.h"

// QMap::value() gives an empty text for a status without an entry here.
const QMap<int, QString> CCommInterface::STATUS_MSG_MAP = {
    {STATUS_OK, QStringLiteral("OK")},
    {STATUS_NOT_EXIST, QStringLiteral("Not Exist")},
    {STATUS_TRANSMISSION_ERROR, QStringLiteral("Transmition Error")},
    {STATUS_RANGE_EXCEED, QStringLiteral("Out of Range")},
    {STATUS_SECURITY, QStringLiteral("Security")},
    {STATUS_DEVICE_STATE, QStringLiteral("Operation Not Allowed as Improper Status")},
    {STATUS_UNKNOWN_REQUEST, QStringLiteral("Unknown Request")},
    {STATUS_INVALID_REQUEST, QStringLiteral("Invalid Request")},
    {STATUS_TIMEOUT, QStringLiteral("Timeout")},
    {STATUS_UNKNOWN_ERROR, QStringLiteral("Unkown Error")},
};

CommResult CCommInterface::ReadParam(int, int, int, int, int)
{
    return {STATUS_NOT_EXIST, 0, 0.0};
}

CommResult CCommInterface::WriteParam(int, int, int, qint64, bool, int, int)
{
    return {STATUS_NOT_EXIST, 0, 0.0};
}

RunResult CCommInterface::ReadParamRun(int, int, int, int, int, LateAnswer)
{
    return {STATUS_NOT_EXIST, {}};
}
