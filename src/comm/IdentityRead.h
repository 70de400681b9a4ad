#pragma once

#include "CommInterface.h"
#include "DriveIdentity.h"

#include <functional>

// Reads the identity registers (reads only, never a write) through `read` (the transport's
// ReadParam or the communication server's register read). The status of the first read that
// failed, STATUS_OK when both answered.
struct IdentityReading
{
    DriveIdentity identity;
    int status = CCommInterface::STATUS_OK;
};

IdentityReading read_identity(const std::function<CommResult(int reg)> &read, const IdentityRegisters &registers);
