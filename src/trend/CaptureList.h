#pragma once

#include "FaultCapture.h"

#include <QString>

#include <vector>

// The captures of a session, oldest first. With a folder set, each capture is written there as a
// CSV file the moment it is added, so that a trip is kept even if the program ends unexpectedly;
// removing a capture removes its file.
class CCaptureList
{
public:
    void set_folder(const QString &folder) { folder_ = folder; }
    const QString &folder() const { return folder_; }

    // Gives the capture its id, and its file name when there is a folder; nothing is written yet.
    const CFaultCapture &add(CFaultCapture capture);
    // Writes the capture's file, when it has one. Throws std::runtime_error when it cannot be
    // written; the capture stays in the list.
    void store(int id) const;
    // Throws std::runtime_error when the capture's file cannot be removed.
    void remove(int id);
    // Null when there is no capture with that id. Pointers and references into the list hold
    // until it changes.
    const CFaultCapture *find(int id) const;
    const std::vector<CFaultCapture> &all() const { return captures; }

    // The file name a capture gets: drive, local trip time and fault code, safe on every file system.
    static QString file_name(const CFaultCapture &capture);

private:
    QString folder_;
    std::vector<CFaultCapture> captures;
    int next_id = 1;
};
