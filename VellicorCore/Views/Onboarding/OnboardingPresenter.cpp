/*
 * Turns the application state and a chosen step into the finished texts and flags the guide draws,
 * keeping nothing between calls. `present` is the main path: it takes the neighbouring steps from
 * OnboardingSteps, the fixed wording from the local helpers, and the banners, topics and schedule
 * from the inputs. `toggleWeekday` stands apart and computes a new set of days for an edit.
 */
#include "Views/Onboarding/OnboardingPresenter.h"

#include "Platform/UnicodeText.h"
#include "Shell/ViewText.h"
#include "State/MessagesConcern.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellicor {

namespace OnboardingSteps {

// The number serves as an index into `all`, which works only while the array lists the steps in
// the order of their enum values. 4 gives schedule; -1 and 5 give nothing, and the range test must
// precede the cast, which would turn -1 into a huge index.
std::optional<OnboardingStep> fromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int>(all.size())) {
        return std::nullopt;
    }
    return all[static_cast<std::size_t>(rawValue)];
}

QString tabTitle(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::subscriptions:
        return QStringLiteral("文献订阅");
    case OnboardingStep::model:
        return QStringLiteral("大模型设置");
    case OnboardingStep::research:
        return QStringLiteral("报告定制");
    case OnboardingStep::outputs:
        return QStringLiteral("输出");
    case OnboardingStep::schedule:
        return QStringLiteral("定时");
    }
    return {};
}

// The position in `all` decides what follows, not the enum value. The first end test must come
// before `std::next`, which may not step past the end: outputs gives schedule, schedule gives
// nothing.
std::optional<OnboardingStep> next(OnboardingStep step) {
    const auto position = std::find(all.begin(), all.end(), step);
    if (position == all.end() || std::next(position) == all.end()) {
        return std::nullopt;
    }
    return *std::next(position);
}

// The begin test keeps `std::prev` from stepping before the array, so subscriptions gives nothing
// and model gives subscriptions.
std::optional<OnboardingStep> previous(OnboardingStep step) {
    const auto position = std::find(all.begin(), all.end(), step);
    if (position == all.end() || position == all.begin()) {
        return std::nullopt;
    }
    return *std::prev(position);
}

} // namespace OnboardingSteps

namespace OnboardingPresenter {

namespace {

// Both pointers refer to string literals, so they stay valid after the function returns; the bytes
// must be UTF-8, as `present` decodes them that way.
struct OnboardingIntro {
    const char* title;
    const char* subtitle;
};

OnboardingIntro onboardingIntro(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::subscriptions:
        return {"文献订阅", "先给当前工作流命名，再配置第一条文献订阅。后续你还可以继续创建更多工作流。"};
    case OnboardingStep::model:
        return {"大模型设置",
                "这里与主界面的“模型”页保持一致，包括摘要/全文模型链、API Key 和 Unpaywall 邮箱。"};
    case OnboardingStep::research:
        return {"报告定制",
                "研究方向现在不是必填项；如果留空，报告结构里的“与研究方向的相关性”会自动不可选。"};
    case OnboardingStep::outputs:
        return {"输出", "这里与主界面的“输出”页一致，可以配置 PDF、Markdown、打印和 Notion。"};
    case OnboardingStep::schedule:
        return {"定时", "抓取与日报现在分开设置：抓取按“每 N 天 + 时间”运行，日报按周计划运行。"
                        "应用完全退出后，定时不会继续执行。"};
    }
    return {"", ""};
}

QString onboardingWeekdayLabel(ScheduleWeekday day) {
    switch (day) {
    case ScheduleWeekday::monday:
        return QStringLiteral("周一");
    case ScheduleWeekday::tuesday:
        return QStringLiteral("周二");
    case ScheduleWeekday::wednesday:
        return QStringLiteral("周三");
    case ScheduleWeekday::thursday:
        return QStringLiteral("周四");
    case ScheduleWeekday::friday:
        return QStringLiteral("周五");
    case ScheduleWeekday::saturday:
        return QStringLiteral("周六");
    case ScheduleWeekday::sunday:
        return QStringLiteral("周日");
    }
    return {};
}

// The stored text, not trimmed, when it holds more than white space.
std::optional<QString> onboardingBannerText(const std::optional<std::string>& message) {
    if (!message || isBlank(*message)) {
        return std::nullopt;
    }
    return viewText(*message);
}

} // namespace

