/*
 * Turns the feedback state and a submission payload into the plain presentation that the feedback
 * sheet draws. A category goes to the picker as a text value with a title, and the picker's value
 * is turned back into the enum by the reverse lookup. Nothing is stored between calls, so a result
 * follows from the arguments alone.
 */
#include "Views/Feedback/FeedbackSheetPresenter.h"

#include "Platform/EnumText.h"
#include "Platform/UnicodeText.h"
#include "Shell/ViewText.h"

#include <array>

namespace vellicor {

namespace {

// Gives the order of the picker's choices and is also the list searched by `categoryFromValue`: a
// category missing here could be neither offered nor recognised.
constexpr std::array feedbackCategories{FeedbackCategory::bugReport, FeedbackCategory::featureRequest,
                                        FeedbackCategory::generalFeedback};

} // namespace

QString FeedbackSheetPresenter::categoryTitle(FeedbackCategory category) {
    switch (category) {
    case FeedbackCategory::bugReport:
        return QStringLiteral("问题反馈");
    case FeedbackCategory::featureRequest:
        return QStringLiteral("功能建议");
    case FeedbackCategory::generalFeedback:
        return QStringLiteral("一般反馈");
    }
    // Only a value outside the cases above gets here. Without a default case, compilers can warn
    // when an enumerator is added and not handled.
    return {};
}

QString FeedbackSheetPresenter::categoryValue(FeedbackCategory category) {
    return viewText(enumText(category));
}

// Compares with the same `categoryValue` that fills the picker, so both directions agree. Unknown
// text gives nullopt.
std::optional<FeedbackCategory> FeedbackSheetPresenter::categoryFromValue(const QString& value) {
    for (const auto category : feedbackCategories) {
        if (categoryValue(category) == value) {
            return category;
        }
    }
    return std::nullopt;
}

std::vector<FeedbackDiagnosticRow>
FeedbackSheetPresenter::diagnosticRows(const FeedbackDiagnosticPayload& diagnostics) {
    std::vector<FeedbackDiagnosticRow> rows;
    rows.push_back(
        {QStringLiteral("版本"), viewText(diagnostics.appVersion + " (" + diagnostics.buildVersion + ")")});
    // The running system's description; the payload keeps the service's historical key.
    rows.push_back({QStringLiteral("系统版本"), viewText(diagnostics.macOSVersion)});
    rows.push_back({QStringLiteral("当前页面"), viewText(diagnostics.currentSection)});
    // Name and ID fall back separately; with neither set the row reads "未选择 (无)".
    rows.push_back(
        {QStringLiteral("当前工作流"), viewText(diagnostics.currentWorkflowName.value_or("未选择") + " (" +
                                                diagnostics.currentWorkflowID.value_or("无") + ")")});
    // The status and error rows exist only with a message, so a list has four to six rows.
    if (diagnostics.latestStatusMessage) {
        rows.push_back({QStringLiteral("最近状态"), viewText(*diagnostics.latestStatusMessage)});
    }
    if (diagnostics.latestErrorMessage) {
        rows.push_back({QStringLiteral("最近错误"), viewText(*diagnostics.latestErrorMessage)});
    }
    return rows;
}

FeedbackSheetPresentation FeedbackSheetPresenter::present(const FeedbackState& feedback,
                                                          const FeedbackSubmissionPayload& payload) {
    const auto& draft = feedback.feedbackDraft;
    FeedbackSheetPresentation view;
    for (const auto category : feedbackCategories) {
        view.categories.append(WorkspaceChoice{categoryValue(category), categoryTitle(category)});
    }
    view.category = categoryValue(draft.category);
    view.title = viewText(draft.title);
    view.message = viewText(draft.message);
    view.reproductionSteps = viewText(draft.reproductionSteps);
    view.contact = viewText(draft.contact);
    view.messagePromptVisible = isBlank(draft.message);
    view.reproductionStepsPromptVisible = isBlank(draft.reproductionSteps);
    view.includeDiagnostics = draft.includeDiagnostics;
    // Without both the switch and the payload's diagnostics, the rows stay unset and the sheet
    // hides the preview.
    if (draft.includeDiagnostics && payload.diagnostics) {
        view.diagnostics = diagnosticRows(*payload.diagnostics);
    }
    // A blank refusal counts as none, so the sheet shows no empty line for it.
    if (feedback.feedbackValidationMessage && !isBlank(*feedback.feedbackValidationMessage)) {
        view.validationMessage = viewText(*feedback.feedbackValidationMessage);
    }
    view.submitTitle =
        feedback.isSubmittingFeedback ? QStringLiteral("提交中...") : QStringLiteral("提交反馈");
    view.submitEnabled = !feedback.isSubmittingFeedback;
    return view;
}

} // namespace vellicor
