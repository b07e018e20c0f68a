/*
 * Keeps one state value behind a mutex and announces changes to it. Every writer passes a small
 * lambda to update, which edits a copy, compares it with the held state and calls the observers
 * only when they differ. Fields changed in one lambda therefore become visible together and cause
 * one announcement.
 */
#include "Cloud/TopicTrackingStore.h"

namespace vellicor {

TopicTrackingState TopicTrackingStore::state() const {
    const std::lock_guard lock(m_mutex);
    return m_state;
}

TopicTrackingStore::ObserverID TopicTrackingStore::addObserver(Observer observer) {
    const std::lock_guard lock(m_mutex);
    const auto id = m_nextObserverID++;
    m_observers.emplace(id, std::make_shared<const Observer>(std::move(observer)));
    return id;
}

void TopicTrackingStore::removeObserver(ObserverID id) {
    const std::lock_guard lock(m_mutex);
    m_observers.erase(id);
}

void TopicTrackingStore::update(const std::function<void(TopicTrackingState&)>& change) {
    // Holds shared pointers, so an observer removed by another thread, or by itself, stays alive
    // until its call returns.
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        const std::lock_guard lock(m_mutex);
        TopicTrackingState next = m_state;
        // Runs with the mutex held, so `change` must not call back into the store: the mutex is
        // not recursive and would deadlock.
        change(next);
        if (next == m_state) {
            return;
        }
        m_state = std::move(next);
        observers.reserve(m_observers.size());
        for (const auto& [id, observer] : m_observers) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        (*observer)();
    }
}

void TopicTrackingStore::apply(const TrackingAgentSnapshot& snapshot) {
    update([&](TopicTrackingState& state) {
        if (!state.snapshot || *state.snapshot != snapshot) {
            state.snapshot = snapshot;
        }
        state.hasLoaded = true;
    });
}

bool TopicTrackingStore::beginAction() {
    bool claimed = false;
    // Test and claim happen under one lock, so of two threads calling at once exactly one gets
    // true.
    update([&](TopicTrackingState& state) {
        if (!state.isPerformingAction) {
            state.isPerformingAction = claimed = true;
        }
    });
    return claimed;
}

void TopicTrackingStore::finishAction() {
    // Releases the flag whoever holds it, so only a caller that got true from beginAction may call
    // this.
    update([](TopicTrackingState& state) { state.isPerformingAction = false; });
}

void TopicTrackingStore::setErrorMessage(std::optional<std::string> message) {
    update([&](TopicTrackingState& state) { state.errorMessage = std::move(message); });
}

void TopicTrackingStore::setImportedCounts(std::map<std::string, std::int64_t> counts) {
    update([&](TopicTrackingState& state) { state.importedCounts = std::move(counts); });
}

void TopicTrackingStore::setImportedCount(const std::string& topicID, std::int64_t count) {
    // An unknown topic gains an entry, so even a count of 0 is a change the first time.
    update([&](TopicTrackingState& state) { state.importedCounts[topicID] = count; });
}

void TopicTrackingStore::setBoundWorkflowIDs(std::set<std::string> workflowIDs) {
    update([&](TopicTrackingState& state) { state.boundWorkflowIDs = std::move(workflowIDs); });
}

void TopicTrackingStore::markLoaded() {
    update([](TopicTrackingState& state) { state.hasLoaded = true; });
}

void TopicTrackingStore::clearSnapshot() {
    update([](TopicTrackingState& state) { state.snapshot.reset(); });
}

void TopicTrackingStore::clearForSignOut() {
    update([](TopicTrackingState& state) {
        state.snapshot.reset();
        state.importedCounts.clear();
        state.errorMessage.reset();
    });
}

} // namespace vellicor
