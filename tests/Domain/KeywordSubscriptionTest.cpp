/*
 * Drives KeywordSubscription through validation, search-expression compiling, its readable texts,
 * the keyword check and its JSON form. The subscription helper builds raw values, and a test sets
 * a threshold afterwards when it needs one. Calling validated() yields a cleaned copy or throws an
 * AppError, which validationMessage turns into a string for table rows. The compile and text tests
 * mostly skip validated(), so they also show how those calls treat untidy or invalid input.
 * Expected texts are compared in full, so a change of wording, spacing or JSON key order needs the
 * same edit here.
 */
#include "Domain/KeywordSubscription.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using Op = KeywordBooleanOperator;
constexpr auto include = KeywordInclusionMode::include;
constexpr auto exclude = KeywordInclusionMode::exclude;

// Operators sit between clauses, so n kept clauses need n - 1 of them. Nothing is checked here,
// which lets tests build invalid values, and passing classic changes only the mode: both
// thresholds stay as default-constructed.
KeywordSubscription subscription(std::vector<KeywordClause> clauses, std::vector<Op> operators,
                                 KeywordSubscriptionMode mode = KeywordSubscriptionMode::latest) {
    KeywordSubscription result;
    result.clauses = std::move(clauses);
    result.operators = std::move(operators);
    result.mode = mode;
    return result;
}

// An empty return means validation succeeded, so a row that should fail but passes shows up as a
// text mismatch. The kind is checked with EXPECT, so a wrong kind is recorded and the message is
// still returned for comparison. Exceptions of other types pass through and fail the test.
std::string validationMessage(const KeywordSubscription& value) {
    try {
        value.validated();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        return error.message();
    }
    return "";
}

