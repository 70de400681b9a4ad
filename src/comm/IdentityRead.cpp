#include "IdentityRead.h"

IdentityReading read_identity(const std::function<CommResult(int reg)> &read, const IdentityRegisters &registers)
{
    IdentityReading reading;
    // The firmware is not asked for once the product failed: a drive that does not answer one
    // identity read would only cost a second timeout, and half an identity identifies nothing.
    const CommResult product = read(registers.product);
    if (product.status != CCommInterface::STATUS_OK) {
        reading.status = product.status;
        return reading;
    }
    const CommResult firmware = read(registers.firmware);
    if (firmware.status != CCommInterface::STATUS_OK) {
        reading.status = firmware.status;
        return reading;
    }
    reading.identity.product = static_cast<int>(product.value);
    reading.identity.firmware = static_cast<int>(firmware.value);
    return reading;
}

std::vector<int> identity_scan_registers(const IdentityRegisters &registers)
{
    return {registers.product, registers.firmware};
}

std::optional<IdentityReading> identity_from_scan(const ScanHit &hit, const IdentityRegisters &registers)
{
    if (hit.registers.empty())
        return std::nullopt;
    // The scan's answers in the order they were asked, which is the order read_identity asks in.
    std::size_t next = 0;
    return read_identity(
        [&hit, &next](int) {
            return next < hit.registers.size() ? hit.registers[next++]
                                               : CommResult{CCommInterface::STATUS_TIMEOUT, 0, 0.0};
        },
        registers);
}
