/*
 * Runs the full-text prefetch of each workflow in the background and saves the contact e-mail it
 * depends on. Requests are gathered per workflow in BackgroundWork, as a set of pending paper IDs
 * plus a backlog mark, and one registered coroutine per workflow works them off: listed IDs first,
 * then a pass with an empty list for the backlog. The coroutine checks its stop token and its
 * generation after its waits, because a cancellation or a newer task may have taken over the
 * workflow meanwhile. When nothing is left, it hands over to the Zotero library sync hook.
 */
#include "State/BackgroundPrefetch.h"

#include "Domain/AppSettings.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/BackgroundWork.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/NextTurn.h"
#include "State/RunEngine.h"
#include "State/RunFollowUpHooks.h"
#include "State/StateContext.h"
#include "State/StateTimer.h"
#include "State/StateTimers.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/SettingsRepository.h"

#include <functional>
#include <set>
#include <utility>

#include <QMetaObject>
#include <QPointer>

namespace vellicor {

namespace {

// Trims the IDs and drops blank and repeated ones, so " W1", "W1" and "" come out as the single
// entry "W1". Scheduling and completion both clean their lists this way, so what was queued is
// matched exactly when it is erased.
std::set<std::string> cleanedPrefetchIDs(const std::vector<std::string>& openAlexIDs) {
    std::set<std::string> ids;
    for (const auto& id : openAlexIDs) {
        if (auto clean = trimmed(id); !clean.empty()) {
            ids.insert(std::move(clean));
        }
    }
    return ids;
}

} // namespace

BackgroundPrefetch::BackgroundPrefetch(Parts parts, std::shared_ptr<RunEngine> engine, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_engine(std::move(engine)) {}

// Merges the IDs into the workflow's pending set and starts a task unless one is registered. An
// empty list is a valid request: it adds no IDs but still sets the backlog mark.
void BackgroundPrefetch::scheduleBackgroundFullTextPrefetch(const std::string& workflowID,
                                                            const std::vector<std::string>& openAlexIDs) {
    if (m_released || isBlank(workflowID)) {
        return;
    }
    auto& work = m_parts.work;
    const auto ids = cleanedPrefetchIDs(openAlexIDs);
    auto& pending = work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID[workflowID];
    pending.insert(ids.begin(), ids.end());
    work.pendingFullTextPrefetchBacklogWorkflowIDs.insert(workflowID);
    // The registered task reads the pending set again on each round, so IDs merged above are
    // picked up without a second task.
    if (work.fullTextPrefetchTasksByWorkflowID.contains(workflowID)) {
        return;
    }
    m_tasks.start(work.fullTextPrefetchTasksByWorkflowID, workflowID,
                  [&](std::uint64_t generation, std::stop_token stop) {
                      // runPrefetchTask takes its arguments by value, so its coroutine frame keeps
                      // its own workflow ID after this call's reference is gone.
                      return runPrefetchTask(workflowID, generation, std::move(stop));
                  });
}

void BackgroundPrefetch::scheduleSelectedWorkflowBacklog() {
    const auto& selected = m_parts.context.workflowStore().state().selectedWorkflowID;
    if (selected && !isBlank(*selected)) {
        scheduleBackgroundFullTextPrefetch(*selected, {});
    }
}

// The result has three meanings: a filled list is the pending IDs, an empty list asks for a
// backlog pass, and no value means there is nothing to do. Callers must tell the last two apart.
std::optional<std::vector<std::string>>
BackgroundPrefetch::nextBackgroundFullTextPrefetchBatch(const std::string& workflowID) const {
    const auto& work = m_parts.work;
    if (const auto pending = work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.find(workflowID);
        pending != work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.end() && !pending->second.empty()) {
        return std::vector<std::string>(pending->second.begin(), pending->second.end());
    }
    if (work.pendingFullTextPrefetchBacklogWorkflowIDs.contains(workflowID)) {
        return std::vector<std::string>{};
    }
    return std::nullopt;
}

// Marks one batch as dealt with, whether it succeeded or was given up. An empty batch was the
// backlog pass, so it clears the backlog mark; otherwise just the batch's own IDs are erased. With
// A and B in the batch and C queued while it ran, C stays pending for the next round.
void BackgroundPrefetch::completeBackgroundFullTextPrefetchBatch(
    const std::string& workflowID, const std::vector<std::string>& openAlexIDs) {
    auto& work = m_parts.work;
    const auto ids = cleanedPrefetchIDs(openAlexIDs);
    if (ids.empty()) {
        work.pendingFullTextPrefetchBacklogWorkflowIDs.erase(workflowID);
        return;
    }
    auto& pending = work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID[workflowID];
    for (const auto& id : ids) {
        pending.erase(id);
    }
}

// Reloads the paper browser if the prefetched workflow is the selected one; for another workflow
// the visible list is not affected. The reload hook may be unset.
QCoro::Task<> BackgroundPrefetch::refreshVisiblePaperDataAfterBackgroundPrefetch(std::string workflowID) {
    if (m_parts.context.workflowStore().state().selectedWorkflowID != workflowID) {
        co_return;
    }
    if (const auto& reload = m_parts.followUps.reloadPaperBrowser) {
        co_await reload();
    }
}

// Drops the workflow's prefetch task along with its queued IDs and backlog mark, and cancels its
// Zotero sync and any rerun of it. A prefetch coroutine still suspended finds itself unregistered
// when it resumes and leaves without touching the queues, which may by then belong to a newer
// task. The closing notification lets waiters look at the state again.
void BackgroundPrefetch::cancelBackgroundTasks(const std::string& workflowID) {
    auto& work = m_parts.work;
    m_tasks.drop(work.fullTextPrefetchTasksByWorkflowID, workflowID);
    work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.erase(workflowID);
    work.pendingFullTextPrefetchBacklogWorkflowIDs.erase(workflowID);
    if (auto found = work.zoteroLibrarySyncTasksByWorkflowID.find(workflowID);
        found != work.zoteroLibrarySyncTasksByWorkflowID.end()) {
        found->second.cancel();
        work.zoteroLibrarySyncTasksByWorkflowID.erase(found);
    }
    work.pendingZoteroLibrarySyncRerunWorkflowIDs.erase(workflowID);
    notifyPrefetchWorkChanged();
}

bool BackgroundPrefetch::hasPrefetchWork(const std::string& workflowID) const {
    const auto& work = m_parts.work;
    if (work.fullTextPrefetchTasksByWorkflowID.contains(workflowID) ||
        work.pendingFullTextPrefetchBacklogWorkflowIDs.contains(workflowID)) {
        return true;
    }
    // An entry can remain with an empty set after its IDs were completed, so its presence alone
    // does not count as work.
    const auto pending = work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.find(workflowID);
    return pending != work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.end() && !pending->second.empty();
}

QCoro::Task<> BackgroundPrefetch::runPrefetchTask(std::string workflowID, std::uint64_t generation,
                                                  std::stop_token stop) {
    // Started in the background: the caller's step ends before the first pass.
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    const NextTurn firstTurn{m_alive};
    co_await firstTurn;
    int failedAttempts = 0;
    bool givenUp = false;
    while (true) {
        if (stop.stop_requested() || !m_tasks.isRegistered(workflowID, generation)) {
            // Cancelled: the work belongs to whoever cancelled it.
            notifyPrefetchWorkChanged();
            co_return;
        }
        auto batch = nextBackgroundFullTextPrefetchBatch(workflowID);
        if (!batch) {
            break;
        }
        // The closure owns what it uses: a shared hold on the engine and copies of the workflow ID
        // and the batch. The original batch stays in this frame, because completion needs the same
        // list afterwards.
        auto prefetch = [engine = m_engine, workflowID, ids = *batch](std::stop_token workStop) {
            engine->prefetchFullTextForOpenAlexIDs(workflowID, ids, std::move(workStop));
        };
        // Background work reports nothing: the papers keep their state and
        // the next pass or the digest run finds them again.
        const bool failed = !co_await m_parts.context.attempt(stop, std::move(prefetch));
        if (stop.stop_requested() || !m_tasks.isRegistered(workflowID, generation)) {
            // Cancelled: the work belongs to whoever cancelled it.
            notifyPrefetchWorkChanged();
            co_return;
        }
        // A failed batch is tried attemptsPerPass times in a row. If that were 3, the first two
        // failures would each lead to a pause and a new try, and the third would give up.
        if (failed) {
            if (++failedAttempts < attemptsPerPass) {
                if (!co_await pauseBeforeRetry(stop) || !m_tasks.isRegistered(workflowID, generation)) {
                    notifyPrefetchWorkChanged();
                    co_return;
                }
                // The batch is built again at the top of the loop, so IDs queued during the pause
                // join the retry. The failure count carries over.
                continue;
            }
            // A failure that does not go away ends this pass's work.
            givenUp = true;
        }
        failedAttempts = 0;
        // This also runs after giving up. Leaving the failed batch pending would make
        // finishBackgroundFullTextPrefetch schedule the same work again without end.
        completeBackgroundFullTextPrefetchBatch(workflowID, *batch);
        if (givenUp) {
            break;
        }
        co_await refreshVisiblePaperDataAfterBackgroundPrefetch(workflowID);
        // The reload above may suspend for a while, so the right to continue is checked once more
        // before the next batch is taken.
        if (stop.stop_requested() || !m_tasks.isRegistered(workflowID, generation)) {
            notifyPrefetchWorkChanged();
            co_return;
        }
    }
    finishBackgroundFullTextPrefetch(workflowID, generation);
}

// Waits for retryPause or a cancellation, whichever comes first, and returns false when the stop
// was requested. The caller must still check its registration.
QCoro::Task<bool> BackgroundPrefetch::pauseBeforeRetry(std::stop_token stop) {
    auto ended = std::make_shared<bool>(false);
    QPointer<BackgroundPrefetch> self(this);
    auto timer = m_parts.context.environment().timers->startSingleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(retryPause), [ended, self] {
            *ended = true;
            if (self) {
                self->notifyPrefetchWorkChanged();
            }
        });
    // A cancellation ends the pause on the next turn rather than inside the
    // caller of cancel.
    std::stop_callback onStop(stop, [self] {
        if (!self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) {
                    self->notifyPrefetchWorkChanged();
                }
            },
            Qt::QueuedConnection);
    });
    // The notification is shared by all prefetch changes, so a wake-up may concern something else.
    // The loop goes back to waiting until the timer has fired or a stop was requested.
    while (!*ended && !stop.stop_requested()) {
        const auto change = nextPrefetchWorkChange();
        co_await change;
    }
    co_return !stop.stop_requested();
}

