/*
 * Tests how the theme drafts, plain text and optional choices in ThemeDraftsState, become one
 * stored journal source, and how that source flows back into the drafts after a save. Saving
 * checks the thresholds, the keyword operators and the presence of a topic or keyword, and a
 * refusal writes its reason into both entry errors without storing anything. A workflow holds at
 * most one theme source here, so a second save rewrites the first under the same id. The fixture
 * edits the drafts directly and reads the result back through the workflow's configuration.
 */
#include "WorkflowEditingTestSupport.h"

#include "Domain/TopicCatalogEntry.h"
#include "Domain/WorkflowConfiguration.h"
#include "Platform/AppError.h"
#include "State/ThemeSubscriptionEditing.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;

class ThemeSubscriptionEditingTest : public test::WorkflowEditingTest {
protected:
    // Loads a model and remembers the workflow selected at that moment, which the stored sources
    // are later looked up by.
    void SetUp() override {
        m_model = loadedModel();
        m_workflowID = selectedID(*m_model);
    }
    ThemeSubscriptionEditing& editing() { return m_model->themeSubscriptionEditing(); }
    const ThemeDraftsState& drafts() { return m_model->themeDrafts().state(); }
    template <class Change>
    void editDrafts(Change change) {
        m_model->themeDrafts().update(change);
    }
    // Filters by kind, because theme and journal subscriptions share the one list of journal
    // sources.
    std::vector<JournalSource> storedThemes() {
        std::vector<JournalSource> themes;
        for (const auto& source : stored(*m_model, m_workflowID).journalSources) {
            if (isThemeKind(source.sourceKind)) {
                themes.push_back(source);
            }
        }
        return themes;
    }

    std::unique_ptr<AppModel> m_model;
    std::string m_workflowID;
};

