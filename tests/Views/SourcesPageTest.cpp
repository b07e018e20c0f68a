/*
 * Drives the sources page and the subscription composer with two separate sets of data. Tests fill
 * a SourcesTestState and hand it to apply(), which decides what the widgets draw, while clicks and
 * keystrokes act on a real AppModel whose state the assertions read back. Nothing carries a change
 * from the model to the widgets by itself, so a test that needs both in step copies the values
 * across and applies again. Catalogue loading is asynchronous: a test waits for the reload that
 * follows showing the widget before it relies on catalogue values in the model, and polls for
 * results that arrive later.
 */
#include "Views/Sources/SourcesPage.h"

#include "Shell/WorkspaceApplicationRules.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChoiceRow.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceTabs.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Views/Sources/JournalSubscriptionCard.h"
#include "Views/Sources/SubscriptionComposerCard.h"
#include "Views/Sources/ThemeSubscriptionCard.h"

#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Views/SourcesTestState.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Only the id and ISSN are set and the rest keeps its defaults. The switch test depends on a
// source starting out enabled, because it expects one click to leave it disabled.
JournalSource sourcesPageJournal(std::string id, std::string issn) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = std::move(issn);
    return source;
}

// A real state with one selected workflow, whose catalogue browsers hold
// stale values that only a reload replaces. The pages draw the views the
// tests give them; their presses act on this state.
class SourcesStateTest : public AppModelTest {
protected:
    // The order matters. The workflow is written straight to the repository, so a second reload
    // has to bring it into the model before switching to it by id. The stale catalogue values go
    // in last, after the awaited steps, so that only a later reload can account for their
    // disappearance.
    SourcesStateTest() {
        m_model = makeModel();
        awaitTask(m_model->reload().reloadState());
        const auto created = m_model->services().database->workflows().createWorkflow("心灵哲学");
        awaitTask(m_model->reload().reloadState());
        awaitTask(m_model->workflowLifecycle().switchWorkflowNow(created.id));
        JournalCatalogEntry stale;
        stale.title = "Stale";
        stale.primaryIdentifier = "0000-0000";
        // The lambda borrows the local entry by reference, so update has to run it before this
        // constructor returns.
        m_model->journalSubscriptions().update(
            [&stale](JournalSubscriptionsState& state) { state.journalCatalogResults = {stale}; });
        m_model->topicCatalog().update(
            [](TopicCatalogState& state) { state.topicCatalogDomains = {"Stale domain"}; });
    }
    // Members of the derived fixtures, the page or the composer, are already destroyed when this
    // body runs, so no widget outlives the model it acts on. Events are drained before the reset
    // so pending work still finds the model, and afterwards for whatever its destruction posts.
    ~SourcesStateTest() override {
        drainEvents();
        m_model.reset();
        drainEvents();
    }

    // Wires a widget to the parts of m_model, so its presses change the same state that journals()
    // and drafts() read. Derived fixtures may call this in their initialiser lists because the
    // base constructor has built m_model by then.
    SubscriptionComposerCard::Actions actions() {
        return {.journals = m_model->journalSubscriptions(),
                .journalCatalog = m_model->journalCatalogBrowser(),
                .journalEditing = m_model->journalSubscriptionEditing(),
                .theme = {.topicCatalog = m_model->topicCatalog(),
                          .themeDrafts = m_model->themeDrafts(),
                          .themeEditing = m_model->themeSubscriptionEditing()}};
    }
    // Gives a reference to the model's current state, not a snapshot. A test that compares before
    // and after has to copy the result.
    const JournalSubscriptionsState& journals() const { return m_model->journalSubscriptions().state(); }
    const ThemeDraftsState& drafts() const { return m_model->themeDrafts().state(); }
    // Both catalogue browsers have reloaded since the fixture was built.
    bool cataloguesReloaded() const {
        // An empty journal list counts as reloaded, since the planted entry is gone from it too.
        // Looking at the front entry is enough because the fixture plants exactly one; the domains
        // are searched in full.
        const auto& journalResults = journals().journalCatalogResults;
        const auto& domains = m_model->topicCatalog().state().topicCatalogDomains;
        return (journalResults.empty() || journalResults.front().title != "Stale") &&
               std::find(domains.begin(), domains.end(), "Stale domain") == domains.end();
    }
    // Puts the sources into the model without going through the editing actions. A test that
    // presses add, switch or remove needs this besides its SourcesTestState, because the presses
    // work on the model's list and not on the drawn one.
    void setSources(std::vector<JournalSource> sources) {
        m_model->journalSubscriptions().update(
            [&sources](JournalSubscriptionsState& state) { state.journalSources = std::move(sources); });
    }
    bool hasSource(const std::string& id) const {
        const auto& sources = journals().journalSources;
        return std::any_of(sources.begin(), sources.end(),
                           [&id](const JournalSource& source) { return source.id == id; });
    }

