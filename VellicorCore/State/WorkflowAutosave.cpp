#include "State/WorkflowAutosave.h"

#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/PendingWork.h"
#include "State/StateContext.h"
#include "State/StateTimers.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"

#include <string>
#include <utility>

namespace vellicor {

void WorkflowAutosave::scheduleWorkflowAutosave(std::chrono::nanoseconds delay) {
    auto attempt = std::make_shared<Attempt>();
    auto work = std::make_unique<PendingWork>();
    // The timer dies with the pending work, and the pending work with the
    // store, so the action never runs after the state is gone.
    auto fire = [this, attempt, pending = work.get()] {
        if (pending->isCancelled()) {
            return;
        }
        attempt->started = true;
        attempt->running.emplace(performWorkflowAutosave());
    };
    work->setDelay(m_context.environment().timers->startSingleShot(
        std::chrono::ceil<std::chrono::milliseconds>(delay), std::move(fire)));
    m_attemptWork = work.get();
    m_attempt = std::move(attempt);
    m_context.workflowStore().setWorkflowAutosaveTask(std::move(work));
}

QCoro::Task<> WorkflowAutosave::flushPendingWorkflowAutosave() {
    const PendingWork* pending = m_context.workflowStore().workflowAutosaveTask();
    if (!pending) {
        co_return;
    }
    std::shared_ptr<Attempt> attempt = pending == m_attemptWork ? m_attempt : nullptr;
    m_attemptWork = nullptr;
    m_attempt.reset();
    m_context.workflowStore().cancelWorkflowAutosave();
    if (attempt && attempt->started) {
        // Already saving: wait for that save instead of writing again.
        if (attempt->running && !attempt->running->isReady()) {
            co_await *attempt->running;
        }
        co_return;
    }
    co_await performWorkflowAutosave();
}

QCoro::Task<> WorkflowAutosave::performWorkflowAutosave() {
    auto& store = m_context.workflowStore();
    const auto selected = store.state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const auto& loaded = m_loadedData.state().loadedConfiguration;
    if (!loaded || loaded->workflow.id != *selected) {
        // The editors still hold another workflow than the selection.
        co_return;
    }
    const auto owner = m_context.messages().owner();
    // Not raise(): a save still running when the next one fires must not
    // drop the newer edits; the first to end lowers the flag, as before.
    const auto saving = m_context.mark(store, &WorkflowStoreState::isAutosaving);
    const auto saved =
        co_await StateContext::attempt(m_persist.persistCurrentWorkflow(WorkflowPersist::autosaveOptions()));
    // A success clears an earlier autosave's error too.
    m_context.messages().setErrorBannerMessage(saved.failureText(), owner);
}

} // namespace vellicor
