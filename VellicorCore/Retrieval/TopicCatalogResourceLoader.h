#pragma once

#include "Domain/TopicCatalogEntry.h"
#include "Platform/ResourceLocator.h"
#include "Retrieval/CSVHeader.h"
#include "Storage/CatalogSources.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Reads the built-in OpenAlex topic hierarchy "openalex_topic_hierarchy.csv"
// (subdirectory "TopicCatalog"); the database opening imports what it
// returns. Stateless apart from the locator; thread-safe; blocks on reads.
class TopicCatalogResourceLoader final : public TopicCatalogSource {
public:
    static constexpr std::string_view resourceFileName = "openalex_topic_hierarchy.csv";

    explicit TopicCatalogResourceLoader(ResourceLocator locator = ResourceLocator::standard());

    // Every complete row as an entry, in file order. A row lacking one of the
    // eight hierarchy cells gives no entry; a row whose topic id was already
    // taken is skipped (the first one stays), so ids are unique. Throws
    // AppError::configuration for a missing or unreadable file.
    TopicCatalogSeedPayload load() const override;

    // The fingerprint `load()` reports (SHA-256 of the file's bytes), without
    // parsing. Throws like `load()`.
    std::string fingerprint() const override;

    // One row as an entry, or nothing when a hierarchy cell is blank.
    static std::optional<TopicCatalogEntry> buildEntry(const std::vector<std::string>& row,
                                                       const CSVHeader& header);

private:
    std::string readFile() const;

    ResourceLocator m_locator;
};

} // namespace vellicor
