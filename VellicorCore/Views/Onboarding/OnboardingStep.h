#pragma once

#include <array>
#include <optional>

#include <QString>

namespace vellicor {

// The five steps of the first-run guide, in the order they are offered.
enum class OnboardingStep : int { subscriptions = 0, model = 1, research = 2, outputs = 3, schedule = 4 };

namespace OnboardingSteps {

inline constexpr std::array<OnboardingStep, 5> all{OnboardingStep::subscriptions, OnboardingStep::model,
                                                   OnboardingStep::research, OnboardingStep::outputs,
                                                   OnboardingStep::schedule};

// Nothing outside 0 to 4.
std::optional<OnboardingStep> fromRawValue(int rawValue);
QString tabTitle(OnboardingStep step);
// The step after / before `step` in `all`, or nothing at the ends.
std::optional<OnboardingStep> next(OnboardingStep step);
std::optional<OnboardingStep> previous(OnboardingStep step);

} // namespace OnboardingSteps

} // namespace vellicor
