#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The body of a note update: only the new HTML. A plain value.
struct ZoteroWebNotePatchPayload {
    std::string note;

    bool operator==(const ZoteroWebNotePatchPayload&) const = default;
};

void to_json(Json& json, const ZoteroWebNotePatchPayload& value);

} // namespace vellicor
