#pragma once

#include "Domain/JournalCatalogEntry.h"
#include "Domain/TopicCatalogEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellicor {

// The journal catalogue as read from its resource files, in file order.
struct JournalCatalogSeedPayload {
    std::vector<JournalCatalogEntry> entries;
    std::string fingerprint;
    std::int64_t rowCount = 0;

    bool operator==(const JournalCatalogSeedPayload&) const = default;
};

// The topic catalogue as read from its resource file, in file order.
struct TopicCatalogSeedPayload {
    std::vector<TopicCatalogEntry> entries;
    std::string fingerprint;
    std::int64_t rowCount = 0;

    bool operator==(const TopicCatalogSeedPayload&) const = default;
};

// Where the built-in journal catalogue comes from. The retrieval layer reads
// the resource files; storage only decides whether to import. Thread-safe.
class JournalCatalogSource {
public:
    virtual ~JournalCatalogSource() = default;
    // The catalogue's fingerprint without parsing it (hashing the files is
    // cheap; parsing 25,000 rows is not). Equals `load().fingerprint`.
    // Throws AppError::configuration for a missing file.
    virtual std::string fingerprint() const = 0;
    // Reads and parses the files. Throws.
    virtual JournalCatalogSeedPayload load() const = 0;
};

class TopicCatalogSource {
public:
    virtual ~TopicCatalogSource() = default;
    virtual std::string fingerprint() const = 0;
    virtual TopicCatalogSeedPayload load() const = 0;
};

// The two catalogues the database opening imports.
struct CatalogSources {
    std::shared_ptr<const JournalCatalogSource> journals;
    std::shared_ptr<const TopicCatalogSource> topics;
};

} // namespace vellicor
