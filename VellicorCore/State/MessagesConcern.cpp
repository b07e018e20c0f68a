/*
 * Stores status and error banners, one of each per workflow plus a global pair, and picks the ones
 * to show. Setters resolve an owner, either the given workflow or the selected one, and write
 * through one helper that also handles clearing. Readers follow the selection: a selected workflow
 * shows its own message, and the global one appears only when nothing is selected. Retiring and
 * pruning remove messages later, the first by comparing with a snapshot, the second by workflow
 * id.
 */
#include "State/MessagesConcern.h"

#include "Platform/UnicodeText.h"
#include "State/WorkflowStore.h"

#include <iterator>

namespace vellicor {

namespace {

// A message that normalizes to nothing clears the slot: the global one is reset, a workflow's
// entry is erased, so the map holds no empty texts. A new message replaces the owner's previous
// one.
void storeBannerMessage(std::map<std::string, std::string>& byWorkflow, std::optional<std::string>& global,
                        const std::optional<std::string>& message, const BannerOwner& owner) {
    const auto normalized = trimmedOrNil(message);
    if (!owner.workflowID) {
        global = normalized;
    } else if (normalized) {
        byWorkflow[*owner.workflowID] = *normalized;
    } else {
        byWorkflow.erase(*owner.workflowID);
    }
}

std::optional<std::string> selectedWorkflowKey(const WorkflowStore& workflows) {
    return trimmedOrNil(workflows.state().selectedWorkflowID);
}

} // namespace

MessagesConcern::MessagesConcern(const WorkflowStore& workflows, QObject* parent)
    : StateConcern(MessagesState{}, parent)
    , m_workflows(workflows) {}

// Without a given or selected workflow the owner is empty, which means the global slot. Work that
// waits should take its owner beforehand, as the selection may change by the time it reports.
BannerOwner MessagesConcern::owner(const std::optional<std::string>& workflowID) const {
    if (auto given = trimmedOrNil(workflowID)) {
        return {std::move(given)};
    }
    return {selectedWorkflowKey(m_workflows)};
}

// Resolves the owner at the time of this call, not when the work behind the message began.
void MessagesConcern::setStatusBannerMessage(const std::optional<std::string>& message,
                                             const std::optional<std::string>& workflowID) {
    setStatusBannerMessage(message, owner(workflowID));
}

void MessagesConcern::setErrorBannerMessage(const std::optional<std::string>& message,
                                            const std::optional<std::string>& workflowID) {
    setErrorBannerMessage(message, owner(workflowID));
}

void MessagesConcern::setStatusBannerMessage(const std::optional<std::string>& message,
                                             const BannerOwner& owner) {
    update([&](MessagesState& state) {
        storeBannerMessage(state.workflowStatusMessagesByID, state.globalStatusMessage, message, owner);
    });
}

void MessagesConcern::setErrorBannerMessage(const std::optional<std::string>& message,
                                            const BannerOwner& owner) {
    update([&](MessagesState& state) {
        storeBannerMessage(state.workflowErrorMessagesByID, state.globalErrorMessage, message, owner);
    });
}

std::optional<std::string> MessagesConcern::currentStatusMessage() const {
    return currentBannerMessage(state().workflowStatusMessagesByID, state().globalStatusMessage,
                                m_workflows.state().selectedWorkflowID);
}

std::optional<std::string> MessagesConcern::currentErrorMessage() const {
    return currentBannerMessage(state().workflowErrorMessagesByID, state().globalErrorMessage,
                                m_workflows.state().selectedWorkflowID);
}

std::optional<std::string>
MessagesConcern::currentBannerMessage(const std::map<std::string, std::string>& messages,
                                      const std::optional<std::string>& globalMessage,
                                      const std::optional<std::string>& selectedWorkflowID) {
    // A selected workflow without a message yields nothing and does not fall back to the global
    // one.
    if (const auto selected = trimmedOrNil(selectedWorkflowID)) {
        const auto found = messages.find(*selected);
        return found == messages.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    return globalMessage;
}

// Removes only messages whose text still equals the one in `seen`. If the snapshot holds "Saved"
// for a workflow and the state now holds "Failed", "Failed" stays. The comparison is by text
// alone, so the same text set again after the snapshot is removed as well.
void MessagesConcern::retireMessages(const MessagesState& seen) {
    const auto retire = [](std::map<std::string, std::string>& messages,
                           const std::map<std::string, std::string>& seenMessages) {
        std::erase_if(messages, [&](const auto& entry) {
            const auto found = seenMessages.find(entry.first);
            return found != seenMessages.end() && found->second == entry.second;
        });
    };
    update([&](MessagesState& state) {
        retire(state.workflowStatusMessagesByID, seen.workflowStatusMessagesByID);
        retire(state.workflowErrorMessagesByID, seen.workflowErrorMessagesByID);
        if (state.globalStatusMessage && state.globalStatusMessage == seen.globalStatusMessage) {
            state.globalStatusMessage.reset();
        }
        if (state.globalErrorMessage && state.globalErrorMessage == seen.globalErrorMessage) {
            state.globalErrorMessage.reset();
        }
    });
}

// Drops messages of workflows outside the given set: with messages for A and B and only A in the
// set, B's go. An empty set removes every workflow's messages; the global pair is not touched.
void MessagesConcern::pruneBannerMessages(const std::set<std::string>& workflowIDs) {
    update([&](MessagesState& state) {
        for (auto* messages : {&state.workflowStatusMessagesByID, &state.workflowErrorMessagesByID}) {
            std::erase_if(*messages, [&](const auto& entry) { return !workflowIDs.contains(entry.first); });
        }
    });
}

} // namespace vellicor
