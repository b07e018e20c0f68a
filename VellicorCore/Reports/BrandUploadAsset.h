#pragma once

#include <string>

namespace vellicor {

// One file to upload to Notion: the report logo.
struct BrandUploadAsset {
    std::string fileName;
    std::string contentType;
    std::string bytes;

    bool operator==(const BrandUploadAsset&) const = default;
};

} // namespace vellicor
