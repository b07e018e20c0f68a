#pragma once

#include "State/ChangeWaiters.h"
#include "State/WorkflowTasks.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vellicor {

class ApplicationSettingsConcern;
class LoadedDataConcern;
class RunEngine;
class StateContext;
class WorkflowAutosave;
struct BackgroundWork;
struct RunFollowUpHooks;

// The per-workflow background full-text prefetch: the OpenAlex ids waiting
// for full text, the backlog mark and the one task that hands them to the
// run engine in passes (the ids first, then the backlog), held in the
// state's BackgroundWork. A workflow has prefetch work only while its task
// is registered; the task's finishing step starts a new one when work came
// in after its last pass, and requests a Zotero library sync when none is
// left. A failing pass is tried again after a pause, and given up after
// `attemptsPerPass` attempts, so the work of a workflow whose passes keep
// failing comes to an end. Also the two user operations that feed it: the
// contact e-mail and the backfill of papers without full text. Owned by
// AppModel; main thread only.
class BackgroundPrefetch final : public QObject {
    Q_OBJECT

public:
    struct Parts {
        StateContext& context;
        // The pending ids, backlog marks and registered tasks.
        BackgroundWork& work;
        // The contact e-mail is saved into both.
        ApplicationSettingsConcern& settings;
        LoadedDataConcern& loadedData;
        WorkflowAutosave& autosave;
        const RunFollowUpHooks& followUps;
    };

    BackgroundPrefetch(Parts parts, std::shared_ptr<RunEngine> engine, QObject* parent = nullptr);

    // Queues the trimmed, non-blank ids (duplicates collapse) and a backlog
    // pass, and starts the workflow's task unless one is registered.
    void scheduleBackgroundFullTextPrefetch(const std::string& workflowID,
                                            const std::vector<std::string>& openAlexIDs);
    // A backlog pass of the selected workflow; nothing without a selection.
    void scheduleSelectedWorkflowBacklog();
    // The ids of the next pass, ascending; an empty list for the backlog
    // pass; nothing when no work is queued.
    std::optional<std::vector<std::string>>
    nextBackgroundFullTextPrefetchBatch(const std::string& workflowID) const;
    // A pass over `openAlexIDs` ended: its ids leave the pending set (ids
    // queued meanwhile stay); an empty batch clears the backlog mark.
    void completeBackgroundFullTextPrefetchBatch(const std::string& workflowID,
                                                 const std::vector<std::string>& openAlexIDs);
    // Reloads the paper list when the workflow is the selected one.
    QCoro::Task<> refreshVisiblePaperDataAfterBackgroundPrefetch(std::string workflowID);
    // Cancels and forgets the workflow's prefetch and Zotero library sync.
    void cancelBackgroundTasks(const std::string& workflowID);

    // A registered task, pending ids or a backlog mark.
    bool hasPrefetchWork(const std::string& workflowID) const;

    // Queues every paper of the selected workflow without a cached PDF;
    // reports through the workflow's banners.
    QCoro::Task<> retryMissingFullTextForCurrentWorkflow();
    // Validates and stores the contact e-mail, then queues a backlog pass of
    // every workflow when it is not blank. Throws AppError.
    QCoro::Task<> savePDFContactEmail(std::string email);
    // The same as the report settings page asks it: the settings say while
    // it runs and hold why it was refused; it throws nothing.
    QCoro::Task<> submitPDFContactEmail(std::string email);

    // "已安排补获取 N 篇文献的全文，正在后台处理。" or "现有文献均已有全文缓存。"
    static std::string backfillMessage(std::size_t queuedCount);
    // The contact e-mail rule: empty, or one "@" between non-blank parts
    // and a dot inside the domain, without white space.
    static bool isValidContactEmail(const std::string& trimmedEmail);

    void replaceEngine(std::shared_ptr<RunEngine> engine) { m_engine = std::move(engine); }

    // Ends every wait on prefetch work (the state is going away): the
    // waiting operations end without touching the state.
    void release();
    bool isReleased() const { return m_released; }

    static constexpr int attemptsPerPass = 3;
    static constexpr std::chrono::seconds retryPause{60};

    // Awaited by an operation that waits for prefetch work to change (some
    // workflow's work ended, a pause ended, a time limit passed): it resumes
    // on a later turn after notifyPrefetchWorkChanged, and looks again. Ends
    // the operation with StateReleased once the state is going away.
    ChangeWaiters::Change nextPrefetchWorkChange() { return m_workChanges.next(); }
    // Wakes every waiter on the next turn (several calls wake them once).
    void notifyPrefetchWorkChanged() { m_workChanges.wake(); }

private:
    QCoro::Task<> runPrefetchTask(std::string workflowID, std::uint64_t generation, std::stop_token stop);
    // False when the pause was cut short by the stop.
    QCoro::Task<bool> pauseBeforeRetry(std::stop_token stop);
    void finishBackgroundFullTextPrefetch(const std::string& workflowID, std::uint64_t generation);

    Parts m_parts;
    std::shared_ptr<RunEngine> m_engine;
    // Which task of a workflow is registered: its finishing step only acts
    // for itself, never for a newer task.
    WorkflowTasks m_tasks;
    bool m_released = false;
    ChangeWaiters m_workChanges{*this};
    // Read by the tasks' first step after a turn of the event loop.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellicor
