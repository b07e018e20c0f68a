#pragma once

#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibrarySyncRecord.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// One paper to synchronise into a Zotero library, with its sync state there
// (absent before its first sync).
struct ZoteroLibrarySyncWorkItem {
    PaperRecord paper;
    std::optional<ZoteroLibrarySyncRecord> syncRecord;

    bool operator==(const ZoteroLibrarySyncWorkItem&) const = default;

    // "<paper id>:" followed by the sync record's id, or "new" without one.
    std::string id() const;
};

// Keys "paper" (required) and "syncRecord" (may be missing).
void to_json(Json& json, const ZoteroLibrarySyncWorkItem& value);
void from_json(const Json& json, ZoteroLibrarySyncWorkItem& value);

} // namespace vellicor
