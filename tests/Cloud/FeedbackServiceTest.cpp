/*
 * Checks what FeedbackService sends for a submission and how it reports a missing address, a
 * refusal, an unreadable receipt and text that cannot be encoded. Submissions go to the fake
 * cloud, whose record of requests shows both the body that arrived and, where input is rejected
 * early, that nothing arrived at all. Refusals and bad receipts are scripted one per call, and the
 * errors are compared whole.
 */
#include "Cloud/FeedbackService.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"

#include "FakeCloudService.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::CloudAnswer;

// Fills only the category, title and message; the three optional members stay absent, and tests
// add to a copy what they need.
FeedbackSubmissionPayload minimalPayload() {
    return {FeedbackCategory::featureRequest, "标题", "内容", std::nullopt, std::nullopt, std::nullopt};
}

class FeedbackServiceTest : public ::testing::Test {
protected:
    test::FakeCloudService m_cloud;
    // The base address is fixed at construction here, so a test that needs another one builds its
    // own service.
    FeedbackService m_service{m_cloud.httpClient(), test::FakeCloudService::baseURL};
};

TEST_F(FeedbackServiceTest, WithoutABaseAddressNothingIsSent) {
    // An absent address and one that does not parse give the same configuration error.
    for (const auto& base : {std::optional<std::string>(), std::optional<std::string>("not a url")}) {
        FeedbackService service(m_cloud.httpClient(), base);
        EXPECT_EQ(test::thrownAppError([&] { (void)service.submit(minimalPayload()); }),
                  AppError::configuration("反馈服务尚未配置。"));
    }
    EXPECT_TRUE(m_cloud.requests().empty());
}

TEST_F(FeedbackServiceTest, BodyHasExplicitKeysAndLeavesAbsentMembersOut) {
    m_cloud.serve("POST", "/v1/feedback",
                  {201, R"({"feedback_id":"fb-1","created_at":"2024-05-01T08:00:00Z"})"});
    // The three absent members must leave no key in the JSON, not even a null. The system text
    // travels under "macos_version" whatever the platform.
    FeedbackDiagnosticPayload diagnostics{"0.1.0",      "0.1.0",      "Debian GNU/Linux 12",
                                          std::nullopt, std::nullopt, "仪表盘",
                                          "已保存。",   std::nullopt};
    auto full = minimalPayload();
    full.category = FeedbackCategory::bugReport;
    full.reproductionSteps = "1. 打开";
    full.contact = "me@example.org";
    full.diagnostics = diagnostics;

    const struct {
        const char* name;
        FeedbackSubmissionPayload payload;
        Json body;
    } cases[] = {
        {"minimal", minimalPayload(),
         Json{{"category", "feature_request"}, {"title", "标题"}, {"message", "内容"}}},
        {"everything", full,
         Json{{"category", "bug_report"},
              {"title", "标题"},
              {"message", "内容"},
              {"reproduction_steps", "1. 打开"},
              {"contact", "me@example.org"},
              {"diagnostics",
               {{"app_version", "0.1.0"},
                {"build_version", "0.1.0"},
                {"macos_version", "Debian GNU/Linux 12"},
                {"current_section", "仪表盘"},
                {"latest_status_message", "已保存。"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_service.submit(c.payload), (FeedbackSubmissionResponse{"fb-1", "2024-05-01T08:00:00Z"}));
        const auto request = m_cloud.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/feedback");
        // Compares parsed values, so key order and spacing do not matter, but an additional key,
        // even with a null value, would fail.
        EXPECT_EQ(parseJSON(request.body), c.body);
        EXPECT_EQ(request.headers.find("Content-Type")->second, "application/json");
        // Feedback goes out without any sign-in or device header, so it does not depend on a
        // session.
        for (const char* header : {"Authorization", "X-Mosswick-Device-ID", "X-Mosswick-App-Version"}) {
            EXPECT_EQ(request.headers.count(header), 0u) << header;
        }
        // The body reads back as the payload.
        EXPECT_EQ(decodeJSON<FeedbackSubmissionPayload>(request.body), c.payload);
    }
}

// The detail after the status is the trimmed "message" if that is text and not blank, else the
// trimmed body, else a fixed phrase when the body is blank or not UTF-8. So {"message":"  "} shows
// the whole JSON, while "  Bad Gateway\n" with 502 shows "Bad Gateway".
TEST_F(FeedbackServiceTest, FailureDetails) {
    const struct {
        const char* name;
        CloudAnswer answer;
        std::string message;
    } cases[] = {
        {"message trimmed", {500, R"({"message":"  服务繁忙 \n"})"}, "反馈提交失败（500）：服务繁忙"},
        {"plain text body", {502, "  Bad Gateway\n", "text/plain"}, "反馈提交失败（502）：Bad Gateway"},
        {"empty body", {400, ""}, "反馈提交失败（400）：请求未成功。"},
        {"white space only", {400, " \n\t "}, "反馈提交失败（400）：请求未成功。"},
        {"not UTF-8", {400, "\xff\xfe", "text/plain"}, "反馈提交失败（400）：请求未成功。"},
        {"blank message gives the whole body",
         {400, R"({"message":"  "})"},
         R"(反馈提交失败（400）：{"message":"  "})"},
        {"message not text gives the whole body",
         {422, R"({"message":3})"},
         R"(反馈提交失败（422）：{"message":3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued anew for each case, because one submission uses the answer up.
        m_cloud.script("POST", "/v1/feedback", c.answer);
        EXPECT_EQ(test::thrownAppError([&] { (void)m_service.submit(minimalPayload()); }),
                  AppError::network(c.message));
    }
}

// The status is a success in each case, yet without a proper receipt the submission counts as
// failed. Both keys are required, in snake case and as text: the camel case spelling and a numeric
// identifier are rejected alike.
TEST_F(FeedbackServiceTest, UnreadableReceipts) {
    const CloudAnswer answers[] = {
        {200, R"({"feedback_id":"fb-1"})"},
        {200, ""},
        {201, R"({"feedbackId":"fb-1","createdAt":"t"})"},
        {200, R"({"feedback_id":1,"created_at":"t"})"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.body);
        m_cloud.script("POST", "/v1/feedback", answer);
        EXPECT_EQ(test::thrownAppError([&] { (void)m_service.submit(minimalPayload()); }),
                  AppError::network("反馈服务返回了无法识别的响应。"));
    }
}

TEST_F(FeedbackServiceTest, TextThatIsNotUTF8IsNeverSent) {
    auto payload = minimalPayload();
    // The byte C3 opens a two-byte UTF-8 sequence that never ends, so the title cannot be written
    // as JSON.
    payload.title = "bad \xc3";
    EXPECT_TRUE(test::thrownError<AppError>([&] { (void)m_service.submit(payload); }));
    // The error must come before the request, so the fake has recorded nothing.
    EXPECT_TRUE(m_cloud.requests().empty());
}

TEST(FeedbackCategoryTest, TextsInOfferOrder) {
    // The order is part of the contract, so a new or moved category has to be changed here too.
    EXPECT_EQ(enumAllCases<FeedbackCategory>(),
              (std::vector<FeedbackCategory>{FeedbackCategory::bugReport, FeedbackCategory::featureRequest,
                                             FeedbackCategory::generalFeedback}));
    EXPECT_EQ(enumText(FeedbackCategory::generalFeedback), "general_feedback");
}

} // namespace
} // namespace vellicor
