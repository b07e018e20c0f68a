#pragma once

#include <optional>
#include <string>

namespace vellicor {

// What uploading a paper's PDF achieved. A plain value.
struct ZoteroUploadedAttachmentResult {
    // Key of the attachment item created for the file.
    std::string attachmentKey;
    // Why the copy into the local Zotero storage folder failed; absent when
    // it was made, was not needed, or no storage folder is known.
    std::optional<std::string> warning;

    bool operator==(const ZoteroUploadedAttachmentResult&) const = default;
};

} // namespace vellicor
