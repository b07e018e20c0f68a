#pragma once

#include "Views/Onboarding/OnboardingOperations.h"

#include <string>

#include <QPointer>

namespace vellicor {

class AppModel;

// The guide's operations on the live application state. Finishing and
// skipping save the whole workflow with the guide marked completed; the
// topic editor and the schedule fields edit the state's editor fields and
// save nothing. Typed model or Notion credentials are not stored first:
// the steps that type them are not built yet, so no draft can be waiting.
// Does nothing once the state is gone. Main thread only.
class AppModelOnboardingOperations final : public OnboardingOperations {
public:
    explicit AppModelOnboardingOperations(AppModel& model);

    void finish() override;
    void skip() override;
    void setResearchTopicDraft(const std::string& draft) override;
    void addResearchTopic() override;
    void removeResearchTopic(const std::string& topic) override;
    void setFetchIntervalDays(int days) override;
    void setFetchTime(QTime time) override;
    void randomizeFetchTime() override;
    void setDigestTime(QTime time) override;
    void randomizeDigestTime() override;
    void setDigestWeekdays(const std::set<ScheduleWeekday>& weekdays) override;
    void setLaunchAtLogin(bool enabled) override;

private:
    // Adds a typed topic before finishing; false (with the error banner set)
    // when it cannot be added.
    bool preparePendingResearchTopic();

    QPointer<AppModel> m_model;
};

} // namespace vellicor
