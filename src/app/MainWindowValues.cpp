/*
 * Turns a list of parameter values that could not be taken over into a single warning box. Each
 * mismatch becomes one line worded by its kind, and the source picks the wording wherever a
 * project file and a changed database differ. The lines are collected first because both the count
 * and the shortened text depend on them. Values are only described here, not changed.
 */
#include "TovoSoftMainWindow.h"

#include "ValueMatch.h"

namespace {

// Lines beyond these go behind the box's details button only, so that the box fits on the screen.
constexpr int LINES_IN_TEXT = 12;

} // namespace

void CTovoSoftMainWindow::report_value_mismatches(const std::vector<CValueMismatch> &mismatches, ValueSource source)
{
    QStringList lines;
    for (const CValueMismatch &m : mismatches) {
        const QString parameter = QStringLiteral("%1 %2").arg(m.drive, m.number);
        switch (m.kind) {
        case CValueMismatch::NOT_IN_DATABASE:
            lines << tr("%1: not in the parameter database; the value %2 was dropped").arg(parameter, m.value);
            break;
        case CValueMismatch::NOT_IN_SOURCE:
            lines << (source == ValueSource::PROJECT_FILE
                          ? tr("%1: not in the project file; keeps its default %2")
                          : tr("%1: new in this parameter database; takes its default %2"))
                         .arg(parameter, m.default_value);
            break;
        case CValueMismatch::OUTSIDE_LIMITS:
            // The multi-argument arg() fills all places in one pass, so a percent sign inside a
            // value is not taken for a place.
            lines << tr("%1: the value %2 is outside %3 to %4; takes its default %5")
                         .arg(parameter, m.value, m.minimum, m.maximum, m.default_value);
            break;
        }
    }

    const int count = lines.size();
    QString text = source == ValueSource::PROJECT_FILE
                       ? tr("The values of %1 parameters did not match the parameter database. All other values "
                            "were read.").arg(count)
                       : tr("The values of %1 parameters did not carry over to the new parameter database. All "
                            "other values did.").arg(count);
    text += QStringLiteral("\n\n") + lines.mid(0, LINES_IN_TEXT).join(QLatin1Char('\n'));
    QString details;
    // With 15 mismatches the text shows 12 lines and "... and 3 more", and the details hold all
    // 15; with exactly 12 the text has them all and the details stay empty.
    if (count > LINES_IN_TEXT) {
        text += QLatin1Char('\n') + tr("... and %1 more (see the details)").arg(count - LINES_IN_TEXT);
        details = lines.join(QLatin1Char('\n'));
    }
    const QString title = source == ValueSource::PROJECT_FILE ?
                              //: Title of an error box; the user guide's troubleshooting lists every one.
                              tr("Values not matched") :
                              //: Title of an error box; the user guide's troubleshooting lists every one.
                              tr("Values not carried over");
    prompts_->message_with_details(this, QMessageBox::Warning, title, text, details, QMessageBox::Ok);
}
