#pragma once

#include "State/BackgroundTask.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vellicor {

// The background work the state owns (plain fields, not published): the
// tracking agent's polling loop and the sync in flight, and per workflow the
// full-text prefetch with its waiting work ids and the Zotero library sync
// with its rerun mark. Deleting a workflow cancels its tasks; releasing the
// state cancels them all. Main thread only.
struct BackgroundWork {
    std::optional<BackgroundTask> topicTrackingLoop;
    // Shared by concurrent requests.
    std::optional<BackgroundTask> topicTrackingSync;
    std::map<std::string, std::set<std::string>> pendingFullTextPrefetchOpenAlexIDsByWorkflowID;
    // Workflows whose prefetch must also work through the backlog.
    std::set<std::string> pendingFullTextPrefetchBacklogWorkflowIDs;
    std::map<std::string, BackgroundTask> fullTextPrefetchTasksByWorkflowID;
    std::map<std::string, BackgroundTask> zoteroLibrarySyncTasksByWorkflowID;
    // Workflows whose sync runs once more when the current one ends.
    std::set<std::string> pendingZoteroLibrarySyncRerunWorkflowIDs;

    // Cancels, in this order, the tracking loop, the tracking sync, every
    // prefetch and every Zotero sync, and forgets everything.
    void cancelAll();
};

} // namespace vellicor
