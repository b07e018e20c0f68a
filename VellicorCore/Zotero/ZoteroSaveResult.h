#pragma once

#include "Zotero/ZoteroAttachmentSaveOutcome.h"
#include "Zotero/ZoteroSaveTarget.h"

#include <string>

namespace vellicor {

// The outcome of one connector save; the caller turns it into a banner and
// the paper's ZoteroSaveRecord. A plain value.
struct ZoteroSaveResult {
    std::string sessionID; // the connector save session of this save
    ZoteroSaveTarget target;
    ZoteroAttachmentSaveOutcome attachmentOutcome;
    bool includedReportNote = false;

    bool operator==(const ZoteroSaveResult&) const = default;
};

} // namespace vellicor
