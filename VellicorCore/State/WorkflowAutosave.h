#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vellicor {

class LoadedDataConcern;
class PendingWork;
class StateContext;
class WorkflowPersist;

// The delayed autosave of the selected workflow's editors: each change
// schedules a save that waits for a quiet moment, so a burst of typing costs
// one write. The pending save lives on WorkflowStore; an explicit save, a
// reload and the end of the first-run guide take it away, and operations
// that change the stored workflow by another road flush it first. Owned by
// AppModel; main thread only.
class WorkflowAutosave {
public:
    // What the pages wait after their last change.
    static constexpr std::chrono::milliseconds defaultDelay{600};

    WorkflowAutosave(StateContext& context, const LoadedDataConcern& loadedData, WorkflowPersist& persist)
        : m_context(context)
        , m_loadedData(loadedData)
        , m_persist(persist) {}
    WorkflowAutosave(const WorkflowAutosave&) = delete;
    WorkflowAutosave& operator=(const WorkflowAutosave&) = delete;

    // Replaces the pending autosave by one that saves after `delay` of
    // quiet; the one it replaces never saves.
    void scheduleWorkflowAutosave(std::chrono::nanoseconds delay = defaultDelay);

    // Writes the pending autosave now: a save still waiting is cancelled and
    // saved at once, one already running is waited for, and none is written
    // twice. Returns at once when nothing is pending. Never throws.
    QCoro::Task<> flushPendingWorkflowAutosave();

private:
    // One scheduled autosave: whether its delay ran out and the save it then started.
    struct Attempt {
        bool started = false;
        std::optional<QCoro::Task<>> running;
    };

    // Saves the editors without a message when they hold the selected
    // workflow; a failure becomes the error message. Never throws.
    QCoro::Task<> performWorkflowAutosave();

    StateContext& m_context;
    const LoadedDataConcern& m_loadedData;
    WorkflowPersist& m_persist;
    // The attempt of the pending work WorkflowStore holds (compared by address).
    const PendingWork* m_attemptWork = nullptr;
    std::shared_ptr<Attempt> m_attempt;
};

} // namespace vellicor