TEST_F(ThemeSubscriptionEditingTest, ThresholdsAreWholeNumbersAboveZero) {
    struct Row {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // The limits are those of a signed 64-bit integer: 9223372036854775807 parses, and one more
    // gives nothing instead of wrapping round. One leading plus is allowed, so "+5" is 5 but "+-5"
    // is refused. The blanks trimmed include U+3000, the full-width space common in Chinese input.
    const std::array rows{
        Row{"+5", 5},
        Row{" \u3000 30\n", 30},
        Row{"9223372036854775807", 9223372036854775807},
        Row{"", {}},
        Row{"   ", {}},
        Row{"0", {}},
        Row{"-1", {}},
        Row{"1.5", {}},
        Row{"12a", {}},
        Row{"+", {}},
        Row{"+-5", {}},
        Row{"9223372036854775808", {}},
        Row{"99999999999999999999999", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ThemeSubscriptionEditing::parsedPositiveThreshold(row.text), row.value);
    }
    // Generic because topic and keyword modes are separate enum types with messages of their own.
    // If nothing is thrown it returns an empty string, which matches none of the expected texts.
    const auto message = [](auto mode) {
        try {
            ThemeSubscriptionEditing::validatedThreshold(mode, "0");
        } catch (const AppError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(TopicSubscriptionMode::latest), "最近 N 天需要填写大于 0 的整数。");
    EXPECT_EQ(message(TopicSubscriptionMode::classic), "最低被引数需要填写大于 0 的整数。");
    EXPECT_EQ(message(KeywordSubscriptionMode::latest), "关键词前沿模式的最近 N 天需要填写大于 0 的整数。");
    EXPECT_EQ(message(KeywordSubscriptionMode::classic), "关键词经典模式的最低被引数需要填写大于 0 的整数。");
}

TEST_F(ThemeSubscriptionEditingTest, OperatorSlotsFollowTheKeywordsTaken) {
    editDrafts([](ThemeDraftsState& state) {
        // Rows 0 and 2 hold keywords and row 1 is blank, so two keywords are taken and one
        // operator is needed. It is looked for in slot 0, not in slot 1 just before "platform", so
        // this first arrangement is refused.
        state.keywordDraftTerms = {"labour", "", "  platform  ", "", ""};
        state.keywordDraftOperators = {std::nullopt, KeywordBooleanOperator::andOperator, std::nullopt,
                                       std::nullopt};
    });
    EXPECT_THROW(editing().buildOptionalKeywordSubscriptionFromDrafts(TopicSubscriptionMode::latest),
                 AppError);
    editDrafts([](ThemeDraftsState& state) {
        state.keywordDraftOperators = {KeywordBooleanOperator::orOperator, std::nullopt, std::nullopt,
                                       std::nullopt};
        // Unlike operators, a mode belongs to its row: index 2 here ends up on the second clause,
        // because that clause was built from row 2.
        state.keywordDraftModes[2] = KeywordInclusionMode::exclude;
    });
    const auto built = editing().buildOptionalKeywordSubscriptionFromDrafts(TopicSubscriptionMode::latest);
    ASSERT_TRUE(built);
    ASSERT_EQ(built->clauses.size(), 2U);
    EXPECT_EQ(built->clauses[1].keyword, "platform");
    EXPECT_EQ(built->clauses[1].inclusionMode, KeywordInclusionMode::exclude);
    EXPECT_EQ(built->operators, std::vector<KeywordBooleanOperator>{KeywordBooleanOperator::orOperator});
    // Not set by this test, so 30 is the value the drafts start with.
    EXPECT_EQ(built->latestWithinDays, 30);

    // A refused save names its reason in both editors and changes nothing.
    editDrafts([](ThemeDraftsState& state) {
        state.keywordDraftOperators = {};
        state.topicLatestWithinDaysDraft = "12a";
    });
    awaitTask(editing().saveThemeSubscription());
    EXPECT_EQ(drafts().topicEntryError, "最近 N 天需要填写大于 0 的整数。");
    EXPECT_EQ(drafts().keywordEntryError, "最近 N 天需要填写大于 0 的整数。");
    editDrafts([](ThemeDraftsState& state) { state.topicLatestWithinDaysDraft = "30"; });
    awaitTask(editing().saveThemeSubscription());
    EXPECT_EQ(drafts().keywordEntryError, "请为每两个相邻关键词选择 AND 或 OR。");
    EXPECT_TRUE(storedThemes().empty());
}

TEST_F(ThemeSubscriptionEditingTest, RemovingARowClearsItAndShowsFewerRows) {
    struct Row {
        std::array<std::string, 5> terms;
        int removed;
        int visible;
    };
    // The visible count starts at 3 in each row. Removing row 1 from "a", "b" leaves 1 and not 2,
    // so the count follows the rows still filled and is not simply lowered by one. Rows 0 and 5
    // lie outside the removable range 1 to 4 and change nothing.
    const std::array rows{
        Row{{"a", "b", "", "", ""}, 1, 1},
        Row{{"a", "b", "c", "", ""}, 2, 2},
        Row{{"a", "b", "c", "", ""}, 0, 3},
        Row{{"a", "b", "c", "", ""}, 5, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.removed);
        editDrafts([&](ThemeDraftsState& state) {
            state.keywordDraftTerms = row.terms;
            state.keywordDraftModes.fill(KeywordInclusionMode::exclude);
            state.keywordDraftOperators.fill(KeywordBooleanOperator::andOperator);
            state.keywordDraftVisibleCount = 3;
        });
        editing().removeKeywordDraftClause(row.removed);
        EXPECT_EQ(drafts().keywordDraftVisibleCount, row.visible);
        if (row.removed >= 1 && row.removed < 5) {
            const auto index = static_cast<std::size_t>(row.removed);
            EXPECT_EQ(drafts().keywordDraftTerms[index], "");
            EXPECT_EQ(drafts().keywordDraftModes[index], KeywordInclusionMode::include);
            // There is one operator fewer than there are rows, so the slot joining row i to the
            // one before it is i - 1. Left behind, it would join a keyword that is gone.
            EXPECT_FALSE(drafts().keywordDraftOperators[index - 1]);
        } else {
            EXPECT_EQ(drafts().keywordDraftTerms, row.terms);
        }
    }
}

TEST_F(ThemeSubscriptionEditingTest, AKeywordOnlyClassicSubscriptionIsStoredAndUpdatedInPlace) {
    editDrafts([](ThemeDraftsState& state) {
        state.topicSubscriptionMode = TopicSubscriptionMode::classic;
        state.topicClassicMinCitationsDraft = " +250 ";
        state.keywordClassicMinCitationsDraft = "40";
        state.keywordDraftTerms[0] = "gig economy";
        state.selectedThemeJournalIndices = {JournalIndex::ssci, JournalIndex::ahci};
        // A name of blanks counts as no topic, so the keyword alone has to carry the subscription.
        state.selectedThemeTopicName = "   ";
    });
    auto saving = editing().saveThemeSubscription();
    // Read before the save is awaited: the banner must be up by the time the call returns.
    EXPECT_EQ(m_model->messages().currentStatusMessage(), "已添加主题订阅。");
    awaitTask(std::move(saving));
    auto themes = storedThemes();
    ASSERT_EQ(themes.size(), 1U);
    // A copy, because themes is assigned again after the second save and a reference into it would
    // dangle.
    const auto first = themes.front();
    EXPECT_EQ(first.sourceKind, JournalSourceKind::topicClassic);
    // A theme has no real ISSN, so the field carries its mode and changes with it, as the second
    // save shows.
    EXPECT_EQ(first.issn, "theme:classic");
    EXPECT_FALSE(first.topicID);
    EXPECT_FALSE(first.topicName);
    EXPECT_EQ(first.displayTitle(), "主题订阅");
    EXPECT_EQ(first.classicMinCitations, 250);
    EXPECT_FALSE(first.latestWithinDays);
    ASSERT_TRUE(first.keywordSubscription);
    EXPECT_EQ(first.keywordSubscription->mode, KeywordSubscriptionMode::classic);
    EXPECT_EQ(first.keywordSubscription->classicMinCitations, 40);
    EXPECT_EQ(first.allowedJournalIndices,
              (std::vector<JournalIndex>{JournalIndex::ahci, JournalIndex::ssci}));

    // The reload brought the stored source back into the drafts.
    EXPECT_EQ(drafts().topicClassicMinCitationsDraft, "250");
    EXPECT_EQ(drafts().topicLatestWithinDaysDraft, "30");
    EXPECT_EQ(drafts().keywordDraftTerms[0], "gig economy");

    // The test clock is moved by hand; without this step updatedAt could equal the first save's
    // time.
    m_clock.advance(std::chrono::hours(1));
    editing().selectThemeTopic(TopicCatalogEntry{"T1",
                                                 "D1",
                                                 "Social Sciences",
                                                 "F1",
                                                 "Economics",
                                                 "S1",
                                                 "Labor",
                                                 "T1",
                                                 "Wage Dynamics",
                                                 std::nullopt,
                                                 {},
                                                 0,
                                                 0});
    editDrafts([](ThemeDraftsState& state) {
        state.topicSubscriptionMode = TopicSubscriptionMode::latest;
        state.topicLatestWithinDaysDraft = "7";
        state.selectedThemeJournalIndices.clear();
    });
    saving = editing().saveThemeSubscription();
    EXPECT_EQ(m_model->messages().currentStatusMessage(), "已更新主题订阅。");
    awaitTask(std::move(saving));
    themes = storedThemes();
    ASSERT_EQ(themes.size(), 1U);
    EXPECT_EQ(themes.front().id, first.id);
    EXPECT_EQ(themes.front().createdAt, first.createdAt);
    EXPECT_NE(themes.front().updatedAt, first.updatedAt);
    EXPECT_EQ(themes.front().sourceKind, JournalSourceKind::topicLatest);
    EXPECT_EQ(themes.front().issn, "theme:latest");
    EXPECT_EQ(themes.front().topicID, "T1");
    EXPECT_EQ(themes.front().latestWithinDays, 7);
    // Changing the mode drops the other mode's threshold, so the earlier 250 must not linger in
    // the stored source.
    EXPECT_FALSE(themes.front().classicMinCitations);
    // No index chosen is stored as none, which counts as all four.
    EXPECT_TRUE(themes.front().allowedJournalIndices.empty());
    // On reload the empty stored list is spread out again, so the editor shows every index ticked
    // and not none.
    EXPECT_EQ(drafts().selectedThemeJournalIndices,
              (std::set<JournalIndex>{JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie,
                                      JournalIndex::esci}));
}

TEST_F(ThemeSubscriptionEditingTest, NeitherTopicNorKeywordIsRefusedAndAJournalRouteBlocksTheTheme) {
    awaitTask(editing().saveThemeSubscription());
    EXPECT_EQ(drafts().topicEntryError, "主题订阅至少要限定 topic 或英文关键词中的一种。");
    EXPECT_EQ(drafts().keywordEntryError, "主题订阅至少要限定 topic 或英文关键词中的一种。");

    JournalSource journal;
    journal.id = "J";
    journal.issn = "0378-5955";
    // The journal is put only into the state and not stored, so the refusal below shows that the
    // check looks at the subscriptions held in memory.
    m_model->journalSubscriptions().update(
        [&](JournalSubscriptionsState& state) { state.journalSources = {journal}; });
    // With a keyword given the draft is valid in itself, which leaves the journal as the only
    // reason to refuse.
    editDrafts([](ThemeDraftsState& state) { state.keywordDraftTerms[0] = "labour"; });
    awaitTask(editing().saveThemeSubscription());
    EXPECT_EQ(drafts().topicEntryError, "当前工作流已选择期刊订阅链路。如需改用主题，请先删除现有订阅。");
    EXPECT_EQ(m_model->journalSubscriptions().state().journalSources.size(), 1U);
}

} // namespace
} // namespace vellicor
