#pragma once

#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// Outcome of the last quick save of a paper to the Zotero desktop application.
enum class ZoteroSaveStatus { success, failed };

template <>
struct EnumTextTable<ZoteroSaveStatus> {
    static constexpr std::pair<ZoteroSaveStatus, std::string_view> entries[] = {
        {ZoteroSaveStatus::success, "success"},
        {ZoteroSaveStatus::failed, "failed"},
    };
};

// One row of zotero_saves: the last quick save of one paper of a workflow.
struct ZoteroSaveRecord {
    std::string workflowID;
    std::int64_t paperID = 0;
    std::string targetTreeViewID;
    ZoteroSaveStatus status = ZoteroSaveStatus::failed;
    std::optional<Date> savedAt;
    Date updatedAt{};
    std::optional<std::string> lastError;
    std::optional<std::string> lastSessionID;

    bool operator==(const ZoteroSaveRecord&) const = default;

    // "<workflowID>:<paperID>"
    std::string id() const;
};

// Keys are the field names; "savedAt", "lastError" and "lastSessionID" may be missing.
void to_json(Json& json, const ZoteroSaveRecord& value);
void from_json(const Json& json, ZoteroSaveRecord& value);

} // namespace vellicor