// Only 1 and 2 have wording of their own, and 7 becomes "每 7 天". No range is checked here;
// `present` clamps the value before calling.
QString fetchIntervalSummary(std::int64_t days) {
    if (days == 1) {
        return QStringLiteral("每天");
    }
    if (days == 2) {
        return QStringLiteral("隔天");
    }
    return QStringLiteral("每 %1 天").arg(days);
}

// Works on its own copy and returns it, leaving the caller's set untouched. Monday toggled in
// {monday, friday} gives {friday}; toggled in {monday} it gives {monday} again, so a removal never
// empties the set.
std::set<ScheduleWeekday> toggleWeekday(ScheduleWeekday day, std::set<ScheduleWeekday> weekdays) {
    if (!weekdays.contains(day)) {
        weekdays.insert(day);
    } else if (weekdays.size() > 1) {
        weekdays.erase(day);
    }
    return weekdays;
}

// Fills the research and schedule fields whatever the step, so two views can differ in values the
// current step doesn't show.
OnboardingView present(const OnboardingInputs& in, OnboardingStep step) {
    OnboardingView view;
    view.step = step;
    // Enum values start at 0 and the shown numbers at 1, so schedule reads "步骤 5 / 5".
    view.counter = QStringLiteral("步骤 %1 / %2")
                       .arg(static_cast<int>(step) + 1)
                       .arg(static_cast<int>(OnboardingSteps::all.size()));
    for (const OnboardingStep tab : OnboardingSteps::all) {
        view.tabs.push_back(
            {tab, OnboardingSteps::tabTitle(tab), QString::number(static_cast<int>(tab) + 1), tab == step});
    }
    // An error hides a status message shown at the same time.
    const auto& selected = in.workflows.selectedWorkflowID;
    const auto errorMessage = MessagesConcern::currentBannerMessage(in.messages.workflowErrorMessagesByID,
                                                                    in.messages.globalErrorMessage, selected);
    const auto statusMessage = MessagesConcern::currentBannerMessage(
        in.messages.workflowStatusMessagesByID, in.messages.globalStatusMessage, selected);
    // A blank error counts as no error, so a status message can still appear; with both blank the
    // banner stays unset.
    if (auto error = onboardingBannerText(errorMessage)) {
        view.banner = StatusBanner{*error, true};
    } else if (auto status = onboardingBannerText(statusMessage)) {
        view.banner = StatusBanner{*status, false};
    }
    // While a save runs, skipping and finishing are both disabled, and the finish title below
    // changes to say so.
    view.skipEnabled = !in.workflows.isSaving;
    view.showsBack = OnboardingSteps::previous(step).has_value();
    view.showsNext = OnboardingSteps::next(step).has_value();
    view.finishTitle = in.workflows.isSaving ? QStringLiteral("保存中...") : QStringLiteral("完成并开始使用");
    view.finishEnabled = !in.workflows.isSaving;

    const OnboardingIntro intro = onboardingIntro(step);
    view.introTitle = QString::fromUtf8(intro.title);
    view.introSubtitle = QString::fromUtf8(intro.subtitle);

    for (const std::string& topic : in.research.researchTopics) {
        view.researchTopics.append(viewText(topic));
    }
    view.researchTopicDraft = viewText(in.research.researchTopicDraft);
    // The view holds a plain string here, so a missing or blank error leaves it empty, which
    // stands for no error.
    if (in.research.researchTopicError && !isBlank(*in.research.researchTopicError)) {
        view.researchTopicError = viewText(*in.research.researchTopicError);
    }

    // Clamping happens in 64 bits before the narrowing to int, so a very large stored value ends
    // at the maximum instead of being cut to some other number. The label below uses the clamped
    // value and so agrees with it; the stored state isn't changed.
    view.fetchIntervalDays = static_cast<int>(std::clamp<std::int64_t>(
        in.workflows.fetchIntervalDays, minimumFetchIntervalDays, maximumFetchIntervalDays));
    view.fetchIntervalLabel = QStringLiteral("抓取间隔：") + fetchIntervalSummary(view.fetchIntervalDays);
    view.fetchTime = in.workflows.fetchTime;
    view.digestTime = in.workflows.digestTime;
    // Walks the full list of days, not the selected set, so unselected days get a chip too and the
    // order doesn't depend on the selection.
    for (const ScheduleWeekday day : scheduleWeekdayAllCases()) {
        view.weekdays.push_back(
            {day, onboardingWeekdayLabel(day), in.workflows.digestWeekdays.contains(day)});
    }
    view.launchAtLogin = in.settings.launchAtLoginEnabled;
    return view;
}

} // namespace OnboardingPresenter

} // namespace vellicor
