#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroAPIGroupData.h"

namespace vellicor {

// One element of the group list of a user.
struct ZoteroAPIGroupEnvelope {
    ZoteroAPIGroupData data;

    bool operator==(const ZoteroAPIGroupEnvelope&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPIGroupEnvelope& value);

} // namespace vellicor
