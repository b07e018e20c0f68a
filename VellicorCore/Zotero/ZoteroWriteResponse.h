#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroCreatedObject.h"
#include "Zotero/ZoteroWriteFailure.h"

#include <map>
#include <optional>
#include <string>

namespace vellicor {

// The answer to a Web API create request: per request index ("0" for the
// first object) the created key, the created object, or the failure.
struct ZoteroWriteResponse {
    std::optional<std::map<std::string, std::string>> success;
    std::optional<std::map<std::string, ZoteroCreatedObject>> successful;
    std::optional<std::map<std::string, ZoteroWriteFailure>> failed;

    bool operator==(const ZoteroWriteResponse&) const = default;
};

// Strict: an entry of "failed" without "message" fails the whole reply.
void from_json(const Json& json, ZoteroWriteResponse& value);

} // namespace vellicor
