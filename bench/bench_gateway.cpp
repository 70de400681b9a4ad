#include "LibmodbusServer.h"
#include "ModbusTCPComm.h"
#include "SerialPort.h"

#include <benchmark/benchmark.h>

#include <modbus.h>

// Good read exchanges over loopback against one Modbus TCP server (libmodbus's), side by side:
// TovoSoft's Modbus TCP transport and libmodbus's own TCP client. The CPU column is the client
// thread's time per exchange; the server runs on a thread of its own.
namespace {

constexpr int REGISTER = 0x0105;
constexpr int UNIT = 1;

void BM_GatewayRead_TovoSoft(benchmark::State &state)
{
    CLibmodbusServer server;
    server.holding(REGISTER) = 1000;
    server.start();
    {
        CSerialPort line;
        line.set_gateway(CGateway{QStringLiteral("127.0.0.1"), server.port(), CGateway::Framing::Mbap});
        line.set_timeout(1.0);
        line.open();
        CModbusTCPComm transport(line);
        for (auto _ : state) {
            const CommResult result = transport.ReadParam(UNIT, REGISTER >> 8, REGISTER & 0xFF);
            if (result.status != CCommInterface::STATUS_OK || result.value != 1000) {
                state.SkipWithError("a read did not return the register's value");
                break;
            }
        }
        line.close();
    }
    server.join();
    state.counters["exchanges/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GatewayRead_Libmodbus(benchmark::State &state)
{
    CLibmodbusServer server;
    server.holding(REGISTER) = 1000;
    server.start();
    modbus_t *client = modbus_new_tcp("127.0.0.1", server.port());
    if (!client || modbus_connect(client) != 0) {
        state.SkipWithError("libmodbus's client cannot connect");
        if (client)
            modbus_free(client);
        return;
    }
    modbus_set_slave(client, UNIT);
    for (auto _ : state) {
        uint16_t value = 0;
        if (modbus_read_registers(client, REGISTER, 1, &value) != 1 || value != 1000) {
            state.SkipWithError("a read did not return the register's value");
            break;
        }
    }
    modbus_close(client);
    modbus_free(client);
    server.join();
    state.counters["exchanges/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_GatewayRead_TovoSoft)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GatewayRead_Libmodbus)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
