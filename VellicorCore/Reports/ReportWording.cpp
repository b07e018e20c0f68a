/*
 * Words an analysis input mode for the report; any mode other than fullTextPDF gets the abstract
 * wording, so a new mode would too.
 */
#include "Reports/ReportWording.h"

namespace vellicor {

std::string_view analysisReportKind(AnalysisInputMode mode) {
    return mode == AnalysisInputMode::fullTextPDF ? "全文分析报告" : "摘要分析报告";
}

std::string_view analysisInputLabel(AnalysisInputMode mode) {
    return mode == AnalysisInputMode::fullTextPDF ? "全文 PDF" : "OpenAlex 摘要";
}

std::string analysisSourceLine(AnalysisInputMode mode) {
    return std::string(analysisReportKind(mode)) + " · " + std::string(analysisInputLabel(mode));
}

} // namespace vellicor
