#pragma once

#include "Reports/LegacyMarkdownPaper.h"

#include <string_view>
#include <vector>

namespace vellicor {

// Reads the papers back out of a report's Markdown, for reports stored
// before structured entries existed and to fill gaps in stored entries.
// A paper starts at a line "## 论文：<title>"; a line made of a title
// between two pairs of asterisks starts a section; other non-blank lines
// belong to the current section. Text before the first paper and before a
// paper's first section is ignored. Pure; any thread.
class LegacyReportMarkdownParser {
public:
    LegacyReportMarkdownParser() = delete;

    // The papers in order of appearance; none for text without a paper line.
    static std::vector<LegacyMarkdownPaper> parse(std::string_view markdown);
};

} // namespace vellicor
