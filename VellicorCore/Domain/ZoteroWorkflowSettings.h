#pragma once

#include "Domain/ZoteroLibraryType.h"
#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// A workflow's Zotero choices (one row of workflow_zotero_settings): the
// desktop save target of quick saves and the Web API library (optionally a
// collection of it) that the workflow's papers are synchronised into.
struct ZoteroWorkflowSettings {
    bool enabled = false;
    std::string targetTreeViewID;
    std::string targetName;
    std::string libraryName;
    bool syncEnabled = false;
    std::optional<std::int64_t> syncLibraryID;
    std::optional<ZoteroLibraryType> syncLibraryType;
    std::string syncLibraryName;
    // Absent means the library itself.
    std::optional<std::string> syncCollectionKey;
    std::string syncCollectionPath;
    Date updatedAt{};

    bool operator==(const ZoteroWorkflowSettings&) const = default;

    // Everything off, empty and absent, updated at the moment of the first
    // request in the process (read from `now` then); every later request
    // answers that same value. Thread-safe.
    static const ZoteroWorkflowSettings& defaultSettings(const NowFunction& now = systemNow());
};

// Keys are the field names; "syncLibraryID", "syncLibraryType" and
// "syncCollectionKey" may be missing (and are left out when absent), every
// other key is required.
void to_json(Json& json, const ZoteroWorkflowSettings& value);
void from_json(const Json& json, ZoteroWorkflowSettings& value);

} // namespace vellicor
