#include "TovoCtl.h"

#include "CliFailure.h"
#include "CliLink.h"
#include "Drive.h"
#include "Parameter.h"
#include "ValueText.h"

#include <QJsonArray>

void CTovoCtl::cmd_read(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    CDrive &drive = prepare_drive(node);
    ParamList params;
    for (const QString &number : arguments.mid(1))
        params.push_back(param_argument(drive, number));
    open_line(node);
    read_modifiers(drive, params);
    QJsonArray values;
    std::vector<CCliFailure> failures;
    for (const ParamPtr &p : params) {
        const CommResult result = link->read(node, p);
        if (result.status != CCommInterface::STATUS_OK) {
            failures.emplace_back(CCliLink::exit_code_of(result.status),
                                  CCliLink::failure_text(p->table_number(), node, result.status));
            continue;
        }
        if (json)
            values.append(param_json(*p, int(result.value)));
        else
            print(param_line(*p, int(result.value)));
    }
    // The values that were read are printed all the same; the first failure ends the command.
    if (failures.empty()) {
        if (json)
            print_json({{QStringLiteral("node"), node}, {QStringLiteral("values"), values}});
        return;
    }
    for (std::size_t k = 1; k < failures.size(); ++k)
        report(failures[k].message());
    throw failures.front();
}

void CTovoCtl::cmd_write(const QStringList &arguments)
{
    const int node = node_argument(arguments.first());
    CDrive &drive = prepare_drive(node);
    struct Assignment
    {
        ParamPtr param;
        QString text;
        int raw = 0;
    };
    std::vector<Assignment> assignments;
    for (const QString &argument : arguments.mid(1)) {
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw CCliFailure(CliExit::USAGE, tr("\"%1\" is no <param>=<value>.").arg(argument));
        const ParamPtr p = param_argument(drive, argument.left(equals));
        if (p->read_only() || p->menu < 0)
            throw CCliFailure(CliExit::USAGE, tr("%1 is read-only.").arg(p->table_number()));
        assignments.push_back({p, argument.mid(equals + 1)});
    }
    const auto check = [&](bool modifiers_known) {
        for (Assignment &a : assignments) {
            if (follows_modifier(*a.param) && !modifiers_known)
                continue;
            try {
                a.raw = CValueText::parse(*a.param, a.param->get_dp(), a.text);
            } catch (const std::invalid_argument &e) {
                throw CCliFailure(CliExit::USAGE, QString::fromStdString(e.what()));
            }
        }
    };
    // What does not depend on the drive is refused before the port is even opened.
    check(false);
    open_line(node);
    ParamList params;
    for (const Assignment &a : assignments)
        params.push_back(a.param);
    read_modifiers(drive, params);
    check(true);
    const bool store = !parser.isSet(QStringLiteral("no-store"));
    QJsonArray written;
    for (std::size_t k = 0; k < assignments.size(); ++k) {
        const Assignment &a = assignments[k];
        const CommResult result = link->write(node, a.param, a.raw, store);
        if (result.status != CCommInterface::STATUS_OK) {
            QString text = CCliLink::failure_text(a.param->table_number(), node, result.status);
            if (k + 1 < assignments.size())
                text += QLatin1Char(' ') + tr("The values after it were not written.");
            throw CCliFailure(CCliLink::exit_code_of(result.status), text);
        }
        if (json)
            written.append(param_json(*a.param, a.raw));
        else
            print(store ? tr("%1 written and stored.").arg(param_line(*a.param, a.raw))
                        : tr("%1 written, not stored.").arg(param_line(*a.param, a.raw)));
    }
    if (json)
        print_json({{QStringLiteral("node"), node}, {QStringLiteral("stored"), store}, {QStringLiteral("values"), written}});
}
