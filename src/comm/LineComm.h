#pragma once

#include "CommInterface.h"
#include "ModbusRTUComm.h"
#include "ModbusTCPComm.h"

class CSerialPort;

// The transport that the line calls for, chosen at every request so that a changed Comm Setting
// takes effect with the next open: RTU frames on a serial port and through a gateway that passes
// them on unchanged, MBAP messages through a Modbus TCP gateway. Each transport keeps what it has
// learned of its line (the RTU transport's late replies, the TCP transport's transaction count).
class CLineComm : public CCommInterface
{
public:
    explicit CLineComm(CSerialPort &line);

    CommResult ReadParam(int address, int menu, int param, int ptype = PARAM_TYPE_UNSIGNED,
                         int psize = PARAM_SIZE_16BIT) override;
    CommResult WriteParam(int address, int menu, int param, qint64 value, bool save = false,
                          int ptype = PARAM_TYPE_UNSIGNED, int psize = PARAM_SIZE_16BIT) override;
    RunResult ReadParamRun(int address, int menu, int first_param, int count, int attempts = DEFAULT_ATTEMPTS,
                           LateAnswer late = LateAnswer::Awaited) override;

    // The transport of the line's current settings.
    CCommInterface &current();

private:
    CSerialPort &line;
    CModbusRTUComm rtu;
    CModbusTCPComm mbap;
};
