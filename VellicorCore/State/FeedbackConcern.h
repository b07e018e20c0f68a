#pragma once

#include "Cloud/FeedbackSubmissionPayload.h"
#include "Domain/SidebarSection.h"
#include "State/FeedbackState.h"
#include "State/ModelConcern.h"

#include <qcoro/qcorotask.h>

namespace vellicor {

// The feedback form.
class FeedbackConcern final : public ModelConcern<FeedbackState> {
public:
    using ModelConcern::ModelConcern;

    // Opens the feedback sheet with no message left from before.
    void openFeedbackSheet() {
        update([](FeedbackState& state) {
            state.feedbackValidationMessage.reset();
            state.feedbackSheetPresented = true;
        });
    }

    // Checks the form ("请填写反馈标题。", "请填写问题描述。" in
    // feedbackValidationMessage, nothing sent), then sends what
    // feedbackSubmissionPayload gives now. Success empties the form, closes
    // the sheet and thanks the user in a status message; a failure puts the
    // sender's description in feedbackValidationMessage and keeps the form.
    // Does nothing while a submission runs. Never throws; main thread.
    QCoro::Task<> submitFeedback(SidebarSection currentSection);

    // Exactly what submitFeedback would send now (the sheet shows it): the
    // form's texts trimmed, blank optional ones left out, and the diagnostics
    // when the form includes them. Their banner messages are cleared of
    // credentials (diagnosticTextWithoutSecrets). Main thread.
    FeedbackSubmissionPayload feedbackSubmissionPayload(SidebarSection currentSection) const;

    // The sheet's cancel: clears the refusal and closes the sheet; the form
    // stays as it is for the next opening.
    void dismissFeedbackSheet();
};

} // namespace vellicor
