#pragma once

#include "Domain/TrackingAgentSnapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vellicor {

// What the tracking store holds at one moment (see TopicTrackingStore).
struct TopicTrackingState {
    // The account's tracked topics as last received; cleared on sign-out.
    std::optional<TrackingAgentSnapshot> snapshot;
    // A user action on a tracked topic is running; another one does nothing meanwhile.
    bool isPerformingAction = false;
    // The message of the last failed tracking sync or action.
    std::optional<std::string> errorMessage;
    // Library entries of each topic imported into the local database, by topic id.
    std::map<std::string, std::int64_t> importedCounts;
    // The first tracking sync finished (with a snapshot or an error); never false again.
    bool hasLoaded = false;
    // Local workflows bound to a tracked topic, as the database records them.
    std::set<std::string> boundWorkflowIDs;

    bool operator==(const TopicTrackingState&) const = default;
};

} // namespace vellicor
