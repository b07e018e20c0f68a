/*
 * Decodes the open-access answer for one work: decode() hands the body to the strict JSON helper,
 * which fills the struct through from_json, and the lookup's overload relies on the location
 * overload for the best location and each list entry.
 */
#include "Retrieval/OpenAlexOALookup.h"
#include "Platform/Json.h"

namespace vellicor {

OpenAlexOALookup OpenAlexOALookup::decode(std::string_view body) {
    return decodeJSONStrict<OpenAlexOALookup>(body);
}

void from_json(const Json& json, OpenAlexOALocation& location) {
    location.isOA = jsonOptional<bool>(json, "is_oa");
    location.pdfURL = jsonOptional<std::string>(json, "pdf_url");
    location.landingPageURL = jsonOptional<std::string>(json, "landing_page_url");
}

void from_json(const Json& json, OpenAlexOALookup& lookup) {
    lookup.doi = jsonOptional<std::string>(json, "doi");
    lookup.bestOALocation = jsonOptional<OpenAlexOALocation>(json, "best_oa_location");
    lookup.locations = jsonOptional<std::vector<OpenAlexOALocation>>(json, "locations");
}

} // namespace vellicor
