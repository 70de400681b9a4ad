/*
 * Passes each parameter request unchanged to one of two transports that share a single port,
 * asking current() anew every time.
 */
#include "LineComm.h"

#include "SerialPort.h"

CLineComm::CLineComm(CSerialPort &line) : line(line), rtu(line), mbap(line) {}

CCommInterface &CLineComm::current()
{
    // No gateway, or one with any framing but Mbap, means RTU.
    const std::optional<CGateway> gateway = line.gateway();
    if (gateway && gateway->framing == CGateway::Framing::Mbap)
        return mbap;
    return rtu;
}

CommResult CLineComm::ReadParam(int address, int menu, int param, int ptype, int psize)
{
    return current().ReadParam(address, menu, param, ptype, psize);
}

CommResult CLineComm::WriteParam(int address, int menu, int param, qint64 value, bool save, int ptype, int psize)
{
    return current().WriteParam(address, menu, param, value, save, ptype, psize);
}

// Count and attempts are not checked here; their limits are left to the chosen transport.
RunResult CLineComm::ReadParamRun(int address, int menu, int first_param, int count, int attempts, LateAnswer late)
{
    return current().ReadParamRun(address, menu, first_param, count, attempts, late);
}