    std::unique_ptr<AppModel> m_model;
};

class SourcesPageTest : public SourcesStateTest {
protected:
    // The tracking tab gets a plain label from its factory, so these tests need nothing from the
    // real tracking view. The page has to be shown: a child of a hidden window reports isVisible()
    // as false, and the composer starts its catalogue reload only on coming on screen.
    SourcesPageTest()
        : m_page(actions(), [] { return new QLabel(QStringLiteral("tracking")); }) {
        m_page.resize(1000, 900);
        m_page.show();
    }

    // Looks a widget up by object name and yields the first match when several share it, as the
    // rows of a list do. ASSERT_NE cannot be used in a function that returns a value, so a miss is
    // recorded as a failure and null is still returned to the caller.
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_page.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QAbstractButton* tab(const char* route) const {
        return child(QStringLiteral("tab:") + QLatin1String(route));
    }

    SourcesPage m_page;
};

TEST_F(SourcesPageTest, AWorkflowWithoutSubscriptionsOpensTheJournalTabWithEveryTabEnabled) {
    SourcesTestState state;
    state.selectWorkflow("wf-1");
    m_page.apply(state.inputs());
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::journal);
    EXPECT_TRUE(tab("journal")->isEnabled());
    EXPECT_TRUE(tab("theme")->isEnabled());
    EXPECT_TRUE(tab("tracking")->isEnabled());
    EXPECT_FALSE(child<WorkspaceLabel>(QStringLiteral("routeStatus"))->isVisible());
    // The composer reloads the browsers once as it comes on screen.
    QTRY_VERIFY(cataloguesReloaded());

    // The user may open the theme tab while nothing is subscribed; a new
    // composer is built for it.
    auto* journalComposer = m_page.composer();
    tab("theme")->click();
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::theme);
    // Only the addresses are compared. The earlier composer may be gone by now, so its pointer
    // must not be dereferenced.
    EXPECT_NE(m_page.composer(), journalComposer);
    // Saving a theme subscription keeps the theme tab open and locks the others.
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    m_page.apply(state.inputs());
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::theme);
    EXPECT_FALSE(tab("journal")->isEnabled());
    EXPECT_FALSE(tab("tracking")->isEnabled());

    // Another workflow re-selects by the route rule.
    state.selectWorkflow("wf-2");
    state.routeState = SubscriptionRouteState::none();
    m_page.apply(state.inputs());
    // With no route in use the theme tab would be allowed as well, so landing on the journal tab
    // shows that a change of workflow drops the tab that was open before.
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::journal);
}

