#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// What "connector/saveAttachment" learns about the file, sent in the
// "X-Metadata" header. A plain value.
struct ZoteroAttachmentMetadata {
    std::string sessionID;
    std::string parentItemID;
    std::string title;
    std::string url;

    bool operator==(const ZoteroAttachmentMetadata&) const = default;

    // The header value: compact JSON of the four keys in pure ASCII (control
    // and non-ASCII characters as \u escapes), so no text can end the header
    // or reach the connector in another encoding; "{}" when the texts cannot
    // be encoded.
    std::string jsonString() const;
};

void to_json(Json& json, const ZoteroAttachmentMetadata& value);

} // namespace vellicor
