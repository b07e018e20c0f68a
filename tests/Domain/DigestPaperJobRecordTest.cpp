/*
 * Checks how the job record for one paper of a digest run is written to JSON and read back. A
 * finished sample job is the starting point; the tests clear some of its fields or damage its
 * JSON, and then look at which keys may be absent and which make reading fail.
 */
#include "Domain/DigestPaperJobRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Position is 0 and fallbackUsed is true on purpose of contrast: a round trip must keep a zero as
// a real value and a flag that is set.
DigestPaperJobRecord sampleJob() {
    DigestPaperJobRecord job;
    job.id = 3;
    job.runID = 9;
    job.workflowID = "WF";
    job.paperID = 12;
    job.position = 0;
    job.status = DigestPaperJobStatus::succeeded;
    job.resultJSON = R"({"paperId":"12"})";
    job.finalProvider = "deepseek";
    job.finalModel = "deepseek-chat";
    job.finalAnalysisSource = AnalysisInputMode::fullTextPDF;
    job.fallbackUsed = true;
    job.createdAt = parseTimestamp("2024-05-01T08:30:15.123Z").value();
    job.updatedAt = parseTimestamp("2024-05-01T08:31:00.000Z").value();
    return job;
}

TEST(DigestPaperJobRecordTest, StatusTexts) {
    EXPECT_EQ(enumAllCases<DigestPaperJobStatus>(),
              (std::vector{DigestPaperJobStatus::queued, DigestPaperJobStatus::running,
                           DigestPaperJobStatus::succeeded, DigestPaperJobStatus::failed}));
    EXPECT_EQ(enumText(DigestPaperJobStatus::succeeded), "succeeded");
    // Status texts are case-sensitive.
    EXPECT_EQ(enumFromText<DigestPaperJobStatus>("Failed"), std::nullopt);
}

TEST(DigestPaperJobRecordTest, JSONRoundTrip) {
    const auto job = sampleJob();
    const Json json = toJSON(job);
    // The analysis source is stored under its own text with underscores, not under the
    // enumerator's name fullTextPDF.
    EXPECT_EQ(json.at("finalAnalysisSource"), "full_text_pdf");
    EXPECT_EQ(json.at("runID"), 9);
    EXPECT_FALSE(json.contains("lastError"));
    EXPECT_EQ(decodeJSON<DigestPaperJobRecord>(encodeJSON(job)), job);

    // A failed job has an error in place of a result, so this round trip covers the optional
    // fields in the opposite state: those filled above are empty here, and lastError is set.
    auto failed = sampleJob();
    failed.status = DigestPaperJobStatus::failed;
    failed.resultJSON.reset();
    failed.finalProvider.reset();
    failed.finalModel.reset();
    failed.finalAnalysisSource.reset();
    failed.lastError = "超时";
    EXPECT_EQ(decodeJSON<DigestPaperJobRecord>(encodeJSON(failed)), failed);
}

TEST(DigestPaperJobRecordTest, ReadingRules) {
    Json json = toJSON(sampleJob());
    // An absent source is allowed, but a present one with an unknown text is refused in the cases
    // below.
    json.erase("finalAnalysisSource");
    EXPECT_EQ(jsonValue<DigestPaperJobRecord>(json).finalAnalysisSource, std::nullopt);

    struct Case {
        const char* name;
        const char* key;
        Json value; // null removes the key
    };
    const Case cases[] = {
        {"missing fallbackUsed", "fallbackUsed", nullptr},
        {"missing position", "position", nullptr},
        {"fallbackUsed as number", "fallbackUsed", 1},
        {"unknown status", "status", "done"},
        {"unknown source", "finalAnalysisSource", "full-text-pdf"},
        {"runId spelled otherwise", "runID", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json broken = toJSON(sampleJob());
        // Null works as a marker in the table and is never written into the JSON, so these cases
        // test a missing key, not a null value.
        if (c.value.is_null()) {
            broken.erase(c.key);
        } else {
            broken[c.key] = c.value;
        }
        EXPECT_THROW(jsonValue<DigestPaperJobRecord>(broken), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
