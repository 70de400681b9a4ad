/*
 * Carries out the three commands that move or check a drive's whole set of parameters: backup to a
 * file, restore from a file, and compare against defaults, a project or a file. Each one settles
 * everything it can without the drive first (node, database, files), then opens the line, sees
 * that the drive answers and checks its identity, and only then transfers. Backup and restore hand
 * their outcome to end_transfer, which turns it into printed text, JSON or an exception with an
 * exit status. The file helpers report failures as CCliFailure and are meant to run before the
 * line is opened.
 */
#include "TovoCtl.h"

#include "CliFailure.h"
#include "CliLink.h"
#include "InterruptWatch.h"
#include "BackupFile.h"
#include "BackupTarget.h"
#include "CommServer.h"
#include "Drive.h"
#include "Menu.h"
#include "ParamCompare.h"
#include "ParamSet.h"
#include "Parameter.h"
#include "SerialPort.h"
#include "ValueText.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <utility>

// The target is tested before the line is opened, so an unwritable path fails without any traffic
// to the drive. The read limits are learned only after the drive has answered and its identity was
// checked.
void CTovoCtl::cmd_backup(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = identified_drive(node);
    CBackupTarget target(arguments[1]);
    try {
        target.check_writable();
    } catch (const CFileWriteError &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(arguments[1]),
                                                                             QString::fromLocal8Bit(e.what())));
    }
    open_line(node);
    require_answer(drive);
    check_identity(drive, false);
    link->learn_read_limits(drive);
    // end_transfer prints transfer_summary or gives it as the reason for a failure, so a text left
    // from before must be gone when the transfer starts.
    transfer_summary.clear();
    // The watch has to outlive the transfer, because save_params is given a pointer to its flag
    // and not a copy.
    const CInterruptWatch interrupt;
    const CCommServer::TransferOutcome outcome =
        link->server().save_params(target, CCommServer::backup_plan(drive), &interrupt.requested());
    end_transfer(outcome,
                 tr("Backup of node %1: %2 parameters read, %3 failed, %4 not read.")
                     .arg(node)
                     .arg(outcome.done)
                     .arg(outcome.failed)
                     .arg(outcome.not_done),
                 CliExit::FILE_ERROR, {{QStringLiteral("node"), node}, {QStringLiteral("file"), arguments[1]}});
}

// Works in two halves: par_entries and check_restorable deal with the file alone, and only from
// open_line on is the drive involved. Keep that order, since the messages of the first half state
// that nothing was sent.
void CTovoCtl::cmd_restore(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    CDrive &drive = identified_drive(node);
    const QString path = arguments[1];
    // The whole file is checked, each record as it will be sent, before the first record goes out:
    // a script must not leave a drive half restored from a file that was never right.
    const std::vector<BackupFile::Entry> records = par_entries(path);
    check_restorable(records, drive, path);
    open_line(node);
    require_answer(drive);
    check_identity(drive, true);
    transfer_summary.clear();
    const CInterruptWatch interrupt;
    const CCommServer::TransferOutcome outcome =
        link->server().on_load_all_params_requested(records, &interrupt.requested());
    end_transfer(outcome,
                 tr("Restore of node %1: %2 of %3 records written and stored, %4 failed, %5 not sent.")
                     .arg(node)
                     .arg(outcome.done)
                     .arg(records.size())
                     .arg(outcome.failed)
                     .arg(outcome.not_done),
                 CliExit::INTERNAL,
                 {{QStringLiteral("node"), node},
                  {QStringLiteral("file"), path},
                  {QStringLiteral("records"), int(records.size())}});
}