TEST(KeywordSubscriptionTest, ValidationReportsTheFirstFailingRuleInOrder) {
    // Six is one over the limit of five. The leading exclude and the empty operator list break two
    // further rules, so this single value reveals which check runs first.
    const std::vector<KeywordClause> six = {{"a", exclude}, {"b", include}, {"c", include},
                                            {"d", include}, {"e", include}, {"f", include}};
    // Zero is the boundary, since a threshold must be greater than 0. Zero citations and -5 days
    // are both rejected, each with the message of its own mode.
    auto classicZero = subscription({{"a", include}}, {}, KeywordSubscriptionMode::classic);
    classicZero.classicMinCitations = 0;
    auto latestNegative = subscription({{"a", include}}, {});
    latestNegative.latestWithinDays = -5;
    // Two rules are broken here: two clauses need one operator but have none, and 0 days is out of
    // range. The operator message is expected, so thresholds are checked after operators.
    auto badThresholdAndOperators = subscription({{"a", include}, {"b", include}}, {});
    badThresholdAndOperators.latestWithinDays = 0;

    struct Case {
        const char* name;
        KeywordSubscription value;
        std::string message;
    };
    const Case cases[] = {
        {"no clauses", subscription({}, {}), "请至少填写 1 个英文关键词。"},
        {"only blank clauses", subscription({{" \t\n", include}, {"　", exclude}}, {}),
         "请至少填写 1 个英文关键词。"},
        // The count is checked before the excluded first keyword and the operators.
        {"six keywords", subscription(six, {}), "每条关键词订阅最多只能填写 5 个关键词。"},
        {"blank then excluded", subscription({{"  ", include}, {"survey", exclude}}, {}),
         "第一个关键词必须是“包含”，不能直接使用“排除”。"},
        // Operators are matched against the kept clauses, not the typed ones.
        {"two operators for two kept clauses",
         subscription({{"a", include}, {" ", include}, {"b", include}}, {Op::andOperator, Op::orOperator}),
         "请为每两个相邻关键词选择 AND 或 OR。"},
        {"operators before threshold", badThresholdAndOperators, "请为每两个相邻关键词选择 AND 或 OR。"},
        {"classic zero", classicZero, "关键词经典模式的最低被引数需要填写大于 0 的整数。"},
        {"latest negative", latestNegative, "关键词前沿模式的最近 N 天需要填写大于 0 的整数。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validationMessage(c.value), c.message);
    }
}

TEST(KeywordSubscriptionTest, ValidationNormalisesKeywordsAndThresholds) {
    // The blank clause is dropped before operators are counted, so one clause remains and needs
    // none. In the kept keyword the outer blanks go and the inner run of three spaces becomes one.
    const auto kept = subscription({{"", include}, {"  deep   learning ", include}}, {}).validated();
    ASSERT_EQ(kept.clauses.size(), 1u);
    EXPECT_EQ(kept.clauses[0].keyword, "deep learning");
    EXPECT_EQ(kept.latestWithinDays, 30);
    EXPECT_EQ(kept.classicMinCitations, std::nullopt);

    // Three clauses are typed but the blank one does not count, so the two kept clauses need
    // exactly one operator.
    const auto threeWithBlank =
        subscription({{"a", include}, {" ", include}, {"b", include}}, {Op::andOperator}).validated();
    EXPECT_EQ(threeWithBlank.clauses, (std::vector<KeywordClause>{{"a", include}, {"b", include}}));

    // Validation keeps only the threshold of the active mode. The 7 days belong to the other mode
    // and are cleared, while the citation minimum, not set here, comes out as 100.
    auto classic = subscription({{"x", include}}, {}, KeywordSubscriptionMode::classic);
    classic.latestWithinDays = 7;
    const auto validClassic = classic.validated();
    EXPECT_EQ(validClassic.classicMinCitations, 100);
    EXPECT_EQ(validClassic.latestWithinDays, std::nullopt);

    // The mirror case: 50 citations are dropped in latest mode, and the explicit 14 is kept
    // instead of the default 30.
    auto latest = subscription({{"x", include}}, {});
    latest.classicMinCitations = 50;
    latest.latestWithinDays = 14;
    const auto validLatest = latest.validated();
    EXPECT_EQ(validLatest.latestWithinDays, 14);
    EXPECT_EQ(validLatest.classicMinCitations, std::nullopt);
    // Validating twice must change nothing, so an already cleaned value can be passed through
    // again.
    EXPECT_EQ(validLatest.validated(), validLatest);
}

TEST(KeywordSubscriptionTest, CompilesALeftNestedEscapedSearchExpression) {
    struct Case {
        const char* name;
        KeywordSubscription value;
        std::string expression;
    };
    // Terms are folded from the left: each operator wraps everything built so far, plus the next
    // term, in one pair of parentheses. With a, b, c this gives (a AND b), then ((a AND b) OR c).
    // An excluded clause puts NOT before its quoted phrase, and a single clause gets no
    // parentheses.
    const Case cases[] = {
        {"single", subscription({{"deep  learning", include}}, {}), R"("deep learning")"},
        {"two", subscription({{"a", include}, {"b", exclude}}, {Op::andOperator}), R"(("a" AND NOT "b"))"},
        {"three nest to the left",
         subscription({{"deep learning", include}, {"education", include}, {"survey", exclude}},
                      {Op::andOperator, Op::orOperator}),
         R"((("deep learning" AND "education") OR NOT "survey"))"},
        {"quotes", subscription({{R"(say "hi")", include}}, {}), R"("say \"hi\"")"},
        // A backslash is doubled first, so neither an escaped quote nor a
        // trailing backslash can end the phrase early.
        {"backslashes", subscription({{R"(a\"b c\)", include}}, {}), R"("a\\\"b c\\")"},
    };
    // The values are compiled without validated() being called here, yet the double space in the
    // first row still comes out single.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.compiledOpenAlexSearchExpression(), c.expression);
    }
    // With no clauses the call throws instead of returning an empty search.
    EXPECT_THROW(subscription({}, {}).compiledOpenAlexSearchExpression(), AppError);
}

