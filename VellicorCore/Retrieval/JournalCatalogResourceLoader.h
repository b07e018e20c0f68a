#pragma once

#include "Domain/JournalCatalogEntry.h"
#include "Platform/ResourceLocator.h"
#include "Retrieval/CSVHeader.h"
#include "Storage/CatalogSources.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Reads the four built-in journal catalogue files (one per citation index,
// in the subdirectory "JournalCatalog"); the database opening imports what it
// returns. Stateless apart from the locator; thread-safe; blocks on reads.
class JournalCatalogResourceLoader final : public JournalCatalogSource {
public:
    explicit JournalCatalogResourceLoader(ResourceLocator locator = ResourceLocator::standard());

    // Every usable row of the four files as an entry. A row without a title
    // or without any valid ISSN gives no entry; a row whose id was already taken
    // is skipped (the first one stays), so ids are unique. Throws
    // AppError::configuration for a missing or unreadable file.
    JournalCatalogSeedPayload load() const override;

    // The fingerprint `load()` reports, computed from the file bytes alone
    // without parsing: SHA-256 (lower-case hex) of the parts
    // "<index>:<SHA-256 of the file>" joined with "|", in index order.
    // Throws like `load()`.
    std::string fingerprint() const override;

    // The resource name of an index's file, without the ".csv" extension.
    static std::string_view resourceName(JournalIndex index);

    // One catalogue row as an entry, or nothing when the title is blank or
    // neither "ISSN" nor "eISSN" is a valid ISSN (`ISSNParser::isValid`
    // after `ISSNParser::normalized`); an invalid one of the two is left out.
    static std::optional<JournalCatalogEntry>
    buildEntry(JournalIndex index, const std::vector<std::string>& row, const CSVHeader& header);

private:
    struct CatalogFile {
        JournalIndex index;
        std::string bytes;
    };
    std::vector<CatalogFile> readFiles() const;
    static std::string combinedFingerprint(const std::vector<CatalogFile>& files);

    ResourceLocator m_locator;
};

} // namespace vellicor
