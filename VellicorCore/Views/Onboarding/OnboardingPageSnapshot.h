#pragma once

#include "Domain/DailySchedule.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTime>

namespace vellicor {

class AppModel;

// What the first-run guide reads of the application state.
struct OnboardingPageSnapshot {
    // The banners of the selected workflow, else the global ones.
    std::optional<std::string> errorMessage;
    std::optional<std::string> statusMessage;
    bool isSaving = false;

    std::vector<std::string> researchTopics;
    std::string researchTopicDraft;
    std::optional<std::string> researchTopicError;

    std::int64_t fetchIntervalDays = 7;
    QTime fetchTime = QTime(6, 0);
    QTime digestTime = QTime(14, 47);
    std::set<ScheduleWeekday> digestWeekdays;
    bool launchAtLoginEnabled = false;

    bool operator==(const OnboardingPageSnapshot&) const = default;

    static OnboardingPageSnapshot of(AppModel& model);
};

} // namespace vellicor