// The page starts on the journal tab, which a theme and tracking mix does not allow. Two tabs stay
// allowed, so the test also fixes which of them wins: tracking, not theme.
TEST_F(SourcesPageTest, ARouteChangeThatForbidsTheOpenTabMovesToTheAllowedOne) {
    SourcesTestState state;
    state.selectWorkflow("wf-1");
    m_page.apply(state.inputs());
    state.routeState =
        SubscriptionRouteState::mixed({SubscriptionRouteKind::theme, SubscriptionRouteKind::tracking});
    state.routeStatusText =
        "当前工作流同时包含主题 + 问题主动追踪链路。请先删除到只剩一种链路后再继续编辑订阅。";
    m_page.apply(state.inputs());
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::tracking);
    // The tracking tab shows the factory's widget in place of a composer, so code that calls
    // composer() has to expect null here.
    EXPECT_EQ(m_page.composer(), nullptr);
    auto* status = child<WorkspaceLabel>(QStringLiteral("routeStatus"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text().toStdString(), *state.routeStatusText);
    // A disabled tab cannot be opened.
    EXPECT_FALSE(tab("journal")->isEnabled());
}

TEST_F(SourcesPageTest, TheJournalEditorAddsByISSNAndFromTheCatalogueAndShowsARefusal) {
    SourcesTestState state;
    state.selectWorkflow("wf-1");
    JournalCatalogEntry entry;
    entry.title = "Poetics";
    entry.primaryIdentifier = "0304-422X";
    JournalCatalogEntry taken;
    taken.title = "Taken";
    taken.primaryIdentifier = "0950-0170";
    // The order fixes the button indexes used further down: Poetics is row 0 and Taken is row 1.
    // Taken carries the ISSN of source "a", which is what marks it as already subscribed.
    state.journals.journalCatalogResults = {entry, taken};
    state.journals.journalSources = {sourcesPageJournal("a", "0950-0170")};
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::journal);
    // The model needs the same source as the drawn state, so that a count of one after the refused
    // ISSN proves nothing was added.
    setSources(state.journals.journalSources);
    m_page.apply(state.inputs());
    // The reload that comes with showing the page has to finish first. If it ended later, it could
    // remove the marker planted below and the test would pass without Return or the clear button
    // having done anything.
    QTRY_VERIFY(cataloguesReloaded());

    EXPECT_FALSE(m_page.composer()->editorPresented());
    child(QStringLiteral("addSubscription"))->click();
    EXPECT_TRUE(m_page.composer()->editorPresented());

    // Each key writes the state's draft; the add refuses the short ISSN.
    auto* issn = child<QLineEdit>(QStringLiteral("journalDraftISSN"));
    QTest::keyClicks(issn, QStringLiteral("09"));
    EXPECT_EQ(journals().journalDraftISSN, "09");
    QTest::keyClicks(issn, QStringLiteral("50"));
    EXPECT_EQ(journals().journalDraftISSN, "0950");
    child(QStringLiteral("addISSN"))->click();
    EXPECT_EQ(journals().journalEntryError, std::optional<std::string>("ISSN 格式无效。"));
    EXPECT_EQ(journals().journalSources.size(), 1u);

    // The search text goes to the state; Return reloads the browser, which
    // replaces the results it held.
    const auto marker = [this] {
        // Plants one recognisable result. Its disappearance proves that a reload ran whatever the
        // catalogue returns, including nothing at all.
        JournalCatalogEntry entry;
        entry.title = "Marker";
        m_model->journalSubscriptions().update(
            [&entry](JournalSubscriptionsState& state) { state.journalCatalogResults = {entry}; });
    };
    const auto markerGone = [this] {
        const auto& results = journals().journalCatalogResults;
        return results.empty() || results.front().title != "Marker";
    };
    marker();
    auto* search = child<QLineEdit>(QStringLiteral("journalCatalogSearch"));
    QTest::keyClicks(search, QStringLiteral("P"));
    EXPECT_EQ(journals().journalCatalogSearchText, "P");
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(markerGone());

    // These buttons still belong to the results passed to apply(). The marker and the reload
    // changed only the model, and the page has not been applied since.
    const auto addButtons = m_page.findChildren<WorkspaceButton*>(QStringLiteral("addCatalogJournal"));
    ASSERT_EQ(addButtons.size(), 2);
    EXPECT_EQ(addButtons[1]->text(), QStringLiteral("已订阅"));
    EXPECT_FALSE(addButtons[1]->isEnabled());
    addButtons[0]->click();
    const auto added = [this] {
        const auto& sources = journals().journalSources;
        // Matches on the ISSN because the test does not know the id that the new source receives.
        return std::any_of(sources.begin(), sources.end(),
                           [](const JournalSource& source) { return source.issn == "0304-422X"; });
    };
    QTRY_VERIFY(added());

    // "清空" empties the search and reloads.
    marker();
    child(QStringLiteral("journalCatalogClear"))->click();
    EXPECT_EQ(journals().journalCatalogSearchText, "");
    QTRY_VERIFY(markerGone());

    // The state's draft is written back only when it differs: the typed
    // text stays, the cursor with it.
    issn->setCursorPosition(2);
    state.journals.journalDraftISSN = "0950";
    state.journals.journalEntryError = "ISSN 格式无效。";
    m_page.apply(state.inputs());
    EXPECT_EQ(issn->cursorPosition(), 2);
    auto* error = child<WorkspaceLabel>(QStringLiteral("journalEntryError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("ISSN 格式无效。"));

    child(QStringLiteral("editorDone"))->click();
    EXPECT_FALSE(m_page.composer()->editorPresented());
}

TEST_F(SourcesPageTest, PickersAndSwitchesGoThroughTheStateAndShowWhatItHolds) {
    SourcesTestState state;
    state.selectWorkflow("wf-1");
    state.journals.journalSources = {sourcesPageJournal("a", "0950-0170")};
    state.journals.journalCatalogFilterIndex = JournalCatalogFilterIndex::ssci;
    state.journals.journalCatalogCategories = {"Economics", "Sociology"};
    state.journals.journalCatalogSelectedCategory = "Sociology";
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::journal);
    m_page.apply(state.inputs());
    QTRY_VERIFY(cataloguesReloaded());
    // Copied into the model only after the reload, so that the reload cannot overwrite it. The
    // category must start as "Sociology" for the later check on an empty one to mean anything, and
    // the index must start as SSCI to show that clearing the category leaves it alone.
    m_model->journalSubscriptions().update([&state](JournalSubscriptionsState& held) {
        held.journalSources = state.journals.journalSources;
        held.journalCatalogFilterIndex = JournalCatalogFilterIndex::ssci;
        held.journalCatalogSelectedCategory = "Sociology";
    });
    m_page.composer()->setEditorPresented(true);

    auto* index = child<QComboBox>(QStringLiteral("journalCatalogIndex"));
    EXPECT_EQ(index->currentText(), QStringLiteral("SSCI"));
    auto* category = child<QComboBox>(QStringLiteral("journalCatalogCategory"));
    EXPECT_TRUE(category->isEnabled());
    EXPECT_EQ(category->currentText(), QStringLiteral("Sociology"));
    EXPECT_EQ(category->itemText(0), QStringLiteral("全部分类"));
    // "全部分类" chooses no category; a new index is chosen in the state.
    category->activated(0);
    QTRY_VERIFY(journals().journalCatalogSelectedCategory.empty());
    EXPECT_EQ(journals().journalCatalogFilterIndex, JournalCatalogFilterIndex::ssci);
    index->activated(2);
    QTRY_VERIFY(journals().journalCatalogFilterIndex == JournalCatalogFilterIndex::ahci);

    // The state has not taken the switch yet: it keeps showing the state.
    auto* toggle = child<QCheckBox>(QStringLiteral("sourceSwitch"));
    // The click reaches the model at once and disables its source, while the box goes back to the
    // drawn state, which still says enabled. The box changes only when a later apply() brings the
    // new value.
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_EQ(journals().journalSources.size(), 1u);
    EXPECT_FALSE(journals().journalSources.front().enabled);
    child(QStringLiteral("removeSource"))->click();
    EXPECT_FALSE(hasSource("a"));

    // Source "a" has just left the model but is still in the drawn state, so its row stays and can
    // show the switch off and frozen. Drawing does not consult the model.
    state.journals.journalSources.front().enabled = false;
    state.routeState =
        SubscriptionRouteState::mixed({SubscriptionRouteKind::journal, SubscriptionRouteKind::theme});
    m_page.apply(state.inputs());
    // Looked up again because apply() may have rebuilt the rows, which would leave the earlier
    // pointer dangling.
    toggle = child<QCheckBox>(QStringLiteral("sourceSwitch"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("addSubscription"))->isEnabled());
    EXPECT_TRUE(child<JournalSubscriptionCard>(QStringLiteral("journalCatalogCard"))->isDimmed());
    EXPECT_FALSE(child<JournalSubscriptionCard>(QStringLiteral("manualISSNCard"))->isEnabled());
}

