/*
 * Checks how a workflow's journal and theme subscriptions are edited: typed and catalogue journals
 * are added, switched, sorted and removed, and edits that do not fit are refused with a message.
 * Each test starts from a loaded model with a selected workflow, sets the subscription state
 * directly or through an edit, and waits for the returned task. Results are read twice where it
 * matters, from the model's state and from what was stored. States that normal edits would refuse,
 * such as a mix of journals and themes, are written straight into the model.
 */
#include "WorkflowEditingTestSupport.h"

#include "Domain/JournalCatalogEntry.h"
#include "Domain/WorkflowConfiguration.h"
#include "State/DerivedState.h"
#include "State/JournalSubscriptions.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;

class JournalSubscriptionsTest : public test::WorkflowEditingTest {
protected:
    // The id is kept apart from the model's selection, so stored data can still be read for this
    // workflow if a test changes the selection.
    void SetUp() override {
        m_model = loadedModel();
        m_workflowID = selectedID(*m_model);
    }
    JournalSubscriptions& editing() { return m_model->journalSubscriptionEditing(); }
    // Refers to the live state, so a value needed after a later edit has to be copied first.
    const JournalSubscriptionsState& fields() { return m_model->journalSubscriptions().state(); }
    // Only fills the input field; the text is not checked until addJournal runs.
    void typeISSN(const std::string& text) {
        m_model->journalSubscriptions().update(
            [&](JournalSubscriptionsState& state) { state.journalDraftISSN = text; });
    }
    // Reads what was saved rather than the model's list, and keeps the stored order.
    std::vector<std::string> storedISSNs() {
        std::vector<std::string> issns;
        for (const auto& source : stored(*m_model, m_workflowID).journalSources) {
            issns.push_back(source.issn);
        }
        return issns;
    }
    static JournalCatalogEntry catalogJournal(const std::string& title, const std::string& issn,
                                              std::vector<std::string> categories) {
        JournalCatalogEntry entry;
        entry.id = "ssci:" + issn;
        entry.index = JournalIndex::ssci;
        entry.title = title;
        entry.issn = issn;
        // A valid eISSN shared by all entries; the duplicate checks in these tests turn on the
        // ISSN.
        entry.eissn = "1476-4687";
        entry.categories = std::move(categories);
        entry.primaryIdentifier = issn;
        return entry;
    }

    std::unique_ptr<AppModel> m_model;
    std::string m_workflowID;
};

