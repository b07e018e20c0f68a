#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// One open-access location of an Unpaywall answer.
struct UnpaywallLocation {
    std::optional<std::string> url;            // "url"
    std::optional<std::string> urlForPDF;      // "url_for_pdf"
    std::optional<std::string> landingPageURL; // "url_for_landing_page"

    bool operator==(const UnpaywallLocation&) const = default;
};

// The part of an Unpaywall v2 DOI answer the client reads; other keys are ignored.
struct UnpaywallResponse {
    std::optional<UnpaywallLocation> bestOALocation; // "best_oa_location"
    std::vector<UnpaywallLocation> oaLocations;      // "oa_locations", required

    bool operator==(const UnpaywallResponse&) const = default;

    // Strict decoding; throws JSONDecodeError for a body that is not JSON,
    // lacks "oa_locations" or has a value of the wrong type.
    static UnpaywallResponse decode(std::string_view body);
};

void from_json(const Json& json, UnpaywallLocation& location);
void from_json(const Json& json, UnpaywallResponse& response);

} // namespace vellicor
