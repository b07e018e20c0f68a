#pragma once

#include <string>

namespace vellicor {

// What a connector save did with the paper's cached PDF. A plain value.
struct ZoteroAttachmentSaveOutcome {
    enum class Kind {
        attached,    // stored as an attachment of the item
        unavailable, // the paper has no cached PDF
        skipped,     // not attached; `reason` says why (shown to the user)
    };

    Kind kind = Kind::unavailable;
    std::string reason; // only for skipped

    bool operator==(const ZoteroAttachmentSaveOutcome&) const = default;

    static ZoteroAttachmentSaveOutcome attached() { return {Kind::attached, {}}; }
    static ZoteroAttachmentSaveOutcome unavailable() { return {Kind::unavailable, {}}; }
    static ZoteroAttachmentSaveOutcome skipped(std::string reason) {
        return {Kind::skipped, std::move(reason)};
    }
};

} // namespace vellicor
