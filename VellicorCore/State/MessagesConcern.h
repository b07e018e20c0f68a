#pragma once

#include "State/BannerOwner.h"
#include "State/MessagesState.h"
#include "State/StateConcern.h"

#include <utility>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vellicor {

class WorkflowStore;

// The banners: every operation of the state reports its outcome here. A
// message is stored trimmed and a blank one clears its slot. An operation
// that succeeds sets its status message and then clears the error message of
// the same owner; one that fails sets the error message only. Messages of a
// workflow that is not selected stay and show again when it is. Main thread only.
class MessagesConcern final : public StateConcern<MessagesState> {
public:
    // `workflows` gives the selection; it outlives this object.
    explicit MessagesConcern(const WorkflowStore& workflows, QObject* parent = nullptr);

    // The owner of a message set now: the given workflow id (trimmed) when it
    // is not blank, else the selected workflow, else the global pair.
    BannerOwner owner(const std::optional<std::string>& workflowID = std::nullopt) const;

    void setStatusBannerMessage(const std::optional<std::string>& message,
                                const std::optional<std::string>& workflowID = std::nullopt);
    void setErrorBannerMessage(const std::optional<std::string>& message,
                               const std::optional<std::string>& workflowID = std::nullopt);
    // The same for an owner taken earlier (when the operation started).
    void setStatusBannerMessage(const std::optional<std::string>& message, const BannerOwner& owner);
    void setErrorBannerMessage(const std::optional<std::string>& message, const BannerOwner& owner);

    // The messages to show: the selected workflow's (none when it has none,
    // whatever the global pair holds), or the global ones without a selection.
    std::optional<std::string> currentStatusMessage() const;
    std::optional<std::string> currentErrorMessage() const;

    // The message of `messages` for the selection (see currentStatusMessage).
    static std::optional<std::string>
    currentBannerMessage(const std::map<std::string, std::string>& messages,
                         const std::optional<std::string>& globalMessage,
                         const std::optional<std::string>& selectedWorkflowID);

    // Clears every message that still reads as it did in `seen` (a message
    // replaced since then stays): what was reported on a screen the user
    // has left does not show again elsewhere.
    void retireMessages(const MessagesState& seen);

    // Keeps exactly the workflow messages whose workflow is in `workflowIDs`.
    void pruneBannerMessages(const std::set<std::string>& workflowIDs);

private:
    const WorkflowStore& m_workflows;
};

} // namespace vellicor
