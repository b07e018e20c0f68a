#pragma once

#include "Views/Sources/TopicTrackingOperations.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The question tracking page's operations over the application state: each
// starts a task on the main thread and returns. Holds the state weakly.
class AppModelTopicTrackingOperations final : public TopicTrackingOperations {
public:
    explicit AppModelTopicTrackingOperations(AppModel& model);

    void refreshTopicTracking() override;
    void setInterval(const TrackingTopic& topic, std::int64_t intervalHours) override;
    void archive(const TrackingTopic& topic) override;
    void start(const TrackingTopic& topic) override;
    void showSection(SidebarSection section) override;
    void loadTopicConfiguration(const std::string& topicID, ConfigurationLoaded done) override;
    void saveTopic(std::optional<TrackingTopic> topic, std::optional<std::string> savedTopicID,
                   TrackingTopicConfiguration draft,
                   std::function<void(TrackingTopicSaveOutcome)> done) override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
