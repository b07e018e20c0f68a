#pragma once

#include "Domain/NotionTargetKind.h"

#include <optional>
#include <string>

namespace vellicor {

// One target offered in the Notion target picker (memory only). Picking it
// copies id, kind, title and url into the workflow's NotionOutputSettings.
struct NotionTargetSummary {
    std::string id;
    NotionTargetKind kind = NotionTargetKind::dataSource;
    std::string title;
    std::string subtitle;
    std::optional<std::string> url;

    bool operator==(const NotionTargetSummary&) const = default;
};

} // namespace vellicor
