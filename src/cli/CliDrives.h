#pragma once

#include "ParamList.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QString>

#include <functional>
#include <vector>

class CDrive;
class CSerialPort;

// The drives a command works with, each with the menus of its parameter database: one made from a
// type and version, or those of a project file. Owns them.
class CCliDrives
{
    Q_DECLARE_TR_FUNCTIONS(CCliDrives)

public:
    using Report = std::function<void(const QString &)>;

    // `db_root` holds a folder per drive type; `language` picks the names ("zh_CN" or "En");
    // `report` hears of each failed database query (reading goes on with what was read).
    CCliDrives(QString db_root, QString language, Report report);

    // A drive of `type` at `address`, from the database of `version`, or of the newest version
    // there is when `version` is negative. Throws CCliFailure (file) when there is none.
    CDrive &from_database(const QString &type, int version, int address);
    // Reads the project file into `port` (its settings) and the drives; returns the drive at
    // `address`. Throws CCliFailure: file for a project that cannot be read, usage when it has no
    // drive at `address`.
    CDrive &from_project(const QString &path, CSerialPort &port, int address);
    // The node addresses of the project's drives, in project order, each once. Throws as
    // from_project.
    std::vector<int> project_nodes(const QString &path, CSerialPort &port);

    // The record with the table number `number` ("F0.03", any case), the status menu's ("FX.35",
    // or "FS.35" as the window names it) too; nullptr when the drive has none.
    static ParamPtr find(const CDrive &drive, const QString &number);

private:
    void load(CDrive &drive);
    // Reads the project file once, whoever asks first.
    void read_project(const QString &path, CSerialPort &port);
    int newest_version(const QString &type) const;

    QStandardItemModel tree;
    bool project_read = false;
    QString db_root;
    QString language;
    Report report;
};
