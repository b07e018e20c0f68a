/*
 * Checks how state fields turn into the values the sources page and its theme card display, with
 * no widgets and no model involved. Each test fills a SourcesTestState, passes its inputs to a
 * presenter and compares the returned view, often through a table of cases traced by name. The
 * draft helpers of ThemeCardPresenter are different: they change a ThemeDraftsState in place, so
 * their test calls them in sequence and compares the state that results.
 */
#include "Views/Sources/SourcesPresenter.h"

#include "Views/SourcesTestState.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

using Route = SubscriptionRouteKind;

// The number of kinds picks the form: an empty list gives none, {theme} gives single, and
// {journal, theme} gives mixed. The empty check has to come first because front() is undefined on
// an empty vector.
SubscriptionRouteState sourcesPresenterState(std::vector<Route> kinds) {
    if (kinds.empty()) {
        return SubscriptionRouteState::none();
    }
    if (kinds.size() == 1) {
        return SubscriptionRouteState::single(kinds.front());
    }
    return SubscriptionRouteState::mixed(std::move(kinds));
}

JournalSource sourcesPresenterJournal(std::string id, std::string issn, bool enabled = true) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = std::move(issn);
    source.sourceKind = JournalSourceKind::manual;
    source.enabled = enabled;
    return source;
}

// The topicLatest kind is what makes the presenter treat this source as a theme; the id is the
// only part that varies between the tests.
JournalSource sourcesPresenterTheme(std::string id) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = "theme:latest";
    source.sourceKind = JournalSourceKind::topicLatest;
    return source;
}

// The fields of a workflow on `kinds`, with two theme subscriptions when
// `multipleThemes`.
test::SourcesTestState sourcesPresenterRoute(std::vector<Route> kinds, bool multipleThemes) {
    test::SourcesTestState state;
    // The route is set directly and not worked out from the sources. A "journals only" case
    // therefore has a journal route with no journal in the list, and only the double theme case
    // has any sources.
    state.routeState = sourcesPresenterState(std::move(kinds));
    if (multipleThemes) {
        state.journals.journalSources = {sourcesPresenterTheme("t1"), sourcesPresenterTheme("t2")};
    }
    return state;
}

} // namespace

