#pragma once

#include "Domain/SidebarSection.h"
#include "Domain/TrackingTopic.h"
#include "Domain/TrackingTopicConfiguration.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vellicor {

// How a save of the tracking topic editor ended.
struct TrackingTopicSaveOutcome {
    bool saved = false;
    // The topic the save created, when its first check could not be
    // requested (the sheet then only asks for that check again).
    std::optional<std::string> savedTopicID;
};

// What the question tracking page and its topic editor ask of the
// application state. Each call returns at once; the agent actions claim the
// tracking store's busy flag (a call while it is held does nothing), put a
// failure into the store's error text and refresh the tracking state after
// a success. Results of the editor's calls come back through `done`, on the
// main thread, never after the state is gone. Tests answer with a recording
// fake. Main thread only.
class TopicTrackingOperations {
public:
    virtual ~TopicTrackingOperations() = default;

    virtual void refreshTopicTracking() = 0;
    // POST "topics/<id>/schedule" with the hours.
    virtual void setInterval(const TrackingTopic& topic, std::int64_t intervalHours) = 0;
    // POST "topics/<id>/archive".
    virtual void archive(const TrackingTopic& topic) = 0;
    // Resumes the latest run when it can be continued, else starts a run.
    virtual void start(const TrackingTopic& topic) = 0;
    virtual void showSection(SidebarSection section) = 0;

    // The topic's stored configuration, or the failure's text.
    using ConfigurationLoaded = std::function<void(std::optional<TrackingTopicConfiguration> configuration,
                                                   std::optional<std::string> error)>;
    virtual void loadTopicConfiguration(const std::string& topicID, ConfigurationLoaded done) = 0;
    // Edits `topic`, or asks again for the first check of `savedTopicID`, or
    // creates a new topic for the selected workflow and asks for its first check.
    virtual void saveTopic(std::optional<TrackingTopic> topic, std::optional<std::string> savedTopicID,
                           TrackingTopicConfiguration draft,
                           std::function<void(TrackingTopicSaveOutcome)> done) = 0;
};

} // namespace vellicor
