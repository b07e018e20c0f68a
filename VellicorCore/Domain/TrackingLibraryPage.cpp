/*
 * Decodes a library page in two tiers: the page's own fields must all read, while its entries are
 * tried one by one.
 */
#include "Domain/TrackingLibraryPage.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingLibraryPage& page) {
    TrackingLibraryPage result;
    result.accountId = jsonRequired<std::string>(json, "accountId");
    result.topicId = jsonRequired<std::string>(json, "topicId");
    result.workflowId = jsonRequired<std::string>(json, "workflowId");
    // Taken as raw JSON because decoding straight to a vector would let one bad entry fail the
    // list.
    const auto entries = jsonRequired<Json>(json, "entries");
    if (!entries.is_array()) {
        throw JSONDecodeError("entries: expected an array");
    }
    result.entries.reserve(entries.size());
    for (const auto& element : entries) {
        try {
            result.entries.push_back(jsonValue<TrackingLibraryEntry>(element));
        } catch (const JSONDecodeError&) {
            // Three elements with one undecodable give two entries and a count of 1. Only decode
            // errors are absorbed; other exceptions still leave the function.
            ++result.skippedEntryCount;
        }
    }
    result.nextCursor = jsonRequired<std::int64_t>(json, "nextCursor");
    result.hasMore = jsonRequired<bool>(json, "hasMore");
    page = std::move(result);
}

} // namespace vellicor
