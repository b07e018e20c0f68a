#pragma once

#include "Platform/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellicor {

// What a fetch or tracking-import run did, stored as the run's statsJSON.
struct FetchSummary {
    std::int64_t requestedSourceCount = 0;
    std::int64_t requestedTopicCount = 0;   // sources naming a non-blank topic
    std::int64_t requestedJournalCount = 0; // "manual" and "catalog" sources
    std::int64_t requestedISSNCount = 0;    // written equal to requestedJournalCount
    std::int64_t fetchedWorkCount = 0;
    std::int64_t insertedCount = 0;
    std::int64_t updatedCount = 0;
    std::int64_t skippedDeliveredCount = 0;
    // Non-blank OpenAlex ids of the fetched works, unique and ascending. Kept
    // in memory only, to start the full-text prefetch of exactly these
    // papers; never part of the JSON form, so a round trip empties it.
    std::vector<std::string> fetchedOpenAlexIDs;
    // One "<source>：<reason>" per source whose query failed, in source order;
    // the other sources' works were still stored. In memory only, like the
    // ids: the run's message keeps the same texts in the run row.
    std::vector<std::string> failedSources;

    bool operator==(const FetchSummary&) const = default;

    // Every count 0 and no ids; counting starts from it.
    static FetchSummary empty() { return {}; }
};

// Writes the eight counts. Reading requires the four storage counts; the
// requested counts default from one another for summaries written before
// they existed: ISSN 0, journal = ISSN, topic 0, source = journal + topic.
void to_json(Json& json, const FetchSummary& summary);
void from_json(const Json& json, FetchSummary& summary);

} // namespace vellicor
