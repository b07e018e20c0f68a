#pragma once

#include "Views/Onboarding/OnboardingOperations.h"

#include <string>

#include <QPointer>

namespace vellicor {

class AppModel;

// The guide's operations on the live application state. Finishing and
// skipping store typed credentials, then save the whole workflow with the
// guide marked completed (see WorkflowLifecycle); the topic editor and the
// schedule fields edit the state's editor fields and save nothing. Does
// nothing once the state is gone. Main thread only.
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
    QPointer<AppModel> m_model;
};

} // namespace vellicor
