#pragma once

#include <optional>
#include <string>

namespace vellicor {

// What copying an uploaded PDF into the local Zotero storage folder did. A
// plain value.
struct ZoteroLocalAttachmentMirrorResult {
    // True when this call wrote the copy.
    bool copied = false;
    // Present only when a copy was attempted and failed (or was refused).
    std::optional<std::string> warning;

    bool operator==(const ZoteroLocalAttachmentMirrorResult&) const = default;
};

} // namespace vellicor
