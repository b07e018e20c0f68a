#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The answer to an upload authorisation request: "exists" 1 when the service
// already holds the file, otherwise where and how to upload it.
struct ZoteroFileUploadAuthorization {
    std::optional<std::int64_t> exists;
    std::optional<std::string> url;
    std::optional<std::string> contentType;
    std::optional<std::string> prefix;
    std::optional<std::string> suffix;
    std::optional<std::string> uploadKey;

    bool operator==(const ZoteroFileUploadAuthorization&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroFileUploadAuthorization& value);

} // namespace vellicor
