#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <vector>

class CDrive;
class CSerialPort;

// The commissioning report of one drive or of the whole project: for each drive its name, type,
// version and node, then every parameter that differs from its default (or every one), grouped by
// menu, as the table shows them. Texts in the current language; the drives' names and units come
// from their database, which is already loaded in that language.
class CCommissioningReport
{
    Q_DECLARE_TR_FUNCTIONS(CCommissioningReport)

public:
    enum Scope { DIFFERING_FROM_DEFAULT, ALL_PARAMETERS };

    CCommissioningReport(std::vector<const CDrive *> drives, Scope scope, const CSerialPort &port,
                         QString project_file, QDateTime date);

    QString html() const;
    // Number of parameter rows in the report.
    int parameter_count() const;
    // Writes the report as a PDF (A4) to `path`; returns the number of pages. Throws
    // std::runtime_error when the file cannot be written.
    int write_pdf(const QString &path) const;

private:
    QString drive_html(const CDrive &drive) const;
    QString port_text() const;

    std::vector<const CDrive *> drives;
    Scope scope;
    const CSerialPort &port;
    QString project_file;
    QDateTime date;
};
