#include "CommissioningReport.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <stdexcept>

namespace {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString cell(const QString &text)
{
    return QStringLiteral("<td>%1</td>").arg(escaped(text));
}

// Fixed shares, so that the tables of all menus line up down the pages.
QString header(const QString &text, int percent)
{
    return QStringLiteral("<th width=\"%1%\">%2</th>").arg(percent).arg(escaped(text));
}

} // namespace

CCommissioningReport::CCommissioningReport(std::vector<const CDrive *> drives, Scope scope, const CSerialPort &port,
                                           QString project_file, QDateTime date)
    : drives(std::move(drives))
    , scope(scope)
    , port(port)
    , project_file(std::move(project_file))
    , date(std::move(date))
{
}

QString CCommissioningReport::port_text() const
{
    const QString timeout = port.timeout() ? QString::number(*port.timeout()) + tr(" s") : tr("none");
    return tr("%1, %2 baud, %3 data bits, parity %4, %5 stop bits, timeout %6")
        .arg(port.port().value_or(tr("no port")))
        .arg(port.baudrate())
        .arg(port.bytesize())
        .arg(port.parity())
        .arg(port.stopbits())
        .arg(timeout);
}

int CCommissioningReport::parameter_count() const
{
    int count = 0;
    for (const CDrive *drive : drives)
        for (int row = 0; row < drive->database_menu_count(); ++row)
            for (const ParamPtr &p : drive->menu_at(row)->param_list)
                count += scope == ALL_PARAMETERS || p->value.load() != p->default_value;
    return count;
}

QString CCommissioningReport::drive_html(const CDrive &drive) const
{
    QString html = QStringLiteral("<h2>%1</h2>").arg(escaped(drive.name));
    html += QStringLiteral("<p>") + escaped(tr("Type: %1, version %2, node %3").arg(drive.type).arg(drive.db_version).arg(drive.address))
            + QStringLiteral("</p>");
    int shown = 0;
    for (int row = 0; row < drive.database_menu_count(); ++row) {
        const CMenu *menu = drive.menu_at(row);
        QString rows;
        for (const ParamPtr &p : menu->param_list) {
            const int value = p->value.load();
            if (scope == DIFFERING_FROM_DEFAULT && value == p->default_value)
                continue;
            const int dp = p->get_dp();
            rows += QStringLiteral("<tr>") + cell(p->table_number()) + cell(p->name) + cell(p->_get_value_str(dp, value))
                    + cell(p->_get_value_str(dp, p->default_value)) + QStringLiteral("</tr>");
        }
        if (rows.isEmpty())
            continue;
        shown += 1;
        html += QStringLiteral("<h3>%1</h3>").arg(escaped(menu->text()));
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>")
                + header(tr("Number"), 14) + header(tr("Name"), 50) + header(tr("Value"), 18) + header(tr("Default"), 18)
                + QStringLiteral("</tr>") + rows + QStringLiteral("</table>");
    }
    if (shown == 0)
        html += QStringLiteral("<p>") + escaped(tr("Every parameter holds its default.")) + QStringLiteral("</p>");
    return html;
}

QString CCommissioningReport::html() const
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>")
                       .arg(escaped(tr("Commissioning report")));
    html += QStringLiteral("<h1>%1</h1>").arg(escaped(tr("Commissioning report")));
    const QString file = project_file.isEmpty() ? tr("(not saved)") : QFileInfo(project_file).fileName();
    html += QStringLiteral("<p>") + escaped(tr("Project file: %1").arg(file)) + QStringLiteral("<br>")
            + escaped(tr("Date: %1").arg(date.toString(Qt::ISODate))) + QStringLiteral("<br>")
            + escaped(tr("Port: %1").arg(port_text())) + QStringLiteral("<br>")
            + escaped(scope == ALL_PARAMETERS ? tr("Shown: every parameter")
                                              : tr("Shown: the parameters that differ from their default"))
            + QStringLiteral("</p>");
    for (const CDrive *drive : drives)
        html += drive_html(*drive);
    return html + QStringLiteral("</body></html>");
}

int CCommissioningReport::write_pdf(const QString &path) const
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(tr("Commissioning report"));
    writer.setCreator(QStringLiteral("TovoSoft"));
    // Laid out on the writer itself, so that the page count is that of the file.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&writer);
    document.setHtml(html());
    document.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
    document.print(&writer);
    const int pages = document.pageCount();
    // QPdfWriter reports no failure of its own: the file must be there with something in it.
    if (QFileInfo(path).size() <= 0)
        throw std::runtime_error("cannot write the report file: " + path.toStdString());
    return pages;
}
