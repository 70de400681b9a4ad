#pragma once

#include <modbus.h>

#include <stdexcept>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A Modbus TCP server that nobody here wrote: libmodbus's, serving holding registers 0 to
// REGISTERS - 1 on a loopback port the system picks, to one client, until that client closes its
// connection. The registers may be touched by the test only before start() and after join(): the
// server's thread owns them in between.
class CLibmodbusServer
{
public:
    static constexpr int REGISTERS = 0x2000;

    CLibmodbusServer()
        : context(modbus_new_tcp("127.0.0.1", 0))
        , mapping(modbus_mapping_new(0, 0, REGISTERS, 0))
    {
        if (!context || !mapping)
            throw std::runtime_error("libmodbus: cannot create the server");
        listener = modbus_tcp_listen(context, 1);
        if (listener < 0)
            throw std::runtime_error(std::string("libmodbus: cannot listen: ") + modbus_strerror(errno));
        sockaddr_in where{};
        socklen_t size = sizeof where;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&where), &size);
        tcp_port = ntohs(where.sin_port);
    }
    ~CLibmodbusServer()
    {
        join();
        ::close(listener);
        modbus_mapping_free(mapping);
        modbus_free(context);
    }
    CLibmodbusServer(const CLibmodbusServer &) = delete;
    CLibmodbusServer &operator=(const CLibmodbusServer &) = delete;

    void start()
    {
        thread = std::thread([this] {
            if (modbus_tcp_accept(context, &listener) < 0)
                return;
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            for (;;) {
                const int length = modbus_receive(context, query);
                if (length < 0)
                    break;
                if (length > 0)
                    modbus_reply(context, query, length, mapping);
            }
            modbus_close(context);
        });
    }
    // Returns once the client has closed its connection.
    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    int port() const { return tcp_port; }
    uint16_t &holding(int address) { return mapping->tab_registers[address]; }

private:
    modbus_t *context;
    modbus_mapping_t *mapping;
    int listener = -1;
    int tcp_port = 0;
    std::thread thread;
};
