#pragma once

#include "ParamSet.h"
#include "Parameter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class CDrive;
class CSerialPort;

// One drive of a report and where its values come from.
struct CReportedDrive
{
    const CDrive *drive = nullptr;
    // Read from the drive at `read_at` (read-only parameters too); with a null `read_at` the
    // report shows the project's values.
    CParamSet read;
    QDateTime read_at;
};

// The commissioning report of one drive or of the whole project: for each drive its name, type,
// version, node and where its values come from, then every parameter that differs from its
// default (or every one), grouped by menu, as the tree shows them (the hidden menu left out).
// Texts in the current language; the drives' names and units come from their database, which is
// already loaded in that language.
class CCommissioningReport
{
    Q_DECLARE_TR_FUNCTIONS(CCommissioningReport)

public:
    enum Scope { DIFFERING_FROM_DEFAULT, ALL_PARAMETERS };

    CCommissioningReport(std::vector<CReportedDrive> drives, Scope scope, const CSerialPort &port,
                         QString project_file, QDateTime date);

    QString html() const;
    // Number of parameter rows in the report.
    int parameter_count() const;
    // The report as a PDF (A4), with its number of pages. Throws std::runtime_error when it cannot
    // be drawn.
    QByteArray pdf(int *pages = nullptr) const;

private:
    struct Line
    {
        ParamPtr record;
        // Empty for a parameter the drive read did not get.
        std::optional<int> value;
    };
    // The lines of one menu in this report's scope.
    std::vector<Line> lines_of(const CReportedDrive &reported, const ParamList &menu) const;
    QString drive_html(const CReportedDrive &reported) const;
    QString port_text() const;

    std::vector<CReportedDrive> drives;
    Scope scope;
    const CSerialPort &port;
    QString project_file;
    QDateTime date;
};
