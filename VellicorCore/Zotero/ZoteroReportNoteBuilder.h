#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct DailyReport;

// Turns the reports that contain a paper into the one HTML note both Zotero
// channels attach to the paper's item. Pure; thread-safe.
class ZoteroReportNoteBuilder {
public:
    ZoteroReportNoteBuilder() = delete;

    // One section per report whose Markdown is not blank, in the given
    // order, under a fixed header; nothing when no report has a section.
    // The same reports always give the same bytes: the library sync compares
    // digests of this text to skip unchanged notes.
    static std::optional<std::string> noteHTML(const std::vector<DailyReport>& reports);

    // The five HTML escapes (& < > " '), ampersand first; nothing else changes.
    static std::string escapedHTML(std::string_view text);

private:
    static std::optional<std::string> reportSectionHTML(const DailyReport& report);
};

} // namespace vellicor
