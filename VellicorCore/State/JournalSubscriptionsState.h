#pragma once

#include "Domain/JournalCatalogEntry.h"
#include "Domain/JournalSource.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// Journal subscriptions and the journal catalogue browser: the selected
// workflow's sources being edited, the ISSN being typed, and the browser's
// search, index filter, categories and results.
struct JournalSubscriptionsState {
    std::string journalDraftISSN;
    // Why the journal editor refused the last entry.
    std::optional<std::string> journalEntryError;
    std::vector<JournalSource> journalSources;
    std::string journalCatalogSearchText;
    JournalCatalogFilterIndex journalCatalogFilterIndex = JournalCatalogFilterIndex::all;
    // Categories of the chosen index.
    std::vector<std::string> journalCatalogCategories;
    std::string journalCatalogSelectedCategory;
    std::vector<JournalCatalogEntry> journalCatalogResults;

    bool operator==(const JournalSubscriptionsState&) const = default;
};

} // namespace vellicor
