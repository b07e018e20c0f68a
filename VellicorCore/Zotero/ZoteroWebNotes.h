#pragma once

#include "Zotero/ZoteroWebAPIClient.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace vellicor {

struct ZoteroAPIItemEnvelope;
struct ZoteroLibraryTarget;

// The child note that carries a paper's reports under its item: created
// once, read back for its version, then overwritten when the reports change.
// Only the target's library is used (a child note belongs to its parent, not
// to a collection). Immutable; calls may run on several threads at once.
// Blocks; failures are AppError of kind zotero, a refused status is a
// ZoteroHTTPFailure (412: the note changed since `version` was read), a
// stopped call throws CancellationError.
class ZoteroWebNotes {
public:
    explicit ZoteroWebNotes(ZoteroWebAPIClient client);

    // The item as the library holds it now, with its current version.
    ZoteroAPIItemEnvelope fetchItem(const std::string& key, const ZoteroLibraryTarget& target,
                                    const std::string& apiKey, std::stop_token stop = {}) const;

    // Creates a note of `noteHTML` under the item `parentItemKey`; returns its key.
    std::string createChildNote(const std::string& noteHTML, const std::string& parentItemKey,
                                const ZoteroLibraryTarget& target, const std::string& apiKey,
                                std::stop_token stop = {}) const;

    // Replaces the note's HTML, provided the note is still at `version`.
    // Succeeds only on 204; any other answer throws ZoteroHTTPFailure. The
    // service compares the versions, never the client.
    void updateChildNote(const std::string& noteHTML, const std::string& noteKey, std::int64_t version,
                         const ZoteroLibraryTarget& target, const std::string& apiKey,
                         std::stop_token stop = {}) const;

private:
    ZoteroWebAPIClient m_client;
};

} // namespace vellicor
