#pragma once

#include "CommServer.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "TestLine.h"
#include "VirtualDrive.h"

#include <QObject>
#include <QString>
#include <QtTest>

#include <memory>
#include <mutex>
#include <vector>

// One notification of the communication server, with the number of frames that the drive had
// received when it was sent: tests tell by it after which exchange a notification came.
struct SeenNote
{
    int type = 0;
    int code = 0;
    QString text;
    std::size_t frames = 0;
};

// Records the server's notifications, progress values and log lines on whichever thread sends
// them (the communication thread too), for the test thread to read.
class CServerRecorder
{
public:
    CServerRecorder(CCommServer &server, CVirtualDrive &drive)
    {
        QObject::connect(
            &server, &CCommServer::comm_notify_signal, &context,
            [this, &drive](int type, int code, const QString &text) {
                const std::size_t frames = drive.requests().size();
                std::lock_guard<std::mutex> guard(lock);
                seen_notes.push_back({type, code, text, frames});
            },
            Qt::DirectConnection);
        QObject::connect(
            &server, &CCommServer::update_progress_signal, &context,
            [this](int percent) {
                std::lock_guard<std::mutex> guard(lock);
                seen_progress.push_back(percent);
            },
            Qt::DirectConnection);
        QObject::connect(
            &server, &CCommServer::log_msg_signal, &context,
            [this](const QString &line) {
                std::lock_guard<std::mutex> guard(lock);
                seen_log.append(line);
            },
            Qt::DirectConnection);
    }

    std::vector<SeenNote> notes() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen_notes;
    }
    std::size_t note_count() const { return notes().size(); }
    std::vector<int> progress() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen_progress;
    }
    QStringList log() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen_log;
    }

private:
    QObject context;
    mutable std::mutex lock;
    std::vector<SeenNote> seen_notes;
    std::vector<int> seen_progress;
    QStringList seen_log;
};

// Empty when `notes` is exactly the one notification of an unexpected error: critical, code 255,
// the caption and then the error's description; otherwise what was seen instead.
inline QString unexpected_error_mismatch(const std::vector<SeenNote> &notes, const QString &caption)
{
    if (notes.size() != 1)
        return QStringLiteral("%1 notifications instead of one").arg(notes.size());
    const SeenNote &note = notes.front();
    if (note.type != CCommServer::NOTIFY_CRITICAL || note.code != CCommInterface::STATUS_UNKNOWN_ERROR
        || !note.text.startsWith(caption) || note.text.size() == caption.size())
        return QStringLiteral("type %1, code %2, text \"%3\"").arg(note.type).arg(note.code).arg(note.text);
    return QString();
}

#define VERIFY_UNEXPECTED_ERROR_NOTE(notes, caption)                                              \
    do {                                                                                          \
        const QString mismatch = unexpected_error_mismatch((notes), QStringLiteral(caption));     \
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));                                       \
    } while (false)

// A record as a menu of the database would hold it (16 bits; menu is the database ID).
inline ParamPtr make_record(int menu, int param, bool is_signed = false)
{
    auto record = std::make_shared<CParameter>(nullptr);
    record->menu = menu;
    record->param = param;
    record->is_signed = is_signed;
    record->size = CCommInterface::PARAM_SIZE_16BIT;
    return record;
}

// The drive's register of a database menu ID and parameter number.
inline int register_of(int menu, int param)
{
    return ((menu + 1) << 8) | param;
}

// A virtual drive on nodes 1 and 2 (or those given) on the test line (TestLine.h), a port open on it, and a communication server on the port
// with its thread running. Call set_up() from init() and tear_down() from cleanup(); the server
// stops first, then the port closes, then the drive goes.
template<class Server = CCommServer>
class CServerRig
{
public:
    // Tests count the drive's frames, and a reply that came after the timeout would make the
    // transport send its request again: the timeout must be far longer than any reply can take,
    // also under a sanitizer on a loaded machine. A reply comes at once, so it costs nothing.
    static constexpr double TIMEOUT = 5.0;
    // For tests in which the drive falls silent: each unanswered attempt waits this long.
    static constexpr double SILENT_DRIVE_TIMEOUT = 0.02;

    std::unique_ptr<CVirtualDrive> drive;
    std::unique_ptr<CSerialPort> port;
    std::unique_ptr<Server> server;
    std::unique_ptr<CServerRecorder> recorder;

    void set_up(const std::vector<SimParameter> &parameters, const QString &link, std::vector<int> nodes = {1, 2})
    {
        drive = std::make_unique<CVirtualDrive>(parameters, std::move(nodes));
        drive->set_ramp_rate(0);
        start_on_test_line(*drive, link);
        port = std::make_unique<CSerialPort>();
        aim_at(*port, *drive);
        port->set_baudrate(19200);
        port->set_parity(QStringLiteral("E"));
        port->set_timeout(TIMEOUT);
        port->open();
        server = std::make_unique<Server>(*port);
        recorder = std::make_unique<CServerRecorder>(*server, *drive);
        server->start();
    }

    void tear_down()
    {
        server.reset();
        if (drive)
            drive->set_request_observer(nullptr);
        recorder.reset();
        port.reset();
        drive.reset();
    }

    std::vector<CVirtualDrive::Request> requests() const { return drive->requests(); }
    std::size_t frames() const { return drive->requests().size(); }
};
