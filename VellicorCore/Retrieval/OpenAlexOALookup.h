#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// One location of a work as the open-access lookup reads it.
struct OpenAlexOALocation {
    std::optional<bool> isOA;
    std::optional<std::string> pdfURL;
    std::optional<std::string> landingPageURL;

    bool operator==(const OpenAlexOALocation&) const = default;
};

// The open-access description of one work (asked with the field selection
// "doi,best_oa_location,locations"). Keys not listed are ignored.
struct OpenAlexOALookup {
    std::optional<std::string> doi;
    std::optional<OpenAlexOALocation> bestOALocation;
    std::optional<std::vector<OpenAlexOALocation>> locations;

    bool operator==(const OpenAlexOALookup&) const = default;

    // Strict decoding of a response body; throws JSONDecodeError when the body
    // is not JSON (invalid UTF-8 included) or a value has the wrong type.
    static OpenAlexOALookup decode(std::string_view body);
};

void from_json(const Json& json, OpenAlexOALocation& location);
void from_json(const Json& json, OpenAlexOALookup& lookup);

} // namespace vellicor
