/*
 * Checks a keyword subscription, turns it into a search expression and a Chinese explanation, and
 * converts it to and from JSON. validated() is the gate: it returns a cleaned copy or throws, and
 * both text builders work on that copy instead of the raw members. They fold the clauses from left
 * to right, so the order of clauses and operators decides the meaning. Reading JSON fills in
 * defaults but does not apply these rules, so a loaded subscription can still be refused later.
 */
#include "Domain/KeywordSubscription.h"

#include "Domain/CollapsedWhitespace.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"

namespace vellicor {

namespace {

constexpr std::size_t maximumKeywordCount = 5;
constexpr std::int64_t defaultLatestWithinDays = 30;
constexpr std::int64_t defaultClassicMinCitations = 100;

// Backslashes are doubled before quotes are escaped: a keyword ending in a
// backslash must not escape the closing quote of its phrase and change the
// query sent to the literature service.
std::string quotedTerm(const KeywordClause& clause) {
    std::string term = clause.inclusionMode == KeywordInclusionMode::exclude ? "NOT \"" : "\"";
    for (const char c : collapsedWhitespace(clause.keyword)) {
        if (c == '\\') {
            term += "\\\\";
        } else if (c == '"') {
            term += "\\\"";
        } else {
            term.push_back(c);
        }
    }
    term.push_back('"');
    return term;
}

} // namespace

std::string KeywordClause::meaningText() const {
    std::string text = inclusionMode == KeywordInclusionMode::exclude ? "排除" : "包含";
    return text + "“" + collapsedWhitespace(keyword) + "”";
}

KeywordSubscription KeywordSubscription::validated() const {
    // Starts from an empty result, not a copy of this object, so a threshold held for the
    // unselected mode is left behind.
    KeywordSubscription result;
    for (const auto& clause : clauses) {
        auto keyword = collapsedWhitespace(clause.keyword);
        if (!keyword.empty()) {
            result.clauses.push_back({std::move(keyword), clause.inclusionMode});
        }
    }
    // Blank clauses are already gone, but their operators are not: a, blank, b with two operators
    // leaves a count of 2, which needs one operator, and so fails the operator check.
    const auto count = result.clauses.size();
    if (count == 0) {
        throw AppError::configuration("请至少填写 1 个英文关键词。");
    }
    if (count > maximumKeywordCount) {
        throw AppError::configuration("每条关键词订阅最多只能填写 " + std::to_string(maximumKeywordCount) +
                                      " 个关键词。");
    }
    // Looks at the first clause that is left, so an excluded keyword that follows only blank ones
    // is refused as well.
    if (result.clauses.front().inclusionMode == KeywordInclusionMode::exclude) {
        throw AppError::configuration("第一个关键词必须是“包含”，不能直接使用“排除”。");
    }
    // The count is at least 1 here, so the unsigned subtraction cannot wrap. A single keyword
    // needs an empty operator list.
    if (operators.size() != count - 1) {
        throw AppError::configuration("请为每两个相邻关键词选择 AND 或 OR。");
    }
    result.operators = operators;
    result.mode = mode;
    if (mode == KeywordSubscriptionMode::classic) {
        // Only an absent threshold takes the default; a stored 0 or negative number is an error.
        // The value is written to the result either way, so a validated copy has a threshold for
        // its mode.
        const auto threshold = classicMinCitations.value_or(defaultClassicMinCitations);
        if (threshold < 1) {
            throw AppError::configuration("关键词经典模式的最低被引数需要填写大于 0 的整数。");
        }
        result.classicMinCitations = threshold;
    } else {
        const auto threshold = latestWithinDays.value_or(defaultLatestWithinDays);
        if (threshold < 1) {
            throw AppError::configuration("关键词前沿模式的最近 N 天需要填写大于 0 的整数。");
        }
        result.latestWithinDays = threshold;
    }
    return result;
}

// Ignores the operators, the keyword limit and the thresholds, so true does not mean that
// validated() will succeed.
bool KeywordSubscription::hasAnyKeyword() const {
    for (const auto& clause : clauses) {
        if (!collapsedWhitespace(clause.keyword).empty()) {
            return true;
        }
    }
    return false;
}

std::string KeywordSubscription::compiledOpenAlexSearchExpression() const {
    const auto valid = validated();
    if (valid.clauses.empty()) {
        throw AppError::configuration("请至少填写 1 个英文关键词。");
    }
    std::string expression = quotedTerm(valid.clauses.front());
    for (std::size_t i = 0; i < valid.operators.size() && i + 1 < valid.clauses.size(); ++i) {
        // Each pass wraps all that was built so far, which fixes the grouping whatever precedence
        // the service gives its operators: a, b, c with OR, AND becomes (("a" OR "b") AND "c").
        expression = "(" + expression + " " + std::string(enumText(valid.operators[i])) + " " +
                     quotedTerm(valid.clauses[i + 1]) + ")";
    }
    return expression;
}

std::string KeywordSubscription::meaningText() const {
    KeywordSubscription valid;
    try {
        valid = validated();
    } catch (const AppError&) {
        // Only AppError becomes an empty text; other exceptions, such as a failed allocation,
        // still reach the caller.
        return {};
    }
    std::string expression = valid.clauses.front().meaningText();
    for (std::size_t i = 0; i < valid.operators.size() && i + 1 < valid.clauses.size(); ++i) {
        const char* joiner = valid.operators[i] == KeywordBooleanOperator::orOperator ? "或者" : "并且";
        // Nests exactly like compiledOpenAlexSearchExpression(); change both together, or the
        // explanation will describe a different grouping from the query.
        expression = "（" + expression + joiner + valid.clauses[i + 1].meaningText() + "）";
    }
    if (valid.mode == KeywordSubscriptionMode::classic) {
        return "检索被引至少 " +
               std::to_string(valid.classicMinCitations.value_or(defaultClassicMinCitations)) +
               " 次、并满足" + expression + "这一条件的经典文献。";
    }
    return "检索最近 " + std::to_string(valid.latestWithinDays.value_or(defaultLatestWithinDays)) +
           " 天内发表、并满足" + expression + "这一条件的前沿文献。";
}

void to_json(Json& json, const KeywordClause& clause) {
    json = Json::object();
    // The keyword is written as held, without collapsing its white space.
    json["keyword"] = clause.keyword;
    json["inclusionMode"] = toJSON(clause.inclusionMode);
}

void from_json(const Json& json, KeywordClause& clause) {
    clause.keyword = jsonRequired<std::string>(json, "keyword");
    clause.inclusionMode = jsonRequired<KeywordInclusionMode>(json, "inclusionMode");
}

void to_json(Json& json, const KeywordSubscription& subscription) {
    json = Json::object();
    json["clauses"] = toJSON(subscription.clauses);
    json["operators"] = toJSON(subscription.operators);
    json["mode"] = toJSON(subscription.mode);
    jsonSetOptional(json, "latestWithinDays", subscription.latestWithinDays);
    jsonSetOptional(json, "classicMinCitations", subscription.classicMinCitations);
}

void from_json(const Json& json, KeywordSubscription& subscription) {
    subscription.clauses = jsonOptional<std::vector<KeywordClause>>(json, "clauses", {});
    subscription.operators = jsonOptional<std::vector<KeywordBooleanOperator>>(json, "operators", {});
    subscription.mode = jsonOptional<KeywordSubscriptionMode>(json, "mode", KeywordSubscriptionMode::latest);
    subscription.latestWithinDays = jsonOptional<std::int64_t>(json, "latestWithinDays");
    subscription.classicMinCitations = jsonOptional<std::int64_t>(json, "classicMinCitations");
    // The mode has to be read before this point because it selects which threshold gets a default.
    // An object with only the mode classic ends with 100 citations and no day limit.
    if (subscription.mode == KeywordSubscriptionMode::latest && !subscription.latestWithinDays) {
        subscription.latestWithinDays = defaultLatestWithinDays;
    }
    if (subscription.mode == KeywordSubscriptionMode::classic && !subscription.classicMinCitations) {
        subscription.classicMinCitations = defaultClassicMinCitations;
    }
}

} // namespace vellicor
