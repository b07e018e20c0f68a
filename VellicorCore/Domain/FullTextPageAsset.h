#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// One sampled PDF page of a full-text analysis input.
struct FullTextPageAsset {
    std::int64_t pageNumber = 0; // counted from 1
    std::string extractedText;
    std::string dataURL; // the page as PNG: "data:image/png;base64,…"

    bool operator==(const FullTextPageAsset&) const = default;
};

// Keys are the field names, all required.
void to_json(Json& json, const FullTextPageAsset& asset);
void from_json(const Json& json, FullTextPageAsset& asset);

} // namespace vellicor
