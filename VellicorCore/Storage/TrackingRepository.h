#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vellicor {

class DatabaseConnection;
struct FetchSummary;
struct TrackingAgentSnapshot;
struct TrackingLibraryPage;

// Research questions tracked by the cloud service: which workflow follows
// each question, the import of their recommended papers page by page, and
// the cursor of each import. Operations block on the database's lock and
// throw AppError (a rejected statement: AppError::database).
class TrackingRepository {
public:
    explicit TrackingRepository(DatabaseConnection& database);

    // The stored cursor; 0 when there is none or it is not a plain decimal integer.
    std::int64_t trackingCursor(const std::string& accountID, const std::string& topicID,
                                const std::string& workflowID);
    std::int64_t trackedLibraryCount(const std::string& accountID, const std::string& topicID,
                                     const std::string& workflowID);
    // Stores the page's papers (keeping existing rows), their recommendations
    // and receipts, a "tracking_import" run when papers were new, and the
    // raised cursor, all in one transaction. "主动追踪的工作流已变更，等待下次同步。"
    // for a page of another or a deleted workflow; "主动追踪文献尚未入库，未更新同步进度。"
    // when an entry cannot be found afterwards (nothing is kept).
    FetchSummary importTrackedLibraryPage(const TrackingLibraryPage& page, const std::string& workflowID);
    // Replaces the account's bindings with the snapshot's topics that name an
    // existing workflow, in one transaction.
    void syncTrackingWorkflowBindings(const TrackingAgentSnapshot& snapshot);
    // Binds (or moves) one topic to the workflow.
    void registerTrackingTopic(const std::string& accountID, const std::string& topicID,
                               const std::string& workflowID);
    // AppError::configuration when the workflow already follows a question or
    // has journal or theme sources.
    void requireTrackingRoute(const std::string& workflowID);
    // Workflows bound to a tracked research question.
    std::set<std::string> trackingWorkflowIDs();

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
