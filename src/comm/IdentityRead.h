#pragma once

#include "BusScan.h"
#include "CommInterface.h"
#include "DriveIdentity.h"

#include <functional>
#include <optional>
#include <vector>

// Reads the identity registers (reads only, never a write) through `read` (the transport's
// ReadParam or the communication server's register read). The status of the first read that
// failed, STATUS_OK when both answered.
struct IdentityReading
{
    DriveIdentity identity;
    int status = CCommInterface::STATUS_OK;
};

IdentityReading read_identity(const std::function<CommResult(int reg)> &read, const IdentityRegisters &registers);

// The identity registers as a scan plan's read_registers, in the order read_identity asks them.
std::vector<int> identity_scan_registers(const IdentityRegisters &registers);
// The identity the scan read at `hit` with identity_scan_registers; nothing when it read none there
// (a node's later line setting, a cancelled scan, a plan without them).
std::optional<IdentityReading> identity_from_scan(const ScanHit &hit, const IdentityRegisters &registers);
