#pragma once

#include "Domain/PaperRecord.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The outcome of one full-text resolution: exactly the full-text columns of
// the paper's row, which a write replaces as a unit (an absent field clears
// its column).
struct FullTextResolutionResult {
    std::optional<std::string> sourcePDFURL;
    std::optional<std::string> sourceLandingURL;
    std::optional<std::string> cachedPDFPath; // absolute file path
    std::optional<std::string> cachedPDFFileName;
    std::optional<std::int64_t> cachedPDFByteSize;
    std::optional<Date> cachedPDFDownloadedAt;
    FullTextStatus status = FullTextStatus::unchecked;
    std::optional<std::int64_t> pageCount;
    std::optional<std::string> errorMessage;

    // True when `cachedPDFPath` names a file (is not blank).
    bool carriesCachedFile() const;

    bool operator==(const FullTextResolutionResult&) const = default;
};

} // namespace vellicor
