/*
 * Turns tracking, workflow and subscription state into the texts and flags of the page. `present`
 * narrows the topics to the selected workflow, picks the panel and fills one card per topic with
 * the help of the small text functions. Three conditions drive the controls: a check in progress
 * on the topic, an action in progress in the store, and whether the subscription route has room
 * for a tracked question. Nothing is kept between calls.
 */
#include "Views/Sources/TopicTrackingPresenter.h"

#include "Platform/Timestamp.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace vellicor {

namespace TopicTrackingPresenter {

namespace {

// Tries the text as it is, then once more with a fraction added. "2026-12-01T08:00:00Z" has 20
// characters; position 19 is "Z", so ".0" goes in there and "2026-12-01T08:00:00.0Z" is parsed.
std::optional<Date> parseInternetDate(const std::string& text) {
    if (auto parsed = parseTimestamp(text)) {
        return parsed;
    }
    // Without fractional seconds: "2026-12-01T08:00:00Z".
    constexpr std::size_t secondsEnd = 19;
    // The length test makes the index valid. A text that already has a point there is not retried,
    // as it would end up with two fractions.
    if (text.size() > secondsEnd && text[secondsEnd] != '.') {
        return parseTimestamp(text.substr(0, secondsEnd) + ".0" + text.substr(secondsEnd));
    }
    return std::nullopt;
}

QString pages(std::int64_t count) {
    return QString::number(count) + QStringLiteral(" 篇");
}

} // namespace

// Without a snapshot the result is empty too, so a caller that must tell "no data" from "no
// topics" has to look at the snapshot itself, as `present` does.
std::vector<TrackingTopic> topicsOfSelectedWorkflow(const TopicTrackingInputs& in) {
    std::vector<TrackingTopic> topics;
    if (!in.tracking.snapshot) {
        return topics;
    }
    for (const auto& topic : in.tracking.snapshot->topics) {
        if (topic.workflowId == in.workflows.selectedWorkflowID) {
            topics.push_back(topic);
        }
    }
    return topics;
}

bool isCheckInProgress(const TrackingTopic& topic) {
    return topic.latestRun && (topic.latestRun->status == "queued" || topic.latestRun->status == "running");
}

// A tracked question fits if the route is still free or already consists of tracking alone;
// multiple theme subscriptions rule it out whatever the route says.
bool mayTakeTrackedQuestion(const SubscriptionRouteState& routeState, bool hasMultipleThemeSubscriptions) {
    if (hasMultipleThemeSubscriptions) {
        return false;
    }
    switch (routeState.state) {
    case SubscriptionRouteState::Case::none:
        return true;
    case SubscriptionRouteState::Case::single:
        // The size test comes first because `front` on an empty list is undefined.
        return routeState.kinds.size() == 1 && routeState.kinds.front() == SubscriptionRouteKind::tracking;
    case SubscriptionRouteState::Case::mixed:
        return false;
    }
    return false;
}

// A topic without a run gets an empty status and falls through, like a succeeded one, to the text
// chosen by its interval: 0 hours gives "按需检查", 720 gives "定期检查中".
QString status(const TrackingTopic& topic) {
    const auto status = topic.latestRun ? topic.latestRun->status : std::string();
    if (status == "queued") {
        return QStringLiteral("等待执行");
    }
    if (status == "running") {
        return QStringLiteral("云端检查中");
    }
    if (status == "partial") {
        return QStringLiteral("部分完成");
    }
    if (status == "failed" || status == "interrupted") {
        return QStringLiteral("等待继续检查");
    }
    return topic.intervalHours == 0 ? QStringLiteral("按需检查") : QStringLiteral("定期检查中");
}

QString progress(const TrackingTopic& topic) {
    if (!topic.latestRun) {
        return QStringLiteral("等待首次检查，核查通过的文献将自动入库。");
    }
    const auto& status = topic.latestRun->status;
    if (status == "queued") {
        return QStringLiteral("已安排检查，可以关闭应用，稍后查看结果。");
    }
    if (status == "running") {
        return QStringLiteral("正在寻找并核查相关文献，可以稍后回来查看。");
    }
    if (status == "succeeded") {
        return QStringLiteral("本轮检查已完成，相关文献将自动加入文献库。");
    }
    // Covers each status not handled above. It quotes the button title "继续检查" set in `present`, so
    // the two texts should change together.
    return QStringLiteral("本轮尚未完成，点击“继续检查”可从已保存的进度接着处理。已通过核查的文献照常入库。");
}

// Joins up to two parts with a dot. A topic that has never run shows only the second one.
QString timing(const TrackingTopic& topic, const QTimeZone& zone) {
    QStringList parts;
    if (topic.latestRun) {
        parts << QStringLiteral("最近检查 ") + date(topic.latestRun->createdAt, zone);
    }
    parts << (topic.nextDue ? QStringLiteral("下次检查 ") + date(*topic.nextDue, zone)
                            : QStringLiteral("已关闭自动检查"));
    return parts.join(QStringLiteral(" · "));
}

QString intervalTitle(std::int64_t intervalHours) {
    if (intervalHours == 720) {
        return QStringLiteral("每月");
    }
    if (intervalHours == 0) {
        return QStringLiteral("手动");
    }
    // Other intervals are shown in days: 168 hours read "每 7 天".
    return QStringLiteral("每 %1 天").arg(intervalHours / 24);
}

QString date(const std::string& text, const QTimeZone& zone) {
    const auto parsed = parseInternetDate(text);
    if (!parsed) {
        return viewText(text);
    }
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(parsed->time_since_epoch()).count();
    const auto instant = QDateTime::fromMSecsSinceEpoch(milliseconds, zone);
    // The fixed locale gives Chinese day-period names whatever the system language. With the "A"
    // marker, "h" counts in 12 hours: 08:00 UTC on 1 December reads "12月1日 下午4:00" in a UTC+8
    // zone.
    const QLocale locale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return locale.toString(instant, QStringLiteral("M月d日 Ah:mm"));
}

TopicTrackingView present(const TopicTrackingInputs& in, const QTimeZone& zone) {
    TopicTrackingView view;
    const auto& tracking = in.tracking;
    view.refreshEnabled = !tracking.isPerformingAction;
    if (tracking.errorMessage) {
        view.errorText = UserFacingMessage::error(viewText(*tracking.errorMessage));
    }
    const auto topics = topicsOfSelectedWorkflow(in);
    view.mayTakeQuestion = mayTakeTrackedQuestion(in.routeState, in.journals.hasMultipleThemeSubscriptions());
    // The order matters: before the first load a missing snapshot says nothing about the account,
    // so loading is tested before signed out, and an empty topic list counts only once a snapshot
    // exists.
    if (!tracking.hasLoaded) {
        view.panel = TopicTrackingPanel::loading;
    } else if (!tracking.snapshot) {
        view.panel = TopicTrackingPanel::signedOut;
    } else if (topics.empty()) {
        view.panel = TopicTrackingPanel::setUp;
    } else {
        view.panel = TopicTrackingPanel::none;
    }
    view.setUpEnabled = view.mayTakeQuestion;
    for (const auto& topic : topics) {
        TopicCardView card;
        card.topic = topic;
        card.name = viewText(topic.name);
        card.question = viewText(topic.question);
        card.badge = status(topic);
        card.checkInProgress = isCheckInProgress(topic);
        const auto imported = tracking.importedCounts.find(topic.id);
        // A topic without an entry in the counts shows "0 篇".
        card.importedText = pages(imported == tracking.importedCounts.end() ? 0 : imported->second);
        card.recommendedText = pages(topic.latestRun ? topic.latestRun->recommendedCount : 0);
        card.progress = progress(topic);
        card.timing = timing(topic, zone);
        card.editEnabled = !card.checkInProgress && !tracking.isPerformingAction;
        card.editHelp = card.checkInProgress ? QStringLiteral("本轮检查完成后可编辑研究问题")
                                             : QStringLiteral("修改研究问题与关注范围");
        card.intervalTitle = intervalTitle(topic.intervalHours);
        // Unlike edit and remove, the interval stays available during a check; only an action in
        // progress blocks it.
        card.intervalEnabled = !tracking.isPerformingAction;
        card.removeEnabled = !card.checkInProgress && !tracking.isPerformingAction;
        card.checkTitle = card.checkInProgress          ? QStringLiteral("正在检查")
                          : latestRunCanContinue(topic) ? QStringLiteral("继续检查")
                                                        : QStringLiteral("立即检查");
        // Starting a check also needs `mayTakeQuestion`, so an existing topic can still be edited
        // or removed when the route does not admit a tracked question.
        card.checkEnabled = !card.checkInProgress && !tracking.isPerformingAction && view.mayTakeQuestion;
        view.cards.push_back(std::move(card));
    }
    view.showsFooter = !view.cards.empty();
    return view;
}

} // namespace TopicTrackingPresenter

} // namespace vellicor
