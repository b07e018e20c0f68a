#include "State/ContentBootstrap.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/RenderService.h"
#include "State/AppModel.h"
#include "Storage/AppDatabase.h"
#include "Storage/RecoverySummary.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"

#include <exception>
#include <utility>

#include <qcoro/qcorosignal.h>

namespace vellicor {

std::string ContentBootstrap::recoveryMessage(std::int64_t requeuedPaperCount) {
    return "已恢复上次中断的任务：重新入队 " + std::to_string(requeuedPaperCount) + " 篇论文。";
}

void ContentBootstrap::syncUpdateSettings() {
    const auto& updates = *m_model.shellServices().updateService;
    const bool canCheck = updates.isConfigured() && updates.canCheckForUpdates();
    const bool checks = updates.automaticallyChecksForUpdates();
    const bool downloads = updates.automaticallyDownloadsUpdates();
    m_model.applicationSettings().update([&](ApplicationSettingsState& state) {
        state.canCheckForUpdates = canCheck;
        state.automaticallyChecksForUpdates = checks;
        state.automaticallyDownloadsUpdates = downloads;
    });
}

QCoro::Task<> ContentBootstrap::bootstrap() {
    if (m_model.startup().state().didBootstrap && !m_isLaunching) {
        co_return;
    }
    if (m_isLaunching) {
        co_await qCoro(this, &ContentBootstrap::launchFinished);
        co_return;
    }
    m_isLaunching = true;
    m_model.startup().update([](StartupState& state) { state.didBootstrap = true; });

    // Listing the printers asks the print system, which may take a while.
    auto listPrinters = [render = m_model.services().renderService.shared()](std::stop_token) {
        return render->availablePrinters();
    };
    auto printers = co_await m_model.context().run(std::move(listPrinters));
    m_model.outputs().update([&](OutputsState& state) { state.availablePrinters = std::move(printers); });
    syncUpdateSettings();

    co_await finishContentBootstrapIfNeeded(false);
    m_model.startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
    if (m_hooks.startTopicTrackingSync) {
        m_hooks.startTopicTrackingSync();
    }
    if (!trimmed(m_model.applicationSettings().state().unpaywallEmail).empty() &&
        m_hooks.scheduleBackgroundFullTextPrefetch) {
        // A copy: a hook may change the list.
        const auto workflows = m_model.workflowStore().state().workflows;
        for (const auto& workflow : workflows) {
            m_hooks.scheduleBackgroundFullTextPrefetch(workflow.id, {});
        }
    }
    m_isLaunching = false;
    emit launchFinished();
}

QCoro::Task<> ContentBootstrap::finishContentBootstrapIfNeeded(bool runSchedulerImmediately) {
    if (m_model.startup().state().didFinishContentBootstrap) {
        co_return;
    }
    if (m_isBootstrappingContent) {
        co_await qCoro(this, &ContentBootstrap::contentBootstrapFinished);
        co_return;
    }
    m_isBootstrappingContent = true;
    const auto database = m_model.services().database.shared();
    try {
        auto readStart = [database, now = m_model.context().now()](std::stop_token) {
            return database->settings().localExecutionStartDate(now);
        };
        const auto startedAt = co_await m_model.context().run(std::move(readStart));
        m_model.applicationSettings().update(
            [&](ApplicationSettingsState& state) { state.localExecutionStartedAt = startedAt; });
        try {
            auto recover = [database](std::stop_token) { return database->runs().recoverInterruptedState(); };
            const auto summary = co_await m_model.context().run(std::move(recover));
            if (summary.interruptedRunCount > 0 || summary.interruptedDeliveryCount > 0 ||
                summary.interruptedPaperCount > 0) {
                m_model.setStatusBannerMessage(recoveryMessage(summary.interruptedPaperCount));
            }
        } catch (const std::exception& failure) {
            m_model.setErrorBannerMessage(std::string(failure.what()));
        }
    } catch (const std::exception& failure) {
        m_model.setErrorBannerMessage(std::string(failure.what()));
    }

    co_await m_model.reloadState();
    if (m_hooks.startScheduler) {
        m_hooks.startScheduler(runSchedulerImmediately,
                               SchedulerService::ImmediateRunPolicy::mostRecentDueOnly);
    }
    m_model.startup().update([](StartupState& state) { state.didFinishContentBootstrap = true; });
    m_isBootstrappingContent = false;
    emit contentBootstrapFinished();
}

} // namespace vellicor
