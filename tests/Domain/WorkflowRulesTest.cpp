/*
 * Checks the rules that decide whether a workflow's list of subscriptions may be saved. Validation
 * receives the new list and the stored one, because some combinations that are refused when new
 * are accepted when they were stored that way already. The table pairs both lists with the exact
 * message expected, which also fixes which rule speaks first when several are broken. Later tests
 * cover the topic and route helpers and the route state values.
 */
#include "Domain/WorkflowRules.h"

#include "Platform/AppError.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using K = JournalSourceKind;
using Sources = std::vector<JournalSource>;

// The messages are compared in full, so a change of wording in the rules has to be repeated here.
const std::string oneTheme = "每个工作流最多只能保存 1 条主题订阅。";
const std::string oneTopic = "每个工作流最多只能限定 1 个 topic。";
const std::string topicOrKeyword = "主题订阅至少要限定 1 个 topic 或 1 个英文关键词。";
const std::string sameMode = "主题订阅的 topic/关键词抓取模式需要保持一致。";
const std::string oneRoute = "每个工作流只能选择一种订阅链路：期刊或主题。";
const std::string mixedRoute = "当前工作流存在混合订阅链路，请先删除到只剩一种订阅链路后再继续编辑订阅。";
const std::string firstKeyword = "第一个关键词必须是“包含”，不能直接使用“排除”。";

// The id is copied rather than moved into the record because the issn is built from it afterwards.
// Theme kinds get a prefixed issn: id "T" gives "theme:T", while journal "J1" keeps "J1".
JournalSource source(std::string id, K kind, std::optional<std::string> topicID = std::nullopt) {
    JournalSource value;
    value.id = id;
    value.workflowID = "W";
    value.issn = isThemeKind(kind) ? "theme:" + id : id;
    value.sourceKind = kind;
    value.topicID = std::move(topicID);
    return value;
}

// Takes the source by value, so the caller's record is unchanged. The default clause is one
// included keyword, "ai".
JournalSource withKeywords(JournalSource value, KeywordSubscriptionMode mode,
                           std::vector<KeywordClause> clauses = {{"ai"}}) {
    KeywordSubscription keywords;
    keywords.clauses = std::move(clauses);
    keywords.mode = mode;
    value.keywordSubscription = keywords;
    return value;
}

// Turns the outcome into text for the table: the error's message, or "" when validation returns
// normally. An exception other than AppError is not caught and fails the test.
std::string refusal(const Sources& sources, const Sources& existing) {
    try {
        WorkflowRules::validateSubscriptionConfiguration(sources, existing);
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        return error.message();
    }
    return "";
}

TEST(WorkflowRulesTest, ValidateSubscriptionConfiguration) {
    const auto journal = source("J1", K::manual);
    const auto theme = source("T", K::topicLatest, "T10");
    // The same source with only its enabled flag flipped, which is enough to count as edited.
    auto themeDisabled = theme;
    themeDisabled.enabled = false;
    const auto keywordA = withKeywords(source("A", K::keywordSearch), KeywordSubscriptionMode::latest);
    const auto keywordB = withKeywords(source("B", K::keywordSearch), KeywordSubscriptionMode::latest);
    // Differs from keywordB only in updatedAt, which must not count as an edit.
    auto keywordBTouched = keywordB;
    keywordBTouched.updatedAt += std::chrono::seconds(5);
    auto journalWithTopic = source("J2", K::catalog, "T2");

    struct Case {
        const char* name;
        Sources sources;
        Sources existing;
        std::string message; // "" passes
    };
    // Several rows break two rules to show the order. T1 and T2 are also two themes, yet the topic
    // limit answers first; with " T10 " and "T10" there is one topic, so the theme limit answers.
    // The topic limit also holds for a list stored unchanged, as the journal with topic T2 shows.
    // Journal plus theme is refused with oneRoute if the stored list was not mixed and with
    // mixedRoute if it was, unless nothing changed. The order of the stored list does not matter.
    const Case cases[] = {
        {"empty list against anything", {}, {journal, theme}, ""},
        {"journal plus theme, only journal stored", {journal, theme}, {journal}, oneRoute},
        {"journal plus theme, both stored unchanged", {journal, theme}, {theme, journal}, ""},
        {"mixed with a flipped flag", {journal, themeDisabled}, {journal, theme}, mixedRoute},
        {"mixed reduced to one route", {journal}, {journal, theme}, ""},
        {"mixed against nothing stored", {journal, theme}, {}, oneRoute},
        {"two topics before theme rules",
         {source("1", K::topicLatest, "T1"), source("2", K::topicLatest, "T2")},
         {},
         oneTopic},
        {"blank-padded topic ids are one topic",
         {source("1", K::topicLatest, " T10 "),
          withKeywords(source("2", K::keywordSearch, "T10"), KeywordSubscriptionMode::latest)},
         {},
         oneTheme},
        {"a journal's topic counts", {journalWithTopic, theme}, {journalWithTopic, theme}, oneTopic},
        {"two keyword themes not stored", {keywordA, keywordB}, {keywordA}, oneTheme},
        {"two keyword themes stored unchanged", {keywordA, keywordB}, {keywordB, keywordA}, ""},
        {"two keyword themes, only updatedAt changed", {keywordA, keywordBTouched}, {keywordA, keywordB}, ""},
        {"only an excluded keyword",
         {withKeywords(source("X", K::keywordSearch), KeywordSubscriptionMode::latest,
                       {{"survey", KeywordInclusionMode::exclude}})},
         {},
         firstKeyword},
        {"keyword theme without anything", {source("N", K::keywordSearch)}, {}, topicOrKeyword},
        {"blank topic and blank keywords",
         {withKeywords(source("N", K::topicLatest, "  "), KeywordSubscriptionMode::latest, {{"  "}})},
         {},
         topicOrKeyword},
        {"classic topic with latest keywords",
         {withKeywords(source("C", K::topicClassic, "T1"), KeywordSubscriptionMode::latest)},
         {},
         sameMode},
        {"latest topic with classic keywords",
         {withKeywords(source("L", K::topicLatest), KeywordSubscriptionMode::classic)},
         {},
         sameMode},
        {"keyword search never mismatches",
         {withKeywords(source("K", K::keywordSearch), KeywordSubscriptionMode::classic)},
         {},
         ""},
        {"topic only", {theme}, {}, ""},
        {"journals only", {journal, source("J3", K::catalog)}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.sources, c.existing), c.message);
    }
}

