#pragma once

#include "Platform/JsonFwd.h"
#include "Retrieval/OpenAlexWork.h"

#include <string_view>
#include <vector>

namespace vellicor {

// One page of an OpenAlex works query.
struct OpenAlexResponse {
    std::vector<OpenAlexWork> results; // required

    bool operator==(const OpenAlexResponse&) const = default;

    // Strict decoding of a response body; throws JSONDecodeError when the body
    // is not JSON (invalid UTF-8 included) or any work fails to decode.
    static OpenAlexResponse decode(std::string_view body);
};

void from_json(const Json& json, OpenAlexResponse& response);

} // namespace vellicor
