#pragma once

#include "Domain/FullTextPageAsset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellicor {

// What the page sampling makes of one cached PDF for a full-text analysis.
struct PDFIngestionResult {
    std::int64_t pageCount = 0; // pages of the whole document
    // "[Page n]\n<text>" blocks of the sampled pages that have text, joined by
    // a blank line and cut to the service's combined limit.
    std::string textContext;
    std::vector<FullTextPageAsset> pageAssets; // one per sampled page, in page order

    bool operator==(const PDFIngestionResult&) const = default;
};

} // namespace vellicor
