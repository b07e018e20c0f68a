#pragma once

#include <cstdint>

namespace vellicor {

// The counters above the paper browser, over all papers of a workflow.
struct PaperBrowserStats {
    std::int64_t totalCount = 0;
    std::int64_t queuedCount = 0;
    std::int64_t analyzingCount = 0;
    std::int64_t analysisFailedCount = 0;
    std::int64_t deliveryFailedCount = 0;
    std::int64_t deliveredCount = 0;
    std::int64_t checkedUnpaywallCount = 0; // papers with a recorded full-text check
    std::int64_t cachedPDFCount = 0;

    bool operator==(const PaperBrowserStats&) const = default;
};

} // namespace vellicor
