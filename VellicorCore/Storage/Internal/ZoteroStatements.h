#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

class SQLiteDatabase;
struct ZoteroSaveRecord;

// Zotero reads on a connection the caller holds. Defined in
// ZoteroRepository.cpp. Throw AppError::database.
namespace ZoteroStatements {

std::optional<ZoteroSaveRecord> zoteroSaveRecord(SQLiteDatabase& database, const std::string& workflowID,
                                                 std::int64_t paperID);

} // namespace ZoteroStatements

} // namespace vellicor