// Ends a task that ran out of work or gave up. Leftover IDs or a backlog mark start a fresh task
// with a new failure count; otherwise the Zotero sync is requested. For example, when a list of
// IDs was given up while the backlog mark stands, the next task makes the backlog pass.
void BackgroundPrefetch::finishBackgroundFullTextPrefetch(const std::string& workflowID,
                                                          std::uint64_t generation) {
    if (!m_tasks.isRegistered(workflowID, generation)) {
        notifyPrefetchWorkChanged();
        return;
    }
    auto& work = m_parts.work;
    // Dropping the entry drops the handle of this very task, which runs on
    // to its end; nothing below touches its frame.
    m_tasks.drop(work.fullTextPrefetchTasksByWorkflowID, workflowID);
    auto& pendingByWorkflow = work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID;
    std::vector<std::string> remaining;
    if (const auto pending = pendingByWorkflow.find(workflowID); pending != pendingByWorkflow.end()) {
        remaining.assign(pending->second.begin(), pending->second.end());
        if (remaining.empty()) {
            pendingByWorkflow.erase(pending);
        }
    }
    if (remaining.empty() && !work.pendingFullTextPrefetchBacklogWorkflowIDs.contains(workflowID)) {
        if (const auto& sync = m_parts.followUps.scheduleZoteroLibrarySync) {
            sync(workflowID, false);
        }
    } else {
        scheduleBackgroundFullTextPrefetch(workflowID, remaining);
    }
    notifyPrefetchWorkChanged();
}