TEST_F(SourcesPageTest, TheThemeCardComposesKeywordsAndSavesAndShowsARefusal) {
    SourcesTestState state;
    state.selectWorkflow("wf-1");
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    m_page.apply(state.inputs());
    ASSERT_EQ(m_page.openTab(), SubscriptionRouteKind::theme);
    auto* card = m_page.composer()->themeCard();
    ASSERT_NE(card, nullptr);
    m_page.composer()->setEditorPresented(true);

    auto* threshold = child<QLineEdit>(QStringLiteral("topicThreshold"));
    EXPECT_EQ(threshold->text(), QStringLiteral("30"));
    EXPECT_FALSE(child<QComboBox>(QStringLiteral("topicField"))->isEnabled());
    EXPECT_EQ(m_page.findChildren<QWidget*>(QStringLiteral("keywordRow")).size(), 1);
    // An operator stands between two neighbouring rows, so a single row has none and two rows have
    // one.
    EXPECT_EQ(m_page.findChildren<QComboBox*>(QStringLiteral("keywordOperator")).size(), 0);

    // Typing a keyword and adding a row go into the drafts; the state's
    // drafts come back and draw two rows with an operator between them.
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("keywordTerm")), QStringLiteral("ai"));
    child(QStringLiteral("addKeywordRow"))->click();
    // Copies the model's drafts into the drawn state by hand. Without this the added row would
    // exist in the drafts but never on the page.
    state.themeDrafts = drafts();
    m_page.apply(state.inputs());
    EXPECT_EQ(drafts().keywordDraftTerms[0], "ai");
    EXPECT_EQ(m_page.findChildren<QWidget*>(QStringLiteral("keywordRow")).size(), 2);
    auto* op = child<QComboBox>(QStringLiteral("keywordOperator"));
    // Item 2 stands for OR. The choice lands in operator slot 0, the one between the first and
    // second keyword.
    op->activated(2);
    EXPECT_EQ(drafts().keywordDraftOperators[0], KeywordBooleanOperator::orOperator);
    // The threshold edits both copies of the current mode.
    threshold->selectAll();
    QTest::keyClicks(threshold, QStringLiteral("7"));
    EXPECT_EQ(drafts().topicLatestWithinDaysDraft, "7");
    EXPECT_EQ(drafts().keywordLatestWithinDaysDraft, "7");
    child(QStringLiteral("themeIndex:ESCI"))->click();
    EXPECT_FALSE(drafts().selectedThemeJournalIndices.contains(JournalIndex::esci));

    auto* save = child<WorkspaceButton>(QStringLiteral("saveTheme"));
    EXPECT_EQ(save->text(), QStringLiteral("保存主题订阅"));
    // The empty second row is left out: the state writes the theme source.
    save->click();
    // The model's new workflow starts with no sources, so a count of one can only be the saved
    // theme. The save finishes asynchronously, hence the polling.
    QTRY_VERIFY(journals().journalSources.size() == 1u);
    const auto& sources = journals().journalSources;
    EXPECT_TRUE(isThemeKind(sources.front().sourceKind));
    ASSERT_TRUE(sources.front().keywordSubscription);
    EXPECT_EQ(sources.front().keywordSubscription->clauses.size(), 1u);
    state.themeDrafts = drafts();
    // The refusal is placed in the drawn drafts and not provoked through the model, so this part
    // checks only that the card displays the message.
    state.themeDrafts.topicEntryError = "请为每两个相邻关键词选择 AND 或 OR。";
    m_page.apply(state.inputs());
    auto* error = child<WorkspaceLabel>(QStringLiteral("topicEntryError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("请为每两个相邻关键词选择 AND 或 OR。"));
    EXPECT_FALSE(card->isDimmed());

    // Another route in use locks the card.
    state.routeState =
        SubscriptionRouteState::mixed({SubscriptionRouteKind::journal, SubscriptionRouteKind::theme});
    m_page.apply(state.inputs());
    EXPECT_TRUE(m_page.composer()->themeCard()->isDimmed());
}

// The topicLatest kind makes this a theme subscription, and "T1" is the value that editing must
// bring back into the drafts.
JournalSource composerThemeSource(std::string id) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = "theme:latest";
    source.sourceKind = JournalSourceKind::topicLatest;
    source.topicID = "T1";
    return source;
}

