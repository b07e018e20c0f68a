#pragma once

#include "Domain/ZoteroCollectionTarget.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Domain/ZoteroWorkflowSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// Zotero: the selected workflow's targets, the collection and library
// pickers, and the Web API key being typed.
struct ZoteroState {
    ZoteroWorkflowSettings zoteroSettings = ZoteroWorkflowSettings::defaultSettings();
    // Collections offered by the collection picker.
    std::vector<ZoteroCollectionTarget> zoteroAvailableTargets;
    bool zoteroCollectionPickerPresented = false;
    std::string zoteroAPIKeyDraft;
    // Writable libraries offered by the library picker.
    std::vector<ZoteroLibraryTarget> zoteroAvailableLibraries;
    bool zoteroLibraryPickerPresented = false;
    bool isLoadingZoteroCollections = false;
    bool isLoadingZoteroLibraries = false;

    // The offered library matching the saved sync target, else one built
    // from the saved values; nothing without a saved library.
    std::optional<ZoteroLibraryTarget> selectedZoteroLibraryTarget() const;

    bool operator==(const ZoteroState&) const = default;
};

// The sync target as the settings saved it (type, library, name, collection
// path; writable), without its collection key. The settings name a library.
ZoteroLibraryTarget savedZoteroLibraryTarget(const ZoteroWorkflowSettings& settings);
// The number of levels of a saved collection path ("A / B" is two), at least one.
std::int64_t zoteroCollectionPathDepth(const std::string& path);

} // namespace vellicor