QCoro::Task<> BackgroundPrefetch::retryMissingFullTextForCurrentWorkflow() {
    const auto selected = m_parts.context.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    // The workflow is fixed here, so a change of selection during the wait does not redirect the
    // scheduling or the banners.
    const std::string workflowID = *selected;
    if (isBlank(m_parts.settings.state().unpaywallEmail)) {
        m_parts.context.messages().setErrorBannerMessage(
            std::string("请先在报告定制中保存 Unpaywall 联系邮箱。"), workflowID);
        co_return;
    }
    auto prepare = [database = m_parts.context.services().database.shared(), workflowID](std::stop_token) {
        return database->papers().prepareMissingFullTextBackfill(workflowID);
    };
    const auto prepared = co_await m_parts.context.attempt(std::move(prepare));
    if (m_parts.context.reportFailure(prepared, workflowID)) {
        co_return;
    }
    const auto& ids = *prepared.value;
    // Even with no IDs prepared, this call sets the backlog mark, so a backlog pass still follows.
    scheduleBackgroundFullTextPrefetch(workflowID, ids);
    m_parts.context.messages().setStatusBannerMessage(backfillMessage(ids.size()), workflowID);
    m_parts.context.messages().setErrorBannerMessage(std::nullopt, workflowID);
}

// Saves the trimmed address, where an empty one clears the setting. It throws on an invalid
// address, and the published states change after the write has come back, so a failed save leaves
// them as they were.
QCoro::Task<> BackgroundPrefetch::savePDFContactEmail(std::string email) {
    const auto clean = trimmed(email);
    if (!isValidContactEmail(clean)) {
        throw AppError::configuration("请输入有效的邮箱地址，或清空后保存。");
    }
    co_await m_parts.autosave.flushPendingWorkflowAutosave();
    auto save = [database = m_parts.context.services().database.shared(), clean](std::stop_token) {
        // The stored settings are loaded and written back with one field changed, which keeps the
        // other settings as they are in the database.
        auto settings = database->settings().loadAppSettings();
        settings.unpaywallEmail = clean;
        database->settings().saveAppSettings(settings);
        return settings;
    };
    const auto written = co_await m_parts.context.run(std::move(save));
    m_parts.loadedData.update([&](LoadedDataState& state) { state.loadedAppSettings = written; });
    m_parts.settings.update([&](ApplicationSettingsState& state) { state.unpaywallEmail = clean; });
    if (!clean.empty()) {
        // A copy: scheduling never changes the list, but a reload may.
        const auto workflows = m_parts.context.workflowStore().state().workflows;
        for (const auto& workflow : workflows) {
            scheduleBackgroundFullTextPrefetch(workflow.id, {});
        }
    }
}

