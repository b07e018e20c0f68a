#pragma once

#include "Domain/TrackingLibraryEntry.h"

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

    bool operator==(const TrackingLibraryPage&) const = default;
};

} // namespace vellicor