// Takes details by value and adds the counts to it, so both the success document and the one
// attached to the failure carry them. other_error is the exit status for an error that did not
// come from the line: FILE_ERROR for a backup, INTERNAL for a restore, whose file has been read
// completely by then.
void CTovoCtl::end_transfer(const CCommServer::TransferOutcome &outcome, const QString &counts, int other_error,
                            QJsonObject details)
{
    details.insert(QStringLiteral("done"), outcome.done);
    details.insert(QStringLiteral("failed"), outcome.failed);
    details.insert(QStringLiteral("not_done"), outcome.not_done);
    // A complete transfer ends here with one output, either the summary as text or one JSON
    // document. From here on the method leaves only by the exception.
    if (outcome.complete()) {
        if (!json) {
            print(transfer_summary);
            return;
        }
        details.insert(QStringLiteral("summary"), transfer_summary);
        print_json(details);
        return;
    }
    // The counts are the command's result, for standard output; what went wrong is the error.
    details.insert(QStringLiteral("summary"), counts);
    // With JSON the counts are not printed here, since they travel in the details attached to the
    // exception.
    if (!json)
        print(counts);
    // REFUSED is what remains when no case below applies. With 3 failed records of which 2 went
    // unanswered, the drive did reply once, so the status stays REFUSED; with 3 of 3 unanswered it
    // becomes NO_REPLY. An error text goes before a cancellation, and a cancellation before the
    // count of unanswered records.
    int code = CliExit::REFUSED;
    QString reason = transfer_summary;
    if (!outcome.error.isEmpty()) {
        // The condition groups as (line_error or hung_up), then PORT, else other_error: a port
        // that hung up counts as a port failure even where the outcome does not mark a line error.
        code = outcome.line_error || port->hung_up() ? CliExit::PORT : other_error;
        reason = outcome.error;
    } else if (outcome.cancelled) {
        code = CliExit::INTERRUPTED;
    } else if (outcome.unanswered == outcome.failed) {
        code = CliExit::NO_REPLY;
    }
    throw CCliFailure(code, reason).with(details);
}