TEST(KeywordSubscriptionTest, MeaningTexts) {
    EXPECT_EQ((KeywordClause{" deep  learning", include}).meaningText(), "包含“deep learning”");
    EXPECT_EQ((KeywordClause{"survey", exclude}).meaningText(), "排除“survey”");

    const auto example =
        subscription({{"deep learning", include}, {"education", include}, {"survey", exclude}},
                     {Op::andOperator, Op::orOperator});
    // The 30 days come from the default, as no threshold was set. The full-width parentheses
    // follow the same left nesting as the search expression.
    EXPECT_EQ(example.meaningText(),
              "检索最近 30 天内发表、并满足（（包含“deep learning”并且包含“education”）或者排除“survey”）"
              "这一条件的前沿文献。");
    auto classic = subscription({{"a", include}}, {}, KeywordSubscriptionMode::classic);
    classic.classicMinCitations = 250;
    EXPECT_EQ(classic.meaningText(), "检索被引至少 250 次、并满足包含“a”这一条件的经典文献。");
    // Invalid subscriptions give an empty text here, where compiling throws. The second one is
    // invalid because its first keyword is excluded.
    EXPECT_EQ(subscription({}, {}).meaningText(), "");
    EXPECT_EQ(subscription({{"a", exclude}}, {}).meaningText(), "");
}

TEST(KeywordSubscriptionTest, HasAnyKeywordIgnoresValidity) {
    // An excluded keyword on its own counts, although validation would reject it. Blank clauses
    // and stray operators do not.
    EXPECT_TRUE(subscription({{"only excluded", exclude}}, {}).hasAnyKeyword());
    EXPECT_FALSE(subscription({{" \n ", include}}, {}).hasAnyKeyword());
    EXPECT_FALSE(subscription({}, {Op::andOperator}).hasAnyKeyword());
}

TEST(KeywordSubscriptionTest, JsonDefaultsAndExactForm) {
    const auto empty = decodeJSON<KeywordSubscription>("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->clauses.empty());
    EXPECT_TRUE(empty->operators.empty());
    EXPECT_EQ(empty->mode, KeywordSubscriptionMode::latest);
    EXPECT_EQ(empty->latestWithinDays, 30);
    EXPECT_EQ(empty->classicMinCitations, std::nullopt);

    // A null clause list is accepted, and the default threshold follows the decoded mode: classic
    // gets 100 citations and no day limit.
    const auto classic = decodeJSON<KeywordSubscription>(R"({"mode":"classic","clauses":null})");
    ASSERT_TRUE(classic);
    EXPECT_EQ(classic->classicMinCitations, 100);
    EXPECT_EQ(classic->latestWithinDays, std::nullopt);

    const auto stored =
        subscription({{"learning analytics", include}}, {}, KeywordSubscriptionMode::classic).validated();
    // Keys are written in alphabetical order, and the cleared latestWithinDays is left out, not
    // written as null.
    const std::string text =
        R"({"classicMinCitations":100,"clauses":[{"inclusionMode":"include","keyword":"learning analytics"}],)"
        R"("mode":"classic","operators":[]})";
    EXPECT_EQ(encodeJSON(stored), text);
    EXPECT_EQ(decodeJSON<KeywordSubscription>(text), stored);

    const auto twoClauses = subscription({{"a", include}, {"b", exclude}}, {Op::orOperator});
    EXPECT_EQ(decodeJSON<KeywordSubscription>(encodeJSON(twoClauses))->operators,
              std::vector<Op>{Op::orOperator});
    EXPECT_NE(encodeJSON(twoClauses).find(R"("operators":["OR"])"), std::string::npos);

    // Missing top-level keys get defaults, but a present value must have the right type and exact
    // spelling, and a clause must name its inclusionMode. Failure is reported as an empty result,
    // not as an exception.
    const char* unreadable[] = {
        R"({"mode":"Classic"})",
        R"({"operators":["and"]})",
        R"({"clauses":[{"keyword":"a"}]})",
        R"({"clauses":[{"keyword":"a","inclusionMode":"maybe"}]})",
        R"({"latestWithinDays":"30"})",
        R"([])",
    };
    for (const auto* bad : unreadable) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeJSON<KeywordSubscription>(bad));
    }
}

} // namespace
} // namespace vellicor
