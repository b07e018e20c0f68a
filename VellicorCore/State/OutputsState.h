#pragma once

#include "Domain/NotionTargetKind.h"
#include "Domain/NotionTargetSummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The outputs of the selected workflow being edited: PDF and Markdown files
// (an empty folder stands for the default one), the printer, and Notion with
// its target picker; the printers found at launch.
struct OutputsState {
    bool pdfEnabled = true;
    std::string pdfDirectoryPath;
    bool markdownEnabled = false;
    std::string markdownDirectoryPath;
    bool printerEnabled = false;
    std::string selectedPrinterName;
    std::string selectedPaperName = "iso-a4";
    bool duplexEnabled = true;
    std::int64_t copies = 1;
    bool notionEnabled = false;
    // The Notion target id as typed.
    std::string notionDatabaseID;
    NotionTargetKind notionTargetType = NotionTargetKind::dataSource;
    std::string notionTargetName;
    std::optional<std::string> notionTargetURL;
    // A Notion token typed but not saved.
    std::string notionTokenDraft;
    std::vector<NotionTargetSummary> notionAvailableTargets;
    std::string notionTargetSearchQuery;
    bool notionTargetPickerPresented = false;
    bool isTestingNotion = false;
    bool isLoadingNotionTargets = false;
    std::vector<std::string> availablePrinters;
    // The target chosen in the picker.
    std::string selectedNotionTargetID;

    // The picked target's name while it is the typed id, else the typed id,
    // else a hint that none is chosen.
    std::string notionTargetDisplayText() const;

    bool operator==(const OutputsState&) const = default;
};

} // namespace vellicor
