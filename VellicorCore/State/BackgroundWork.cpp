/*
 * Stops all of the state's background work in two passes: every task is asked to stop before the
 * first handle is destroyed.
 */
#include "State/BackgroundWork.h"

namespace vellicor {

void BackgroundWork::cancelAll() {
    if (topicTrackingLoop) {
        topicTrackingLoop->cancel();
    }
    if (topicTrackingSync) {
        topicTrackingSync->cancel();
    }
    for (auto& [workflowID, task] : fullTextPrefetchTasksByWorkflowID) {
        task.cancel();
    }
    for (auto& [workflowID, task] : zoteroLibrarySyncTasksByWorkflowID) {
        task.cancel();
    }
    // Destroying a handle only requests the stop again, which does nothing; its coroutine runs on
    // until it sees the stop.
    topicTrackingLoop.reset();
    topicTrackingSync.reset();
    fullTextPrefetchTasksByWorkflowID.clear();
    zoteroLibrarySyncTasksByWorkflowID.clear();
    pendingFullTextPrefetchOpenAlexIDsByWorkflowID.clear();
    pendingFullTextPrefetchBacklogWorkflowIDs.clear();
    pendingZoteroLibrarySyncRerunWorkflowIDs.clear();
}

} // namespace vellicor
