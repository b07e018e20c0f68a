#pragma once

#include "Views/Feedback/FeedbackOperations.h"
#include "Views/Feedback/FeedbackSheetPresenter.h"

#include <memory>

#include <QPointer>

namespace vellicor {

class AppModel;
class DesktopServices;

// The feedback sheet's operations on the live state: the form is the
// state's draft, the submission the state's, and the folders open in the
// file browser. Does nothing once the state is gone. Main thread only.
class AppModelFeedbackOperations final : public FeedbackOperations {
public:
    AppModelFeedbackOperations(AppModel& model, std::shared_ptr<DesktopServices> desktop);

    // What the sheet reads now, with the page shown now in the diagnostics.
    static FeedbackSheetSnapshot snapshot(AppModel& model);

    void editDraft(const std::function<void(FeedbackDraft&)>& edit) override;
    void submit() override;
    void cancel() override;
    void openApplicationDataFolder() override;
    void openReportsFolder() override;

private:
    QPointer<AppModel> m_model;
    std::shared_ptr<DesktopServices> m_desktop;
};

} // namespace vellicor
