#pragma once

#include "CommServer.h"
#include "ParamList.h"
#include "CliPort.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

class CCliFailure;
class CDrive;

// The serial line of one tovoctl command and the communication server's exchanges on it, run on
// the calling thread. Turns what goes wrong on the line into CCliFailure with its exit status.
class CCliLink
{
    Q_DECLARE_TR_FUNCTIONS(CCliLink)

public:
    // The port's settings are made; nothing is opened yet.
    explicit CCliLink(CCliPort &port);

    // Throws CCliFailure (port) when the port cannot be opened.
    void open();
    // Aims the transfers of the server at `address`.
    void aim_at(int address);
    CCommServer &server() { return comm_server; }
    CCliPort &port() { return line; }

    // The exit status for a status that is not STATUS_OK: no reply or refused.
    static int exit_code_of(int status);
    // "F0.03: node 5 refused: exception 21, Out of Range." and the like, for the last exchange.
    QString failure_text(const QString &number, int address, int status) const;
    // Why the last exchange with `address` got no good reply: "node 5 does not answer on
    // /dev/ttyUSB0" only when nothing arrived; garbled replies and another node's are told apart.
    QString silence(int address) const;
    // "exception 02, Not Exist": the Modbus exception number beside the drive's text.
    QString refusal(int address, int status) const;

    // The failure for an error of the line.
    static CCliFailure line_failed(const CSerialPort &port, const CSerialError &error);

    // Reads a record; unexpected failures of the line throw CCliFailure (port).
    CommResult read(int address, const ParamPtr &param);
    // Reads a register that may be no record of the drive's database (the identity before a
    // database is chosen); `reg` as on the wire.
    CommResult read_register(int address, int reg);
    // A record of no database for the register `reg` as on the wire, without the store flag.
    static ParamPtr register_record(int reg);
    CommResult write(int address, const ParamPtr &param, int value, bool store);
    // The compare read of every record of `plan` from the node aimed at.
    CCommServer::ReadOutcome read_params(const CCommServer::BackupPlan &plan);
    // Learns what `drive` reads at once, for the reads by runs that follow.
    void learn_read_limits(const CDrive &drive);
    // Reads every record, by runs; one result per record.
    std::vector<CommResult> read_all(int address, const ParamList &params);
    // Whether the node answers the read of `probe` (a refusal is an answer too).
    bool answers(int address, const ParamPtr &probe);

private:
    template<typename Exchange>
    auto guarded(const Exchange &exchange) -> decltype(exchange());

    CCliPort &line;
    CCommServer comm_server;
    // The server's last report of a failure on the line.
    QString line_failure;
};