// The composer without a fixed route, as the first-run guide embeds it.
class UnroutedComposerTest : public SourcesStateTest {
protected:
    // No fixed route is passed, so the sheet offers its own route picker. The 260 is the minimum
    // height that the empty panel is later checked against.
    UnroutedComposerTest()
        : m_composer(actions(), std::nullopt, 260) {
        m_composer.resize(900, 700);
        m_composer.show();
    }
    // The route edited before this call goes into the presenter, so the view matches what the
    // picker shows. The composer may still move to another route while applying, as it does when
    // the only subscription is a theme.
    void apply(const SourcesTestState& state) {
        m_composer.apply(SourcesPresenter::presentUnrouted(state.inputs(), m_composer.editedRoute()));
    }
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_composer.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // The picker identifies its choices by text: "0" is the journal route and "1" the theme route.
    QAbstractButton* segment(const char* value) const {
        return child<WorkspaceChoiceRow>(QStringLiteral("subscriptionRoutePicker"))
            ->choiceButton(QLatin1String(value));
    }

    SubscriptionComposerCard m_composer;
};

TEST_F(UnroutedComposerTest, AnEmptyWorkflowOpensTheSheetOnTheJournalCardsWithBothRoutesOpen) {
    SourcesTestState state;
    state.routeState = SubscriptionRouteState::none();
    apply(state);
    QTRY_VERIFY(cataloguesReloaded());
    // A copy, taken once the reload has settled, so that the comparison at the end covers only
    // what opening, switching and closing the sheet did.
    const auto reloaded = journals();
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("enabledSummary"))->text(),
              QStringLiteral("0 个订阅正在启用"));
    auto* empty = child<QWidget>(QStringLiteral("noSubscriptions"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_GE(empty->minimumHeight(), 260);
    auto* add = child(QStringLiteral("addSubscription"));
    // Clicking a disabled button does nothing, so the test stops here before the checks on the
    // sheet fail for a misleading reason.
    ASSERT_TRUE(add->isEnabled());
    add->click();
    auto* sheet = m_composer.editorSheet();
    ASSERT_TRUE(m_composer.editorPresented());
    EXPECT_TRUE(sheet->isVisible());
    // 820 by 700, shortened to the screen it opens on.
    const QRect screen = m_composer.screen()->availableGeometry();
    // If the screen's available height less the allowance is 600, the sheet must be 820 by 600;
    // from 700 upwards it stays at 820 by 700.
    EXPECT_EQ(sheet->size(),
              QSize(820, std::min(700, screen.height() - WorkspaceApplicationRules::windowFrameAllowance)));
    // The subtitle takes the width beside "完成" and needs one line there.
    auto* header = sheet->findChild<WorkspacePageHeader*>(QStringLiteral("subscriptionEditorHeader"));
    ASSERT_NE(header, nullptr);
    // The bound is 820 less 72 and less the width of the button itself, so a button 60 wide
    // requires a header of at least 688.
    EXPECT_GE(header->width(),
              820 - 2 * 24 - sheet->findChild<QWidget*>(QStringLiteral("editorDone"))->width() - 24);
    EXPECT_TRUE(segment("0")->isEnabled());
    EXPECT_TRUE(segment("1")->isEnabled());
    EXPECT_TRUE(segment("0")->isChecked());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("journalCatalogCard"))->isVisible());
    EXPECT_FALSE(m_composer.themeCard()->isVisible());

    // The picker swaps the cards inside the composer at once; no apply() is needed between the
    // press and the checks.
    segment("1")->click();
    EXPECT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::theme);
    EXPECT_FALSE(child<QWidget>(QStringLiteral("journalCatalogCard"))->isVisible());
    EXPECT_TRUE(m_composer.themeCard()->isVisible());

    // Escape closes the sheet as "完成" does; nothing is saved.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(m_composer.editorPresented());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(journals(), reloaded) << "opening and closing the sheet changes nothing";
}

