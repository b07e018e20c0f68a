#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct JournalCatalogEntry;
struct TopicCatalogEntry;
enum class JournalIndex;

// Browsing the journal and topic catalogues the opening imported.
// Read-only. Operations block on the database's lock and throw
// AppError::database for a rejected statement or an incomplete row.
class CatalogRepository {
public:
    explicit CatalogRepository(DatabaseConnection& database);

    // Journals whose lower-cased title contains the trimmed, lower-cased
    // query ("%" and "_" keep their pattern meaning), optionally of one index
    // and one category (ignored when blank); by title, at most `limit`.
    std::vector<JournalCatalogEntry> searchJournalCatalog(const std::string& query,
                                                          std::optional<JournalIndex> index,
                                                          const std::optional<std::string>& category,
                                                          int limit);
    // The same, with "%", "_" and "\\" in the query matching only themselves
    // (what the catalogue browser's search box needs).
    std::vector<JournalCatalogEntry> searchJournalCatalogLiterally(const std::string& query,
                                                                   std::optional<JournalIndex> index,
                                                                   const std::optional<std::string>& category,
                                                                   int limit);
    std::vector<std::string> listJournalCatalogCategories(JournalIndex index);
    std::vector<JournalCatalogEntry> listJournalCatalogEntries(JournalIndex index,
                                                               const std::string& category);
    // The indexes of the catalogue entries whose ISSN, eISSN or primary
    // identifier is exactly one of the (trimmed) identifiers; unmatched ones
    // are left out. Each identifier takes three statement parameters.
    std::map<std::string, std::set<JournalIndex>> journalIndices(const std::vector<std::string>& identifiers);

    std::vector<std::string> listTopicCatalogDomains();
    std::vector<std::string> listTopicCatalogFields(const std::string& domainName);
    std::vector<std::string> listTopicCatalogSubfields(const std::string& domainName,
                                                       const std::string& fieldName);
    // Topics whose search text holds every term of the query (split at
    // blanks and punctuation), within the non-blank names given; most works first.
    std::vector<TopicCatalogEntry> searchTopicCatalog(const std::string& query,
                                                      const std::optional<std::string>& domainName,
                                                      const std::optional<std::string>& fieldName,
                                                      const std::optional<std::string>& subfieldName,
                                                      int limit);
    std::vector<TopicCatalogEntry> listTopicCatalogEntries(const std::string& domainName,
                                                           const std::string& fieldName,
                                                           const std::string& subfieldName);

private:
    std::vector<JournalCatalogEntry> searchJournals(const std::string& query,
                                                    std::optional<JournalIndex> index,
                                                    const std::optional<std::string>& category, int limit,
                                                    bool literal);

    DatabaseConnection& m_database;
};

} // namespace vellicor
