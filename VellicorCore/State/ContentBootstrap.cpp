/*
 * Brings the application from an empty state to a usable one. The launch lists printers, mirrors
 * the updater's settings, runs the content bootstrap and then starts the optional background work
 * through the hooks. The content bootstrap repairs interrupted work, reloads the state and starts
 * the scheduler, in that order. Both use a done flag in the startup state, an under-way member and
 * a Qt signal, so late callers wait on the signal instead of repeating the work.
 */
#include "State/ContentBootstrap.h"

#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/RenderService.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/MessagesConcern.h"
#include "State/OutputsConcern.h"
#include "State/ShellServices.h"
#include "State/StartupConcern.h"
#include "State/StateContext.h"
#include "State/StateReload.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/RecoverySummary.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"

#include <utility>

#include <qcoro/qcorosignal.h>

namespace vellicor {

std::string ContentBootstrap::recoveryMessage(std::int64_t requeuedPaperCount) {
    return "已恢复上次中断的任务：重新入队 " + std::to_string(requeuedPaperCount) + " 篇论文。";
}

void ContentBootstrap::syncUpdateSettings() {
    const auto& updates = *m_context.shellServices().updateService;
    // Both readings must hold: an updater that is not configured counts as unable to check,
    // whatever it reports about itself.
    const bool canCheck = updates.isConfigured() && updates.canCheckForUpdates();
    const bool checks = updates.automaticallyChecksForUpdates();
    const bool downloads = updates.automaticallyDownloadsUpdates();
    m_settings.update([&](ApplicationSettingsState& state) {
        state.canCheckForUpdates = canCheck;
        state.automaticallyChecksForUpdates = checks;
        state.automaticallyDownloadsUpdates = downloads;
    });
}

void ContentBootstrap::setAutomaticallyChecksForUpdates(bool enabled) {
    m_context.shellServices().updateService->setAutomaticallyChecksForUpdates(enabled);
    syncUpdateSettings();
}

void ContentBootstrap::setAutomaticallyDownloadsUpdates(bool enabled) {
    m_context.shellServices().updateService->setAutomaticallyDownloadsUpdates(enabled);
    syncUpdateSettings();
}

QCoro::Task<> ContentBootstrap::bootstrap() {
    // The done flag is set when the launch starts, not when it ends, so it cannot tell the two
    // apart alone. Set without the under-way member it means the launch is over and there is
    // nothing to wait for.
    if (m_startup.state().didBootstrap && !m_isLaunching) {
        co_return;
    }
    if (m_isLaunching) {
        co_await qCoro(this, &ContentBootstrap::launchFinished);
        co_return;
    }
    // Both flags are set before the first suspension. A second call arriving while the printers
    // are being listed therefore finds them and waits.
    m_isLaunching = true;
    m_startup.update([](StartupState& state) { state.didBootstrap = true; });

    // Listing the printers asks the print system, which may take a while.
    auto listPrinters = [render = m_context.services().renderService.shared()](std::stop_token) {
        return render->availablePrinters();
    };
    auto printers = co_await m_context.run(std::move(listPrinters));
    m_outputs.update([&](OutputsState& state) { state.availablePrinters = std::move(printers); });
    syncUpdateSettings();

    co_await finishContentBootstrapIfNeeded(false);
    m_startup.update([](StartupState& state) { state.isBootstrappingApp = false; });
    if (m_hooks.startTopicTrackingSync) {
        m_hooks.startTopicTrackingSync();
    }
    // Checked after the content bootstrap, whose reload reads the state for the first time. An
    // address of blanks alone counts as missing and no prefetch is queued.
    if (!trimmed(m_settings.state().unpaywallEmail).empty() && m_hooks.scheduleBackgroundFullTextPrefetch) {
        // A copy: a hook may change the list.
        const auto workflows = m_context.workflowStore().state().workflows;
        for (const auto& workflow : workflows) {
            m_hooks.scheduleBackgroundFullTextPrefetch(workflow.id, {});
        }
    }
    // Cleared before the signal: a call made by a resumed waiter must not find the flag still set,
    // or it would wait for a signal that has already been sent.
    m_isLaunching = false;
    emit launchFinished();
}

QCoro::Task<> ContentBootstrap::finishContentBootstrapIfNeeded(bool runSchedulerImmediately) {
    if (m_startup.state().didFinishContentBootstrap) {
        co_return;
    }
    if (m_isBootstrappingContent) {
        co_await qCoro(this, &ContentBootstrap::contentBootstrapFinished);
        co_return;
    }
    m_isBootstrappingContent = true;
    // Repair comes before the reload so that the lists read next already show the requeued work.
    // It reports storage failures itself and returns normally, so the steps below still run.
    co_await recoverInterruptedWork();
    // Launch: everything is read for the first time.
    co_await m_reload.reloadState();
    if (m_hooks.startScheduler) {
        m_hooks.startScheduler(runSchedulerImmediately,
                               SchedulerService::ImmediateRunPolicy::mostRecentDueOnly);
    }
    // Set before the signal, so whoever it wakes finds the bootstrap finished and a new call
    // returns at the first check.
    m_startup.update([](StartupState& state) { state.didFinishContentBootstrap = true; });
    m_isBootstrappingContent = false;
    emit contentBootstrapFinished();
}

QCoro::Task<> ContentBootstrap::recoverInterruptedWork() {
    const auto database = m_context.services().database.shared();
    auto readStart = [database, now = m_context.now()](std::stop_token) {
        return database->settings().localExecutionStartDate(now);
    };
    const auto startedAt = co_await m_context.attempt(std::move(readStart));
    // Without a start date the repair below is not attempted either; the interrupted records stay
    // as they are.
    if (m_context.reportFailure(startedAt)) {
        co_return;
    }
    m_settings.update(
        [&](ApplicationSettingsState& state) { state.localExecutionStartedAt = *startedAt.value; });
    auto recover = [database](std::stop_token) { return database->runs().recoverInterruptedState(); };
    const auto recovered = co_await m_context.attempt(std::move(recover));
    if (m_context.reportFailure(recovered)) {
        co_return;
    }
    const auto& summary = *recovered.value;
    // Any one of the three counts raises the banner, but its text names the papers alone: two
    // interrupted runs with no interrupted paper give a message with 0.
    if (summary.interruptedRunCount > 0 || summary.interruptedDeliveryCount > 0 ||
        summary.interruptedPaperCount > 0) {
        m_context.messages().setStatusBannerMessage(recoveryMessage(summary.interruptedPaperCount));
    }
}

} // namespace vellicor