TEST_F(UnroutedComposerTest, OneThemeSubscriptionTurnsTheSheetToTheThemeCardAndLocksJournals) {
    SourcesTestState state;
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    state.journals.journalSources = {composerThemeSource("T")};
    apply(state);
    EXPECT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::theme);
    // One theme subscription leaves the add button usable although the journal route is locked. It
    // takes a second one to disable it, as the next test shows.
    EXPECT_TRUE(child(QStringLiteral("addSubscription"))->isEnabled());
    child(QStringLiteral("addSubscription"))->click();
    EXPECT_FALSE(segment("0")->isEnabled());
    EXPECT_TRUE(segment("1")->isEnabled());
    EXPECT_TRUE(m_composer.themeCard()->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("journalCatalogCard"))->isEnabled());
}

TEST_F(UnroutedComposerTest, EditingAgainOpensTheThemeCardAndRemovingStillWorksWhenLocked) {
    SourcesTestState state;
    state.routeState = SubscriptionRouteState::none();
    apply(state);
    ASSERT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::journal);

    // Two theme subscriptions lock both routes; only removal is left.
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    // The route is still a single theme, so the lock comes from the number of theme subscriptions
    // and not from a mix of routes.
    state.journals.journalSources = {composerThemeSource("A"), composerThemeSource("B")};
    setSources(state.journals.journalSources);
    apply(state);
    EXPECT_FALSE(child(QStringLiteral("addSubscription"))->isEnabled());
    const auto rows = m_composer.findChildren<QAbstractButton*>(QStringLiteral("editSource"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows.front()->isEnabled());
    m_composer.findChildren<QAbstractButton*>(QStringLiteral("removeSource")).front()->click();
    EXPECT_FALSE(hasSource("A"));
    EXPECT_TRUE(hasSource("B"));

    state.journals.journalSources = {composerThemeSource("B")};
    apply(state);
    // In the test above, the first apply() turned the composer to the theme route. Here an earlier
    // one had settled on journals, and later ones leave that choice alone even with only a theme
    // left.
    ASSERT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::journal) << "the sheet keeps its route";
    // One press has to do three things without another apply(): load the saved subscription into
    // the drafts, open the sheet and turn it to the theme route.
    m_composer.findChild<QAbstractButton*>(QStringLiteral("editSource"))->click();
    EXPECT_EQ(drafts().selectedThemeTopicID, "T1") << "the saved subscription is loaded into the drafts";
    EXPECT_TRUE(m_composer.editorPresented());
    EXPECT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::theme);
    EXPECT_TRUE(m_composer.themeCard()->isVisible());
}

} // namespace
} // namespace vellicor::test
