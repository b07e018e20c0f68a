/*
 * Checks how a fetch summary is read from JSON and which fields it writes. The four storage counts
 * must be present, while missing requested counts are worked out from one another, and a sum that
 * doesn't fit makes the summary unreadable. A shared helper adds the storage counts to whatever
 * requested counts a test supplies. The last test shows that the work IDs and failed sources live
 * in memory only and are lost in a round trip.
 */
#include "Domain/FetchSummary.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellicor {
namespace {

constexpr const char* storageCounts =
    R"("fetchedWorkCount":5,"insertedCount":3,"updatedCount":1,"skippedDeliveredCount":1)";

// Joins the caller's members with the storage counts into one object. The comma is added only when
// there is something before it, since "{," would not be valid JSON and the empty case would fail
// for the wrong reason.
std::string withStorageCounts(const std::string& requested) {
    return "{" + requested + (requested.empty() ? "" : ",") + storageCounts + "}";
}

TEST(FetchSummaryTest, MissingRequestedCountsDefaultFromOneAnother) {
    struct Case {
        const char* name;
        std::string requested;
        std::int64_t source, topic, journal, issn;
    };
    // A missing journal count takes the ISSN count, a missing topic or ISSN count is 0, and a
    // missing source count is topic plus journal. With 2 journals and 1 topic the source count is
    // 3. With only 3 ISSNs, journal becomes 3 and source 0 + 3 = 3. The journal count must
    // therefore be settled before the sum.
    const Case cases[] = {
        {"none", "", 0, 0, 0, 0},
        {"ISSN only", R"("requestedISSNCount":3)", 3, 0, 3, 3},
        {"journal and topic", R"("requestedJournalCount":2,"requestedTopicCount":1)", 3, 1, 2, 0},
        {"topic only", R"("requestedTopicCount":4)", 4, 4, 0, 0},
        {"explicit source wins", R"("requestedSourceCount":9,"requestedISSNCount":3)", 9, 0, 3, 3},
        {"null counts as missing", R"("requestedISSNCount":2,"requestedJournalCount":null)", 2, 0, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = decodeJSON<FetchSummary>(withStorageCounts(c.requested));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->requestedSourceCount, c.source);
        EXPECT_EQ(summary->requestedTopicCount, c.topic);
        EXPECT_EQ(summary->requestedJournalCount, c.journal);
        EXPECT_EQ(summary->requestedISSNCount, c.issn);
        EXPECT_EQ(summary->fetchedWorkCount, 5);
        EXPECT_EQ(summary->insertedCount, 3);
        EXPECT_EQ(summary->updatedCount, 1);
        EXPECT_EQ(summary->skippedDeliveredCount, 1);
        EXPECT_TRUE(summary->fetchedOpenAlexIDs.empty());
    }
}

TEST(FetchSummaryTest, StorageCountsAreRequired) {
    for (const char* key : {"fetchedWorkCount", "insertedCount", "updatedCount", "skippedDeliveredCount"}) {
        SCOPED_TRACE(key);
        // The unbroken text is readable, as the case without requested counts shows, so a failure
        // here comes from the removed key.
        Json json = *parseJSON(withStorageCounts(""));
        json.erase(key);
        EXPECT_EQ(decodeJSON<FetchSummary>(json.dump()), std::nullopt);
    }
    // A requested count may be missing, but text in place of a number is still refused.
    EXPECT_EQ(decodeJSON<FetchSummary>(withStorageCounts(R"("requestedTopicCount":"1")")), std::nullopt);
    // A digest summary is not a fetch summary.
    EXPECT_EQ(decodeJSON<FetchSummary>(R"({"selectedCount":1,"analyzedCount":1})"), std::nullopt);
}

TEST(FetchSummaryTest, DefaultSumThatOverflowsIsUnreadable) {
    // The source count is missing, so it has to be computed as the largest 64-bit value plus 1.
    // That sum can't be held, and reading must give nullopt instead of a wrapped negative count.
    const auto max = std::to_string(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(decodeJSON<FetchSummary>(
                  withStorageCounts(R"("requestedJournalCount":)" + max + R"(,"requestedTopicCount":1)")),
              std::nullopt);
}

TEST(FetchSummaryTest, JSONFormDropsOpenAlexIDs) {
    FetchSummary summary = FetchSummary::empty();
    EXPECT_EQ(
        encodeJSON(summary),
        R"({"fetchedWorkCount":0,"insertedCount":0,"requestedISSNCount":0,"requestedJournalCount":0,)"
        R"("requestedSourceCount":0,"requestedTopicCount":0,"skippedDeliveredCount":0,"updatedCount":0})");
    summary.requestedSourceCount = 4;
    summary.requestedTopicCount = 1;
    summary.requestedJournalCount = 3;
    summary.requestedISSNCount = 3;
    summary.fetchedWorkCount = 10;
    summary.insertedCount = 6;
    summary.updatedCount = 3;
    summary.skippedDeliveredCount = 1;
    // This copy is taken before the IDs and failed sources are set, so it is exactly what should
    // come back from the JSON.
    const auto withoutIDs = summary;
    summary.fetchedOpenAlexIDs = {"W1", "W2"};
    summary.failedSources = {"ISSN 0000-0000：OpenAlex 请求失败（404）："};

    const auto text = encodeJSON(summary);
    EXPECT_EQ(text.find("fetchedOpenAlexIDs"), std::string::npos);
    EXPECT_EQ(text.find("failedSources"), std::string::npos);
    const auto read = decodeJSON<FetchSummary>(text);
    EXPECT_EQ(read, withoutIDs);
    EXPECT_NE(read, summary);
}

} // namespace
} // namespace vellicor
