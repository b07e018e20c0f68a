#pragma once

#include "Domain/NotionTargetKind.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// Settings of a Notion output: the stored token's reference and the chosen
// target. The default value is the empty settings (no token, no target).
struct NotionOutputSettings {
    std::string integrationTokenRef;
    std::string databaseID;
    NotionTargetKind targetType = NotionTargetKind::dataSource;
    std::string targetName;
    std::optional<std::string> targetURL;

    bool operator==(const NotionOutputSettings&) const = default;
};

// Writes the first four keys always and "targetURL" only when present.
void to_json(Json& json, const NotionOutputSettings& value);

// Lenient about missing keys (empty texts, a data-source target), strict
// about types and target kinds. A stored page target reads as no target:
// only the token reference is kept.
void from_json(const Json& json, NotionOutputSettings& value);

} // namespace vellicor
