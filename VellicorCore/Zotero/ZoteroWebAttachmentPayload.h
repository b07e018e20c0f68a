#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// A PDF attachment item, created under its parent before the file is
// uploaded. A plain value.
struct ZoteroWebAttachmentPayload {
    std::string itemType = "attachment";
    std::string parentItem; // key of the journal-article item
    std::string linkMode = "imported_url";
    std::string title;
    std::string accessDate;
    std::string url;
    std::string note;
    std::vector<std::map<std::string, std::string>> tags;
    std::map<std::string, std::string> relations;
    std::string contentType = "application/pdf";
    std::string charset;
    std::string filename;
    std::optional<std::string> md5;
    std::optional<std::int64_t> mtime;

    bool operator==(const ZoteroWebAttachmentPayload&) const = default;
};

// Every key is always written except "md5" and "mtime", which only when present.
void to_json(Json& json, const ZoteroWebAttachmentPayload& value);

} // namespace vellicor
