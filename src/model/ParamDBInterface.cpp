/*
 * Stores the database path and passes the parent to QObject.
 */
#include "ParamDBInterface.h"

CParamDBInterface::CParamDBInterface(QObject *parent, const QString &param_file_path)
    : QObject(parent)
    , param_file_path(param_file_path)
{
}