TEST_F(JournalSubscriptionsTest, TypedISSNsAreNormalisedOrRefused) {
    struct Row {
        const char* typed;
        std::optional<std::string> issn;
        std::optional<std::string> error;
    };
    const std::string invalid = "ISSN 格式无效。";
    // The last character is a check on the first seven, weighted 8 down to 2. For 0378-595 the sum
    // is 160, which leaves 6 modulo 11, and 11 - 6 gives 5; so 0378-5954 is refused. For 2434-561
    // the sum 122 leaves 1, which gives 10, written X. An X elsewhere and full-width digits are
    // refused, and blank input has its own message.
    const std::array rows{
        Row{"0378-5955", "0378-5955", {}},    Row{"0378 5955", "0378-5955", {}},
        Row{"03785955", "0378-5955", {}},     Row{" \t0378-5955\u3000\n", "0378-5955", {}},
        Row{"2434-561x", "2434-561X", {}},    Row{"2434561X", "2434-561X", {}},
        Row{"0378-595", {}, invalid},         Row{"0378-59555", {}, invalid},
        Row{"0378-5954", {}, invalid},        Row{"0378-59X5", {}, invalid},
        Row{"０３７８５９５５", {}, invalid}, Row{"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", {}, invalid},
        Row{"  ", {}, "请先输入 ISSN。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto draft = JournalSubscriptions::normalizedISSNDraft(row.typed);
        EXPECT_EQ(draft.issn, row.issn);
        EXPECT_EQ(draft.error, row.error);
    }
}

TEST_F(JournalSubscriptionsTest, AnAddedISSNIsSavedAndADuplicateIsRefused) {
    typeISSN(" 0378 5955 ");
    awaitTask(editing().addJournal());
    // A successful add empties the input field; a refused one, further down, leaves the text there
    // to be corrected.
    EXPECT_EQ(fields().journalDraftISSN, "");
    EXPECT_FALSE(fields().journalEntryError);
    ASSERT_EQ(storedISSNs(), std::vector<std::string>{"0378-5955"});
    const auto source = stored(*m_model, m_workflowID).journalSources.front();
    EXPECT_EQ(source.sourceKind, JournalSourceKind::manual);
    // The length of a UUID with its hyphens; the next line asks for upper-case letters.
    EXPECT_EQ(source.id.size(), 36U);
    EXPECT_EQ(source.id, QString::fromStdString(source.id).toUpper().toStdString());
    EXPECT_TRUE(source.enabled);

    // A catalogue source carrying the same ISSN counts too.
    awaitTask(editing().addJournalFromCatalog(catalogJournal("Nature", "0028-0836", {})));
    // Typed without the hyphen, so the comparison has to use the normalised form to notice the
    // duplicate.
    typeISSN("00280836");
    awaitTask(editing().addJournal());
    EXPECT_EQ(fields().journalEntryError, "这个 ISSN 已经在抓取名单中。");
    EXPECT_EQ(fields().journalDraftISSN, "00280836");
    awaitTask(editing().addJournalFromCatalog(catalogJournal("Nature", "0028-0836", {})));
    EXPECT_EQ(fields().journalEntryError, "这个期刊已经在抓取名单中。");
    // Two sources remain, the typed one and the catalogue one; neither refused add left a third.
    EXPECT_EQ(storedISSNs().size(), 2U);
}

TEST_F(JournalSubscriptionsTest, ACatalogueJournalTakesTheChosenCategoryElseItsFirst) {
    struct Row {
        const char* chosen;
        std::vector<std::string> categories;
        std::optional<std::string> stored;
    };
    // The chosen category is trimmed and wins even though the journal does not list it. A blank
    // choice falls back to the journal's first category, and with no categories at all none is
    // stored.
    const std::array rows{
        Row{" Economics ", {"Management"}, "Economics"},
        Row{"   ", {"Management", "Economics"}, "Management"},
        Row{"", {}, std::nullopt},
    };
    // Valid ISSNs (check characters included), one per row.
    const std::array<std::string, 3> issns{"0000-0000", "0000-0019", "0000-0027"};
    // As an example of the check character, 0000-001 has a single 1 at weight 2, and 11 - 2 gives
    // the final 9.
    std::size_t number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen);
        m_model->journalSubscriptions().update(
            [&](JournalSubscriptionsState& state) { state.journalCatalogSelectedCategory = row.chosen; });
        // The rows add to one and the same workflow, so a repeated ISSN would be refused as a
        // duplicate. A row without an ISSN of its own makes at() throw.
        const auto issn = issns.at(number++);
        // The banner shows until the save replaces it with its own.
        auto adding =
            editing().addJournalFromCatalog(catalogJournal("Journal " + issn, issn, row.categories));
        EXPECT_EQ(m_model->messages().currentStatusMessage(), "已添加期刊：Journal " + issn);
        awaitTask(std::move(adding));
        const auto sources = stored(*m_model, m_workflowID).journalSources;
        // Looked up by ISSN, since the list holds the sources of earlier rows as well and is not
        // read by position.
        const auto found = std::find_if(sources.begin(), sources.end(),
                                        [&](const JournalSource& source) { return source.issn == issn; });
        ASSERT_NE(found, sources.end());
        EXPECT_EQ(found->selectedCategory, row.stored);
        EXPECT_EQ(found->sourceKind, JournalSourceKind::catalog);
        EXPECT_EQ(found->journalTitle, "Journal " + issn);
        EXPECT_EQ(found->eissn, "1476-4687");
    }
}

