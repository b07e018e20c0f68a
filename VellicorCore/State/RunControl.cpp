#include "State/RunControl.h"

#include "Domain/AppSettings.h"
#include "Domain/LLMProfile.h"
#include "Domain/WorkflowConfiguration.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
#include "State/BackgroundPrefetch.h"
#include "State/RunEngine.h"
#include "State/StateTimer.h"
#include "State/StateTimers.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <QPointer>

namespace vellicor {

namespace {

// The outcome of one engine call: a summary or the failure's text.
template <class Summary>
struct RunOutcome {
    std::optional<Summary> summary;
    std::string failure;
    bool engineBusy = false;
};

template <class Summary, class Work>
QCoro::Task<RunOutcome<Summary>> runOnEngine(AppModel& model, Work work) {
    RunOutcome<Summary> outcome;
    try {
        outcome.summary = co_await model.context().run(std::move(work));
    } catch (const AppError& failure) {
        outcome.failure = failure.what();
        outcome.engineBusy = failure.kind() == AppError::Kind::busy;
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    }
    co_return outcome;
}

void setFetching(AppModel& model, bool fetching) {
    model.pipelineStore().updateInPlace(
        [&](PipelineStoreState& state) { return replaceIfChanged(state.isFetching, fetching); });
}

void setDigesting(AppModel& model, bool digesting) {
    model.pipelineStore().updateInPlace(
        [&](PipelineStoreState& state) { return replaceIfChanged(state.isDigesting, digesting); });
}

void requestZoteroLibrarySync(AppModel& model, const std::string& workflowID) {
    if (const auto& sync = model.runFollowUps().scheduleZoteroLibrarySync) {
        sync(workflowID, false);
    }
}

} // namespace

RunControl::RunControl(AppModel& model, BackgroundPrefetch& prefetch, std::shared_ptr<RunEngine> engine)
    : m_model(model)
    , m_prefetch(prefetch)
    , m_engine(std::move(engine)) {}

std::string RunControl::fetchCompletionMessage(const FetchSummary& summary) {
    return "抓取完成：新增 " + std::to_string(summary.insertedCount) + "，更新 " +
           std::to_string(summary.updatedCount) + "。";
}

std::string RunControl::digestOutcomeMessage(const DigestSummary& summary) {
    if (summary.selectedCount == 0) {
        return "当前没有待处理论文。";
    }
    return DerivedState::digestCompletionMessage(summary);
}

bool RunControl::isSelected(const std::string& workflowID) const {
    return m_model.workflowStore().state().selectedWorkflowID == workflowID;
}

void RunControl::afterRun() {
    m_model.schedulerStart().refreshNextRunDescriptions();
}

QCoro::Task<bool> RunControl::prepareUserRun(std::string workflowID) {
    std::optional<std::string> saveFailure;
    try {
        co_await m_model.workflowPersist().persistCurrentWorkflow(WorkflowPersist::beforeRunOptions());
    } catch (const std::exception& failure) {
        saveFailure = failure.what();
    }
    if (saveFailure) {
        m_model.setErrorBannerMessage(saveFailure, workflowID);
        co_return false;
    }
    co_await m_model.finishContentBootstrapIfNeeded(false);
    if (!m_model.startup().state().didFinishContentBootstrap) {
        co_return false;
    }
    m_model.setErrorBannerMessage(std::nullopt, workflowID);
    co_return true;
}

QCoro::Task<> RunControl::runFetchNow() {
    if (m_model.pipelineStore().state().isFetching) {
        co_return;
    }
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    setFetching(m_model, true);
    if (!co_await prepareUserRun(workflowID)) {
        setFetching(m_model, false);
        co_return;
    }
    auto fetch = [engine = m_engine, workflowID](std::stop_token stop) {
        return engine->fetchNewPapers(workflowID, std::move(stop));
    };
    const auto outcome = co_await runOnEngine<FetchSummary>(m_model, std::move(fetch));
    if (outcome.summary) {
        m_model.setStatusBannerMessage(fetchCompletionMessage(*outcome.summary), workflowID);
        co_await m_model.reloadState();
        m_prefetch.scheduleBackgroundFullTextPrefetch(workflowID, outcome.summary->fetchedOpenAlexIDs);
        requestZoteroLibrarySync(m_model, workflowID);
    } else {
        m_model.setErrorBannerMessage(outcome.failure, workflowID);
        co_await m_model.reloadState();
    }
    afterRun();
    setFetching(m_model, false);
}

QCoro::Task<ScheduledRunOutcome> RunControl::runFetchNow(std::string workflowID) {
    if (m_model.pipelineStore().state().isFetching) {
        co_return ScheduledRunOutcome::engineBusy;
    }
    co_await m_model.finishContentBootstrapIfNeeded(false);
    // A user fetch may have started while the bootstrap ran.
    if (!m_model.startup().state().didFinishContentBootstrap || m_model.pipelineStore().state().isFetching) {
        co_return ScheduledRunOutcome::engineBusy;
    }
    setFetching(m_model, true);
    auto fetch = [engine = m_engine, workflowID](std::stop_token stop) {
        return engine->fetchNewPapers(workflowID, std::move(stop));
    };
    const auto outcome = co_await runOnEngine<FetchSummary>(m_model, std::move(fetch));
    if (outcome.summary) {
        if (isSelected(workflowID)) {
            m_model.setStatusBannerMessage(fetchCompletionMessage(*outcome.summary), workflowID);
            co_await m_model.reloadState();
        }
        m_prefetch.scheduleBackgroundFullTextPrefetch(workflowID, outcome.summary->fetchedOpenAlexIDs);
        requestZoteroLibrarySync(m_model, workflowID);
    } else if (isSelected(workflowID)) {
        m_model.setErrorBannerMessage(outcome.failure, workflowID);
        co_await m_model.reloadState();
    }
    afterRun();
    setFetching(m_model, false);
    co_return outcome.engineBusy ? ScheduledRunOutcome::engineBusy : ScheduledRunOutcome::handled;
}

QCoro::Task<> RunControl::runDigestNow() {
    if (m_model.pipelineStore().state().isDigesting) {
        co_return;
    }
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    setDigesting(m_model, true);
    if (!co_await prepareUserRun(workflowID)) {
        setDigesting(m_model, false);
        co_return;
    }
    if (const auto& refresh = m_model.runFollowUps().refreshTopicTracking) {
        co_await refresh();
    }
    co_await awaitBackgroundFullTextPrefetchIfNeeded(workflowID, true);
    auto digest = [engine = m_engine, workflowID](std::stop_token stop) {
        return engine->generateDailyReport(workflowID, std::move(stop));
    };
    const auto outcome = co_await runOnEngine<DigestSummary>(m_model, std::move(digest));
    if (outcome.summary) {
        m_model.setStatusBannerMessage(digestOutcomeMessage(*outcome.summary), workflowID);
        co_await m_model.reloadState();
        requestZoteroLibrarySync(m_model, workflowID);
    } else {
        m_model.setErrorBannerMessage(outcome.failure, workflowID);
        co_await m_model.reloadState();
    }
    afterRun();
    setDigesting(m_model, false);
}

QCoro::Task<ScheduledRunOutcome> RunControl::runDigestNow(std::string workflowID) {
    if (m_model.pipelineStore().state().isDigesting) {
        co_return ScheduledRunOutcome::engineBusy;
    }
    co_await m_model.finishContentBootstrapIfNeeded(false);
    if (!m_model.startup().state().didFinishContentBootstrap || m_model.pipelineStore().state().isDigesting) {
        co_return ScheduledRunOutcome::engineBusy;
    }
    setDigesting(m_model, true);
    if (const auto& refresh = m_model.runFollowUps().refreshTopicTracking) {
        co_await refresh();
    }
    co_await awaitBackgroundFullTextPrefetchIfNeeded(workflowID, false);
    auto digest = [engine = m_engine, workflowID](std::stop_token stop) {
        return engine->generateDailyReport(workflowID, std::move(stop));
    };
    const auto outcome = co_await runOnEngine<DigestSummary>(m_model, std::move(digest));
    if (outcome.summary) {
        if (isSelected(workflowID)) {
            m_model.setStatusBannerMessage(digestOutcomeMessage(*outcome.summary), workflowID);
            co_await m_model.reloadState();
        }
        requestZoteroLibrarySync(m_model, workflowID);
    } else if (isSelected(workflowID)) {
        m_model.setErrorBannerMessage(outcome.failure, workflowID);
        co_await m_model.reloadState();
    }
    afterRun();
    setDigesting(m_model, false);
    co_return outcome.engineBusy ? ScheduledRunOutcome::engineBusy : ScheduledRunOutcome::handled;
}

QCoro::Task<bool> RunControl::shouldAwaitBackgroundFullTextPrefetch(std::string workflowID) {
    if (!m_prefetch.hasPrefetchWork(workflowID)) {
        co_return false;
    }
    auto read = [database = m_model.services().database.shared(), workflowID](std::stop_token) {
        const auto configuration = database->workflows().loadConfiguration(workflowID);
        const auto settings = database->settings().loadAppSettings();
        const auto profiles = configuration.fullTextLLMProfiles();
        return configuration.workflow.fullTextAnalysisEnabled && !isBlank(settings.unpaywallEmail) &&
               std::any_of(profiles.begin(), profiles.end(),
                           [](const LLMProfile& profile) { return profile.enabled; });
    };
    bool answer = false;
    try {
        answer = co_await m_model.context().run(std::move(read));
    } catch (const std::exception&) {
        // Unreadable: the run starts and reports the storage failure itself.
        answer = false;
    }
    co_return answer;
}

QCoro::Task<> RunControl::awaitBackgroundFullTextPrefetchIfNeeded(std::string workflowID,
                                                                  bool userInitiated) {
    if (!co_await shouldAwaitBackgroundFullTextPrefetch(workflowID)) {
        co_return;
    }
    if (isSelected(workflowID)) {
        m_model.setStatusBannerMessage(std::string(userInitiated
                                                       ? "正在等待后台 PDF 缓存完成，然后开始分析。"
                                                       : "检测到后台 PDF 缓存仍在进行，分析将稍后开始。"),
                                       workflowID);
    }
    auto timedOut = std::make_shared<bool>(false);
    QPointer<BackgroundPrefetch> prefetch(&m_prefetch);
    const auto limit = m_model.context().environment().timers->startSingleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(prefetchWaitLimit), [timedOut, prefetch] {
            *timedOut = true;
            if (prefetch) {
                prefetch->notifyPrefetchWorkChanged();
            }
        });
    const auto stop = m_model.context().stopToken();
    while (!*timedOut && !stop.stop_requested() && m_prefetch.hasPrefetchWork(workflowID)) {
        const auto change = m_prefetch.nextPrefetchWorkChange();
        co_await change;
    }
}

} // namespace vellicor
