#pragma once

#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"

#include <string>
#include <vector>

namespace vellicor {

// One page of the paper browser as storage read it.
struct PaperBrowserSnapshot {
    PaperPoolFilter filter = PaperPoolFilter::all;
    std::string searchText;
    PaperBrowserStats stats;         // over the whole workflow, not only this page
    std::vector<PaperRecord> papers; // in the order of the query
    std::vector<ZoteroSaveRecord> zoteroSaves;

    bool operator==(const PaperBrowserSnapshot&) const = default;
};

} // namespace vellicor
