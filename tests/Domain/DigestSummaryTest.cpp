/*
 * Checks the JSON forms of the digest summary and the delivery retry summary. The digest summary
 * has counts that must be present, three full-text counts that fall back to 0, and optional fields
 * that are left out when empty. The retry summary has no fallbacks at all. Each test begins with
 * complete JSON and removes or changes one part, so a failure points to one key.
 */
#include "Domain/DigestSummary.h"
#include "Domain/DeliveryRetrySummary.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// The full-text counts are 3, 2 and 1, not 0, so the defaults test can tell a fallback from a
// value that was kept.
DigestSummary sampleSummary() {
    DigestSummary summary;
    summary.selectedCount = 5;
    summary.analyzedCount = 4;
    summary.succeededPaperCount = 4;
    summary.failedPaperCount = 1;
    summary.reportID = 12;
    summary.deliveredOutputs = 2;
    summary.failedOutputs = 1;
    summary.fallbackSwitchCount = 1;
    summary.totalAttemptCount = 7;
    summary.dispatchWaitMS = 9000;
    summary.fullTextAvailableCount = 3;
    summary.fullTextUsedCount = 2;
    summary.abstractFallbackCount = 1;
    return summary;
}

TEST(DigestSummaryTest, RoundTrip) {
    const auto summary = sampleSummary();
    EXPECT_EQ(decodeJSON<DigestSummary>(encodeJSON(summary)), summary);

    auto noReport = summary;
    noReport.reportID.reset();
    const auto text = encodeJSON(noReport);
    // Empty optionals leave no key behind; they aren't written as null. The sample sets no notice,
    // so that key must be absent too.
    EXPECT_EQ(text.find("reportID"), std::string::npos);
    EXPECT_EQ(text.find("notice"), std::string::npos);
    EXPECT_EQ(decodeJSON<DigestSummary>(text), noReport);

    auto withNotice = summary;
    withNotice.notice = "没有可用的模型";
    EXPECT_EQ(decodeJSON<DigestSummary>(encodeJSON(withNotice)), withNotice);
}

TEST(DigestSummaryTest, DocumentedDefaults) {
    Json json = toJSON(sampleSummary());
    json.erase("fullTextAvailableCount");
    json.erase("fullTextUsedCount");
    json.erase("abstractFallbackCount");
    json.erase("reportID");
    // The other counts stay as in the sample, which shows that a missing full-text count changes
    // only its own field to 0.
    auto expected = sampleSummary();
    expected.fullTextAvailableCount = 0;
    expected.fullTextUsedCount = 0;
    expected.abstractFallbackCount = 0;
    expected.reportID.reset();
    EXPECT_EQ(jsonValue<DigestSummary>(json), expected);

    // An explicit null for the report reads the same as a missing key.
    json["reportID"] = nullptr;
    EXPECT_EQ(jsonValue<DigestSummary>(json).reportID, std::nullopt);
}

TEST(DigestSummaryTest, RequiredCounts) {
    for (const char* key :
         {"selectedCount", "analyzedCount", "succeededPaperCount", "failedPaperCount", "deliveredOutputs",
          "failedOutputs", "fallbackSwitchCount", "totalAttemptCount", "dispatchWaitMS"}) {
        SCOPED_TRACE(key);
        Json json = toJSON(sampleSummary());
        // One key is removed at a time. A required count must not quietly become 0, since that
        // would look like a real result.
        json.erase(key);
        EXPECT_EQ(decodeJSON<DigestSummary>(json.dump()), std::nullopt);
    }
    Json wrongType = toJSON(sampleSummary());
    // A default covers a missing key only. A number given as the text "2" makes the whole summary
    // unreadable, even for a count that may be absent.
    wrongType["fullTextUsedCount"] = "2";
    EXPECT_EQ(decodeJSON<DigestSummary>(wrongType.dump()), std::nullopt);
    // A fetch summary is not a digest summary.
    EXPECT_EQ(decodeJSON<DigestSummary>(
                  R"({"fetchedWorkCount":1,"insertedCount":1,"updatedCount":0,"skippedDeliveredCount":0})"),
              std::nullopt);
}

TEST(DigestSummaryTest, DeliveryRetrySummaryHasNoDefaults) {
    // The values are given by position, so their order matters: 2 reports retried, 4 outputs
    // attempted and 3 of them succeeded, as the JSON text below confirms.
    const DeliveryRetrySummary summary{2, 1, 4, 3, 1};
    EXPECT_EQ(encodeJSON(summary),
              R"({"attemptedOutputCount":4,"failedOutputCount":1,"resolvedReportCount":1,)"
              R"("retriedReportCount":2,"succeededOutputCount":3})");
    EXPECT_EQ(decodeJSON<DeliveryRetrySummary>(encodeJSON(summary)), summary);
    for (const char* key : {"retriedReportCount", "resolvedReportCount", "attemptedOutputCount",
                            "succeededOutputCount", "failedOutputCount"}) {
        SCOPED_TRACE(key);
        Json json = toJSON(summary);
        json.erase(key);
        EXPECT_EQ(decodeJSON<DeliveryRetrySummary>(json.dump()), std::nullopt);
    }
}

} // namespace
} // namespace vellicor
