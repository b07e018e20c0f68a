#pragma once

#include "Domain/KeywordSubscription.h"
#include "Domain/TopicCatalogEntry.h"
#include "Domain/WorkflowRules.h"
#include "State/JournalSubscriptionsState.h"
#include "State/ThemeDraftsState.h"
#include "State/TopicCatalogState.h"

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace vellicor {

// What the theme card reads: the concerns' own fields, by reference, with
// the route of the selected workflow (over several concerns) and the keyword
// part as a save would write it (ThemeSubscriptionEditing's preview).
struct ThemeCardInputs {
    const JournalSubscriptionsState& journals;
    const ThemeDraftsState& drafts;
    const TopicCatalogState& catalog;
    SubscriptionRouteState routeState;
    std::optional<KeywordSubscription> keywordPreview;
};

struct TopicRowView {
    TopicCatalogEntry entry;
    QString title;
    QString subtitle;
    // The first five keywords; empty when the topic has none.
    QString keywords;
    QString buttonTitle;
    bool buttonEnabled = true;

    bool operator==(const TopicRowView&) const = default;
};

struct KeywordRowView {
    QString label;
    QString placeholder;
    QString term;
    KeywordInclusionMode mode = KeywordInclusionMode::include;
    bool removable = false;
    // The operator menu below the row; absent under the last visible row.
    bool showsOperator = false;
    std::optional<KeywordBooleanOperator> nextOperator;

    bool operator==(const KeywordRowView&) const = default;
};

struct ThemeCardView {
    bool locked = false;
    QString searchText;
    QStringList domains;
    QStringList fields;
    QStringList subfields;
    QString selectedDomain;
    QString selectedField;
    QString selectedSubfield;
    bool fieldEnabled = false;
    bool subfieldEnabled = false;
    std::optional<QString> chosenTopic;
    QString chosenTopicSummary;
    std::vector<TopicRowView> topics;
    QString topicsEmptyMessage;
    TopicSubscriptionMode mode = TopicSubscriptionMode::latest;
    QString threshold;
    QString thresholdPlaceholder;
    QString thresholdExplanation;
    std::vector<std::pair<JournalIndex, bool>> indices;
    std::vector<KeywordRowView> keywordRows;
    bool canAddKeywordRow = true;
    std::optional<QString> expression;
    std::optional<QString> meaning;
    std::optional<QString> error;
    QString saveTitle;
};

// The rules and texts of the theme subscription card, and the draft edits
// its controls make. Pure.
class ThemeCardPresenter {
public:
    static ThemeCardView present(const ThemeCardInputs& in);
    static QString topicSubtitle(const TopicCatalogEntry& entry);
    static QString keywordFieldLabel(int row);
    static QString modeTitle(TopicSubscriptionMode mode);
    static QString defaultThreshold(TopicSubscriptionMode mode);

    // The edits: each writes exactly the drafts its control stands for.
    static void setMode(ThemeDraftsState& drafts, TopicSubscriptionMode mode);
    // The topic draft and the keyword copy of the current mode, unchanged.
    static void setThreshold(ThemeDraftsState& drafts, const std::string& text);
    static void restoreDefaultThreshold(ThemeDraftsState& drafts);
    static void setIndex(ThemeDraftsState& drafts, JournalIndex index, bool ticked);
    static void addKeywordRow(ThemeDraftsState& drafts);
    static void setKeywordTerm(ThemeDraftsState& drafts, int row, const std::string& term);
    static void setKeywordMode(ThemeDraftsState& drafts, int row, KeywordInclusionMode mode);
    static void setKeywordOperator(ThemeDraftsState& drafts, int row,
                                   std::optional<KeywordBooleanOperator> op);
};

} // namespace vellicor
