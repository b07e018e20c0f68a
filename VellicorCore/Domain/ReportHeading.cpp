/*
 * Copies six fields in ReportHeading's declaration order, since the braces match by position.
 */
#include "Domain/ReportHeading.h"

#include "Domain/DailyReport.h"

namespace vellicor {

ReportHeading ReportHeading::of(const DailyReport& report) {
    return {report.id, report.workflowID, report.reportDate, report.title, report.pdfPath, report.createdAt};
}

} // namespace vellicor
