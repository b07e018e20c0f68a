#pragma once

#include "Domain/JournalSource.h"
#include "Domain/KeywordSubscription.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace vellicor {

// The drafts of the subscription editor: a theme (topic) subscription being
// composed or edited, and a keyword subscription. Thresholds are kept as
// typed.
struct ThemeDraftsState {
    // At most five keywords, with an operator between neighbours.
    static constexpr std::size_t keywordSlotCount = 5;

    // --- Theme (topic) subscription drafts ---
    TopicSubscriptionMode topicSubscriptionMode = TopicSubscriptionMode::latest;
    // Day window of the latest mode.
    std::string topicLatestWithinDaysDraft = "30";
    // Citation threshold of the classic mode.
    std::string topicClassicMinCitationsDraft = "100";
    // The chosen catalogue topic with its domain, field and subfield.
    std::string selectedThemeTopicID;
    std::string selectedThemeTopicName;
    std::string selectedThemeTopicDomainID;
    std::string selectedThemeTopicDomainName;
    std::string selectedThemeTopicFieldID;
    std::string selectedThemeTopicFieldName;
    std::string selectedThemeTopicSubfieldID;
    std::string selectedThemeTopicSubfieldName;
    // Citation indices a theme subscription allows.
    std::set<JournalIndex> selectedThemeJournalIndices{JournalIndex::ssci, JournalIndex::ahci,
                                                       JournalIndex::scie, JournalIndex::esci};
    std::optional<std::string> topicEntryError;
    // The edit sheet of a saved theme subscription.
    bool topicEditSheetPresented = false;
    std::optional<std::string> editingTopicSubscriptionID;
    std::string topicEditTitle;
    TopicSubscriptionMode topicEditMode = TopicSubscriptionMode::latest;
    std::string topicEditThresholdDraft;

    // --- Keyword subscription drafts ---
    KeywordSubscriptionMode keywordSubscriptionMode = KeywordSubscriptionMode::latest;
    std::string keywordLatestWithinDaysDraft = "30";
    std::string keywordClassicMinCitationsDraft = "100";
    std::array<std::string, keywordSlotCount> keywordDraftTerms{};
    std::array<KeywordInclusionMode, keywordSlotCount> keywordDraftModes{
        KeywordInclusionMode::include, KeywordInclusionMode::include, KeywordInclusionMode::include,
        KeywordInclusionMode::include, KeywordInclusionMode::include};
    // keywordDraftOperators[i] joins slots i and i + 1.
    std::array<std::optional<KeywordBooleanOperator>, keywordSlotCount - 1> keywordDraftOperators{};
    // The editor shows the first this many slots.
    int keywordDraftVisibleCount = 1;
    std::optional<std::string> keywordEntryError;

    // The chosen topic's domain, field and subfield names that are not
    // blank, joined by " · ".
    std::string selectedThemeTopicHierarchySummary() const;
    bool hasSelectedThemeTopic() const;

    bool operator==(const ThemeDraftsState&) const = default;
};

} // namespace vellicor
