/*
 * Carries the feedback sheet's requests over to the live application model, and copies out of it
 * what the sheet shows. The model is held by a guarded pointer that turns null when the model is
 * destroyed, so each request tests it first. Edits and the cancel go through the feedback state's
 * update, while submission and folders go to the model's own services or the desktop.
 */
#include "Views/Feedback/AppModelFeedbackOperations.h"

#include "State/AppModel.h"
#include "State/DesktopServices.h"

#include <utility>

#include <QString>
#include <QUrl>

namespace vellicor {

AppModelFeedbackOperations::AppModelFeedbackOperations(AppModel& model,
                                                       std::shared_ptr<DesktopServices> desktop)
    : m_model(&model)
    , m_desktop(std::move(desktop)) {}

FeedbackSheetSnapshot AppModelFeedbackOperations::snapshot(AppModel& model) {
    const auto& feedback = model.feedback().state();
    FeedbackSheetSnapshot snapshot;
    snapshot.draft = feedback.feedbackDraft;
    snapshot.validationMessage = feedback.feedbackValidationMessage;
    snapshot.isSubmitting = feedback.isSubmittingFeedback;
    // The preview is the payload itself, secrets already cleared by the state.
    snapshot.payload = model.feedback().feedbackSubmissionPayload(model.navigation().state().selectedSection);
    return snapshot;
}

void AppModelFeedbackOperations::editDraft(const std::function<void(FeedbackDraft&)>& edit) {
    if (m_model) {
        m_model->feedback().update([&edit](FeedbackState& state) { edit(state.feedbackDraft); });
    }
}

void AppModelFeedbackOperations::submit() {
    if (m_model) {
        auto task = m_model->submitFeedback();
        // Nothing here waits for the submission; the cast marks the returned task as deliberately
        // unused.
        static_cast<void>(task);
    }
}

void AppModelFeedbackOperations::cancel() {
    if (m_model) {
        m_model->feedback().update([](FeedbackState& state) {
            state.feedbackValidationMessage.reset();
            state.feedbackSheetPresented = false;
        });
    }
}

void AppModelFeedbackOperations::openApplicationDataFolder() {
    // The desktop is a separate shared pointer that can be null on its own, so both are tested.
    if (m_model && m_desktop) {
        const auto& folder = m_model->services().paths.appSupportDirectory;
        // fromLocalFile treats the text as a path, so a space or percent sign in it is not read as
        // URL syntax.
        m_desktop->openURL(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    }
}

void AppModelFeedbackOperations::openReportsFolder() {
    if (m_model) {
        m_model->folderActions().revealReportsDirectory(OutputDirectoryTarget::pdf);
    }
}

} // namespace vellicor
