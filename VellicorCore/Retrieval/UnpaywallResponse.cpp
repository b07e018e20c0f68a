/*
 * Maps the JSON of an Unpaywall answer onto the response structs: decode() parses the body, and
 * the from_json overloads fill the response and, through it, each location.
 */
#include "Retrieval/UnpaywallResponse.h"
#include "Platform/Json.h"

namespace vellicor {

UnpaywallResponse UnpaywallResponse::decode(std::string_view body) {
    return decodeJSONStrict<UnpaywallResponse>(body);
}

// Serves both the best location and every element of the list below.
void from_json(const Json& json, UnpaywallLocation& location) {
    location.url = jsonOptional<std::string>(json, "url");
    location.urlForPDF = jsonOptional<std::string>(json, "url_for_pdf");
    location.landingPageURL = jsonOptional<std::string>(json, "url_for_landing_page");
}

void from_json(const Json& json, UnpaywallResponse& response) {
    response.bestOALocation = jsonOptional<UnpaywallLocation>(json, "best_oa_location");
    response.oaLocations = jsonRequired<std::vector<UnpaywallLocation>>(json, "oa_locations");
}

} // namespace vellicor
