/*
 * Checks the JSON form and the equality of a full workflow record. One builder returns a record
 * with its nested schedules and report structures set, and the tests encode it, damage a copy of
 * the JSON or swap its topics. Decoding is expected to give nothing at all when a part is missing
 * or invalid, so no half-filled record comes out.
 */
#include "Domain/WorkflowRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Every call returns equal values, with fixed timestamps instead of the current time, so two calls
// can be compared directly.
WorkflowRecord workflow() {
    WorkflowRecord value;
    value.id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    value.name = "默认工作流";
    value.researchProfile = "学习分析、教育技术";
    value.researchTopics = {"学习分析", "教育技术"};
    value.reportStructure = ReportStructure::defaultStructure();
    value.fullTextAnalysisEnabled = true;
    value.fullTextReportStructure = ReportStructure::fullTextDefault();
    value.fetchSchedule = FetchSchedule(true, 6, 0, 7);
    value.digestSchedule = DailySchedule(true, 14, 47, {ScheduleWeekday::monday});
    value.batchSize = 5;
    value.createdAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    value.updatedAt = *parseTimestamp("2024-05-02T08:30:15.456Z");
    return value;
}

TEST(WorkflowRecordTest, JsonRoundTripWithExactKeys) {
    const auto value = workflow();
    const auto json = toJSON(value);
    // Collecting the keys catches an added or renamed field, which a round trip alone would not
    // notice. The expected list is alphabetical, matching the order in which the JSON object is
    // walked.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"batchSize", "createdAt", "digestSchedule", "fetchSchedule",
                                              "fullTextAnalysisEnabled", "fullTextReportStructure", "id",
                                              "name", "reportStructure", "researchProfile", "researchTopics",
                                              "updatedAt"}));
    EXPECT_EQ(json["createdAt"], "2024-05-01T08:30:15.123Z");
    EXPECT_EQ(decodeJSON<WorkflowRecord>(encodeJSON(value)), value);
}

TEST(WorkflowRecordTest, EveryKeyIsRequired) {
    const auto json = toJSON(workflow());
    // Walks the encoded record itself, so a new field is covered without editing this loop. The
    // key is erased from a copy because erasing from json would invalidate the iterator.
    for (auto it = json.begin(); it != json.end(); ++it) {
        SCOPED_TRACE(it.key());
        auto missing = json;
        missing.erase(it.key());
        EXPECT_FALSE(decodeJSON<WorkflowRecord>(missing.dump()));
    }
    struct Bad {
        const char* key;
        Json value;
    };
    // Each value replaces one key of an otherwise complete document. The first two show that an
    // error inside a nested object fails the whole record, for example a weekday of 9.
    const Bad bad[] = {
        {"reportStructure", {{"enabledModules", {"summary"}}}},
        {"digestSchedule", {{"hour", 9}, {"minute", 0}, {"weekdays", {9}}}},
        {"batchSize", "5"},
        {"updatedAt", "yesterday"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.key);
        auto changed = json;
        changed[b.key] = b.value;
        EXPECT_FALSE(decodeJSON<WorkflowRecord>(changed.dump()));
    }
}

TEST(WorkflowRecordTest, TopicOrderMatters) {
    // The same two topics in another order make a different record.
    auto reordered = workflow();
    std::swap(reordered.researchTopics[0], reordered.researchTopics[1]);
    EXPECT_NE(reordered, workflow());
}

} // namespace
} // namespace vellicor