TEST_F(JournalSubscriptionsTest, RouteMessagesNameThePresentRouteFirst) {
    // A theme subscription has a fixed text in place of an ISSN; the source kind and topic mark it
    // as a theme.
    const auto themeSource = [this](const std::string& id) {
        JournalSource source;
        source.id = id;
        source.workflowID = m_workflowID;
        source.issn = "theme:latest";
        source.sourceKind = JournalSourceKind::topicLatest;
        source.topicID = "T1";
        return source;
    };
    m_model->journalSubscriptions().update(
        [&](JournalSubscriptionsState& state) { state.journalSources = {themeSource("A")}; });
    // With one theme present, the journal route is blocked and the theme route stays open.
    EXPECT_EQ(editing().subscriptionRouteRestrictionMessage(SubscriptionRouteKind::journal),
              "当前工作流已选择主题订阅链路。如需改用期刊，请先删除现有订阅。");
    EXPECT_EQ(editing().subscriptionRouteRestrictionMessage(SubscriptionRouteKind::theme), std::nullopt);
    typeISSN("0378-5955");
    // The ISSN is valid, so the refusal comes from the route alone, and the list keeps its one
    // source.
    awaitTask(editing().addJournal());
    EXPECT_EQ(fields().journalEntryError, "当前工作流已选择主题订阅链路。如需改用期刊，请先删除现有订阅。");
    EXPECT_EQ(fields().journalSources.size(), 1U);

    JournalSource journal;
    journal.id = "J";
    journal.issn = "0378-5955";
    m_model->journalSubscriptions().update([&](JournalSubscriptionsState& state) {
        state.journalSources = {themeSource("A"), journal};
    });
    // With both kinds present even the theme route is blocked, and the message asks for deletions
    // first.
    EXPECT_EQ(editing().subscriptionRouteRestrictionMessage(SubscriptionRouteKind::theme),
              "当前工作流存在混合订阅链路，请先删除到只剩一种订阅链路后再继续编辑订阅。");
    // Switching a source is blocked in this state as well. Its refusal appears in the error
    // banner, not beside the input field.
    awaitTask(editing().toggleJournalEnabled("J", false));
    EXPECT_EQ(m_model->messages().currentErrorMessage(),
              "当前工作流存在混合订阅链路，请先删除到只剩一种订阅链路后再继续编辑订阅。");
    m_model->journalSubscriptions().update([&](JournalSubscriptionsState& state) {
        state.journalSources = {themeSource("A"), themeSource("B")};
    });
    // More than one theme blocks the theme route too, although no journal is involved.
    EXPECT_EQ(editing().subscriptionRouteRestrictionMessage(SubscriptionRouteKind::theme),
              "当前工作流包含多条历史主题订阅，请先删除到只剩 1 条后再继续编辑。");
}

TEST_F(JournalSubscriptionsTest, SwitchingKeepsThePlaceAndTitlesTieOnTheirKey) {
    // Added in descending order to show that the stored list is sorted and does not follow the
    // order of adding.
    for (const auto* issn : {"2434-561X", "0378-5955"}) {
        typeISSN(issn);
        awaitTask(editing().addJournal());
    }
    ASSERT_EQ(storedISSNs(), (std::vector<std::string>{"0378-5955", "2434-561X"}));
    // Copied, because the toggle changes the state this would otherwise refer to.
    const auto firstID = fields().journalSources.front().id;
    awaitTask(editing().toggleJournalEnabled(firstID, false));
    EXPECT_EQ(fields().journalSources.front().id, firstID);
    EXPECT_FALSE(fields().journalSources.front().enabled);
    EXPECT_FALSE(stored(*m_model, m_workflowID).journalSources.front().enabled);
    const auto before = fields().journalSources;
    // An unknown id must leave the list exactly as it was.
    awaitTask(editing().toggleJournalEnabled("no such id", false));
    EXPECT_EQ(fields().journalSources, before);

    // The two titles differ only in case and so count as equal, which leaves the decision to the
    // ISSN: 1111-1111 comes before 2222-2222 although it was listed later. "Acta" leads despite
    // the highest ISSN, since the title is compared first.
    JournalSource upper;
    upper.issn = "2222-2222";
    upper.journalTitle = "NATURE";
    JournalSource lower;
    lower.issn = "1111-1111";
    lower.journalTitle = "nature";
    JournalSource early;
    early.issn = "9999-9999";
    early.journalTitle = "Acta";
    std::vector<JournalSource> sources{upper, lower, early};
    JournalSubscriptions::sortJournalSources(sources);
    EXPECT_EQ(sources[0].issn, "9999-9999");
    EXPECT_EQ(sources[1].issn, "1111-1111");
    EXPECT_EQ(sources[2].issn, "2222-2222");
}

