#pragma once

#include "Domain/KeywordSubscription.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// Journal kinds first (manual, catalog), then the three theme kinds.
enum class JournalSourceKind { manual, catalog, topicLatest, topicClassic, keywordSearch };

// The citation index of a journal; its stored value is its identity.
enum class JournalIndex { ssci, ahci, scie, esci };

// Which of a journal's two identifiers a source (or catalogue entry) holds.
enum class JournalIdentifierKind { issn, eissn };

// The fetch mode of a theme subscription as the editor and the fetch see it.
enum class TopicSubscriptionMode { latest, classic };

template <>
struct EnumTextTable<JournalSourceKind> {
    static constexpr std::pair<JournalSourceKind, std::string_view> entries[] = {
        {JournalSourceKind::manual, "manual"},
        {JournalSourceKind::catalog, "catalog"},
        {JournalSourceKind::topicLatest, "topic_latest"},
        {JournalSourceKind::topicClassic, "topic_classic"},
        {JournalSourceKind::keywordSearch, "keyword_search"},
    };
};

template <>
struct EnumTextTable<JournalIndex> {
    static constexpr std::pair<JournalIndex, std::string_view> entries[] = {
        {JournalIndex::ssci, "ssci"},
        {JournalIndex::ahci, "ahci"},
        {JournalIndex::scie, "scie"},
        {JournalIndex::esci, "esci"},
    };
};

template <>
struct EnumTextTable<JournalIdentifierKind> {
    static constexpr std::pair<JournalIdentifierKind, std::string_view> entries[] = {
        {JournalIdentifierKind::issn, "issn"},
        {JournalIdentifierKind::eissn, "eissn"},
    };
};

template <>
struct EnumTextTable<TopicSubscriptionMode> {
    static constexpr std::pair<TopicSubscriptionMode, std::string_view> entries[] = {
        {TopicSubscriptionMode::latest, "latest"},
        {TopicSubscriptionMode::classic, "classic"},
    };
};

// topicLatest, topicClassic and keywordSearch; every "theme source" rule means exactly these.
bool isThemeKind(JournalSourceKind kind);

// The short label shown on screen: "SSCI", "A&HCI", "SCI" (not "SCIE"), "ESCI".
std::string_view label(JournalIndex index);

// One subscription source of a workflow: a journal or a theme subscription.
struct JournalSource {
    std::string id;
    std::string workflowID;
    // The fetch identifier: ISSN/eISSN for journals, "theme:latest" or
    // "theme:classic" for the editor's theme sources.
    std::string issn;
    std::optional<std::string> journalTitle;
    JournalSourceKind sourceKind = JournalSourceKind::manual;
    std::optional<JournalIndex> sourceIndex;
    std::optional<std::string> selectedCategory;
    JournalIdentifierKind identifierKind = JournalIdentifierKind::issn;
    std::optional<std::string> eissn;
    std::optional<std::string> topicID;
    std::optional<std::string> topicName;
    std::optional<std::string> topicDomainID;
    std::optional<std::string> topicDomainName;
    std::optional<std::string> topicFieldID;
    std::optional<std::string> topicFieldName;
    std::optional<std::string> topicSubfieldID;
    std::optional<std::string> topicSubfieldName;
    std::optional<std::int64_t> latestWithinDays;
    std::optional<std::int64_t> classicMinCitations;
    std::optional<KeywordSubscription> keywordSubscription;
    // Theme sources only; empty stands for all four indices.
    std::vector<JournalIndex> allowedJournalIndices;
    bool enabled = true;
    Date createdAt{};
    Date updatedAt{};

    // Every field except `updatedAt`: two lists whose signatures match hold
    // the same sources, whatever their save times.
    struct CleanupSignature {
        std::string id;
        std::string workflowID;
        std::string issn;
        std::optional<std::string> journalTitle;
        JournalSourceKind sourceKind = JournalSourceKind::manual;
        std::optional<JournalIndex> sourceIndex;
        std::optional<std::string> selectedCategory;
        JournalIdentifierKind identifierKind = JournalIdentifierKind::issn;
        std::optional<std::string> eissn;
        std::optional<std::string> topicID;
        std::optional<std::string> topicName;
        std::optional<std::string> topicDomainID;
        std::optional<std::string> topicDomainName;
        std::optional<std::string> topicFieldID;
        std::optional<std::string> topicFieldName;
        std::optional<std::string> topicSubfieldID;
        std::optional<std::string> topicSubfieldName;
        std::optional<std::int64_t> latestWithinDays;
        std::optional<std::int64_t> classicMinCitations;
        std::optional<KeywordSubscription> keywordSubscription;
        std::vector<JournalIndex> allowedJournalIndices;
        bool enabled = true;
        Date createdAt{};

        bool operator==(const CleanupSignature&) const = default;
    };

    CleanupSignature cleanupSignature() const;

    // The topic name, else "主题订阅" for theme kinds, else the journal title, else `issn`.
    std::string displayTitle() const;
    // The chosen indices without repeats in stored-text order, or all four in
    // declaration order when none is chosen.
    std::vector<JournalIndex> effectiveAllowedJournalIndices() const;
    // Labels of the effective indices joined with " / ".
    std::string allowedJournalIndicesSummary() const;
    // Tie-breaker for lists ordered by title ("theme:latest", "topic:T10:classic", the issn, ...).
    std::string stableSubscriptionKey() const;
    // Non-blank domain, field and subfield names, trimmed, joined with " · ".
    std::string topicHierarchySummary() const;
    // "最近 N 天" or "被引至少 N 次" from the source's own thresholds.
    std::optional<std::string> topicThresholdSummary() const;
    // The compiled search expression; absent when there is none or it is invalid.
    std::optional<std::string> keywordSummary() const;

    bool operator==(const JournalSource&) const = default;
};

// Dates are timestamp texts; reading requires id, workflowID, issn,
// sourceKind, identifierKind, allowedJournalIndices, enabled, createdAt and
// updatedAt.
void to_json(Json& json, const JournalSource& source);
void from_json(const Json& json, JournalSource& source);

} // namespace vellicor
