#pragma once

#include "Domain/WorkflowDeletionPreview.h"

#include <string>
#include <vector>

namespace vellicor {

// What the deletion itself needs: the counts, and the cached PDFs to remove
// once the rows are gone.
struct WorkflowDeletionPlan {
    WorkflowDeletionPreview preview;
    std::vector<std::string> cachedPDFPaths;

    bool operator==(const WorkflowDeletionPlan&) const = default;
};

} // namespace vellicor
