/*
 * Checks how LLMAttemptRecord and its enumerations convert to and from text and JSON. The sample
 * record goes through a whole round trip, and its JSON is then altered one key at a time to show
 * which changes still read. Optional values may be absent, while required keys must be present,
 * and enumeration texts must match exactly.
 */
#include "Domain/LLMAttemptRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Meant for fixed, well-formed texts: value() throws when parsing gives nothing, so a mistyped
// timestamp stops the test at once.
Date at(const char* text) {
    return parseTimestamp(text).value();
}

// The durations agree with the timestamps: the start is 3 s after the schedule, giving 3000 ms of
// waiting, and the finish is 7.5 s after the start, giving 7500 ms of latency. They are written by
// hand, so change them together.
LLMAttemptRecord sampleAttempt() {
    LLMAttemptRecord attempt;
    attempt.id = 5;
    attempt.jobID = 3;
    attempt.runID = 9;
    attempt.workflowID = "WF";
    attempt.paperID = 12;
    attempt.phase = LLMAttemptPhase::repair;
    attempt.inputMode = AnalysisInputMode::fullTextPDF;
    attempt.profileID = "P1";
    attempt.provider = "openai";
    attempt.model = "gpt";
    attempt.attemptIndex = 2;
    attempt.scheduledAt = at("2024-05-01T08:30:00.000Z");
    attempt.startedAt = at("2024-05-01T08:30:03.000Z");
    attempt.finishedAt = at("2024-05-01T08:30:10.500Z");
    attempt.dispatchWaitMS = 3000;
    attempt.status = LLMAttemptStatus::failed;
    attempt.httpStatus = 429;
    attempt.errorKind = LLMErrorKind::rateLimited;
    attempt.retryable = true;
    attempt.latencyMS = 7500;
    attempt.usageJSON = R"({"totalTokens":30})";
    attempt.sanitizedExcerpt = "rate limit";
    attempt.createdAt = at("2024-05-01T08:30:00.000Z");
    attempt.updatedAt = at("2024-05-01T08:30:10.500Z");
    return attempt;
}

TEST(LLMAttemptRecordTest, EnumerationTexts) {
    EXPECT_EQ(enumFromText<LLMErrorKind>("rate_limited"), LLMErrorKind::rateLimited);
    EXPECT_EQ(enumText(LLMErrorKind::rateLimited), "rate_limited");
    // A hyphen, capitals, the enumerator's own name and a leading blank are all refused; nothing
    // is trimmed or folded.
    for (const char* text : {"rate-limited", "RATE_LIMITED", "rateLimited", " rate_limited"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(enumFromText<LLMErrorKind>(text), std::nullopt);
    }
    // The count and both ends fix the declared set, so adding a kind, or putting one before
    // network or after unknown, needs an update here.
    const auto kinds = enumAllCases<LLMErrorKind>();
    ASSERT_EQ(kinds.size(), 11u);
    EXPECT_EQ(kinds.front(), LLMErrorKind::network);
    EXPECT_EQ(kinds.back(), LLMErrorKind::unknown);
    EXPECT_EQ(enumText(LLMErrorKind::skippedConfiguration), "skipped_configuration");
    EXPECT_EQ(enumAllCases<LLMAttemptStatus>().size(), 5u);
    EXPECT_EQ(enumFromText<LLMAttemptStatus>("skipped"), LLMAttemptStatus::skipped);
    EXPECT_EQ(enumFromText<LLMAttemptPhase>("repair"), LLMAttemptPhase::repair);
}

TEST(LLMAttemptRecordTest, JSONRoundTrip) {
    const auto attempt = sampleAttempt();
    const Json json = toJSON(attempt);
    EXPECT_EQ(json.at("errorKind"), "rate_limited");
    EXPECT_EQ(json.at("inputMode"), "full_text_pdf");
    EXPECT_EQ(json.at("phase"), "repair");
    EXPECT_EQ(decodeJSON<LLMAttemptRecord>(encodeJSON(attempt)), attempt);

    // Unset optional values are left out of the JSON instead of being written as null, and reading
    // that shorter object must give back an equal record.
    LLMAttemptRecord bare;
    bare.provider = "mosswick_cloud";
    const Json bareJSON = toJSON(bare);
    for (const char* key :
         {"profileID", "scheduledAt", "httpStatus", "errorKind", "latencyMS", "usageJSON"}) {
        EXPECT_FALSE(bareJSON.contains(key)) << key;
    }
    EXPECT_EQ(jsonValue<LLMAttemptRecord>(bareJSON), bare);
}

TEST(LLMAttemptRecordTest, ReadingRules) {
    Json json = toJSON(sampleAttempt());
    // The missing key reads as no value, so a record without a response status stays readable.
    json.erase("httpStatus");
    EXPECT_EQ(jsonValue<LLMAttemptRecord>(json).httpStatus, std::nullopt);

    struct Case {
        const char* name;
        const char* key;
        Json value; // null removes the key
        bool reads;
    };
    // A missing retryable or dispatchWaitMS makes the whole record unreadable, with no default
    // filled in. The number 429 given as text is refused as well.
    const Case cases[] = {
        {"missing retryable", "retryable", nullptr, false},
        {"missing dispatch wait", "dispatchWaitMS", nullptr, false},
        {"unknown error kind", "errorKind", "rate-limited", false},
        {"unknown phase", "phase", "Repair", false},
        {"http status as text", "httpStatus", "429", false},
        {"queued status, never written by the engine", "status", "queued", true},
        {"skipped status", "status", "skipped", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from fresh JSON, so one row's change cannot affect the next.
        Json changed = toJSON(sampleAttempt());
        if (c.value.is_null()) {
            changed.erase(c.key);
        } else {
            changed[c.key] = c.value;
        }
        EXPECT_EQ(decodeJSON<LLMAttemptRecord>(changed.dump()).has_value(), c.reads);
    }
}

} // namespace
} // namespace vellicor
