#pragma once

#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

enum class KeywordInclusionMode { include, exclude };

// `and` and `or` are reserved words in C++; the stored texts are "AND" and "OR".
enum class KeywordBooleanOperator { andOperator, orOperator };

enum class KeywordSubscriptionMode { latest, classic };

template <>
struct EnumTextTable<KeywordInclusionMode> {
    static constexpr std::pair<KeywordInclusionMode, std::string_view> entries[] = {
        {KeywordInclusionMode::include, "include"},
        {KeywordInclusionMode::exclude, "exclude"},
    };
};

template <>
struct EnumTextTable<KeywordBooleanOperator> {
    static constexpr std::pair<KeywordBooleanOperator, std::string_view> entries[] = {
        {KeywordBooleanOperator::andOperator, "AND"},
        {KeywordBooleanOperator::orOperator, "OR"},
    };
};

template <>
struct EnumTextTable<KeywordSubscriptionMode> {
    static constexpr std::pair<KeywordSubscriptionMode, std::string_view> entries[] = {
        {KeywordSubscriptionMode::latest, "latest"},
        {KeywordSubscriptionMode::classic, "classic"},
    };
};

// One English keyword of a theme subscription.
struct KeywordClause {
    std::string keyword;
    KeywordInclusionMode inclusionMode = KeywordInclusionMode::include;

    // "包含“…”" or "排除“…”" around the normalised keyword. Never fails.
    std::string meaningText() const;

    bool operator==(const KeywordClause&) const = default;
};

// Up to five keywords joined left to right by AND/OR, with the fetch mode
// and its threshold. Every use goes through `validated()` first.
struct KeywordSubscription {
    std::vector<KeywordClause> clauses;
    // operators[i] joins clauses[i] and clauses[i + 1].
    std::vector<KeywordBooleanOperator> operators;
    KeywordSubscriptionMode mode = KeywordSubscriptionMode::latest;
    std::optional<std::int64_t> latestWithinDays;
    std::optional<std::int64_t> classicMinCitations;

    // The normalised subscription (blank keywords dropped, inner white space
    // collapsed, the threshold of the other mode removed); throws
    // AppError::configuration with the first rule that fails.
    KeywordSubscription validated() const;

    // Some clause, included or excluded, has a non-blank keyword.
    bool hasAnyKeyword() const;

    // The OpenAlex "search" value, nested to the left one pair of parentheses
    // per operator; throws the error of `validated()`.
    std::string compiledOpenAlexSearchExpression() const;

    // The Chinese explanation of the subscription; "" when it is invalid.
    std::string meaningText() const;

    bool operator==(const KeywordSubscription&) const = default;
};

void to_json(Json& json, const KeywordClause& clause);
void from_json(const Json& json, KeywordClause& clause);
// Missing "clauses"/"operators" read as empty, a missing mode as latest, and
// a missing threshold of the (possibly defaulted) mode as 30 days / 100
// citations.
void to_json(Json& json, const KeywordSubscription& subscription);
void from_json(const Json& json, KeywordSubscription& subscription);

} // namespace vellicor