TEST_F(JournalSubscriptionsTest, WithoutASelectedWorkflowTheAddsDoNothing) {
    // Both adds return without an error, and the typed text stays in its field.
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.selectedWorkflowID.reset(); });
    typeISSN("0378-5955");
    awaitTask(editing().addJournal());
    awaitTask(editing().addJournalFromCatalog(catalogJournal("Nature", "0028-0836", {})));
    EXPECT_TRUE(fields().journalSources.empty());
    EXPECT_FALSE(fields().journalEntryError);
    EXPECT_EQ(fields().journalDraftISSN, "0378-5955");
}

} // namespace
} // namespace vellicor

namespace vellicor {
namespace {

TEST_F(JournalSubscriptionsTest, RemovingASourceWorksInAMixedWorkflowAndSavesAtOnce) {
    typeISSN("0378-5955");
    awaitTask(editing().addJournal());
    ASSERT_EQ(fields().journalSources.size(), 1U);
    JournalSource theme;
    theme.id = "T";
    theme.workflowID = m_workflowID;
    theme.issn = "theme:latest";
    theme.sourceKind = JournalSourceKind::topicLatest;
    theme.topicID = "T1";
    // Put into the state directly, because the route rule would refuse to add a theme beside a
    // journal.
    m_model->journalSubscriptions().update(
        [&](JournalSubscriptionsState& state) { state.journalSources.push_back(theme); });
    ASSERT_EQ(m_model->derived().subscriptionRouteState().state, SubscriptionRouteState::Case::mixed);

    auto removing = editing().removeJournalSource("T");
    // The list loses the source before the save is waited for.
    EXPECT_EQ(fields().journalSources.size(), 1U);
    awaitTask(std::move(removing));
    // Read only after the task has ended, when the save is complete.
    EXPECT_EQ(storedISSNs(), std::vector<std::string>{"0378-5955"});
    // Removing the theme leaves one kind of subscription, so the route is no longer mixed.
    EXPECT_EQ(m_model->derived().subscriptionRouteState().state, SubscriptionRouteState::Case::single);

    awaitTask(editing().removeJournalSource("no such id"));
    EXPECT_EQ(storedISSNs(), std::vector<std::string>{"0378-5955"});
}

// A catalogue file is the user's to replace: a row whose ISSN held a
// replacement character was stored as the journal's identifier unchecked.
TEST_F(JournalSubscriptionsTest, ACatalogueJournalWhoseISSNBreaksTheTypedRuleIsRefused) {
    // In turn: a replacement character and a raw invalid byte in the last place, full-width
    // digits, a wrong check character (the sum for 0317-847 is 120, which calls for 1, not 2), and
    // a valid number followed by more text.
    const std::array<std::string, 5> hostile{"0317-847\uFFFD", "0317-847\xff", "０３１７-８４７１",
                                             "0317-8472", "03178471 extra"};
    for (const auto& issn : hostile) {
        SCOPED_TRACE(issn);
        awaitTask(editing().addJournalFromCatalog(catalogJournal("Hostile", issn, {})));
        EXPECT_EQ(fields().journalEntryError, "ISSN 格式无效。");
        EXPECT_TRUE(fields().journalSources.empty());
    }
    // The model's list was checked in each round; this makes sure that nothing reached the stored
    // workflow either.
    EXPECT_TRUE(storedISSNs().empty());

    // A valid one is stored in its upper-case form; an eISSN that breaks the rule is left out.
    auto entry = catalogJournal("Open Review", "2434-561x", {});
    entry.eissn = "1476-468\uFFFD";
    awaitTask(editing().addJournalFromCatalog(entry));
    // The refusals above left their message behind, and the successful add has to clear it.
    EXPECT_FALSE(fields().journalEntryError);
    const auto sources = stored(*m_model, m_workflowID).journalSources;
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].issn, "2434-561X");
    EXPECT_EQ(sources[0].eissn, std::nullopt);
}

} // namespace
} // namespace vellicor
