#include "State/FeedbackConcern.h"

#include "Cloud/FeedbackService.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/DiagnosticTextRedaction.h"
#include "State/MessagesConcern.h"
#include "State/ShellServices.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vellicor {

namespace {

std::string feedbackVersionText(const std::string& value) {
    auto text = trimmed(value);
    return text.empty() ? std::string("development") : text;
}

std::optional<std::string> feedbackBannerText(const std::optional<std::string>& message) {
    auto text = trimmedOrNil(message);
    if (!text) {
        return std::nullopt;
    }
    return trimmedOrNil(diagnosticTextWithoutSecrets(*text));
}

} // namespace

FeedbackSubmissionPayload FeedbackConcern::feedbackSubmissionPayload(SidebarSection currentSection) const {
    const auto& draft = state().feedbackDraft;
    FeedbackSubmissionPayload payload;
    payload.category = draft.category;
    payload.title = trimmed(draft.title);
    payload.message = trimmed(draft.message);
    payload.reproductionSteps = trimmedOrNil(draft.reproductionSteps);
    payload.contact = trimmedOrNil(draft.contact);
    if (!draft.includeDiagnostics) {
        return payload;
    }

    const auto& info = context().shellServices().appInfoProvider;
    FeedbackDiagnosticPayload diagnostics;
    diagnostics.appVersion = feedbackVersionText(info.shortVersion);
    diagnostics.buildVersion = feedbackVersionText(info.buildVersion);
    diagnostics.macOSVersion = trimmed(info.operatingSystemVersion);
    const auto& workflows = context().workflowStore().state();
    if (workflows.selectedWorkflowID) {
        const auto selected = std::find_if(
            workflows.workflows.begin(), workflows.workflows.end(),
            [&](const WorkflowRecord& workflow) { return workflow.id == *workflows.selectedWorkflowID; });
        if (selected != workflows.workflows.end()) {
            diagnostics.currentWorkflowID = selected->id;
            diagnostics.currentWorkflowName = selected->name;
        }
    }
    diagnostics.currentSection = std::string(sidebarSectionTitle(currentSection));
    diagnostics.latestStatusMessage = feedbackBannerText(context().messages().currentStatusMessage());
    diagnostics.latestErrorMessage = feedbackBannerText(context().messages().currentErrorMessage());
    payload.diagnostics = std::move(diagnostics);
    return payload;
}

void FeedbackConcern::dismissFeedbackSheet() {
    update([](FeedbackState& fields) {
        fields.feedbackValidationMessage.reset();
        fields.feedbackSheetPresented = false;
    });
}

QCoro::Task<> FeedbackConcern::submitFeedback(SidebarSection currentSection) {
    if (state().isSubmittingFeedback) {
        co_return;
    }
    if (isBlank(state().feedbackDraft.title)) {
        update([](FeedbackState& fields) { fields.feedbackValidationMessage = "请填写反馈标题。"; });
        co_return;
    }
    if (isBlank(state().feedbackDraft.message)) {
        update([](FeedbackState& fields) { fields.feedbackValidationMessage = "请填写问题描述。"; });
        co_return;
    }
    const auto submitting = context().raise(*this, &FeedbackState::isSubmittingFeedback);
    const auto owner = context().messages().owner();
    auto send = [service = context().services().feedbackService,
                 payload = feedbackSubmissionPayload(currentSection)](std::stop_token stop) {
        service->submit(payload, stop);
    };
    const auto sent = co_await context().attempt(std::move(send));
    // A failure stays in the sheet, beside the form it is about.
    if (!sent) {
        update([&](FeedbackState& fields) { fields.feedbackValidationMessage = sent.failure; });
        co_return;
    }
    update([](FeedbackState& fields) {
        fields.feedbackDraft = FeedbackDraft{};
        fields.feedbackValidationMessage = std::nullopt;
        fields.feedbackSheetPresented = false;
    });
    context().messages().setStatusBannerMessage("反馈已提交，谢谢你的帮助。", owner);
    context().messages().setErrorBannerMessage(std::nullopt, owner);
}

} // namespace vellicor
