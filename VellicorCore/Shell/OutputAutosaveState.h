#pragma once

#include "Domain/NotionTargetKind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

class AppModel;

// What the outputs page saves by itself: the PDF and Markdown exports with
// their folders, the printer settings and the Notion target. A change of it
// schedules the delayed autosave.
struct OutputAutosaveState {
    bool pdfEnabled = false;
    std::string pdfDirectoryPath;
    bool markdownEnabled = false;
    std::string markdownDirectoryPath;
    bool printerEnabled = false;
    std::string selectedPrinterName;
    std::string selectedPaperName;
    bool duplexEnabled = false;
    std::int64_t copies = 0;
    bool notionEnabled = false;
    std::string notionDatabaseID;
    NotionTargetKind notionTargetType = NotionTargetKind::dataSource;
    std::string notionTargetName;
    std::optional<std::string> notionTargetURL;

    static OutputAutosaveState of(AppModel& model);

    bool operator==(const OutputAutosaveState&) const = default;
};

} // namespace vellicor
