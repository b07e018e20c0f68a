#pragma once

#include "Domain/TrackingAgentSnapshot.h"
#include "State/ChangeWaiters.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vellicor {

class BackgroundPrefetch;
class DashboardProgress;
class PaperBrowser;
class StateContext;
class TopicTrackingStore;
class TrackingCalls;
struct BackgroundWork;
struct RunFollowUpHooks;
struct TrackingTopic;

// Keeps the tracking store in step with the cloud service's tracking agent:
// a polling loop started once, a refresh any caller can await that joins the
// sync in progress or starts one, and the sync itself (agent snapshot,
// adopting an unbound topic for a selected workflow without subscriptions,
// bindings, up to ten library pages per topic from the saved cursor, counts).
// Everything the user sees goes through the tracking store; no banner.
// The loop and the sync in flight are the state's background work (see
// BackgroundWork). Owned by AppModel; main thread only.
class TopicTrackingSync final : public QObject {
    Q_OBJECT

public:
    // The tracking store it keeps, the calls it makes, and what follows
    // papers imported for a workflow.
    struct Parts {
        StateContext& context;
        TopicTrackingStore& store;
        BackgroundWork& work;
        TrackingCalls& calls;
        BackgroundPrefetch& prefetch;
        PaperBrowser& paperBrowser;
        DashboardProgress& dashboard;
        const RunFollowUpHooks& followUps;
    };

    explicit TopicTrackingSync(Parts parts, QObject* parent = nullptr);
    TopicTrackingSync(const TopicTrackingSync&) = delete;
    TopicTrackingSync& operator=(const TopicTrackingSync&) = delete;

    // Starts the polling loop unless it already runs: a sync at once, then a
    // wait of pollInterval, and again, until the state is released.
    void startTopicTrackingSync();
    // Returns when a sync has run to its end: the one in progress when
    // called, or a new one. Never fails.
    QCoro::Task<> refreshTopicTracking();

    // Ends every wait (the state is going away): waiting operations end
    // without touching the state. Later calls start nothing.
    void release();

    // How many syncs have been started, joined ones not counted. A sync can
    // end before the call that started it returns, so this is how a caller
    // sees that a refresh began one.
    std::uint64_t startedSyncs() const { return m_startedSyncs; }

    // 5 seconds while a topic's latest run is exactly "queued" or "running", else 60.
    static std::chrono::seconds pollInterval(const std::optional<TrackingAgentSnapshot>& snapshot);
    static constexpr std::chrono::seconds busyPollInterval{5};
    static constexpr std::chrono::seconds idlePollInterval{60};
    static constexpr int pagesPerTopic = 10;

private:
    // Resumes on a later turn after wake(); StateReleased once released.
    ChangeWaiters::Change nextChange() { return m_changes.next(); }
    // Wakes every waiter on the next turn (several calls wake them once).
    void wake() { m_changes.wake(); }

    QCoro::Task<> runLoop(std::stop_token stop);
    // One sync wrapped: records its end and wakes the waiters.
    QCoro::Task<> runSync(std::uint64_t generation, std::stop_token stop);
    QCoro::Task<> syncTopicTrackingLibrary(std::stop_token stop);
    // The steps of a sync: whether a session is stored (false when unknown);
    // the agent's snapshot with its bindings, pages and counts, throwing what
    // failed; the first unbound topic given to a selected workflow without
    // subscriptions (true when bound); one topic's new pages with the count
    // that follows; and the follow-ups of papers imported for a workflow.
    QCoro::Task<bool> hasSession(std::stop_token stop);
    QCoro::Task<> syncWithAgent(std::stop_token stop);
    QCoro::Task<bool> adoptUnboundTopic(TrackingAgentSnapshot snapshot, std::set<std::string> workflowIDs,
                                        std::stop_token stop);
    QCoro::Task<std::int64_t> importTopic(std::string accountID, TrackingTopic topic, std::stop_token stop);
    QCoro::Task<std::vector<std::string>> importPages(std::string accountID, std::string topicID,
                                                      std::string workflowID, std::int64_t cursor,
                                                      std::stop_token stop);
    QCoro::Task<> followImport(std::string workflowID, std::vector<std::string> importedIDs);

    Parts m_parts;
    TrackingCalls& m_calls;
    ChangeWaiters m_changes{*this};
    bool m_released = false;
    std::uint64_t m_startedSyncs = 0;
    std::uint64_t m_finishedSyncs = 0;
};

} // namespace vellicor
