/*
 * Turns a response body into one page of works; a missing results list is an error, not an empty
 * page.
 */
#include "Retrieval/OpenAlexResponse.h"
#include "Platform/Json.h"

namespace vellicor {

OpenAlexResponse OpenAlexResponse::decode(std::string_view body) {
    return decodeJSONStrict<OpenAlexResponse>(body);
}

void from_json(const Json& json, OpenAlexResponse& response) {
    response.results = jsonRequired<std::vector<OpenAlexWork>>(json, "results");
}

} // namespace vellicor