TEST(SourcesPresenterTest, TheRouteRuleOpensLocksAndEnablesTabs) {
    // Enabled and locked are separate answers. An enabled tab can be opened, while a locked route
    // cannot be edited: with journals and themes mixed, both tabs open so that subscriptions can
    // be removed, yet both routes are locked. Two themes lock the theme route too, though its tab
    // stays the only one enabled.
    struct Row {
        const char* name;
        std::vector<Route> kinds;
        bool multipleThemes;
        Route open;
        std::array<bool, 3> enabled; // journal, theme, tracking
        bool journalLocked;
        bool themeLocked;
    };
    const std::array rows{
        Row{"none", {}, false, Route::journal, {true, true, true}, false, false},
        Row{"journals only", {Route::journal}, false, Route::journal, {true, false, false}, false, true},
        Row{"tracking only", {Route::tracking}, false, Route::tracking, {false, false, true}, true, true},
        Row{"journal and theme",
            {Route::journal, Route::theme},
            false,
            Route::journal,
            {true, true, false},
            true,
            true},
        Row{"theme and tracking",
            {Route::theme, Route::tracking},
            false,
            Route::tracking,
            {false, true, true},
            true,
            true},
        Row{"two themes", {Route::theme}, true, Route::theme, {false, true, false}, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto state = sourcesPresenterRoute(row.kinds, row.multipleThemes);
        EXPECT_EQ(SourcesPresenter::routeToOpen(state.routeState), row.open);
        const auto view = SourcesPresenter::present(state.inputs(), row.open);
        // Stops the test before the indexing below if a tab is missing. The order is journal,
        // theme, tracking, the same as in each row's enabled array.
        ASSERT_EQ(view.tabs.size(), 3U);
        EXPECT_EQ(view.tabs[0].title, QStringLiteral("按期刊订阅"));
        EXPECT_EQ(view.tabs[1].title, QStringLiteral("按主题订阅"));
        EXPECT_EQ(view.tabs[2].title, QStringLiteral("问题主动追踪"));
        for (std::size_t index = 0; index < 3; ++index) {
            EXPECT_EQ(view.tabs[index].enabled, row.enabled.at(index)) << index;
        }
        EXPECT_EQ(view.journalRouteLocked, row.journalLocked);
        EXPECT_EQ(view.themeRouteLocked, row.themeLocked);
    }
}

TEST(SourcesPresenterTest, TheStatusLineWarnsOnlyForMixedRoutes) {
    // The page and the composer judge the status separately. Two theme subscriptions alarm the
    // composer but give no warning on the page, because the route itself is not mixed; a mixed
    // route triggers both.
    struct Row {
        const char* name;
        std::vector<Route> kinds;
        bool multipleThemes;
        std::optional<std::string> text;
        bool pageWarns;
        bool composerAlarming;
        bool addEnabledOnJournal;
    };
    const std::array rows{
        Row{"none", {}, false, std::nullopt, false, false, true},
        Row{"single",
            {Route::journal},
            false,
            "当前工作流已选择期刊，其余订阅方式已禁用。切换前请先移除现有订阅。",
            false,
            false,
            true},
        Row{"mixed",
            {Route::journal, Route::theme},
            false,
            "当前工作流同时包含期刊 + 主题链路。请先删除到只剩一种链路后再继续编辑订阅。",
            true,
            true,
            false},
        Row{"two themes",
            {Route::theme},
            true,
            "当前工作流包含多条历史主题订阅，请先删除到只剩 1 条后再继续编辑。",
            false,
            true,
            false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = sourcesPresenterRoute(row.kinds, row.multipleThemes);
        state.routeStatusText = row.text;
        // Every case is presented on the journal tab, whatever its route. The last column is
        // therefore the add button as seen from there, and two themes disable it even on that tab.
        const auto view = SourcesPresenter::present(state.inputs(), Route::journal);
        EXPECT_EQ(view.statusText.has_value(), row.text.has_value());
        if (row.text) {
            // Shown as the state composed it.
            EXPECT_EQ(view.statusText->toStdString(), *row.text);
        }
        EXPECT_EQ(view.statusWarns, row.pageWarns);
        EXPECT_EQ(view.composerStatusAlarming, row.composerAlarming);
        EXPECT_EQ(view.addEnabled, row.addEnabledOnJournal);
    }
}

TEST(SourcesPresenterTest, RowsFollowTheTabWhileTheCountCoversEverySource) {
    test::SourcesTestState state;
    state.routeState = SubscriptionRouteState::mixed({Route::journal, Route::theme});
    state.journals.journalSources = {sourcesPresenterJournal("a", "0950-0170"),
                                     sourcesPresenterJournal("b", "1234-5679", false),
                                     sourcesPresenterTheme("t")};
    const auto journal = SourcesPresenter::present(state.inputs(), Route::journal);
    // Sources "a" and "t" are enabled and "b" is not, which gives 2. The theme counts although the
    // journal tab does not list it.
    EXPECT_EQ(journal.enabledSummary, QStringLiteral("2 个订阅正在启用"));
    ASSERT_EQ(journal.rows.size(), 2U);
    EXPECT_EQ(journal.rows[0].id, QStringLiteral("a"));
    EXPECT_FALSE(journal.rows[1].enabled);
    // Mixed routes freeze every switch; removal stays the way out.
    EXPECT_FALSE(journal.rows[0].switchEnabled);
    EXPECT_FALSE(journal.rows[0].themeSource);

    const auto theme = SourcesPresenter::present(state.inputs(), Route::theme);
    ASSERT_EQ(theme.rows.size(), 1U);
    EXPECT_TRUE(theme.rows[0].themeSource);
    // The mix of routes disables editing here; there is only one theme, so the rule about several
    // themes plays no part.
    EXPECT_FALSE(theme.rows[0].editEnabled);
    EXPECT_TRUE(SourcesPresenter::present(state.inputs(), Route::tracking).rows.empty());
}

TEST(SourcesPresenterTest, SubtitlesOfCatalogueRowsAndSources) {
    JournalCatalogEntry entry;
    entry.index = JournalIndex::ahci;
    entry.title = "Poetics";
    entry.primaryIdentifier = "0304-422X";
    entry.primaryIdentifierKind = JournalIdentifierKind::eissn;
    // A chosen category replaces the entry's own list. A choice made only of whitespace counts as
    // no choice, so both categories appear. With no categories the middle part stays empty but
    // keeps its separators, which leaves two spaces between the dots.
    struct Row {
        const char* name;
        std::vector<std::string> categories;
        std::string selected;
        const char* expected;
    };
    const std::array rows{
        Row{"the chosen category", {"Literature", "Poetry"}, "Poetry", "A&HCI · Poetry · eISSN 0304-422X"},
        Row{"its own categories",
            {"Literature", "Poetry"},
            " \n",
            "A&HCI · Literature · Poetry · eISSN 0304-422X"},
        Row{"no category at all", {}, "", "A&HCI ·  · eISSN 0304-422X"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        entry.categories = row.categories;
        EXPECT_EQ(SourcesPresenter::journalCatalogSubtitle(entry, row.selected),
                  QString::fromUtf8(row.expected));
    }

    auto source = sourcesPresenterJournal("a", "0950-0170");
    EXPECT_EQ(SourcesPresenter::journalSourceSubtitle(source), QStringLiteral("ISSN 0950-0170"));
    // A source without an index or category shows just its ISSN. Once both are set they come
    // before it, and the scie index is displayed as SCI.
    source.sourceIndex = JournalIndex::scie;
    source.selectedCategory = "Ecology";
    EXPECT_EQ(SourcesPresenter::journalSourceSubtitle(source),
              QStringLiteral("SCI · Ecology · ISSN 0950-0170"));
}

TEST(SourcesPresenterTest, CatalogueRowsOfferOnlyJournalsNotYetSubscribed) {
    test::SourcesTestState state;
    // The entries below have no titles, so the identifier alone decides: "0950-0170" matches this
    // source's ISSN and "1234-5679" matches nothing.
    state.journals.journalSources = {sourcesPresenterJournal("a", "0950-0170")};
    JournalCatalogEntry taken;
    taken.primaryIdentifier = "0950-0170";
    JournalCatalogEntry open;
    open.primaryIdentifier = "1234-5679";
    state.journals.journalCatalogResults = {taken, open};
    const auto view = SourcesPresenter::present(state.inputs(), Route::journal);
    ASSERT_EQ(view.catalogRows.size(), 2U);
    EXPECT_EQ(view.catalogRows[0].buttonTitle, QStringLiteral("已订阅"));
    EXPECT_FALSE(view.catalogRows[0].buttonEnabled);
    EXPECT_EQ(view.catalogRows[1].buttonTitle, QStringLiteral("添加订阅"));
    EXPECT_TRUE(view.catalogRows[1].buttonEnabled);
    EXPECT_FALSE(view.categoryPickerEnabled);
}

TEST(SourcesPresenterTest, TheThemeCardFollowsTheDraftsAndTheRoute) {
    test::SourcesTestState state;
    TopicCatalogEntry chosen;
    chosen.topicID = "T1";
    chosen.topicName = "Deep learning";
    chosen.domainName = "Physical Sciences";
    chosen.fieldName = "Computer Science";
    chosen.subfieldName = "AI";
    chosen.worksCount = 12345;
    chosen.citedByCount = 7;
    // Seven keywords against the five expected in the row, so "f" and "g" must be cut off. The
    // second topic has none and must give an empty text.
    chosen.keywords = {"a", "b", "c", "d", "e", "f", "g"};
    TopicCatalogEntry other = chosen;
    other.topicID = "T2";
    other.keywords.clear();
    state.topicCatalog.topicCatalogResults = {chosen, other};
    state.themeDrafts.selectedThemeTopicID = "T1";
    state.themeDrafts.keywordDraftVisibleCount = 5;
    // Classic mode changes what the threshold means: a minimum number of citations with a default
    // of 100, where the latest mode counts days and starts at 30.
    state.themeDrafts.topicSubscriptionMode = TopicSubscriptionMode::classic;

    auto view = ThemeCardPresenter::present(state.themeInputs());
    ASSERT_EQ(view.topics.size(), 2U);
    EXPECT_EQ(view.topics[0].buttonTitle, QStringLiteral("已选择"));
    EXPECT_FALSE(view.topics[0].buttonEnabled);
    EXPECT_EQ(view.topics[0].keywords, QStringLiteral("a · b · c · d · e"));
    EXPECT_TRUE(view.topics[1].keywords.isEmpty());
    EXPECT_EQ(view.topics[1].buttonTitle, QStringLiteral("选择主题"));
    // The comparison ends before the two counts, so it does not fix how 12345 and 7 are written
    // out.
    EXPECT_TRUE(view.topics[0].subtitle.startsWith(
        QStringLiteral("Physical Sciences · Computer Science · AI · Works ")));
    EXPECT_EQ(view.threshold, QStringLiteral("100"));
    EXPECT_EQ(view.thresholdPlaceholder, QStringLiteral("经典值（最小引用），默认 100"));
    ASSERT_EQ(view.keywordRows.size(), 5U);
    EXPECT_EQ(view.keywordRows[0].label, QStringLiteral("关键词"));
    EXPECT_EQ(view.keywordRows[1].label, QStringLiteral("可选关键词 2"));
    EXPECT_FALSE(view.keywordRows[0].removable);
    // Five visible rows have four gaps. Rows 0 to 3 can each carry the operator that leads to the
    // next row, and row 4, the last, has none.
    EXPECT_TRUE(view.keywordRows[3].showsOperator);
    EXPECT_FALSE(view.keywordRows[4].showsOperator);
    EXPECT_FALSE(view.canAddKeywordRow);

    // Journals being in use locks the theme card. The topic that was still selectable now shows
    // the disabled title in place of its offer to be chosen.
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::journal);
    view = ThemeCardPresenter::present(state.themeInputs());
    EXPECT_TRUE(view.locked);
    EXPECT_EQ(view.topics[1].buttonTitle, QStringLiteral("已禁用"));
    EXPECT_FALSE(view.topics[1].buttonEnabled);
}

TEST(SourcesPresenterTest, ThresholdEditsKeepEachModesOwnDraft) {
    ThemeDraftsState drafts;
    // The drafts start in latest mode, so this writes the topic and keyword day values together.
    // The text is stored exactly as typed, spaces included, and switching to classic mode must
    // leave it untouched.
    ThemeCardPresenter::setThreshold(drafts, " 45 ");
    ThemeCardPresenter::setMode(drafts, TopicSubscriptionMode::classic);
    ThemeCardPresenter::setThreshold(drafts, "0");
    EXPECT_EQ(drafts.topicLatestWithinDaysDraft, " 45 ");
    EXPECT_EQ(drafts.keywordLatestWithinDaysDraft, " 45 ");
    EXPECT_EQ(drafts.topicClassicMinCitationsDraft, "0");
    // Resets only the current mode. The classic "0" goes back to "100" in both copies, while the
    // latest drafts keep " 45 ".
    ThemeCardPresenter::restoreDefaultThreshold(drafts);
    EXPECT_EQ(drafts.topicClassicMinCitationsDraft, "100");
    EXPECT_EQ(drafts.keywordClassicMinCitationsDraft, "100");
    EXPECT_EQ(drafts.topicLatestWithinDaysDraft, " 45 ");
    // Eight additions are more than the limit allows: the count has to stop at 5 however many more
    // are asked for.
    for (int step = 0; step < 8; ++step) {
        ThemeCardPresenter::addKeywordRow(drafts);
    }
    EXPECT_EQ(drafts.keywordDraftVisibleCount, 5);
    // Rows outside the drafts change nothing.
    ThemeCardPresenter::setKeywordTerm(drafts, 5, "x");
    ThemeCardPresenter::setKeywordOperator(drafts, 4, KeywordBooleanOperator::andOperator);
    // Comparing the whole state catches a stray write to any field. The classic thresholds are not
    // set in the expected value because restoring them brought back what a new state already
    // holds.
    EXPECT_EQ(drafts, [] {
        ThemeDraftsState expected;
        expected.topicSubscriptionMode = TopicSubscriptionMode::classic;
        expected.topicLatestWithinDaysDraft = " 45 ";
        expected.keywordLatestWithinDaysDraft = " 45 ";
        expected.keywordDraftVisibleCount = 5;
        return expected;
    }());
}

TEST(SourcesPresenterTest, TheTextsTheFieldsDecideComeFromTheFields) {
    test::SourcesTestState state;
    // Nothing is chosen, typed or saved yet, so the messages invite a first step and the optional
    // texts are absent, not empty.
    auto page = SourcesPresenter::present(state.inputs(), Route::theme);
    EXPECT_EQ(page.catalogEmptyMessage, QStringLiteral("先选择索引或输入期刊名搜索。"));
    EXPECT_EQ(page.theme.chosenTopic, std::nullopt);
    EXPECT_EQ(page.theme.topicsEmptyMessage, QStringLiteral("先选择 domain 或输入 topic 名称搜索。"));
    EXPECT_EQ(page.theme.saveTitle, QStringLiteral("保存主题订阅"));
    EXPECT_EQ(page.theme.expression, std::nullopt);
    EXPECT_EQ(page.theme.meaning, std::nullopt);

    // A chosen topic, a search typed, a saved theme and a keyword part to preview.
    state.themeDrafts.selectedThemeTopicID = "T1";
    state.themeDrafts.selectedThemeTopicName = "Deep learning";
    state.themeDrafts.selectedThemeTopicDomainName = "Physical Sciences";
    // A blank name has to drop out of the summary together with its separator, giving "Physical
    // Sciences · AI" with no gap in the middle.
    state.themeDrafts.selectedThemeTopicFieldName = " ";
    state.themeDrafts.selectedThemeTopicSubfieldName = "AI";
    state.topicCatalog.topicCatalogSearchText = "deep";
    state.journals.journalCatalogSearchText = "poetics";
    // A theme that is already saved turns the button from saving to updating, since the title
    // follows the sources and not the drafts.
    state.journals.journalSources = {sourcesPresenterTheme("t")};
    KeywordSubscription preview;
    // One clause with one term is enough for a preview. Its 30 days must reappear in the sentence
    // that explains the expression, and the term in the expression itself.
    preview.clauses = {{"large language model"}};
    preview.latestWithinDays = 30;
    state.keywordPreview = preview;
    page = SourcesPresenter::present(state.inputs(), Route::theme);
    EXPECT_EQ(page.catalogEmptyMessage, QStringLiteral("没有找到匹配的期刊。"));
    EXPECT_EQ(page.theme.chosenTopic, QStringLiteral("Deep learning"));
    EXPECT_EQ(page.theme.chosenTopicSummary, QStringLiteral("Physical Sciences · AI"));
    EXPECT_EQ(page.theme.topicsEmptyMessage, QStringLiteral("没有找到匹配的 topic。"));
    EXPECT_EQ(page.theme.saveTitle, QStringLiteral("更新主题订阅"));
    // Both texts are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(page.theme.expression);
    EXPECT_TRUE(page.theme.expression->startsWith(QStringLiteral("当前表达式：")));
    EXPECT_TRUE(page.theme.expression->contains(QStringLiteral("large language model")));
    ASSERT_TRUE(page.theme.meaning);
    EXPECT_TRUE(page.theme.meaning->startsWith(QStringLiteral("表达式含义：检索最近 30 天内")));
}
