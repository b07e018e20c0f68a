#pragma once

#include "Domain/TrackingTopic.h"
#include "Domain/TrackingTopicConfiguration.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class StateContext;
class TopicTrackingSync;
class TrackingCalls;

// How a save of the tracking topic editor ended.
struct TrackingTopicSaveOutcome {
    bool saved = false;
    // The topic the save created, when its first check could not be
    // requested (the editor then only asks for that check again).
    std::optional<std::string> savedTopicID;

    bool operator==(const TrackingTopicSaveOutcome&) const = default;
};

// A topic's stored configuration, or the failure's text.
struct TrackingTopicConfigurationLoad {
    std::optional<TrackingTopicConfiguration> configuration;
    std::optional<std::string> error;
};

// What the question tracking page and its topic editor do with the cloud
// agent's topics. The agent actions and the save claim the tracking store's
// busy flag (a call while it is held does nothing; a save then ends unsaved
// and keeps what it was given),
// put a failure into the store's error text and refresh the tracking state
// after a success. Owned by AppModel; main thread only.
class TopicTrackingActions {
public:
    TopicTrackingActions(StateContext& context, TrackingCalls& calls, TopicTrackingSync& sync)
        : m_context(context)
        , m_calls(calls)
        , m_sync(sync) {}
    TopicTrackingActions(const TopicTrackingActions&) = delete;
    TopicTrackingActions& operator=(const TopicTrackingActions&) = delete;

    // POST "topics/<id>/schedule" with the hours.
    QCoro::Task<> setInterval(TrackingTopic topic, std::int64_t intervalHours);
    // POST "topics/<id>/archive".
    QCoro::Task<> archive(TrackingTopic topic);
    // Resumes the latest run when it can be continued, else starts a run;
    // a fresh request key for every call.
    QCoro::Task<> start(TrackingTopic topic);

    // GET "topics/<id>": the stored configuration, or the failure's text.
    QCoro::Task<TrackingTopicConfigurationLoad> loadTopicConfiguration(std::string topicID);
    // Edits `topic` (refused unless it belongs to the selected workflow), or
    // asks again for the first check of `savedTopicID`, or creates a new
    // topic for the selected workflow and asks for its first check.
    QCoro::Task<TrackingTopicSaveOutcome> saveTopic(std::optional<TrackingTopic> topic,
                                                    std::optional<std::string> savedTopicID,
                                                    TrackingTopicConfiguration draft);

private:
    // One agent action: claims the busy flag, sends the request, refreshes
    // after a success or keeps the failure's text.
    QCoro::Task<> runAction(std::vector<std::string> path, Json body, bool createsSomething);
    Json requestKeyBody() const;

    StateContext& m_context;
    TrackingCalls& m_calls;
    TopicTrackingSync& m_sync;
};

} // namespace vellicor
