#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The body of "connector/updateSession": moves the session's items to a target.
struct ZoteroUpdateSessionRequest {
    std::string sessionID;
    std::string target; // the target's tree-view id
    std::string tags;   // always empty

    bool operator==(const ZoteroUpdateSessionRequest&) const = default;
};

void to_json(Json& json, const ZoteroUpdateSessionRequest& value);

} // namespace vellicor
