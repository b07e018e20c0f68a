#pragma once

#include "Retrieval/OAPDFCandidate.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// What Unpaywall knows about the open-access copies of one DOI.
struct UnpaywallLookupResult {
    std::string doi;                             // as looked up, trimmed
    std::optional<std::string> sourcePDFURL;     // the first candidate's PDF address
    std::optional<std::string> sourceLandingURL; // the first candidate's landing page, else the fallback
    std::vector<OAPDFCandidate> candidates;      // at most 6, in preference order

    bool operator==(const UnpaywallLookupResult&) const = default;
};

} // namespace vellicor
