#pragma once

#include "Domain/AnalysisInputMode.h"

#include <string>
#include <string_view>

namespace vellicor {

// Fixed texts the report shares between its Markdown, HTML page, PDF and
// Notion page, kept in one place so the forms never drift apart.

// Shown wherever a paper has no title to show.
inline constexpr std::string_view untitledPaperTitle = "未命名论文";
// Follows the report date in a report's title.
inline constexpr std::string_view reportTitleSuffix = "论文推送";
inline constexpr std::string_view reportTagline =
    "自动抓取、整理和解读前沿论文；定时推送可分享、可打印的研究简报";
inline constexpr std::string_view poweredByLine = "Powered by Tallowmere";
// The brand name drawn on the PDF cover when the logo image cannot be read.
inline constexpr std::string_view logoFallbackText = "Tallowmere";
inline constexpr std::string_view recommendationTitle = "模型推荐语";
inline constexpr std::string_view analysisSourceTitle = "分析来源";

// "全文分析报告" or "摘要分析报告".
std::string_view analysisReportKind(AnalysisInputMode mode);
// "全文 PDF" or "OpenAlex 摘要".
std::string_view analysisInputLabel(AnalysisInputMode mode);
// Report kind + " · " + input, as one entry names what its analysis read.
std::string analysisSourceLine(AnalysisInputMode mode);

} // namespace vellicor
