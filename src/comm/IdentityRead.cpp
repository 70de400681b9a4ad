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
