#include "State/WorkflowAutosave.h"

#include "State/AppModel.h"
#include "State/PendingWork.h"
#include "State/StateTimers.h"
#include "State/WorkflowPersist.h"

#include <exception>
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
    work->setDelay(m_model.context().environment().timers->startSingleShot(
        std::chrono::ceil<std::chrono::milliseconds>(delay), std::move(fire)));
    m_attemptWork = work.get();
    m_attempt = std::move(attempt);
    m_model.workflowStore().setWorkflowAutosaveTask(std::move(work));
}

QCoro::Task<> WorkflowAutosave::flushPendingWorkflowAutosave() {
    const PendingWork* pending = m_model.workflowStore().workflowAutosaveTask();
    if (!pending) {
        co_return;
    }
    std::shared_ptr<Attempt> attempt = pending == m_attemptWork ? m_attempt : nullptr;
    m_attemptWork = nullptr;
    m_attempt.reset();
    m_model.workflowStore().cancelWorkflowAutosave();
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
    AppModel& model = m_model;
    const auto selected = model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const auto& loaded = model.loadedData().state().loadedConfiguration;
    if (!loaded || loaded->workflow.id != *selected) {
        // The editors still hold another workflow than the selection.
        co_return;
    }
    const auto owner = model.messages().owner();
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.isAutosaving = true; });
    std::optional<std::string> failure;
    try {
        co_await m_persist.persistCurrentWorkflow(WorkflowPersist::autosaveOptions());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    model.messages().setErrorBannerMessage(failure, owner);
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.isAutosaving = false; });
}

} // namespace vellicor
