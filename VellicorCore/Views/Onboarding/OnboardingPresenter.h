#pragma once

#include "Domain/DailySchedule.h"
#include "Shell/StatusBanner.h"
#include "State/ApplicationSettingsState.h"
#include "State/MessagesState.h"
#include "State/ResearchState.h"
#include "State/ScheduleEditorValues.h"
#include "State/WorkflowStoreState.h"
#include "Views/Onboarding/OnboardingStep.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTime>

namespace vellicor {

struct OnboardingTab {
    OnboardingStep step = OnboardingStep::subscriptions;
    QString title;
    QString number;
    bool isCurrent = false;

    bool operator==(const OnboardingTab&) const = default;
};

struct OnboardingWeekdayChip {
    ScheduleWeekday day = ScheduleWeekday::monday;
    QString label;
    bool isSelected = false;

    bool operator==(const OnboardingWeekdayChip&) const = default;
};

// What the guide reads: the concerns' own fields, by reference. The banners
// are the selected workflow's messages, else the global ones.
struct OnboardingInputs {
    const WorkflowStoreState& workflows;
    const ResearchState& research;
    const ApplicationSettingsState& settings;
    const MessagesState& messages;
};

// Everything the guide shows for one step.
struct OnboardingView {
    OnboardingStep step = OnboardingStep::subscriptions;
    QString counter;
    std::vector<OnboardingTab> tabs;
    std::optional<StatusBanner> banner;
    bool skipEnabled = true;
    bool showsBack = false;
    // The last step shows the finish button instead of "下一步".
    bool showsNext = true;
    QString finishTitle;
    bool finishEnabled = true;

    QString introTitle;
    QString introSubtitle;

    QStringList researchTopics;
    QString researchTopicDraft;
    QString researchTopicError;

    int fetchIntervalDays = 7;
    QString fetchIntervalLabel;
    QTime fetchTime;
    QTime digestTime;
    std::vector<OnboardingWeekdayChip> weekdays;
    bool launchAtLogin = false;

    bool operator==(const OnboardingView&) const = default;
};

// The guide's rules, pure.
namespace OnboardingPresenter {

inline constexpr int minimumFetchIntervalDays = ScheduleEditorValues::minimumFetchIntervalDays;
inline constexpr int maximumFetchIntervalDays = ScheduleEditorValues::maximumFetchIntervalDays;

OnboardingView present(const OnboardingInputs& in, OnboardingStep step);
// "每天", "隔天", else "每 N 天".
QString fetchIntervalSummary(std::int64_t days);
// Adds a missing day; removes a present one unless it is the only one.
std::set<ScheduleWeekday> toggleWeekday(ScheduleWeekday day, std::set<ScheduleWeekday> weekdays);

} // namespace OnboardingPresenter

} // namespace vellicor
