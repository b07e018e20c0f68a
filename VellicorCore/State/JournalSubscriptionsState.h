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

    // The first theme (topic or keyword) source; nothing without one.
    std::optional<JournalSource> currentThemeSource() const;
    // More than one theme source, left from before a workflow held one only.
    bool hasMultipleThemeSubscriptions() const;
    // "更新主题订阅" with a theme source, else "保存主题订阅".
    std::string keywordSaveButtonTitle() const;
    // Why the catalogue browser lists nothing: the search, the index or the
    // category still to choose.
    std::string journalCatalogEmptyStateMessage() const;

    bool operator==(const JournalSubscriptionsState&) const = default;
};

} // namespace vellicor
