/*
 * Builds the commissioning report as HTML and draws that same HTML into a PDF held in memory.
 * html() writes the general part and adds drive_html() for each drive; pdf() lays the result out
 * page by page. lines_of() picks the source of the values and applies the scope, both for the
 * tables and for parameter_count(). The drives and the port are not owned: they must outlive the
 * report, and each drive pointer must be set.
 */
#include "CommissioningReport.h"

#include "Drive.h"
#include "Menu.h"
#include "Parameter.h"
#include "SerialPort.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>

namespace {

// Texts from the database, the user or a translation pass through here before they join the
// markup; otherwise a "<" in a name would be read as the start of a tag.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Takes plain text and escapes it itself; text escaped beforehand would show its entities in the
// table.
QString cell(const QString &text)
{
    return QStringLiteral("<td>%1</td>").arg(escaped(text));
}

// Fixed shares, so that the tables of all menus line up down the pages.
QString header(const QString &text, int percent)
{
    // The second percent sign is literal, so 14 gives a width of "14%". The text goes in last, so
    // a percent sign in it is not taken for a placeholder.
    return QStringLiteral("<th width=\"%1%\">%2</th>").arg(percent).arg(escaped(text));
}

} // namespace

// The port is kept as a reference, so the report states the settings in force when html() runs,
// not those at construction.
CCommissioningReport::CCommissioningReport(std::vector<CReportedDrive> drives, Scope scope, const CSerialPort &port,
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
    // No timeout reads "none", which is not the same as a timeout of zero, shown as "0 s".
    const QString timeout = port.timeout() ? QString::number(*port.timeout()) + tr(" s") : tr("none");
    return tr("%1, %2 baud, %3 data bits, parity %4, %5 stop bits, timeout %6")
        .arg(port.port().value_or(tr("no port")))
        .arg(port.baudrate())
        .arg(port.bytesize())
        .arg(port.parity())
        .arg(port.stopbits())
        .arg(timeout);
}

std::vector<CCommissioningReport::Line> CCommissioningReport::lines_of(const CReportedDrive &reported,
                                                                       const ParamList &menu) const
{
    std::vector<Line> lines;
    for (const ParamPtr &p : menu) {
        // A valid read time commits the whole drive to the values read: a parameter missing there
        // stays empty and does not fall back to the project's value. The comparison with the
        // default is on raw numbers, so decimal places play no part in it.
        const std::optional<int> value =
            reported.read_at.isValid() ? reported.read.value_of(p->menu, p->param) : std::optional<int>(p->value.load());
        // A value not read is shown in either scope: the reader must not take it for a default.
        if (scope == DIFFERING_FROM_DEFAULT && value && *value == p->default_value)
            continue;
        lines.push_back({p, value});
    }
    return lines;
}

// Walks shown_plan() while drive_html() walks the menu rows; the count matches the tables as long
// as both leave out the same menus.
int CCommissioningReport::parameter_count() const
{
    int count = 0;
    for (const CReportedDrive &reported : drives)
        for (const ParamList &menu : CParamSet::shown_plan(*reported.drive))
            count += int(lines_of(reported, menu).size());
    return count;
}

QString CCommissioningReport::drive_html(const CReportedDrive &reported) const
{
    const CDrive &drive = *reported.drive;
    QString html = QStringLiteral("<h2>%1</h2>").arg(escaped(drive.name));
    const QString source = reported.read_at.isValid()
                               ? tr("Values: read from the drive at %1").arg(reported.read_at.toString(Qt::ISODate))
                               : tr("Values: the project's values, not read from the drive");
    html += QStringLiteral("<p>") + escaped(tr("Type: %1, version %2, node %3").arg(drive.type).arg(drive.db_version).arg(drive.address))
            + QStringLiteral("<br>") + escaped(source) + QStringLiteral("</p>");
    // The drive's own modifiers, from the same values the report shows.
    const DpModifiers modifiers = reported.read_at.isValid() ? reported.read.modifiers(drive) : drive.dp_modifiers();
    // Counts the menus that got a table, not the parameters.
    int shown = 0;
    const std::vector<int> hidden = drive.rows_hidden_in_tree();
    for (int row = 0; row < drive.database_menu_count(); ++row) {
        if (std::find(hidden.begin(), hidden.end(), row) != hidden.end())
            continue;
        const CMenu *menu = drive.menu_at(row);
        QString rows;
        for (const Line &line : lines_of(reported, menu->param_list)) {
            const CParameter &p = *line.record;
            // The value and the default are shown with the same places, so the two columns can be
            // compared directly.
            const int dp = p.dp_with(modifiers);
            rows += QStringLiteral("<tr>") + cell(p.table_number()) + cell(p.name)
                    + cell(line.value ? p.shown_value_str(dp, *line.value) : tr("(not read)"))
                    + cell(p.shown_value_str(dp, p.default_value)) + QStringLiteral("</tr>");
        }
        // A menu with all its lines filtered out gets no heading either.
        if (rows.isEmpty())
            continue;
        shown += 1;
        html += QStringLiteral("<h3>%1</h3>").arg(escaped(menu->text()));
        // The four column shares add up to 100: 14 + 50 + 18 + 18.
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>")
                + header(tr("Number"), 14) + header(tr("Name"), 50) + header(tr("Value"), 18) + header(tr("Default"), 18)
                + QStringLiteral("</tr>") + rows + QStringLiteral("</table>");
    }
    // A value that was not read makes a row of its own, so one missing value is enough to keep
    // this sentence out.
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
    for (const CReportedDrive &reported : drives)
        html += drive_html(reported);
    return html + QStringLiteral("</body></html>");
}

QByteArray CCommissioningReport::pdf(int *pages) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Size and margins are set before the painter starts, as a later change would not apply to the
    // first page. A4 less 15 mm on each side leaves 180 by 267 mm to draw on.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(tr("Commissioning report"));
    writer.setCreator(QStringLiteral("TovoSoft"));
    // Laid out on the writer itself, so that the page count is that of the file.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&writer);
    document.setHtml(html());
    // The page size is in the writer's own pixels, the unit in which the document is laid out;
    // another resolution here would break the lines and pages at the wrong places.
    const QSizeF page = writer.pageLayout().paintRectPixels(writer.resolution()).size();
    document.setPageSize(page);
    // Drawn here rather than by QTextDocument::print(), which says nothing when it cannot paint.
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("the PDF of the report could not be started");
    const int count = document.pageCount();
    for (int index = 0; index < count; ++index) {
        // Starting the painter already provides the first page, so a report of three pages asks
        // for two more.
        if (index > 0 && !writer.newPage())
            throw std::runtime_error("the PDF of the report could not get another page");
        painter.save();
        // The document is one tall strip. Page 2 counted from zero is moved up by two page
        // heights, and the rectangle drawn covers that same part of the strip. Without save() and
        // restore() the shifts would add up: 0 + 1 + 2 puts that page three heights up.
        painter.translate(0, -page.height() * index);
        document.drawContents(&painter, QRectF(QPointF(0, page.height() * index), page));
        painter.restore();
    }
    // Ending the painter writes the closing part of the PDF, so it has to happen before the bytes
    // are returned, not in the destructor.
    if (!painter.end() || bytes.isEmpty())
        throw std::runtime_error("the PDF of the report could not be finished");
    // Set on success alone; after an exception the caller's number is unchanged.
    if (pages)
        *pages = count;
    return bytes;
}
