#pragma once

#include "Domain/ZoteroCollectionTarget.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Domain/ZoteroWorkflowSettings.h"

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

    bool operator==(const ZoteroState&) const = default;
};

} // namespace vellicor
