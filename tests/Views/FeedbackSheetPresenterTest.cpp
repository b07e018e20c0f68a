/*
 * Checks how a FeedbackState and a FeedbackSubmissionPayload become the view data of the feedback
 * sheet, with no widget involved. The first test covers the diagnostic rows alone, the second the
 * form while idle and while submitting, the third the validation line. The first two start from
 * the same sample diagnostics, which leave workflow, status and error unset, so the row counts
 * they expect follow from that helper.
 */
#include "Views/Feedback/FeedbackSheetPresenter.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Leaves the workflow, the latest status and the latest error unset. Filling one in here would
// change the four-row results the tests count on.
FeedbackDiagnosticPayload sampleDiagnostics() {
    FeedbackDiagnosticPayload diagnostics;
    diagnostics.appVersion = "0.1.0";
    diagnostics.buildVersion = "7";
    diagnostics.macOSVersion = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
    diagnostics.currentSection = "云端服务";
    return diagnostics;
}

// Reduces rows to their titles, so one comparison pins both the order and the number of rows.
std::vector<QString> titles(const std::vector<FeedbackDiagnosticRow>& rows) {
    std::vector<QString> result;
    for (const auto& row : rows) {
        result.push_back(row.title);
    }
    return result;
}

TEST(FeedbackSheetPresenterTest, ThePreviewListsWhatIsSent) {
    auto diagnostics = sampleDiagnostics();
    auto rows = FeedbackSheetPresenter::diagnosticRows(diagnostics);
    EXPECT_EQ(titles(rows), (std::vector<QString>{QStringLiteral("版本"), QStringLiteral("系统版本"),
                                                  QStringLiteral("当前页面"), QStringLiteral("当前工作流")}));
    // Version and build share one row: "0.1.0" and "7" become "0.1.0 (7)".
    EXPECT_EQ(rows[0].value, QStringLiteral("0.1.0 (7)"));
    EXPECT_EQ(rows[1].value, QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0"));
    EXPECT_EQ(rows[2].value, QStringLiteral("云端服务"));
    // Without a workflow the row stays and fills in both name and ID with fixed words, whereas an
    // unset status or error gets no row at all.
    EXPECT_EQ(rows[3].value, QStringLiteral("未选择 (无)"));

    diagnostics.currentWorkflowID = "wf-a";
    diagnostics.currentWorkflowName = "神经科学";
    diagnostics.latestStatusMessage = "已抓取 3 篇论文。";
    diagnostics.latestErrorMessage = "Notion 请求失败：[已隐藏]";
    rows = FeedbackSheetPresenter::diagnosticRows(diagnostics);
    // The four fixed rows plus status and error make six. The check must stop the test on failure,
    // because rows 4 and 5 are indexed below.
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[3].value, QStringLiteral("神经科学 (wf-a)"));
    EXPECT_EQ(rows[4],
              (FeedbackDiagnosticRow{QStringLiteral("最近状态"), QStringLiteral("已抓取 3 篇论文。")}));
    EXPECT_EQ(rows[5], (FeedbackDiagnosticRow{QStringLiteral("最近错误"),
                                              QStringLiteral("Notion 请求失败：[已隐藏]")}));
}

TEST(FeedbackSheetPresenterTest, PresentsTheFormAsTyped) {
    FeedbackState feedback;
    feedback.feedbackDraft.category = FeedbackCategory::featureRequest;
    // The outer spaces have to reach the view unchanged, because trimming them would alter what
    // the user is typing.
    feedback.feedbackDraft.title = "  标题  ";
    feedback.feedbackDraft.message = " \n ";
    feedback.feedbackDraft.reproductionSteps = "打开主窗口";
    FeedbackSubmissionPayload payload;
    payload.diagnostics = sampleDiagnostics();
    auto view = FeedbackSheetPresenter::present(feedback, payload);
    ASSERT_EQ(view.categories.size(), 3);
    EXPECT_EQ(view.categories[0].title, QStringLiteral("问题反馈"));
    EXPECT_EQ(view.categories[1].title, QStringLiteral("功能建议"));
    EXPECT_EQ(view.categories[2].title, QStringLiteral("一般反馈"));
    EXPECT_EQ(view.category, QStringLiteral("feature_request"));
    EXPECT_EQ(FeedbackSheetPresenter::categoryFromValue(view.category), FeedbackCategory::featureRequest);
    // An unknown value gives no category instead of falling back to one of the three.
    EXPECT_EQ(FeedbackSheetPresenter::categoryFromValue(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(view.title, QStringLiteral("  标题  "));
    // A description of blanks still shows its prompt behind the text.
    EXPECT_TRUE(view.messagePromptVisible);
    EXPECT_FALSE(view.reproductionStepsPromptVisible);
    ASSERT_TRUE(view.diagnostics);
    EXPECT_EQ(view.diagnostics->size(), 4U);
    EXPECT_EQ(view.submitTitle, QStringLiteral("提交反馈"));
    // The button is enabled although the message is blank, so the presenter does not judge the
    // draft; the submitting flag set below is what disables it.
    EXPECT_TRUE(view.submitEnabled);

    feedback.feedbackDraft.includeDiagnostics = false;
    // With no diagnostics in the payload the view holds nullopt, not an empty list of rows.
    payload.diagnostics.reset();
    feedback.isSubmittingFeedback = true;
    view = FeedbackSheetPresenter::present(feedback, payload);
    EXPECT_FALSE(view.includeDiagnostics);
    EXPECT_EQ(view.diagnostics, std::nullopt);
    EXPECT_EQ(view.submitTitle, QStringLiteral("提交中..."));
    EXPECT_FALSE(view.submitEnabled);
}

TEST(FeedbackSheetPresenterTest, TheRefusalLineShowsOnlyAMessageWithText) {
    struct Row {
        const char* name;
        std::optional<std::string> message;
        std::optional<QString> shown;
    };
    const std::array rows{
        Row{"none", std::nullopt, std::nullopt},
        Row{"empty", std::string(), std::nullopt},
        Row{"blanks and line breaks", std::string(" \n\t "), std::nullopt},
        Row{"a refusal", std::string("请填写反馈标题。"), QStringLiteral("请填写反馈标题。")},
        Row{"a failure with its spaces", std::string(" 反馈服务尚未配置。"),
            QStringLiteral(" 反馈服务尚未配置。")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FeedbackState feedback;
        feedback.feedbackValidationMessage = row.message;
        EXPECT_EQ(FeedbackSheetPresenter::present(feedback, {}).validationMessage, row.shown);
    }
}

} // namespace
} // namespace vellicor
