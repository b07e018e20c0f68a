/*
 * Carries out fetch and digest runs, and prepares the editors and startup content for actions the
 * user starts. The public run methods all lead to `run`, which raises the flag of its kind, calls
 * the blocking engine through `attempt`, shows the outcome and starts the follow-up work. That
 * flag, kept in the pipeline store, is what user and scheduled runs share, and it stays raised
 * until the coroutine ends. A digest may first wait for the workflow's prefetch, in a loop woken
 * by prefetch changes and by a time limit.
 */
#include "State/RunControl.h"

#include "Domain/AppSettings.h"
#include "Domain/LLMProfile.h"
#include "Domain/WorkflowConfiguration.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/BackgroundPrefetch.h"
#include "State/ContentBootstrap.h"
#include "State/MessagesConcern.h"
#include "State/PipelineStore.h"
#include "State/RunEngine.h"
#include "State/RunFollowUpHooks.h"
#include "State/SchedulerStart.h"
#include "State/StartupConcern.h"
#include "State/StateContext.h"
#include "State/StateReload.h"
#include "State/StateTimer.h"
#include "State/StateTimers.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <QPointer>

namespace vellicor {

RunControl::RunControl(Parts parts, std::shared_ptr<RunEngine> engine)
    : m_parts(parts)
    , m_engine(std::move(engine)) {}

std::string RunControl::fetchCompletionMessage(const FetchSummary& summary) {
    return "抓取完成：新增 " + std::to_string(summary.insertedCount) + "，更新 " +
           std::to_string(summary.updatedCount) + "。";
}

std::string RunControl::digestOutcomeMessage(const DigestSummary& summary) {
    if (summary.selectedCount == 0) {
        return "当前没有待处理论文。";
    }
    return digestCompletionMessage(summary);
}

// The second sentence appears as soon as one of its two counters is at least 1, and then shows
// both. With 5 papers analysed, no full text used and 5 abstract fallbacks, it reads 0 and 5; with
// both at zero it is left out.
std::string RunControl::digestCompletionMessage(const DigestSummary& summary) {
    auto message = "摘要任务完成：分析 " + std::to_string(summary.analyzedCount) + " 篇，成功输出 " +
                   std::to_string(summary.deliveredOutputs) + " 个目标。";
    if (summary.fullTextUsedCount >= 1 || summary.abstractFallbackCount >= 1) {
        message += " 全文命中 " + std::to_string(summary.fullTextUsedCount) + " 篇，摘要回退 " +
                   std::to_string(summary.abstractFallbackCount) + " 篇。";
    }
    return message;
}

bool RunControl::isSelected(const std::string& workflowID) const {
    return m_parts.context.workflowStore().state().selectedWorkflowID == workflowID;
}

void RunControl::requestZoteroLibrarySync(const std::string& workflowID) const {
    if (const auto& sync = m_parts.followUps.scheduleZoteroLibrarySync) {
        sync(workflowID, false);
    }
}

// The order matters: save, bootstrap, then clear the error. Clearing last means a start that is
// refused keeps the banner that explains it, such as the failed save reported here.
QCoro::Task<bool> RunControl::prepareUserRun(std::string workflowID) {
    const auto saved = co_await StateContext::attempt(
        m_parts.persist.persistCurrentWorkflow(WorkflowPersist::beforeRunOptions()));
    if (m_parts.context.reportFailure(saved, workflowID)) {
        co_return false;
    }
    co_await m_parts.bootstrap.finishContentBootstrapIfNeeded(false);
    // The wait can end without the bootstrap being complete, so the recorded state decides. This
    // refusal sets no banner of its own.
    if (!m_parts.startup.state().didFinishContentBootstrap) {
        co_return false;
    }
    m_parts.context.messages().setErrorBannerMessage(std::nullopt, workflowID);
    co_return true;
}

QCoro::Task<> RunControl::runFetchNow() {
    if (const auto selected = m_parts.context.workflowStore().state().selectedWorkflowID) {
        co_await run(Kind::fetch, *selected, true);
    }
}

QCoro::Task<ScheduledRunOutcome> RunControl::runFetchNow(std::string workflowID) {
    return run(Kind::fetch, std::move(workflowID), false);
}

QCoro::Task<> RunControl::runDigestNow() {
    if (const auto selected = m_parts.context.workflowStore().state().selectedWorkflowID) {
        co_await run(Kind::digest, *selected, true);
    }
}

QCoro::Task<ScheduledRunOutcome> RunControl::runDigestNow(std::string workflowID) {
    return run(Kind::digest, std::move(workflowID), false);
}

QCoro::Task<ScheduledRunOutcome> RunControl::run(Kind kind, std::string workflowID, bool userInitiated) {
    StateContext& context = m_parts.context;
    PipelineStore& pipeline = context.pipelineStore();
    const auto flag =
        kind == Kind::fetch ? &PipelineStoreState::isFetching : &PipelineStoreState::isDigesting;
    // On the user path nothing suspends between this check and the raise below, so on the main
    // thread that raise needs no second test. The scheduled path does suspend and tests again.
    if (pipeline.state().*flag) {
        co_return ScheduledRunOutcome::engineBusy;
    }
    std::optional<RaisedFlag> busy;
    if (userInitiated) {
        busy = context.raise(pipeline, flag);
        if (!co_await prepareUserRun(workflowID)) {
            // Leaving here destroys `busy`, which lowers the flag. The callers on the user path
            // discard the outcome, so the value only matters for scheduled runs.
            co_return ScheduledRunOutcome::handled;
        }
    } else {
        co_await m_parts.bootstrap.finishContentBootstrapIfNeeded(false);
        // A user run may have started while the bootstrap ran.
        if (!m_parts.startup.state().didFinishContentBootstrap) {
            // An unfinished bootstrap is reported as busy, so the scheduler asks again at its next
            // tick instead of taking the run as done.
            co_return ScheduledRunOutcome::engineBusy;
        }
        busy = context.raise(pipeline, flag);
        if (!busy) {
            co_return ScheduledRunOutcome::engineBusy;
        }
    }
    // Banners and the reload go to the workflow on screen: a scheduled run
    // of another workflow shows nothing.
    const bool shows = userInitiated || isSelected(workflowID);
    std::optional<std::string> banner;
    std::optional<std::string> failure;
    bool engineBusy = false;
    // Stays empty for a digest or a failed fetch. A successful fetch without works holds an empty
    // list, which still schedules a prefetch pass; for the engine, an empty list means the papers
    // already queued.
    std::optional<std::vector<std::string>> fetchedWorks;
    if (kind == Kind::fetch) {
        auto fetch = [engine = m_engine, workflowID](std::stop_token stop) {
            return engine->fetchNewPapers(workflowID, std::move(stop));
        };
        const auto fetched = co_await context.attempt(std::move(fetch));
        if (fetched) {
            banner = fetchCompletionMessage(*fetched.value);
            fetchedWorks = fetched.value->fetchedOpenAlexIDs;
        }
        failure = fetched.failureText();
        engineBusy = fetched.busy;
    } else {
        if (const auto& refresh = m_parts.followUps.refreshTopicTracking) {
            co_await refresh();
        }
        // The wait happens with the digest flag already raised, so other digest requests are
        // turned away while it lasts.
        co_await awaitBackgroundFullTextPrefetchIfNeeded(workflowID, userInitiated);
        auto digest = [engine = m_engine, workflowID](std::stop_token stop) {
            return engine->generateDailyReport(workflowID, std::move(stop));
        };
        const auto digested = co_await context.attempt(std::move(digest));
        if (digested) {
            banner = digestOutcomeMessage(*digested.value);
        }
        failure = digested.failureText();
        engineBusy = digested.busy;
    }
    if (shows) {
        if (failure) {
            context.messages().setErrorBannerMessage(failure, workflowID);
        } else {
            context.messages().setStatusBannerMessage(banner, workflowID);
        }
        co_await m_parts.reload.reloadState();
    }
    // Not tied to `shows`: a scheduled fetch of a workflow that is not on screen queues its
    // prefetch as well.
    if (fetchedWorks) {
        m_parts.prefetch.scheduleBackgroundFullTextPrefetch(workflowID, *fetchedWorks);
    }
    if (!failure) {
        requestZoteroLibrarySync(workflowID);
    }
    m_parts.scheduler.refreshNextRunDescriptions();
    // Only the busy case asks for another attempt. A run that failed for a different reason counts
    // as handled.
    co_return engineBusy ? ScheduledRunOutcome::engineBusy : ScheduledRunOutcome::handled;
}

// The queue is asked first, so a workflow without prefetch work costs no storage read.
QCoro::Task<bool> RunControl::shouldAwaitBackgroundFullTextPrefetch(std::string workflowID) {
    if (!m_parts.prefetch.hasPrefetchWork(workflowID)) {
        co_return false;
    }
    auto read = [database = m_parts.context.services().database.shared(), workflowID](std::stop_token) {
        const auto configuration = database->workflows().loadConfiguration(workflowID);
        const auto settings = database->settings().loadAppSettings();
        const auto profiles = configuration.fullTextLLMProfiles();
        // All three conditions must hold. With full text on and an e-mail set, two disabled
        // profiles still give false, and so does an empty profile list, because `any_of` over
        // nothing is false.
        return configuration.workflow.fullTextAnalysisEnabled && !isBlank(settings.unpaywallEmail) &&
               std::any_of(profiles.begin(), profiles.end(),
                           [](const LLMProfile& profile) { return profile.enabled; });
    };
    const auto answer = co_await m_parts.context.attempt(std::move(read));
    // Unreadable: the run starts and reports the storage failure itself.
    co_return answer.value.value_or(false);
}

QCoro::Task<> RunControl::awaitBackgroundFullTextPrefetchIfNeeded(std::string workflowID,
                                                                  bool userInitiated) {
    if (!co_await shouldAwaitBackgroundFullTextPrefetch(workflowID)) {
        co_return;
    }
    if (isSelected(workflowID)) {
        m_parts.context.messages().setStatusBannerMessage(
            std::string(userInitiated ? "正在等待后台 PDF 缓存完成，然后开始分析。"
                                      : "检测到后台 PDF 缓存仍在进行，分析将稍后开始。"),
            workflowID);
    }
    // Held by shared pointer because the timer callback and this coroutine both use it, and
    // neither may rely on the other still being there.
    auto timedOut = std::make_shared<bool>(false);
    QPointer<BackgroundPrefetch> prefetch(&m_parts.prefetch);
    const auto limit = m_parts.context.environment().timers->startSingleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(prefetchWaitLimit), [timedOut, prefetch] {
            *timedOut = true;
            // Setting the flag alone would not wake the loop, which is suspended until the next
            // prefetch change, so the callback announces one. The `QPointer` turns null if the
            // prefetch object is destroyed first.
            if (prefetch) {
                prefetch->notifyPrefetchWorkChanged();
            }
        });
    const auto stop = m_parts.context.stopToken();
    // A wake only says that something changed, perhaps for another workflow, so the timeout, the
    // stop request and this workflow's remaining work are all checked again.
    while (!*timedOut && !stop.stop_requested() && m_parts.prefetch.hasPrefetchWork(workflowID)) {
        // Obtained right after the check with no suspension between them, so a change on the main
        // thread cannot slip through unnoticed.
        const auto change = m_parts.prefetch.nextPrefetchWorkChange();
        co_await change;
    }
}

} // namespace vellicor
