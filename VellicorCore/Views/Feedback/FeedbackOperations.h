#pragma once

#include "State/FeedbackState.h"

#include <functional>

namespace vellicor {

// What the feedback sheet asks of the state and the desktop. Each call
// returns at once; outcomes reach the sheet as the state's feedback fields.
// Tests answer with a recording fake. Main thread only.
class FeedbackOperations {
public:
    virtual ~FeedbackOperations() = default;

    // Changes the form in place, as typed: nothing is trimmed or checked.
    virtual void editDraft(const std::function<void(FeedbackDraft&)>& edit) = 0;
    // Starts a submission (the state checks the form and ignores a second one).
    virtual void submit() = 0;
    // Clears the refusal and closes the sheet; the form stays as it is.
    virtual void cancel() = 0;
    virtual void openApplicationDataFolder() = 0;
    // The PDF folder as entered, else the default report folder.
    virtual void openReportsFolder() = 0;
};

} // namespace vellicor
