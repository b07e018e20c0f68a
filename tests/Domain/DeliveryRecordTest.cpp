/*
 * Checks the stored forms of a delivery: its status texts, the outcome JSON, the record JSON, and
 * the equality of a retry task. Outcomes and records are written to JSON and read back, and broken
 * input is fed in to show what each reader refuses. The record tests start from one failed
 * delivery, which each test edits or compares. Two ways of reading appear: decodeJSON gives
 * nullopt for bad input, while jsonValue throws JSONDecodeError.
 */
#include "Domain/DeliveryRecord.h"
#include "Domain/DeliveryOutcome.h"
#include "Domain/DeliveryRetryTask.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

// Builds a finished delivery whose end time, detail text and error message are all filled, so a
// round trip has to carry them. The strict reading test also uses it as valid input that it then
// breaks in one place.
DeliveryRecord failedDelivery() {
    DeliveryRecord delivery;
    delivery.id = 21;
    delivery.reportId = 4;
    delivery.outputKind = OutputKind::notion;
    delivery.startedAt = parseTimestamp("2024-05-01T08:30:15.123Z").value();
    delivery.finishedAt = parseTimestamp("2024-05-01T08:30:16.000Z").value();
    delivery.status = DeliveryStatus::failed;
    delivery.detailJSON = R"({"detail":"HTTP 401","kind":"notion","status":"failed"})";
    delivery.errorMessage = "HTTP 401";
    return delivery;
}

TEST(DeliveryRecordTest, StatusTexts) {
    EXPECT_EQ(enumAllCases<DeliveryStatus>(),
              (std::vector{DeliveryStatus::running, DeliveryStatus::succeeded, DeliveryStatus::failed}));
    EXPECT_EQ(enumFromText<DeliveryStatus>("succeeded"), DeliveryStatus::succeeded);
    // The match is exact: a capital letter, a trailing space or a similar word gives nullopt
    // instead of the nearest status.
    for (const char* text : {"Succeeded", "succeeded ", "success"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(enumFromText<DeliveryStatus>(text), std::nullopt);
    }
}

TEST(DeliveryRecordTest, OutcomeReading) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<DeliveryOutcome> expected;
    };
    const Case cases[] = {
        {"kind and status only", R"({"kind":"pdf","status":"succeeded"})",
         DeliveryOutcome{OutputKind::pdf, DeliveryStatus::succeeded, std::nullopt, std::nullopt}},
        {"running reads although never written", R"({"kind":"printer","status":"running"})",
         DeliveryOutcome{OutputKind::printer, DeliveryStatus::running, std::nullopt, std::nullopt}},
        {"null detail", R"({"kind":"markdown","status":"failed","detail":null})",
         DeliveryOutcome{OutputKind::markdown, DeliveryStatus::failed, std::nullopt, std::nullopt}},
        {"unknown kind", R"({"kind":"email","status":"failed"})", std::nullopt},
        {"missing kind", R"({"status":"failed"})", std::nullopt},
        {"missing status", R"({"kind":"pdf"})", std::nullopt},
        {"unknown status", R"({"kind":"pdf","status":"ok"})", std::nullopt},
        {"not JSON", "pdf", std::nullopt},
    };
    // A detail of null reads the same as a missing one. Kind and status have no fallback, so a
    // missing or unknown text for either makes the whole outcome unreadable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeJSON<DeliveryOutcome>(c.text), c.expected);
    }
}

TEST(DeliveryRecordTest, OutcomeWriting) {
    const DeliveryOutcome pdf{OutputKind::pdf, DeliveryStatus::succeeded, "/r/a.pdf", "/r/a.pdf"};
    // The exact text matters here: keys come out in alphabetical order and each slash is escaped
    // as \/, so /r/a.pdf becomes \/r\/a.pdf.
    EXPECT_EQ(encodeJSON(pdf),
              R"({"detail":"\/r\/a.pdf","kind":"pdf","pdfPath":"\/r\/a.pdf","status":"succeeded"})");
    EXPECT_EQ(decodeJSON<DeliveryOutcome>(encodeJSON(pdf)), pdf);
    const DeliveryOutcome disabled{OutputKind::notion, DeliveryStatus::failed, "输出方式未启用。",
                                   std::nullopt};
    EXPECT_EQ(encodeJSON(disabled), R"({"detail":"输出方式未启用。","kind":"notion","status":"failed"})");
    EXPECT_EQ(decodeJSON<DeliveryOutcome>(encodeJSON(disabled)), disabled);
}

TEST(DeliveryRecordTest, RecordJSONRoundTrip) {
    const auto delivery = failedDelivery();
    const Json json = toJSON(delivery);
    // The key is spelled reportId, with a small d. Changing the spelling would make stored records
    // unreadable, as the strict reading test shows.
    EXPECT_EQ(json.at("reportId"), 4);
    EXPECT_FALSE(json.contains("reportID"));
    EXPECT_EQ(json.at("outputKind"), "notion");
    EXPECT_EQ(decodeJSON<DeliveryRecord>(encodeJSON(delivery)), delivery);

    // No status is set on this record, so the check for "running" below also pins the default
    // status.
    DeliveryRecord running;
    running.id = 22;
    running.reportId = 4;
    running.outputKind = OutputKind::printer;
    const Json runningJSON = toJSON(running);
    for (const char* key : {"finishedAt", "detailJSON", "errorMessage"}) {
        EXPECT_FALSE(runningJSON.contains(key)) << key;
    }
    EXPECT_EQ(runningJSON.at("status"), "running");
    EXPECT_EQ(jsonValue<DeliveryRecord>(runningJSON), running);
}

TEST(DeliveryRecordTest, RecordStrictReading) {
    struct Case {
        const char* name;
        // Damages an otherwise valid record JSON in place.
        std::function<void(Json&)> change;
    };
    const Case cases[] = {
        {"reportID instead of reportId",
         [](Json& j) {
             // The value is copied before the old key is erased, so the number is still there
             // under the other spelling and only the key name can cause the failure.
             j["reportID"] = j["reportId"];
             j.erase("reportId");
         }},
        {"unknown output kind", [](Json& j) { j["outputKind"] = "PDF"; }},
        {"unknown status", [](Json& j) { j["status"] = "cancelled"; }},
        {"missing startedAt", [](Json& j) { j.erase("startedAt"); }},
        {"missing status", [](Json& j) { j.erase("status"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh JSON, so the damage of one case can't hide what the next one
        // tests.
        Json json = toJSON(failedDelivery());
        c.change(json);
        EXPECT_THROW(jsonValue<DeliveryRecord>(json), JSONDecodeError);
    }
}

TEST(DeliveryRecordTest, RetryTaskComparesListsInOrder) {
    DeliveryRetryTask task;
    task.report.id = 4;
    task.paperIDs = {3, 7};
    task.failedKinds = {OutputKind::markdown, OutputKind::notion};
    auto other = task;
    EXPECT_EQ(other, task);
    // The same two kinds in another order make the tasks unequal, because the lists compare
    // element by element.
    std::swap(other.failedKinds[0], other.failedKinds[1]);
    EXPECT_NE(other, task);
    // Starting again from the original undoes the swap, so the title is the only difference left.
    other = task;
    other.report.title = "changed";
    EXPECT_NE(other, task);
}

} // namespace
} // namespace vellicor
