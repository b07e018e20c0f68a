#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct ZoteroLibrarySyncRecord;
struct ZoteroLibrarySyncWorkItem;
struct ZoteroSaveRecord;
enum class ZoteroLibraryType;

// What was saved to Zotero through the connector, per paper, and what the
// Web library sync did, per paper and library. Operations block on the
// database's lock and throw AppError::database for a rejected statement.
class ZoteroRepository {
public:
    explicit ZoteroRepository(DatabaseConnection& database);

    // The save records of the listed papers; no statement for no ids.
    std::vector<ZoteroSaveRecord> zoteroSaveRecords(const std::string& workflowID,
                                                    const std::vector<std::int64_t>& paperIDs);
    std::optional<ZoteroSaveRecord> zoteroSaveRecord(const std::string& workflowID, std::int64_t paperID);
    // Replaces the paper's record (absent values as NULL).
    void upsertZoteroSaveRecord(const ZoteroSaveRecord& record);
    // Replaces the record of the paper in that library; the collection key is
    // stored trimmed, the empty text when absent.
    void upsertZoteroLibrarySyncRecord(const ZoteroLibrarySyncRecord& record);
    // Papers the library sync still has to work on (never synced there,
    // failed, missing item, attachment or newer report note), with their sync
    // record for the library and collection; dated papers first, newest first.
    std::vector<ZoteroLibrarySyncWorkItem>
    zoteroLibrarySyncWorkItems(const std::string& workflowID, ZoteroLibraryType libraryType,
                               std::int64_t libraryID, const std::optional<std::string>& collectionKey,
                               int limit);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
