#pragma once

#include "Cloud/TopicTrackingState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {

// The observable state of the tracking agent: the last agent snapshot,
// whether it has loaded, the last sync error, imported counts per topic, the
// workflows bound to a tracked topic and a busy flag for user actions.
//
// Observers are told of every change, and only of a change: writing a value
// equal to the held one notifies no one, and a poll that brings the same
// snapshot changes nothing. Thread-safe: the state is guarded by a mutex,
// observers are called after it is released, on the writing thread, with
// no argument (they read `state()`), so they may read or write the store.
class TopicTrackingStore {
public:
    using Observer = std::function<void()>;
    using ObserverID = std::uint64_t;

    TopicTrackingStore() = default;
    TopicTrackingStore(const TopicTrackingStore&) = delete;
    TopicTrackingStore& operator=(const TopicTrackingStore&) = delete;

    // A copy of everything held.
    TopicTrackingState state() const;

    // Registers an observer; it stays until removed. An observer removed
    // while a change is being announced may still get that one call.
    ObserverID addObserver(Observer observer);
    void removeObserver(ObserverID id);

    // Takes a snapshot from the tracking agent. The held snapshot is kept
    // when the new one has the same account and the same topics in the same
    // order (every field equal); `hasLoaded` becomes true once.
    void apply(const TrackingAgentSnapshot& snapshot);

    // Claims the busy flag for a user action: false (and nothing changes)
    // when another action holds it. The action calls finishAction() when it
    // ends, on success and on failure.
    bool beginAction();
    void finishAction();

    void setErrorMessage(std::optional<std::string> message);
    void setImportedCounts(std::map<std::string, std::int64_t> counts);
    void setImportedCount(const std::string& topicID, std::int64_t count);
    void setBoundWorkflowIDs(std::set<std::string> workflowIDs);
    // A finished sync that brought no snapshot (it failed).
    void markLoaded();
    // No usable session: the snapshot goes; everything else stays.
    void clearSnapshot();

    // Sign-out: no snapshot, no imported counts, no error. `hasLoaded` and
    // the bound workflows stay.
    void clearForSignOut();

private:
    // Applies `change` to the state under the lock and tells the observers
    // when it changed anything.
    void update(const std::function<void(TopicTrackingState&)>& change);

    mutable std::mutex m_mutex;
    TopicTrackingState m_state;                                        // guarded by m_mutex
    std::map<ObserverID, std::shared_ptr<const Observer>> m_observers; // guarded by m_mutex
    ObserverID m_nextObserverID = 1;                                   // guarded by m_mutex
};

} // namespace vellicor
