#pragma once

#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

// The work of other parts of the state that runs and the background
// prefetch start when they end: the Zotero library sync of a workflow, the
// tracking refresh before a report run and the paper list reload after a
// prefetch pass. Set by the owner of that work; a hook left empty does
// nothing. Main thread.
struct RunFollowUpHooks {
    std::function<void(const std::string& workflowID, bool userInitiated)> scheduleZoteroLibrarySync;
    std::function<QCoro::Task<>()> refreshTopicTracking;
    std::function<QCoro::Task<>()> reloadPaperBrowser;
};

} // namespace vellicor
