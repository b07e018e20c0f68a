#include "State/ZoteroState.h"

#include "Platform/UnicodeText.h"

#include <cstdint>

namespace vellicor {

std::optional<ZoteroLibraryTarget> ZoteroState::selectedZoteroLibraryTarget() const {
    const auto& settings = zoteroSettings;
    if (!settings.syncLibraryType || !settings.syncLibraryID || isBlank(settings.syncLibraryName)) {
        return std::nullopt;
    }
    const auto collectionKey = trimmedOrNil(settings.syncCollectionKey.value_or(""));
    const auto collectionPath = trimmed(settings.syncCollectionPath);
    for (const auto& target : zoteroAvailableLibraries) {
        if (target.type == *settings.syncLibraryType && target.libraryID == *settings.syncLibraryID &&
            target.collectionKey == collectionKey) {
            return target;
        }
    }
    ZoteroLibraryTarget target;
    target.type = *settings.syncLibraryType;
    target.libraryID = *settings.syncLibraryID;
    target.name = settings.syncLibraryName;
    target.canWrite = true;
    target.canEditFiles = true;
    target.collectionKey = collectionKey;
    target.collectionPath = collectionPath;
    if (settings.syncCollectionKey) {
        std::int64_t parts = 1;
        for (auto at = settings.syncCollectionPath.find(" / "); at != std::string::npos;
             at = settings.syncCollectionPath.find(" / ", at + 3)) {
            ++parts;
        }
        target.collectionDepth = parts;
    }
    return target;
}

} // namespace vellicor
