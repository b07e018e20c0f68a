#pragma once

#include "Domain/TopicCatalogEntry.h"

#include <string>
#include <vector>

namespace vellicor {

// The topic catalogue browser: its search, the domain, field and subfield
// lists with their choices, and the topics shown.
struct TopicCatalogState {
    std::string topicCatalogSearchText;
    std::vector<std::string> topicCatalogDomains;
    std::string topicCatalogSelectedDomain;
    // Fields of the chosen domain.
    std::vector<std::string> topicCatalogFields;
    std::string topicCatalogSelectedField;
    // Subfields of the chosen field.
    std::vector<std::string> topicCatalogSubfields;
    std::string topicCatalogSelectedSubfield;
    std::vector<TopicCatalogEntry> topicCatalogResults;

    // Why the browser lists nothing: the search, or the first of domain,
    // field and subfield still to choose.
    std::string topicCatalogEmptyStateMessage() const;

    bool operator==(const TopicCatalogState&) const = default;
};

} // namespace vellicor
