#pragma once

#include <cstdint>
#include <string>

namespace vellicor {

// What deleting a workflow would remove, shown before the user confirms.
struct WorkflowDeletionPreview {
    std::string workflowID;
    std::string workflowName;
    std::int64_t journalSourceCount = 0;
    std::int64_t llmProfileCount = 0;
    std::int64_t outputConfigCount = 0;
    std::int64_t paperCount = 0;
    std::int64_t reportCount = 0;
    std::int64_t runCount = 0;
    // Cached PDF files of its papers that are removed from disk.
    std::int64_t cachedPDFCount = 0;
    std::int64_t zoteroSaveCount = 0;
    std::int64_t zoteroSyncCount = 0;

    bool operator==(const WorkflowDeletionPreview&) const = default;
};

} // namespace vellicor
