/*
 * Stores the counts of a fetch run as JSON and reads them back, filling in counts that older
 * summaries lack. Reading builds a separate result and hands it over at the end, so a failed read
 * leaves the caller's summary as it was. The in-memory lists are not part of the exchange and come
 * back empty.
 */
#include "Domain/FetchSummary.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const FetchSummary& summary) {
    json = Json::object();
    json["requestedSourceCount"] = summary.requestedSourceCount;
    json["requestedTopicCount"] = summary.requestedTopicCount;
    json["requestedJournalCount"] = summary.requestedJournalCount;
    json["requestedISSNCount"] = summary.requestedISSNCount;
    json["fetchedWorkCount"] = summary.fetchedWorkCount;
    json["insertedCount"] = summary.insertedCount;
    json["updatedCount"] = summary.updatedCount;
    json["skippedDeliveredCount"] = summary.skippedDeliveredCount;
}

// A summary holding only an ISSN count of 3 and a topic count of 2 among its requested counts
// reads as 3 journals and 5 sources.
void from_json(const Json& json, FetchSummary& summary) {
    FetchSummary result;
    // The defaults depend on one another, so the order matters.
    result.requestedISSNCount = jsonOptional<std::int64_t>(json, "requestedISSNCount", 0);
    result.requestedJournalCount =
        jsonOptional<std::int64_t>(json, "requestedJournalCount", result.requestedISSNCount);
    result.requestedTopicCount = jsonOptional<std::int64_t>(json, "requestedTopicCount", 0);
    // Read without a default so that a stored 0 is told apart from a missing key; only a missing
    // key leads to the sum.
    if (const auto sourceCount = jsonOptional<std::int64_t>(json, "requestedSourceCount")) {
        result.requestedSourceCount = *sourceCount;
    } else if (__builtin_add_overflow(result.requestedJournalCount, result.requestedTopicCount,
                                      &result.requestedSourceCount)) {
        // Stored text is outside input: a sum that cannot be held makes the
        // summary unreadable instead of overflowing.
        throw JSONDecodeError("requestedSourceCount: sum out of range");
    }
    result.fetchedWorkCount = jsonRequired<std::int64_t>(json, "fetchedWorkCount");
    result.insertedCount = jsonRequired<std::int64_t>(json, "insertedCount");
    result.updatedCount = jsonRequired<std::int64_t>(json, "updatedCount");
    result.skippedDeliveredCount = jsonRequired<std::int64_t>(json, "skippedDeliveredCount");
    summary = std::move(result);
}

} // namespace vellicor
