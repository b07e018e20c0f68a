#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct DailyReport;
struct PaperBrowserStats;
struct PaperDetailSnapshot;
struct PaperRecord;
enum class PaperPoolFilter;
enum class PaperState;

// The paper browser's reads: the filtered and searched list, its counters
// and one paper's detail. Read-only. Operations block on the database's
// lock and throw AppError::database for a rejected statement.
class PaperBrowserQueries {
public:
    // Narrows a stored report to one paper; nothing when the paper is not in
    // it. The report builder supplies it (it lives above storage); it runs
    // while the database is locked, so it must not call the database.
    using PaperScopedReportFunction =
        std::function<std::optional<DailyReport>(const DailyReport& report, std::int64_t paperID)>;

    explicit PaperBrowserQueries(DatabaseConnection& database);

    // The workflow's papers under the filter and the (trimmed, lower-cased)
    // search text, dated papers first, newest first; at most `limit`.
    std::vector<PaperRecord> queryPapers(const std::string& workflowID, PaperPoolFilter filter,
                                         const std::string& searchText, int limit);
    PaperBrowserStats paperBrowserStats(const std::string& workflowID);
    std::int64_t countPapers(PaperState state, const std::string& workflowID);
    // The paper with the reports that contain it (narrowed by `scopeReport`,
    // newest first), their deliveries and its Zotero save; nothing when the
    // workflow has no such paper.
    std::optional<PaperDetailSnapshot> paperDetailSnapshot(const std::string& workflowID,
                                                           std::int64_t paperID,
                                                           const PaperScopedReportFunction& scopeReport);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
