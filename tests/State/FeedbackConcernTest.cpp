/*
 * Checks how the feedback form is validated, sent and reset, by driving a whole AppModel against a
 * local HTTP server. A test queues the server's answers, fills the draft in the model's state,
 * submits and waits for the task, then looks at both the requests received and the state left
 * behind. The queue of answers is shared with the server's handler under a mutex. An answer has to
 * be queued before the submit that is meant to receive it.
 */
#include "State/FeedbackConcern.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Platform/Json.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace vellicor {
namespace {

using test::AppModelTest;

// The answer the tests queue for a successful submission. The id is a string here; a row further
// down shows that a numeric one is not accepted as a receipt.
constexpr const char* feedbackReceipt = R"({"feedback_id":"fb-1","created_at":"2026-01-15T08:00:00Z"})";

class FeedbackConcernTest : public AppModelTest {
protected:
    // httplib runs handlers on the server's own threads, so the handler and serveFeedback both
    // take m_answersMutex.
    FeedbackConcernTest() {
        // The feedback service answers each submission with the next queued answer.
        m_server.server().Post("/cloud/v1/feedback", [this](const httplib::Request&,
                                                            httplib::Response& response) {
            const std::lock_guard lock(m_answersMutex);
            // With nothing queued the answer is a 500 with an empty body, so a submission the test
            // did not plan for ends as a failed one.
            const auto answer = m_answers.empty() ? std::pair<int, std::string>{500, ""} : m_answers.front();
            if (!m_answers.empty()) {
                m_answers.pop_front();
            }
            response.status = answer.first;
            response.set_content(answer.second, "application/json");
        });
    }

    // Answers are handed out in the order they were queued, one for each request.
    void serveFeedback(int status, std::string body) {
        const std::lock_guard lock(m_answersMutex);
        m_answers.emplace_back(status, std::move(body));
    }

    std::vector<test::RecordedRequest> feedbackRequests() const {
        std::vector<test::RecordedRequest> sent;
        for (auto& request : m_server.requests()) {
            // Selecting by path keeps other requests to the same server out of the counts the
            // tests make.
            if (request.path == "/cloud/v1/feedback") {
                sent.push_back(std::move(request));
            }
        }
        return sent;
    }

    // Category, contact and the diagnostics switch keep their present values. The sheet is marked
    // open so that a test can see whether the submit closed it.
    static void fillDraft(AppModel& model, std::string title, std::string message) {
        model.feedback().update([&](FeedbackState& fields) {
            fields.feedbackDraft.title = std::move(title);
            fields.feedbackDraft.message = std::move(message);
            fields.feedbackSheetPresented = true;
        });
    }

    // Gives the diagnostics a workflow id and name to report.
    static void selectWorkflow(AppModel& model) {
        WorkflowRecord workflow;
        workflow.id = "wf-a";
        workflow.name = "神经科学";
        model.workflowStore().update([&](WorkflowStoreState& fields) {
            fields.workflows = {workflow};
            fields.selectedWorkflowID = workflow.id;
        });
    }

    std::mutex m_answersMutex;
    std::deque<std::pair<int, std::string>> m_answers; // guarded by m_answersMutex
};

TEST_F(FeedbackConcernTest, ABlankTitleOrMessageIsRefusedWithoutSending) {
    struct Row {
        const char* title;
        const char* message;
        const char* refusal;
    };
    // The title is checked first: with both texts empty the refusal names the title. The
    // ideographic space U+3000 counts as blank, just like tabs and line breaks.
    const std::array rows{
        Row{"  ", "x", "请填写反馈标题。"},       Row{"", "", "请填写反馈标题。"},
        Row{"\u3000\n", "x", "请填写反馈标题。"}, Row{"x", "\n\n", "请填写问题描述。"},
        Row{"x", "\t \r\n", "请填写问题描述。"},
    };
    const auto model = makeModel();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.title) + "|" + row.message);
        fillDraft(*model, row.title, row.message);
        test::awaitTask(model->submitFeedback());
        EXPECT_EQ(model->feedback().state().feedbackValidationMessage, row.refusal);
        EXPECT_FALSE(model->feedback().state().isSubmittingFeedback);
        EXPECT_TRUE(model->feedback().state().feedbackSheetPresented);
    }
    // Asked once after all rows, so a request sent by any one of them fails the test.
    EXPECT_TRUE(feedbackRequests().empty());
}

