#pragma once

#include <cstdint>
#include <string>

namespace vellicor {

class SQLiteDatabase;
struct PaperBrowserStats;
enum class PaperState;

// The paper counters the browser and the dashboard share, on a connection
// the caller holds. Defined in PaperBrowserQueries.cpp. Throw AppError::database.
namespace PaperBrowserStatements {

PaperBrowserStats paperBrowserStats(SQLiteDatabase& database, const std::string& workflowID);
std::int64_t countPapers(SQLiteDatabase& database, PaperState state, const std::string& workflowID);

} // namespace PaperBrowserStatements

} // namespace vellicor
