#pragma once

#include "Domain/ZoteroCollectionTarget.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Domain/ZoteroWorkflowSettings.h"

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

} // namespace vellicor
