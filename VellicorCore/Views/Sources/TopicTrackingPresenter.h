#pragma once

#include "Domain/TrackingTopic.h"
#include "Domain/WorkflowRules.h"
#include "State/JournalSubscriptionsState.h"
#include "State/TrackingCalls.h"
#include "State/WorkflowStoreState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTimeZone>

namespace vellicor {

// What the question tracking page reads: the tracking store's fields (a
// copy the store hands out), the workflow and subscription fields, by
// reference, and the route of the selected workflow (over several concerns).
struct TopicTrackingInputs {
    const TopicTrackingState& tracking;
    const WorkflowStoreState& workflows;
    const JournalSubscriptionsState& journals;
    SubscriptionRouteState routeState;
};

// The panel under the header.
enum class TopicTrackingPanel { loading, signedOut, setUp, none };

// One topic card.
struct TopicCardView {
    TrackingTopic topic;
    QString name;
    QString question;
    QString badge;
    // The badge and the status icon in the accent colour; "circle.dotted".
    bool checkInProgress = false;
    QString importedText;
    QString recommendedText;
    QString progress;
    QString timing;
    bool editEnabled = true;
    QString editHelp;
    QString intervalTitle;
    bool intervalEnabled = true;
    bool removeEnabled = true;
    QString checkTitle;
    bool checkEnabled = true;

    bool operator==(const TopicCardView&) const = default;
};

struct TopicTrackingView {
    bool refreshEnabled = true;
    std::optional<QString> errorText;
    TopicTrackingPanel panel = TopicTrackingPanel::loading;
    bool setUpEnabled = false;
    std::vector<TopicCardView> cards;
    bool showsFooter = false;
    // The editor sheet may be opened for a new question.
    bool mayTakeQuestion = false;

    bool operator==(const TopicTrackingView&) const = default;
};

// The question tracking page as texts and flags. Pure.
namespace TopicTrackingPresenter {

TopicTrackingView present(const TopicTrackingInputs& in, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The topics of the selected workflow, in the agent's order (with no
// workflow selected, the topics bound to none).
std::vector<TrackingTopic> topicsOfSelectedWorkflow(const TopicTrackingInputs& in);
bool isCheckInProgress(const TrackingTopic& topic);
bool mayTakeTrackedQuestion(const SubscriptionRouteState& routeState, bool hasMultipleThemeSubscriptions);

QString status(const TrackingTopic& topic);
QString progress(const TrackingTopic& topic);
QString timing(const TrackingTopic& topic, const QTimeZone& zone);
// "每月", "手动" or "每 N 天".
QString intervalTitle(std::int64_t intervalHours);
// An ISO-8601 text as "M月d日 ah:mm" in the zone; any other text unchanged.
QString date(const std::string& text, const QTimeZone& zone);

} // namespace TopicTrackingPresenter

} // namespace vellicor
