#pragma once

#include "Domain/DailySchedule.h"

#include <set>
#include <string>

#include <QTime>

namespace vellicor {

// What the first-run guide asks of the application state. Every call
// returns at once; a save goes on in the state and its outcome comes back
// through the published banners, `isSaving` and the guide's closing.
// Tests answer with a recording fake. Main thread only.
class OnboardingOperations {
public:
    virtual ~OnboardingOperations() = default;

    // Adds a typed research topic first (a refusal stops here with the
    // banner), then saves the workflow and marks the guide completed.
    virtual void finish() = 0;
    // Saves the workflow as it stands, a typed topic left out, and marks
    // the guide completed.
    virtual void skip() = 0;

    // The research step's topic editor.
    virtual void setResearchTopicDraft(const std::string& draft) = 0;
    virtual void addResearchTopic() = 0;
    virtual void removeResearchTopic(const std::string& topic) = 0;

    // The schedule step's editor fields; none of them saves.
    virtual void setFetchIntervalDays(int days) = 0;
    virtual void setFetchTime(QTime time) = 0;
    virtual void randomizeFetchTime() = 0;
    virtual void setDigestTime(QTime time) = 0;
    virtual void randomizeDigestTime() = 0;
    virtual void setDigestWeekdays(const std::set<ScheduleWeekday>& weekdays) = 0;
    virtual void setLaunchAtLogin(bool enabled) = 0;
};

} // namespace vellicor