QString CTovoCtl::cannot_read(const QString &path, const QFile &file)
{
    return tr("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
}

// Opens the file, lets the callback read it and translates what goes wrong, so that both users
// share the same messages. The callback runs before this returns, so it may capture the caller's
// locals by reference. The file is closed when the QFile goes out of scope, also after an
// exception.
void CTovoCtl::read_par_file(const QString &path, const std::function<void(QFile &)> &read)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CCliFailure(CliExit::FILE_ERROR, cannot_read(path, file));
    try {
        // A BadRecord means the file could be read but its content is wrong, and its own text is
        // shown. Another runtime_error is taken as a failure to read, and the reason then comes
        // from the QFile.
        read(file);
    } catch (const BackupFile::BadRecord &e) {
        throw CCliFailure(CliExit::FILE_ERROR, tr("%1 is no parameter file, nothing was sent: %2")
                                                   .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    } catch (const std::runtime_error &) {
        throw CCliFailure(CliExit::FILE_ERROR, cannot_read(path, file));
    }
}

std::vector<BackupFile::Entry> CTovoCtl::par_entries(const QString &path)
{
    std::vector<BackupFile::Entry> records;
    read_par_file(path, [&records](QFile &file) { records = BackupFile::read(file); });
    return records;
}

// Unlike par_entries this needs the drive, because the records are turned into a set of that
// drive's parameters which compare_sets can put beside another one.
CParamSet CTovoCtl::par_records(const QString &path, const CDrive &drive)
{
    CParamSet records;
    read_par_file(path, [&](QFile &file) { records = CParamSet::from_backup(file, drive, path); });
    return records;
}

// Checks the records in file order and throws at the first one that does not fit, naming its line.
// A record must belong to a parameter of this drive's database, must not be read-only and must lie
// within the limits, both ends included.
void CTovoCtl::check_restorable(const std::vector<BackupFile::Entry> &records, const CDrive &drive, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    for (const BackupFile::Entry &record : records) {
        const QString where = tr("%1 line %2").arg(file).arg(record.line);
        const QString index = CParameter::backup_index_of(record.menu_id(), record.param);
        // A menu number the database does not have gives null here; p then stays empty and the
        // record is refused below like one with an unknown parameter.
        const CMenu *menu = drive.menu_at(record.menu_id());
        ParamPtr p;
        if (menu)
            for (const ParamPtr &candidate : menu->param_list)
                if (candidate->param == record.param)
                    p = candidate;
        if (!p)
            throw CCliFailure(CliExit::FILE_ERROR, tr("%1: the record %2 names no parameter of %3 V%4; nothing was sent.")
                                                       .arg(where, index, drive.type)
                                                       .arg(drive.db_version));
        if (p->read_only())
            throw CCliFailure(CliExit::FILE_ERROR, tr("%1: the record %2 is for the read-only %3; nothing was sent.")
                                                       .arg(where, index, p->table_number()));
        // The drive takes the 16-bit pattern as a signed number for a signed parameter.
        const int value = p->is_signed && record.value > 0x7FFF ? record.value - 0x10000 : record.value;
        if (value < p->minimum || value > p->maximum)
            throw CCliFailure(CliExit::FILE_ERROR,
                              tr("%1: the record %2 holds %3 for %4, outside its limits %5; nothing was sent.")
                                  .arg(where, index)
                                  .arg(value)
                                  .arg(p->table_number(), CValueText::limits(*p, p->dp)));
    }
}

// The reference is built before the line is opened, so a bad file or project costs no traffic. A
// difference ends the command with the exit status DIFFERENT, which lets a script tell it from a
// clean match.
void CTovoCtl::cmd_compare(const QStringList &arguments)
{
    const int node = node_argument(arguments[0]);
    const QString other = arguments[1];
    if (other == QStringLiteral("project") && !parser.isSet(QStringLiteral("project")))
        throw CCliFailure(CliExit::USAGE, tr("compare ... project needs --project."));
    CDrive &drive = identified_drive(node);
    CParamSet reference;
    // The words "defaults" and "project" are taken before any file is looked for; a file with such
    // a name can still be given as ./defaults.
    if (other == QStringLiteral("defaults")) {
        reference = CParamSet::defaults(drive, tr("defaults"));
    } else if (other == QStringLiteral("project")) {
        reference = CParamSet::project_values(drive, tr("project"));
    } else {
        reference = par_records(other, drive);
    }
    open_line(node);
    require_answer(drive);
    check_identity(drive, true);
    // The modifiers are looked up for the parameters of all database menus and read before the
    // values, because they decide the decimal places in which values are shown.
    ParamList all;
    for (int row = 0; row < drive.database_menu_count(); ++row)
        all.insert(all.end(), drive.menu_at(row)->param_list.begin(), drive.menu_at(row)->param_list.end());
    read_modifiers(drive, all, false);
    link->learn_read_limits(drive);
    // What the tree shows, as the window's compare: the hidden menu is left out.
    const CCommServer::ReadOutcome read = link->read_params(CParamSet::shown_plan(drive));
    if (!read.failed.empty())
        fail_incomplete(drive, tr("%1 parameters could not be read from node %2.").arg(int(read.failed.size())).arg(node));
    const std::vector<CParamRow> rows =
        compare_sets(CParamSet::from_drive_read(read, tr("node %1").arg(node)), reference, drive);
    const CParamCounts counts = count_rows(rows);
    const bool all_rows = parser.isSet(QStringLiteral("all"));
    QJsonArray listed;
    for (const CParamRow &row : rows) {
        if (row.kind == CParamRow::SAME && !all_rows)
            continue;
        if (json) {
            QJsonObject object{{QStringLiteral("param"), row.number},
                               {QStringLiteral("name"), row.name},
                               {QStringLiteral("drive"), row.a_text.trimmed()},
                               {QStringLiteral("other"), row.b_text.trimmed()},
                               {QStringLiteral("same"), row.kind == CParamRow::SAME}};
            // A row may come without a record, so the pointer is tested before its choices are
            // asked for.
            if (row.record && !row.record->choices.empty()) {
                object.insert(QStringLiteral("drive_choice"), choice_json(row.choice_name(false)));
                object.insert(QStringLiteral("other_choice"), choice_json(row.choice_name(true)));
            }
            listed.append(object);
        } else {
            // A side that has no value is shown as "-", which keeps it apart from a value of 0.
            const auto shown = [&row](bool from_b) {
                return row.value(from_b) ? row.shown_text(from_b).trimmed() : QStringLiteral("-");
            };
            print(QStringLiteral("%1  %2  %3  %4  %5")
                      .arg(row.kind == CParamRow::SAME ? QStringLiteral(" ") : QStringLiteral("*"), row.number, row.name,
                           shown(false), shown(true)));
        }
    }
    // Parameters held by one side only and those not read count as different too: 2 different, 1
    // only in the drive and 1 not read give 4, and the command fails although only 2 values
    // disagree.
    const int differing = counts.different + counts.only_in_a + counts.only_in_b + counts.not_read;
    const QJsonObject result{{QStringLiteral("node"), node}, {QStringLiteral("other"), other},
                             {QStringLiteral("same"), counts.same}, {QStringLiteral("different"), differing},
                             {QStringLiteral("rows"), listed}};
    if (!json)
        print(tr("%1 the same, %2 different.").arg(counts.same).arg(differing));
    // With --json a difference is one document: the result with the error and the exit status.
    if (differing > 0)
        throw CCliFailure(CliExit::DIFFERENT, tr("Node %1 and %2 differ in %3 parameters.").arg(node).arg(other).arg(differing))
            .with(json ? result : QJsonObject());
    if (json)
        print_json(result);
}
