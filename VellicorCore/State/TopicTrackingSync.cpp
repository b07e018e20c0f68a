#include "State/TopicTrackingSync.h"

#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingStore.h"
#include "Domain/FetchSummary.h"
#include "Domain/TrackingLibraryPage.h"
#include "Domain/TrackingOK.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "State/AppModel.h"
#include "State/StateReleased.h"
#include "State/StateTimer.h"
#include "State/StateTimers.h"
#include "State/TrackingCalls.h"
#include "Storage/AppDatabase.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <exception>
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

TopicTrackingSync::TopicTrackingSync(AppModel& model, TrackingCalls& calls, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_calls(calls) {}

std::chrono::seconds TopicTrackingSync::pollInterval(const std::optional<TrackingAgentSnapshot>& snapshot) {
    if (snapshot && std::any_of(snapshot->topics.begin(), snapshot->topics.end(), isRunInProgress)) {
        return busyPollInterval;
    }
    return idlePollInterval;
}

void TopicTrackingSync::release() {
    if (m_released) {
        return;
    }
    m_released = true;
    // Every waiter ends now, while the state still stands.
    m_changes.release();
}

void TopicTrackingSync::startTopicTrackingSync() {
    auto& work = m_model.backgroundWork();
    if (m_released || work.topicTrackingLoop) {
        return;
    }
    std::stop_source stop;
    auto task = runLoop(stop.get_token());
    work.topicTrackingLoop.emplace(std::move(stop), std::move(task));
}

QCoro::Task<> TopicTrackingSync::runLoop(std::stop_token stop) {
    while (!m_released && !stop.stop_requested()) {
        co_await refreshTopicTracking();
        if (m_released || stop.stop_requested()) {
            co_return;
        }
        const auto interval = pollInterval(m_model.topicTrackingStore().state().snapshot);
        auto elapsed = std::make_shared<bool>(false);
        QPointer<TopicTrackingSync> self(this);
        const auto timer = m_model.context().environment().timers->startSingleShot(
            std::chrono::duration_cast<std::chrono::milliseconds>(interval), [elapsed, self] {
                *elapsed = true;
                if (self) {
                    self->wake();
                }
            });
        const std::stop_callback onStop(stop, [self] {
            if (self) {
                self->wake();
            }
        });
        try {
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
    auto& work = m_model.backgroundWork();
    bool started = false;
    auto generation = m_startedSyncs;
    if (!work.topicTrackingSync) {
        generation = ++m_startedSyncs;
        started = true;
        std::stop_source stop;
        auto task = runSync(generation, stop.get_token());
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
    m_finishedSyncs = std::max(m_finishedSyncs, generation);
    wake();
}

QCoro::Task<> TopicTrackingSync::syncTopicTrackingLibrary(std::stop_token stop) {
    auto& store = m_model.topicTrackingStore();
    auto& context = m_model.context();
    const auto database = context.services().database;

    // No session (or no service): the signed-out state, no request, no error.
    bool hasSession = false;
    if (m_model.cloudServiceBaseURL()) {
        auto ask = [account = context.services().accountService](std::stop_token) {
            return account->hasSession();
        };
        try {
            hasSession = co_await context.run(stop, std::move(ask));
        } catch (const std::exception&) {
            hasSession = false;
        }
    }
    if (stop.stop_requested()) {
        co_return;
    }
    if (!hasSession) {
        store.clearSnapshot();
        store.markLoaded();
        co_return;
    }

    try {
        // Paths, bodies and queries are named: GCC 12 cannot keep a braced
        // list inside a co_await expression.
        const std::vector<std::string> agentPath{"agent"};
        auto snapshot =
            co_await m_calls.trackingAPI<TrackingAgentSnapshot>(agentPath, std::nullopt, {}, stop);

        std::set<std::string> workflowIDs;
        for (const auto& workflow : m_model.workflowStore().state().workflows) {
            workflowIDs.insert(workflow.id);
        }

        // A selected workflow without any subscription takes the first unbound topic.
        if (const auto selected = m_model.workflowStore().state().selectedWorkflowID;
            selected && workflowIDs.contains(*selected)) {
            auto listSources = [database, workflowID = *selected](std::stop_token) {
                return database->workflows().listJournalSources(workflowID).empty();
            };
            const bool withoutSources = co_await context.run(stop, std::move(listSources));
            const auto unbound =
                std::find_if(snapshot.topics.begin(), snapshot.topics.end(), [](const TrackingTopic& topic) {
                    return !topic.workflowId || topic.workflowId->empty();
                });
            if (withoutSources && unbound != snapshot.topics.end()) {
                const std::string topicID = unbound->id;
                std::vector<std::string> bindPath{"topics", topicID, "workflow"};
                Json bindBody{{"workflow_id", *selected}};
                co_await m_calls.trackingAPI<TrackingOK>(std::move(bindPath), std::move(bindBody), {}, stop);
                snapshot =
                    co_await m_calls.trackingAPI<TrackingAgentSnapshot>(agentPath, std::nullopt, {}, stop);
            }
        }

        auto bind = [database, snapshot](std::stop_token) {
            database->tracking().syncTrackingWorkflowBindings(snapshot);
            return database->tracking().trackingWorkflowIDs();
        };
        store.setBoundWorkflowIDs(co_await context.run(stop, std::move(bind)));

        auto counts = store.state().importedCounts;
        const auto accountID = snapshot.accountId;
        for (const auto& topic : snapshot.topics) {
            if (stop.stop_requested()) {
                continue;
            }
            if (!topic.workflowId || !workflowIDs.contains(*topic.workflowId)) {
                continue;
            }
            const std::string workflowID = *topic.workflowId;
            auto readCursor = [database, accountID, topicID = topic.id, workflowID](std::stop_token) {
                return database->tracking().trackingCursor(accountID, topicID, workflowID);
            };
            auto cursor = co_await context.run(stop, std::move(readCursor));
            std::vector<std::string> importedIDs;
            int pages = 0;
            while (true) {
                std::vector<std::string> libraryPath{"library"};
                TrackingCalls::QueryItems query{{"topic_id", topic.id}, {"after", std::to_string(cursor)}};
                auto page = co_await m_calls.trackingAPI<TrackingLibraryPage>(
                    std::move(libraryPath), std::nullopt, std::move(query), stop);
                if (stop.stop_requested() || page.accountId != accountID || page.topicId != topic.id ||
                    page.workflowId != workflowID) {
                    throw AppError::configuration("云端追踪归属已变化，等待重新同步。");
                }
                if (page.entries.empty()) {
                    break;
                }
                auto import = [database, page, workflowID](std::stop_token) {
                    return database->tracking().importTrackedLibraryPage(page, workflowID);
                };
                const auto summary = co_await context.run(stop, std::move(import));
                if (summary.insertedCount > 0) {
                    for (const auto& entry : page.entries) {
                        importedIDs.push_back(entry.paper.id);
                    }
                }
                if (!page.hasMore) {
                    break;
                }
                if (page.nextCursor <= cursor) {
                    throw AppError::configuration("云端同步进度无效。");
                }
                cursor = page.nextCursor;
                if (++pages >= pagesPerTopic) {
                    break;
                }
            }
            auto count = [database, accountID, topicID = topic.id, workflowID](std::stop_token) {
                return database->tracking().trackedLibraryCount(accountID, topicID, workflowID);
            };
            counts[topic.id] = co_await context.run(stop, std::move(count));

            if (!importedIDs.empty()) {
                m_model.backgroundPrefetch().scheduleBackgroundFullTextPrefetch(workflowID, importedIDs);
                if (const auto& sync = m_model.runFollowUps().scheduleZoteroLibrarySync) {
                    sync(workflowID, false);
                }
                if (m_model.workflowStore().state().selectedWorkflowID == workflowID) {
                    co_await m_model.paperBrowser().reloadPaperBrowser();
                    co_await m_model.dashboardProgress().refreshDashboardProgress();
                }
            }
        }

        if (stop.stop_requested()) {
            co_return;
        }
        store.apply(snapshot);
        store.setImportedCounts(std::move(counts));
        store.setErrorMessage(std::nullopt);
    } catch (const std::exception& failure) {
        if (stop.stop_requested()) {
            co_return;
        }
        store.setErrorMessage(std::string(failure.what()));
        store.markLoaded();
    }
}

} // namespace vellicor
