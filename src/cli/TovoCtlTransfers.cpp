#include "TovoCtl.h"

#include "CliFailure.h"
#include "CliLink.h"
#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "ParamCompare.h"
#include "ParamSet.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "ValueText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

// A backup file is written record by record, each write checked (see the window's backup).
constexpr QIODevice::OpenMode BACKUP_WRITE_MODE = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;

} // namespace

int CTovoCtl::transfer(const std::function<void()> &run)
{
    transfer_summary.clear();
    transfer_incomplete = 0;
    run();
    return transfer_incomplete;
}

void CTovoCtl::cmd_backup(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    open_line(node);
    require_answer(drive);
    QFile file(arguments[1]);
    if (!file.open(BACKUP_WRITE_MODE))
        throw CCliFailure(CliExit::FILE_ERROR, tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(arguments[1]),
                                                                             file.errorString()));
    QString critical;
    const auto connection = connect(&link->server(), &CCommServer::comm_notify_signal, this,
                                    [&critical](int type, int, const QString &text) {
                                        if (type == CCommServer::NOTIFY_CRITICAL)
                                            critical = text;
                                    });
    const int incomplete = transfer([&] { link->server().save_params(file, CCommServer::backup_plan(drive)); });
    disconnect(connection);
    if (!critical.isEmpty())
        throw CCliFailure(port->hung_up() ? CliExit::PORT : CliExit::FILE_ERROR, critical);
    finish_transfer(drive, incomplete, {{QStringLiteral("file"), arguments[1]}});
}

void CTovoCtl::cmd_restore(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    const QString path = arguments[1];
    QFile file(path);
    // The whole file is checked before the first record goes out: a script must not leave a drive
    // half restored from a file that was never right.
    const CParamSet records = par_records(file, drive);
    check_restorable(records, drive, path);
    if (!file.seek(0))
        throw CCliFailure(CliExit::FILE_ERROR, cannot_read(path, file));
    open_line(node);
    require_answer(drive);
    const int incomplete = transfer([&] { link->server().on_load_all_params_requested(file, &drive); });
    finish_transfer(drive, incomplete, {{QStringLiteral("file"), path}, {QStringLiteral("records"), int(records.all().size())}});
}

void CTovoCtl::finish_transfer(CDrive &drive, int incomplete, QJsonObject details)
{
    if (incomplete > 0)
        fail_incomplete(drive, transfer_summary);
    if (!json) {
        print(transfer_summary);
        return;
    }
    details.insert(QStringLiteral("node"), drive.address);
    details.insert(QStringLiteral("summary"), transfer_summary);
    print_json(details);
}

QString CTovoCtl::cannot_read(const QString &path, const QFile &file)
{
    return tr("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
}

CParamSet CTovoCtl::par_records(QFile &file, const CDrive &drive)
{
    const QString path = file.fileName();
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        throw CCliFailure(CliExit::FILE_ERROR, cannot_read(path, file));
    try {
        return CParamSet::from_backup(file, drive, path);
    } catch (const std::invalid_argument &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("%1 is no parameter file: %2")
                                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
}

void CTovoCtl::check_restorable(const CParamSet &records, const CDrive &drive, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    for (const auto &[key, value] : records.all()) {
        const QString index = CParameter::backup_index_of(key.first, key.second);
        const CMenu *menu = key.first >= 0 ? drive.menu_at(key.first) : nullptr;
        ParamPtr p;
        if (menu)
            for (const ParamPtr &candidate : menu->param_list)
                if (candidate->param == key.second)
                    p = candidate;
        if (!p)
            throw CCliFailure(CliExit::FILE_ERROR, tr("%1: the record %2 names no parameter of %3 V%4.")
                                                       .arg(file, index, drive.type)
                                                       .arg(drive.db_version));
        if (p->read_only())
            throw CCliFailure(CliExit::FILE_ERROR,
                              tr("%1: the record %2 is for the read-only %3.").arg(file, index, p->table_number()));
        if (value < p->minimum || value > p->maximum)
            throw CCliFailure(CliExit::FILE_ERROR, tr("%1: the record %2 holds %3 for %4, outside its limits %5.")
                                                       .arg(file, index)
                                                       .arg(value)
                                                       .arg(p->table_number(), CValueText::limits(*p, p->dp)));
    }
}

void CTovoCtl::cmd_compare(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = prepare_drive(node);
    const QString other = arguments[1];
    CParamSet reference;
    if (other == QStringLiteral("defaults")) {
        reference = CParamSet::defaults(drive, tr("defaults"));
    } else if (other == QStringLiteral("project")) {
        if (!parser.isSet(QStringLiteral("project")))
            throw CCliFailure(CliExit::USAGE, tr("compare ... project needs --project."));
        reference = CParamSet::project_values(drive, tr("project"));
    } else {
        QFile file(other);
        reference = par_records(file, drive);
    }
    open_line(node);
    require_answer(drive);
    ParamList all;
    for (int row = 0; row < drive.database_menu_count(); ++row)
        all.insert(all.end(), drive.menu_at(row)->param_list.begin(), drive.menu_at(row)->param_list.end());
    read_modifiers(drive, all);
    // What the tree shows, as the window's compare: the hidden menu is left out.
    const CCommServer::ReadOutcome read = link->server().read_params(CParamSet::shown_plan(drive));
    if (read.failed > 0)
        fail_incomplete(drive, tr("%1 parameters could not be read from node %2.").arg(read.failed).arg(node));
    const std::vector<CParamRow> rows =
        compare_sets(CParamSet::from_drive_read(read, tr("node %1").arg(node)), reference, drive);
    const CParamCounts counts = count_rows(rows);
    const bool all_rows = parser.isSet(QStringLiteral("all"));
    QJsonArray listed;
    for (const CParamRow &row : rows) {
        if (row.kind == CParamRow::SAME && !all_rows)
            continue;
        if (json)
            listed.append(QJsonObject{{QStringLiteral("param"), row.number},
                                      {QStringLiteral("name"), row.name},
                                      {QStringLiteral("drive"), row.a_text.trimmed()},
                                      {QStringLiteral("other"), row.b_text.trimmed()},
                                      {QStringLiteral("same"), row.kind == CParamRow::SAME}});
        else
            print(QStringLiteral("%1  %2  %3  %4  %5")
                      .arg(row.kind == CParamRow::SAME ? QStringLiteral(" ") : QStringLiteral("*"), row.number, row.name,
                           row.a_text.isEmpty() ? QStringLiteral("-") : row.a_text.trimmed(),
                           row.b_text.isEmpty() ? QStringLiteral("-") : row.b_text.trimmed()));
    }
    const int differing = counts.different + counts.only_in_a + counts.only_in_b;
    if (json)
        print_json({{QStringLiteral("node"), node}, {QStringLiteral("other"), other}, {QStringLiteral("same"), counts.same},
                    {QStringLiteral("different"), differing}, {QStringLiteral("rows"), listed}});
    else
        print(tr("%1 the same, %2 different.").arg(counts.same).arg(differing));
    if (differing > 0)
        throw CCliFailure(CliExit::DIFFERENT, tr("Node %1 and %2 differ in %3 parameters.").arg(node).arg(other).arg(differing));
}