// Wraps savePDFContactEmail for the settings page: a failure ends up as text in the state instead
// of being thrown to the caller.
QCoro::Task<> BackgroundPrefetch::submitPDFContactEmail(std::string email) {
    auto& settings = m_parts.settings;
    settings.update([](ApplicationSettingsState& state) { state.contactEmailSaveError.reset(); });
    // Held until the coroutine ends, so the outcome is published before the saving flag goes down.
    const auto saving = m_parts.context.mark(settings, &ApplicationSettingsState::isSavingContactEmail);
    const auto saved = co_await StateContext::attempt(savePDFContactEmail(std::move(email)));
    settings.update(
        [&](ApplicationSettingsState& state) { state.contactEmailSaveError = saved.failureText(); });
}

std::string BackgroundPrefetch::backfillMessage(std::size_t queuedCount) {
    if (queuedCount == 0) {
        return "现有文献均已有全文缓存。";
    }
    return "已安排补获取 " + std::to_string(queuedCount) + " 篇文献的全文，正在后台处理。";
}

// Expects an address already trimmed. It accepts an empty one, and otherwise wants exactly one "@"
// with something before it and no whitespace.
bool BackgroundPrefetch::isValidContactEmail(const std::string& trimmedEmail) {
    if (trimmedEmail.empty()) {
        return true;
    }
    if (containsWhitespace(trimmedEmail)) {
        return false;
    }
    const auto at = trimmedEmail.find('@');
    if (at == std::string::npos || at == 0 || trimmedEmail.find('@', at + 1) != std::string::npos) {
        return false;
    }
    // Some dot of the domain with a character before and after it.
    const auto domain = trimmedEmail.substr(at + 1);
    // The search starts at index 1 to skip a leading dot. "b.c" passes (dot at 1, below 2), "bc."
    // fails (2 is not below 2), and without a dot npos is too large. The size test also keeps
    // size() - 1 from wrapping on an empty domain.
    return domain.size() >= 3 && domain.find('.', 1) < domain.size() - 1;
}

void BackgroundPrefetch::release() {
    // Set before the waiters are ended, so a scheduling call made while they unwind starts no new
    // task.
    m_released = true;
    *m_alive = false;
    // Every waiter ends now, while the state still stands.
    m_workChanges.release();
}

} // namespace vellicor
