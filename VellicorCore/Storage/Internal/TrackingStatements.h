#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vellicor {

class SQLiteDatabase;

// Tracking reads on a connection the caller holds. Defined in
// TrackingRepository.cpp. Throw AppError::database.
namespace TrackingStatements {

// "tracking_cursor:<account>:<topic>:<workflow>", the settings key of a cursor.
std::string trackingCursorKey(const std::string& accountID, const std::string& topicID,
                              const std::string& workflowID);
// The stored cursor under `key`; 0 when there is none or it is not a plain decimal integer.
std::int64_t trackingCursor(SQLiteDatabase& database, const std::string& key);
// Workflows bound to a tracked research question.
std::set<std::string> trackingWorkflowIDs(SQLiteDatabase& database);

} // namespace TrackingStatements

} // namespace vellicor
