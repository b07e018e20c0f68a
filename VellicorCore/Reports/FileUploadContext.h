#pragma once

#include <string>

namespace vellicor {

// A Notion file upload opened but not yet sent.
struct FileUploadContext {
    std::string id;
    std::string uploadURL; // absolute, as Notion returned it, on the API's own origin

    bool operator==(const FileUploadContext&) const = default;
};

} // namespace vellicor
