#pragma once

#include "Domain/FullTextResolutionResult.h"

#include <optional>
#include <string>

namespace vellicor {

// One transfer that produced a readable PDF in the cache.
struct PDFDownloadSuccess {
    FullTextResolutionResult result;      // status cached
    std::optional<std::string> finalHost; // host of the address that answered, after redirects

    bool operator==(const PDFDownloadSuccess&) const = default;
};

} // namespace vellicor