// Topic ids are trimmed, newline included, before they are compared, so " T10\n" and "T10" count
// once. Blank and absent ids are skipped. A disabled source still counts, so switching one off
// does not make room for a second topic.
TEST(WorkflowRulesTest, TopicIDsAndRoutes) {
    auto disabled = source("1", K::manual, " T10\n");
    disabled.enabled = false;
    EXPECT_EQ(WorkflowRules::distinctTopicIDs({disabled, source("2", K::topicLatest, "T10"),
                                               source("3", K::topicLatest, "   "), source("4", K::manual)}),
              std::set<std::string>{"T10"});

    using R = SubscriptionRouteKind;
    EXPECT_EQ(WorkflowRules::subscriptionRoutes({}), std::set<R>{});
    // Routes are a set: manual and catalog sources together give just the journal route.
    EXPECT_EQ(WorkflowRules::subscriptionRoutes(
                  {source("1", K::manual), source("2", K::catalog), source("3", K::manual)}),
              std::set<R>{R::journal});
    // Neither source has a topic id, so the route follows from the kind alone.
    EXPECT_EQ(
        WorkflowRules::subscriptionRoutes({source("1", K::keywordSearch), source("2", K::topicClassic)}),
        std::set<R>{R::theme});
    EXPECT_EQ(WorkflowRules::subscriptionRoutes({source("1", K::manual), source("2", K::topicClassic)}),
              (std::set<R>{R::journal, R::theme}));
}

TEST(WorkflowRulesTest, LimitMessageAndRouteValues) {
    EXPECT_EQ(WorkflowRules::limitMessage, "Attention is all your need");
    EXPECT_EQ(WorkflowRules::limitMessage.size(), 26u);
    using R = SubscriptionRouteKind;
    EXPECT_EQ(enumAllCases<R>(), (std::vector{R::journal, R::theme, R::tracking}));
    EXPECT_EQ(enumFromText<R>("tracking"), R::tracking);
    EXPECT_EQ(enumFromText<R>("Theme"), std::nullopt);
    // A mixed state keeps its routes in order, so the same two routes swapped are not equal, and a
    // mixed state holding one route differs from the single state. Code that builds mixed states
    // for comparison has to use a consistent order.
    EXPECT_EQ(SubscriptionRouteState::mixed({R::journal, R::tracking}),
              SubscriptionRouteState::mixed({R::journal, R::tracking}));
    EXPECT_NE(SubscriptionRouteState::mixed({R::journal, R::tracking}),
              SubscriptionRouteState::mixed({R::tracking, R::journal}));
    EXPECT_NE(SubscriptionRouteState::single(R::journal), SubscriptionRouteState::mixed({R::journal}));
    EXPECT_EQ(SubscriptionRouteState::none(), SubscriptionRouteState());
}

} // namespace
} // namespace vellicor
