/*
 * Builds one HTML note from a list of reports. The sections are made one by one in list order,
 * reports without usable Markdown are skipped, and the fixed header goes in front of the joined
 * result. Report text enters the HTML only through escapedHTML, so markup inside it shows as plain
 * characters.
 */
#include "Zotero/ZoteroReportNoteBuilder.h"

#include "Domain/DailyReport.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

std::string ZoteroReportNoteBuilder::escapedHTML(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Each input byte is handled once, so the ampersand of an entity just added is not escaped
    // again. Bytes of multi-byte UTF-8 characters reach the default case and pass unchanged.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> ZoteroReportNoteBuilder::reportSectionHTML(const DailyReport& report) {
    const std::string markdown = trimmed(report.markdown);
    if (markdown.empty()) {
        return std::nullopt;
    }
    const std::string title = trimmedOrNil(report.title).value_or("未命名报告");
    // The day as the report row stores it; never parsed or reformatted.
    const std::string date = trimmedOrNil(report.reportDate).value_or("未记录日期");
    return "<h2>" + escapedHTML(title) + "</h2>\n<p>报告日期：" + escapedHTML(date) + "</p>\n<pre>" +
           escapedHTML(markdown) + "</pre>";
}

std::optional<std::string> ZoteroReportNoteBuilder::noteHTML(const std::vector<DailyReport>& reports) {
    std::string sections;
    for (const auto& report : reports) {
        if (auto section = reportSectionHTML(report)) {
            sections += *section;
        }
    }
    // Tested before the header is added, since the text could not be empty afterwards.
    if (sections.empty()) {
        return std::nullopt;
    }
    return "<h1>关联分析报告</h1>\n<p>以下内容保留 Markdown 原文，便于在 Zotero 中继续查看和复制。</p>\n" +
           sections;
}

} // namespace vellicor
