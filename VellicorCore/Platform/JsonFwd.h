#pragma once

// For headers that only name the JSON type (to_json/from_json declarations,
// parameters by reference): the whole library is included by Platform/Json.h
// in the sources that read or write JSON.
#include <nlohmann/json_fwd.hpp>

namespace vellicor {

using Json = nlohmann::json;

} // namespace vellicor
