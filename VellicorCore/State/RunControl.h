#pragma once

#include "Domain/DigestSummary.h"
#include "Domain/FetchSummary.h"
#include "Pipeline/ScheduledRunOutcome.h"

#include <chrono>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class BackgroundPrefetch;
class ContentBootstrap;
class RunEngine;
class SchedulerStart;
class StartupConcern;
class StateContext;
class StateReload;
class WorkflowPersist;
struct RunFollowUpHooks;

// Starting fetch and report runs: by hand for the selected workflow (the
// run buttons and the tray menu) and by schedule for any workflow (the
// minute scheduler's callbacks). One flag per kind (`isFetching`,
// `isDigesting`) keeps runs of a kind from overlapping, shared by the user
// and the scheduled variant: a second request while it is raised is
// dropped silently. Every banner lands on the workflow the run was for; a
// scheduled run of a workflow that is not selected shows none and does not
// reload. A fetch queues the background prefetch of its works, and every
// run a Zotero library sync. A report run that analyses full text first
// waits for the workflow's background prefetch, at most
// `prefetchWaitLimit`. A run changes papers, runs and reports at once, so
// the selected workflow's state is read again after it. Owned by AppModel;
// main thread only.
class RunControl {
public:
    struct Parts {
        StateContext& context;
        const StartupConcern& startup;
        WorkflowPersist& persist;
        ContentBootstrap& bootstrap;
        StateReload& reload;
        SchedulerStart& scheduler;
        BackgroundPrefetch& prefetch;
        const RunFollowUpHooks& followUps;
    };

    RunControl(Parts parts, std::shared_ptr<RunEngine> engine);
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // The user's runs of the selected workflow: the editors are saved first
    // (a failed save starts nothing) and the workflow's error cleared.
    QCoro::Task<> runFetchNow();
    QCoro::Task<> runDigestNow();
    // The scheduled runs of `workflowID`. `engineBusy` when nothing was
    // done because a run of that kind (or any run of the engine) was under
    // way, so the scheduler asks again at its next tick.
    QCoro::Task<ScheduledRunOutcome> runFetchNow(std::string workflowID);
    QCoro::Task<ScheduledRunOutcome> runDigestNow(std::string workflowID);

    // Waits, when the report will use full text, until the workflow has no
    // prefetch work left, the limit has passed or the state goes away.
    QCoro::Task<> awaitBackgroundFullTextPrefetchIfNeeded(std::string workflowID, bool userInitiated);
    // Prefetch work, full-text analysis on, a contact e-mail and an enabled
    // full-text profile; false when the configuration cannot be read.
    QCoro::Task<bool> shouldAwaitBackgroundFullTextPrefetch(std::string workflowID);

    // "抓取完成：新增 N，更新 M。"
    static std::string fetchCompletionMessage(const FetchSummary& summary);
    // "当前没有待处理论文。" without a paper, else the digest completion text.
    static std::string digestOutcomeMessage(const DigestSummary& summary);
    // The analysed papers and delivered outputs, and the full-text and
    // abstract fallback counts when either is not zero.
    static std::string digestCompletionMessage(const DigestSummary& summary);

    void replaceEngine(std::shared_ptr<RunEngine> engine) { m_engine = std::move(engine); }

    // A report run waits for the background prefetch at most this long; the
    // papers still without full text are then analysed from their abstracts.
    static constexpr std::chrono::minutes prefetchWaitLimit{15};

    // Saves the editors and completes the content bootstrap before a run or
    // retry the user started; false when it must not start (the caller then
    // lowers its flag). A failed save is the workflow's error banner.
    QCoro::Task<bool> prepareUserRun(std::string workflowID);

private:
    enum class Kind { fetch, digest };

    // The one skeleton of the four runs: `userInitiated` is a run button's
    // (saves the editors first, banners always), else the scheduler's
    // (banners and reload only while its workflow is selected).
    QCoro::Task<ScheduledRunOutcome> run(Kind kind, std::string workflowID, bool userInitiated);
    bool isSelected(const std::string& workflowID) const;
    void requestZoteroLibrarySync(const std::string& workflowID) const;

    Parts m_parts;
    std::shared_ptr<RunEngine> m_engine;
};

} // namespace vellicor
