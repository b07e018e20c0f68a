#pragma once

#include "Domain/TrackingLibraryEntry.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellicor {

// One page of a tracked topic's library as the cloud service returns it;
// `nextCursor` is the paging cursor to send as "after" for the next page.
struct TrackingLibraryPage {
    std::string accountId;
    std::string topicId;
    std::string workflowId;
    std::vector<TrackingLibraryEntry> entries;
    std::int64_t nextCursor = 0;
    bool hasMore = false;
    // Entries of the reply that could not be read and were left out. Never
    // read from the reply: counted while decoding.
    std::int64_t skippedEntryCount = 0;

    bool operator==(const TrackingLibraryPage&) const = default;
};

// Reads the field names as keys; every field is required (a null
// `nextCursor` fails). An entry that does not decode is skipped and counted
// instead of failing the page, so one damaged entry cannot hold an import at
// the same cursor for ever; "entries" that is not a list still fails.
void from_json(const Json& json, TrackingLibraryPage& page);

} // namespace vellicor