TEST_F(FeedbackConcernTest, DismissingClearsTheRefusalAndClosesTheSheetKeepingTheForm) {
    const auto model = makeModel();
    // The message is filled in and only the title is blank, which is enough to get a refusal to
    // dismiss.
    fillDraft(*model, "  ", "崩溃");
    test::awaitTask(model->submitFeedback());
    ASSERT_TRUE(model->feedback().state().feedbackValidationMessage);
    model->feedback().dismissFeedbackSheet();
    const auto& feedback = model->feedback().state();
    EXPECT_EQ(feedback.feedbackValidationMessage, std::nullopt);
    EXPECT_FALSE(feedback.feedbackSheetPresented);
    EXPECT_EQ(feedback.feedbackDraft.title, "  ");
    EXPECT_EQ(feedback.feedbackDraft.message, "崩溃");
}

TEST_F(FeedbackConcernTest, ASentFormCarriesTrimmedTextsAndCleanDiagnosticsThenResets) {
    serveFeedback(201, feedbackReceipt);
    const auto model = makeModel();
    selectWorkflow(*model);
    model->navigation().update(
        [](NavigationState& fields) { fields.selectedSection = SidebarSection::research; });
    // Each banner carries a credential in another shape, a bearer token and a query parameter.
    // Only the value is to be replaced: the text before it and the "&x=1" after it must survive.
    model->messages().setStatusBannerMessage("已连接，Authorization: Bearer abc.def-123");
    model->messages().setErrorBannerMessage(
        "请求失败：https://api.example.com/v1?api_key=sk-live-0123456789abcdef&x=1");
    model->feedback().update([](FeedbackState& fields) {
        // The values stand in member order: category, title, message, reproduction steps, contact,
        // diagnostics switch. The padding shows the trimming, and the blank steps show that an
        // empty optional text is left out.
        fields.feedbackDraft = {
            FeedbackCategory::featureRequest, " 标题 \n", "\n内容 ", "  ", " me@example.org ", true};
        fields.feedbackSheetPresented = true;
        // A leftover message is planted to prove that a successful send clears it.
        fields.feedbackValidationMessage = "旧的提示";
    });

    // Has to be taken before the submit, which on success empties the draft and replaces the
    // status message the diagnostics quote.
    const auto preview = model->feedback().feedbackSubmissionPayload(SidebarSection::research);
    test::awaitTask(model->submitFeedback());

    const auto sent = feedbackRequests();
    ASSERT_EQ(sent.size(), 1u);
    const auto body = parseJSON(sent[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, Json(preview)) << "the sheet's preview is what was sent";
    EXPECT_EQ((*body)["category"], "feature_request");
    EXPECT_EQ((*body)["title"], "标题");
    EXPECT_EQ((*body)["message"], "内容");
    EXPECT_FALSE(body->contains("reproduction_steps"));
    EXPECT_EQ((*body)["contact"], "me@example.org");
    const Json expectedDiagnostics{
        {"app_version", "0.1.0"},
        {"build_version", "7"},
        {"macos_version", "Linux"},
        {"current_workflow_id", "wf-a"},
        {"current_workflow_name", "神经科学"},
        {"current_section", "报告定制"},
        {"latest_status_message", "已连接，Authorization: Bearer [已隐去]"},
        {"latest_error_message", "请求失败：https://api.example.com/v1?api_key=[已隐去]&x=1"},
    };
    // The whole object is compared, so a diagnostic field added later fails here until it is
    // listed above.
    EXPECT_EQ((*body)["diagnostics"], expectedDiagnostics);
    // The raw body is searched, so a credential that slipped into some other field would be found
    // as well.
    EXPECT_EQ(sent[0].body.find("abc.def-123"), std::string::npos);
    EXPECT_EQ(sent[0].body.find("sk-live"), std::string::npos);

    const auto& state = model->feedback().state();
    EXPECT_EQ(state.feedbackDraft, FeedbackDraft{});
    EXPECT_EQ(state.feedbackValidationMessage, std::nullopt);
    EXPECT_FALSE(state.feedbackSheetPresented);
    EXPECT_FALSE(state.isSubmittingFeedback);
    EXPECT_EQ(model->messages().currentStatusMessage(), "反馈已提交，谢谢你的帮助。");
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
}

TEST_F(FeedbackConcernTest, WithoutDiagnosticsOrSelectionOnlyWhatIsThereIsSent) {
    const auto model = makeModel();
    model->messages().setStatusBannerMessage("全局状态");
    fillDraft(*model, "t", "m");

    // Without a selection the workflow id and name are absent, yet section and status are still
    // reported. No error banner was set, so that field is absent too.
    const auto withoutSelection = model->feedback().feedbackSubmissionPayload(SidebarSection::dashboard);
    ASSERT_TRUE(withoutSelection.diagnostics);
    EXPECT_EQ(withoutSelection.diagnostics->currentWorkflowID, std::nullopt);
    EXPECT_EQ(withoutSelection.diagnostics->currentWorkflowName, std::nullopt);
    EXPECT_EQ(withoutSelection.diagnostics->currentSection, "仪表盘");
    EXPECT_EQ(withoutSelection.diagnostics->latestStatusMessage, "全局状态");
    EXPECT_EQ(withoutSelection.diagnostics->latestErrorMessage, std::nullopt);

    model->feedback().update([](FeedbackState& fields) {
        // Until here the draft had its default, under which diagnostics were included, as the
        // assertions above show.
        fields.feedbackDraft.includeDiagnostics = false;
        fields.feedbackDraft.contact = " \n";
    });
    serveFeedback(201, feedbackReceipt);
    test::awaitTask(model->submitFeedback());
    const auto sent = feedbackRequests();
    ASSERT_EQ(sent.size(), 1u);
    // Comparing the complete body proves that neither a "contact" nor a "diagnostics" key is sent,
    // not even with an empty value.
    EXPECT_EQ(parseJSON(sent[0].body), Json({{"category", "bug_report"}, {"title", "t"}, {"message", "m"}}));
}

TEST_F(FeedbackConcernTest, AFailedSendKeepsTheFormAndSaysWhy) {
    struct Row {
        const char* name;
        bool withCloudService;
        int status;
        const char* body;
        const char* message;
    };
    // The first row sends nothing, so its status and body go unused. A 403 quotes the server's own
    // message, whereas 200 and 201 pass as statuses and fail on the body: one has a numeric id and
    // no creation time, the other is not JSON.
    const std::array rows{
        Row{"no service", false, 0, "", "反馈服务尚未配置。"},
        Row{"refused", true, 403, R"({"message":"禁止"})", "反馈提交失败（403）：禁止"},
        Row{"no receipt", true, 200, R"({"feedback_id":7})", "反馈服务返回了无法识别的响应。"},
        Row{"not JSON", true, 201, "\xff\xfe{", "反馈服务返回了无法识别的响应。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.withCloudService) {
            serveFeedback(row.status, row.body);
        }
        // Each row gets a fresh model but the same server queue. That works because each row with
        // a service uses up the one answer it queued.
        const auto model = makeModel(test::stateTestLibrary(1), row.withCloudService);
        fillDraft(*model, "标题", "内容");
        test::awaitTask(model->submitFeedback());
        const auto& state = model->feedback().state();
        EXPECT_EQ(state.feedbackValidationMessage, row.message);
        EXPECT_EQ(state.feedbackDraft.title, "标题");
        EXPECT_TRUE(state.feedbackSheetPresented);
        EXPECT_FALSE(state.isSubmittingFeedback);
        // The reason is shown in the sheet alone; the banners stay empty.
        EXPECT_EQ(model->messages().currentStatusMessage(), std::nullopt);
        EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    }
}

TEST_F(FeedbackConcernTest, ASecondSendWhileTheFirstRunsIsIgnored) {
    serveFeedback(201, feedbackReceipt);
    const auto model = makeModel();
    fillDraft(*model, "标题", "内容");
    // The first send is held until the second has come; left free it may
    // end before.
    test::WorkerGate gate(*model);
    auto first = model->submitFeedback();
    // The flag is set before submitFeedback returns, while the worker is still held, and so the
    // second submit can already see it.
    EXPECT_TRUE(model->feedback().state().isSubmittingFeedback);
    auto second = model->submitFeedback();
    // The ignored submit hands back a finished task although the gate is closed, so it did not
    // wait for a worker.
    EXPECT_TRUE(second.isReady());
    // Must come before the wait below, since the first send cannot finish behind a closed gate.
    gate.open();
    test::awaitTask(std::move(first));
    EXPECT_EQ(feedbackRequests().size(), 1u);
    EXPECT_FALSE(model->feedback().state().isSubmittingFeedback);
}

} // namespace
} // namespace vellicor
