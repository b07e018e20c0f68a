/*
 * Works out which Zotero library the settings point to, preferring an offered entry over one
 * rebuilt from the saved values.
 */
#include "State/ZoteroState.h"

#include "Platform/UnicodeText.h"

#include <cstdint>

namespace vellicor {

// Type and library id are dereferenced unchecked, so both must be set; selectedZoteroLibraryTarget
// returns early when either is missing.
ZoteroLibraryTarget savedZoteroLibraryTarget(const ZoteroWorkflowSettings& settings) {
    ZoteroLibraryTarget target;
    target.type = *settings.syncLibraryType;
    target.libraryID = *settings.syncLibraryID;
    target.name = settings.syncLibraryName;
    target.canWrite = true;
    target.canEditFiles = true;
    target.collectionPath = trimmed(settings.syncCollectionPath);
    return target;
}

// Counts separators plus one: "A / B / C" has them at 1 and 6 - 1 = 5, giving 3, and an empty path
// gives 1.
std::int64_t zoteroCollectionPathDepth(const std::string& path) {
    std::int64_t parts = 1;
    for (auto at = path.find(" / "); at != std::string::npos; at = path.find(" / ", at + 3)) {
        ++parts;
    }
    return parts;
}

std::optional<ZoteroLibraryTarget> ZoteroState::selectedZoteroLibraryTarget() const {
    const auto& settings = zoteroSettings;
    if (!settings.syncLibraryType || !settings.syncLibraryID || isBlank(settings.syncLibraryName)) {
        return std::nullopt;
    }
    const auto collectionKey = trimmedOrNil(settings.syncCollectionKey.value_or(""));
    for (const auto& target : zoteroAvailableLibraries) {
        // Type and id alone could return the entry of another collection in the same library.
        if (target.type == *settings.syncLibraryType && target.libraryID == *settings.syncLibraryID &&
            target.collectionKey == collectionKey) {
            return target;
        }
    }
    auto target = savedZoteroLibraryTarget(settings);
    target.collectionKey = collectionKey;
    if (settings.syncCollectionKey) {
        target.collectionDepth = zoteroCollectionPathDepth(settings.syncCollectionPath);
    }
    return target;
}

} // namespace vellicor
