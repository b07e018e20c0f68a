#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct AppPaths;
struct FetchedPaper;
struct FetchSummary;
struct PaperRecord;

// Paper statements that run on a connection the caller holds (inside its
// transaction when it opened one). Defined in PaperRepository.cpp. Throw
// AppError::database.
namespace PaperStatements {

// PaperRepository::upsertFetchedPapers without a transaction of its own; stamps `now`.
FetchSummary upsertFetchedPapers(SQLiteDatabase& database, const std::vector<FetchedPaper>& papers,
                                 const std::string& workflowID, bool preservingExisting, Date now);
std::optional<PaperRecord> paper(SQLiteDatabase& database, std::int64_t id, const std::string& workflowID);
// Undelivered papers whose analysis or delivery failed, latest update first.
std::vector<PaperRecord> listFailedPapers(SQLiteDatabase& database, const std::string& workflowID,
                                          std::int64_t limit);
// Distinct stored cached paths that lie strictly inside the workflow's own
// cache folder without a symbolic link, standardised.
std::vector<std::string> workflowCachedPDFPaths(SQLiteDatabase& database, const AppPaths& paths,
                                                const std::string& workflowID);

} // namespace PaperStatements

} // namespace vellicor
