/*
 * Polls the cloud agent and brings its topics and their papers into the local library. One loop
 * refreshes, waits for the poll interval and repeats; a refresh asked for from elsewhere joins a
 * sync already under way. A sync checks the session, fetches the agent's snapshot, may bind an
 * unbound topic to the selected workflow, imports library pages topic by topic and then publishes
 * the snapshot. Waiters re-check their condition after each wake, with two counters telling which
 * syncs have started and finished. Release ends the waits through StateReleased, after which the
 * state is not touched.
 */
#include "State/TopicTrackingSync.h"

#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingStore.h"
#include "Domain/FetchSummary.h"
#include "Domain/JournalSource.h"
#include "Domain/TrackingLibraryPage.h"
#include "Domain/TrackingOK.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "State/BackgroundPrefetch.h"
#include "State/BackgroundWork.h"
#include "State/DashboardProgress.h"
#include "State/PaperBrowser.h"
#include "State/RunFollowUpHooks.h"
#include "State/StateContext.h"
#include "State/StateReleased.h"
#include "State/StateTimer.h"
#include "State/StateTimers.h"
#include "State/TrackingCalls.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>

namespace vellicor {

namespace {

bool isRunInProgress(const TrackingTopic& topic) {
    return topic.latestRun && (topic.latestRun->status == "queued" || topic.latestRun->status == "running");
}

} // namespace

TopicTrackingSync::TopicTrackingSync(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_calls(parts.calls) {}

std::chrono::seconds TopicTrackingSync::pollInterval(const std::optional<TrackingAgentSnapshot>& snapshot) {
    // One topic with a run in progress is enough for the busy interval; without a snapshot the
    // idle one applies.
    if (snapshot && std::any_of(snapshot->topics.begin(), snapshot->topics.end(), isRunInProgress)) {
        return busyPollInterval;
    }
    return idlePollInterval;
}

void TopicTrackingSync::release() {
    if (m_released) {
        return;
    }
    // Set before the waiters are released, so a coroutine resumed by that call already sees it.
    m_released = true;
    // Every waiter ends now, while the state still stands.
    m_changes.release();
}

void TopicTrackingSync::startTopicTrackingSync() {
    auto& work = m_parts.work;
    if (m_released || work.topicTrackingLoop) {
        return;
    }
    std::stop_source stop;
    // A QCoro task starts running at once, so the first refresh begins inside this call, before
    // the loop is stored.
    auto task = runLoop(stop.get_token());
    work.topicTrackingLoop.emplace(std::move(stop), std::move(task));
}

QCoro::Task<> TopicTrackingSync::runLoop(std::stop_token stop) {
    while (!m_released && !stop.stop_requested()) {
        co_await refreshTopicTracking();
        if (m_released || stop.stop_requested()) {
            co_return;
        }
        // Read after the refresh, so a run that has just appeared in the snapshot already sets the
        // wait.
        const auto interval = pollInterval(m_parts.store.state().snapshot);
        // Shared with the timer's callback, which holds its own reference and so does not depend
        // on this coroutine's frame still existing.
        auto elapsed = std::make_shared<bool>(false);
        QPointer<TopicTrackingSync> self(this);
        const auto timer = m_parts.context.environment().timers->startSingleShot(
            std::chrono::duration_cast<std::chrono::milliseconds>(interval), [elapsed, self] {
                *elapsed = true;
                if (self) {
                    self->wake();
                }
            });
        // A stop request must wake the wait below, or the loop would notice it only at the next
        // wake, at worst when the timer fires.
        const std::stop_callback onStop(stop, [self] {
            if (self) {
                self->wake();
            }
        });
        try {
            // Other changes, such as a finished sync, wake this too, so both conditions are tested
            // again each time.
            while (!*elapsed && !stop.stop_requested()) {
                const auto change = nextChange();
                co_await change;
            }
        } catch (const StateReleased&) {
            co_return;
        }
    }
}

QCoro::Task<> TopicTrackingSync::refreshTopicTracking() {
    if (m_released) {
        co_return;
    }
    auto& work = m_parts.work;
    bool started = false;
    // Defaults to the latest sync started: while sync 3 runs, a second caller waits for 3; with
    // none running, the next caller starts 4 and waits for that.
    auto generation = m_startedSyncs;
    if (!work.topicTrackingSync) {
        generation = ++m_startedSyncs;
        started = true;
        std::stop_source stop;
        auto task = runSync(generation, stop.get_token());
        // A sync that ends without suspending has already raised m_finishedSyncs to its
        // generation, so there is no running task left to keep.
        if (m_finishedSyncs < generation) {
            work.topicTrackingSync.emplace(std::move(stop), std::move(task));
        }
    }
    try {
        while (m_finishedSyncs < generation) {
            const auto change = nextChange();
            co_await change;
        }
    } catch (const StateReleased&) {
        co_return;
    }
    // Only the caller that started the sync clears the slot; callers that joined leave it alone.
    if (started) {
        work.topicTrackingSync.reset();
    }
}

QCoro::Task<> TopicTrackingSync::runSync(std::uint64_t generation, std::stop_token stop) {
    try {
        co_await syncTopicTrackingLibrary(stop);
    } catch (const StateReleased&) {
        // The state is gone: nothing of it may be touched.
        co_return;
    } catch (...) {
        // The sync publishes its own failures; whatever else escapes still
        // ends it, so no caller waits for ever.
    }
    // The count must rise before the wake, since a waiter re-checks it when it resumes.
    m_finishedSyncs = std::max(m_finishedSyncs, generation);
    wake();
}

QCoro::Task<> TopicTrackingSync::syncTopicTrackingLibrary(std::stop_token stop) {
    auto& store = m_parts.store;
    // No session (or no service): the signed-out state, no request, no error.
    const bool signedIn = co_await hasSession(stop);
    // Tested before the answer is used: a question without an answer also reads as false, and a
    // stopped one would otherwise clear the snapshot.
    if (stop.stop_requested()) {
        co_return;
    }
    if (!signedIn) {
        store.clearSnapshot();
        store.markLoaded();
        co_return;
    }
    const auto synced = co_await StateContext::attempt(syncWithAgent(stop));
    // A stopped sync publishes no error, even when the stop itself made a request fail.
    if (synced || stop.stop_requested()) {
        co_return;
    }
    store.setErrorMessage(synced.failure);
    store.markLoaded();
}

QCoro::Task<bool> TopicTrackingSync::hasSession(std::stop_token stop) {
    if (!m_parts.context.services().cloudServiceBaseURL) {
        co_return false;
    }
    auto ask = [account = m_parts.context.services().accountService](std::stop_token) {
        return account->hasSession();
    };
    const auto answer = co_await m_parts.context.attempt(stop, std::move(ask));
    co_return answer.value.value_or(false);
}

QCoro::Task<> TopicTrackingSync::syncWithAgent(std::stop_token stop) {
    auto& store = m_parts.store;
    // Paths, bodies and queries are named: GCC 12 cannot keep a braced
    // list inside a co_await expression.
    const std::vector<std::string> agentPath{"agent"};
    auto snapshot = co_await m_calls.trackingAPI<TrackingAgentSnapshot>(agentPath, std::nullopt, {}, stop);

    std::set<std::string> workflowIDs;
    for (const auto& workflow : m_parts.context.workflowStore().state().workflows) {
        workflowIDs.insert(workflow.id);
    }
    if (co_await adoptUnboundTopic(snapshot, workflowIDs, stop)) {
        // The binding has changed on the agent's side, so the snapshot is read again before the
        // bindings are written to the database.
        snapshot = co_await m_calls.trackingAPI<TrackingAgentSnapshot>(agentPath, std::nullopt, {}, stop);
    }

    auto bind = [database = m_parts.context.services().database, snapshot](std::stop_token) {
        database->tracking().syncTrackingWorkflowBindings(snapshot);
        return database->tracking().trackingWorkflowIDs();
    };
    store.setBoundWorkflowIDs(co_await m_parts.context.run(stop, std::move(bind)));

    // Starting from the present counts keeps the numbers of topics that are skipped below.
    auto counts = store.state().importedCounts;
    for (const auto& topic : snapshot.topics) {
        if (stop.stop_requested()) {
            continue;
        }
        // A topic without a workflow, or bound to one not in the list taken above, is not
        // imported; importTopic relies on workflowId being set.
        if (!topic.workflowId || !workflowIDs.contains(*topic.workflowId)) {
            continue;
        }
        counts[topic.id] = co_await importTopic(snapshot.accountId, topic, stop);
    }

    if (stop.stop_requested()) {
        co_return;
    }
    // Reached only when the imports went through; an exception on the way leaves the earlier
    // snapshot and counts in place.
    store.apply(snapshot);
    store.setImportedCounts(std::move(counts));
    store.setErrorMessage(std::nullopt);
}

QCoro::Task<bool> TopicTrackingSync::adoptUnboundTopic(TrackingAgentSnapshot snapshot,
                                                       std::set<std::string> workflowIDs,
                                                       std::stop_token stop) {
    // A selected workflow without any subscription takes the first unbound topic.
    const auto selected = m_parts.context.workflowStore().state().selectedWorkflowID;
    if (!selected || !workflowIDs.contains(*selected)) {
        co_return false;
    }
    auto listSources = [database = m_parts.context.services().database,
                        workflowID = *selected](std::stop_token) {
        return database->workflows().listJournalSources(workflowID).empty();
    };
    const bool withoutSources = co_await m_parts.context.run(stop, std::move(listSources));
    const auto unbound =
        std::find_if(snapshot.topics.begin(), snapshot.topics.end(), [](const TrackingTopic& topic) {
            // An empty workflow id counts as unbound, the same as an absent one.
            return !topic.workflowId || topic.workflowId->empty();
        });
    if (!withoutSources || unbound == snapshot.topics.end()) {
        co_return false;
    }
    std::vector<std::string> bindPath{"topics", unbound->id, "workflow"};
    Json bindBody{{"workflow_id", *selected}};
    co_await m_calls.trackingAPI<TrackingOK>(std::move(bindPath), std::move(bindBody), {}, stop);
    co_return true;
}

QCoro::Task<std::int64_t> TopicTrackingSync::importTopic(std::string accountID, TrackingTopic topic,
                                                         std::stop_token stop) {
    const auto database = m_parts.context.services().database;
    const std::string workflowID = *topic.workflowId;
    auto readCursor = [database, accountID, topicID = topic.id, workflowID](std::stop_token) {
        return database->tracking().trackingCursor(accountID, topicID, workflowID);
    };
    const auto cursor = co_await m_parts.context.run(stop, std::move(readCursor));
    const auto importedIDs = co_await importPages(accountID, topic.id, workflowID, cursor, stop);
    auto count = [database, accountID, topicID = topic.id, workflowID](std::stop_token) {
        return database->tracking().trackedLibraryCount(accountID, topicID, workflowID);
    };
    // Counted in the database after the import, so the number does not depend on how many pages
    // were read now.
    const auto imported = co_await m_parts.context.run(stop, std::move(count));
    if (!importedIDs.empty()) {
        co_await followImport(workflowID, importedIDs);
    }
    co_return imported;
}

QCoro::Task<std::vector<std::string>>
TopicTrackingSync::importPages(std::string accountID, std::string topicID, std::string workflowID,
                               std::int64_t cursor, std::stop_token stop) {
    const auto database = m_parts.context.services().database;
    std::vector<std::string> importedIDs;
    // Bounds the work for one topic in a sync; reaching the limit is not an error and returns the
    // ids collected so far.
    for (int pages = 0; pages < pagesPerTopic; ++pages) {
        std::vector<std::string> libraryPath{"library"};
        TrackingCalls::QueryItems query{{"topic_id", topicID}, {"after", std::to_string(cursor)}};
        auto page = co_await m_calls.trackingAPI<TrackingLibraryPage>(std::move(libraryPath), std::nullopt,
                                                                      std::move(query), stop);
        // The page must still name the same account, topic and workflow, and this is checked
        // before the import, so a page of another owner is not stored. A stop leaves by the same
        // throw, and its text is dropped at the end of the sync.
        if (stop.stop_requested() || page.accountId != accountID || page.topicId != topicID ||
            page.workflowId != workflowID) {
            throw AppError::configuration("云端追踪归属已变化，等待重新同步。");
        }
        if (page.entries.empty()) {
            break;
        }
        auto import = [database, page, workflowID](std::stop_token) {
            return database->tracking().importTrackedLibraryPage(page, workflowID);
        };
        const auto summary = co_await m_parts.context.run(stop, std::move(import));
        // Only the count is looked at, not which entries were new: one new paper among 20 entries
        // adds all 20 ids, and a page with nothing new adds none.
        if (summary.insertedCount > 0) {
            for (const auto& entry : page.entries) {
                importedIDs.push_back(entry.paper.id);
            }
        }
        if (!page.hasMore) {
            break;
        }
        // The cursor has to grow: after 120, a next cursor of 120 or less would not move the
        // import forward, so the sync fails instead of asking again.
        if (page.nextCursor <= cursor) {
            throw AppError::configuration("云端同步进度无效。");
        }
        cursor = page.nextCursor;
    }
    co_return importedIDs;
}

QCoro::Task<> TopicTrackingSync::followImport(std::string workflowID, std::vector<std::string> importedIDs) {
    m_parts.prefetch.scheduleBackgroundFullTextPrefetch(workflowID, importedIDs);
    if (const auto& sync = m_parts.followUps.scheduleZoteroLibrarySync) {
        sync(workflowID, false);
    }
    // An import into a workflow that is not selected leaves the paper browser and the dashboard as
    // they are.
    if (m_parts.context.workflowStore().state().selectedWorkflowID == workflowID) {
        co_await m_parts.paperBrowser.reloadPaperBrowser();
        co_await m_parts.dashboard.refreshDashboardProgress();
    }
}

} // namespace vellicor
