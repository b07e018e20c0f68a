#pragma once

#include "Domain/ZoteroLibraryType.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// Outcome of the last library synchronisation of one paper.
enum class ZoteroLibrarySyncStatus { success, failed };

template <>
struct EnumTextTable<ZoteroLibrarySyncStatus> {
    static constexpr std::pair<ZoteroLibrarySyncStatus, std::string_view> entries[] = {
        {ZoteroLibrarySyncStatus::success, "success"},
        {ZoteroLibrarySyncStatus::failed, "failed"},
    };
};

// One row of zotero_library_syncs: where one paper of a workflow lives in a
// Zotero library (item, PDF attachment and report note) and how its last
// sync went. `reportNoteHash` (lower-case hex SHA-256) keeps an unchanged
// note from being written again.
struct ZoteroLibrarySyncRecord {
    std::string workflowID;
    std::int64_t paperID = 0;
    ZoteroLibraryType libraryType = ZoteroLibraryType::user;
    std::int64_t libraryID = 0;
    // Absent for the library itself.
    std::optional<std::string> collectionKey;
    std::optional<std::string> remoteItemKey;
    std::optional<std::string> remoteAttachmentKey;
    std::optional<std::string> remoteNoteKey;
    std::optional<std::string> reportNoteHash;
    std::optional<Date> reportNoteSyncedAt;
    std::optional<Date> attachmentSyncedAt;
    ZoteroLibrarySyncStatus status = ZoteroLibrarySyncStatus::failed;
    std::optional<Date> syncedAt;
    Date updatedAt{};
    std::optional<std::string> lastError;

    bool operator==(const ZoteroLibrarySyncRecord&) const = default;

    // "<workflowID>:<paperID>:<libraryType>:<libraryID>:<collection key, or root when absent>"
    std::string id() const;
};

// Keys are the field names; the optional fields may be missing and are left
// out when absent.
void to_json(Json& json, const ZoteroLibrarySyncRecord& value);
void from_json(const Json& json, ZoteroLibrarySyncRecord& value);

} // namespace vellicor
