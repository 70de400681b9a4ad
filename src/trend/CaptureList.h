#pragma once

#include "FaultCapture.h"

#include <QString>
#include <QStringList>

#include <vector>

// The captures, oldest first: those read back from the folder, then the session's own. With a
// folder set, each capture is written there as a CSV file the moment it is added, so that a trip
// is kept even if the program ends unexpectedly. Its file is created under a name no other file
// has (another window of the same user may write captures of a drive of the same name at the same
// second), and removing a capture removes only a file that still holds what was written or read.
class CCaptureList
{
public:
    void set_folder(const QString &folder) { folder_ = folder; }
    const QString &folder() const { return folder_; }

    // Reads every capture file of the folder into the list, oldest trip first, before the
    // session's own. Returns one line for each file that could not be read (name and why); those
    // files stay as they are.
    QStringList load();
    // Gives the capture its id; nothing is written yet.
    const CFaultCapture &add(CFaultCapture capture);
    // Writes the capture's file, when there is a folder, under a name of its own. Throws
    // std::runtime_error when it cannot be written; the capture stays in the list, without file.
    void store(int id);
    enum class Removal { REMOVED, FILE_KEPT };
    // FILE_KEPT when the capture's file was changed since (it is someone else's now) and stays.
    // Throws std::runtime_error when the file cannot be removed; the capture then stays too.
    Removal remove(int id);
    // Null when there is no capture with that id. Pointers and references into the list hold
    // until it changes.
    const CFaultCapture *find(int id) const;
    const std::vector<CFaultCapture> &all() const { return captures; }

    // The name a capture's file is offered under: drive, local trip time and fault code, with
    // the characters no file system takes replaced; the drive's own letters (Chinese too) stay.
    static QString file_name(const CFaultCapture &capture);

private:
    CFaultCapture *entry(int id);
    // Creates a file that did not exist, named after `stem`, and returns its path.
    QString create_free_file(const QString &stem) const;

    QString folder_;
    std::vector<CFaultCapture> captures;
    int next_id = 1;
};
