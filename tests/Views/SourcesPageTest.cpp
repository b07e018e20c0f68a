#include "Views/Sources/SourcesPage.h"

#include "Shell/WorkspaceApplicationRules.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChoiceRow.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceTabs.h"
#include "Views/Sources/JournalSubscriptionCard.h"
#include "Views/Sources/JournalSubscriptionComposer.h"
#include "Views/Sources/SourcesOperations.h"
#include "Views/Sources/ThemeSubscriptionCard.h"

#include <algorithm>
#include <functional>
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
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// Writes down every call as one line.
class RecordingSourcesOperations final : public SourcesOperations {
public:
    QStringList calls;

    void reloadCatalogues() override { calls << QStringLiteral("reloadAll"); }
    void setJournalCatalogSearchText(const std::string& text) override {
        calls << QStringLiteral("search ") + QString::fromStdString(text);
    }
    void reloadJournalCatalog() override { calls << QStringLiteral("reload"); }
    void chooseJournalCatalogIndex(JournalCatalogFilterIndex index) override {
        calls << QStringLiteral("index ") + SourcesPresenter::filterTitle(index);
    }
    void chooseJournalCatalogCategory(const std::string& category) override {
        calls << QStringLiteral("category ") + QString::fromStdString(category);
    }
    void addJournalFromCatalog(const JournalCatalogEntry& entry) override {
        calls << QStringLiteral("addCatalog ") + QString::fromStdString(entry.primaryIdentifier);
    }
    void setJournalDraftISSN(const std::string& text) override {
        calls << QStringLiteral("draft ") + QString::fromStdString(text);
    }
    void addJournal() override { calls << QStringLiteral("add"); }
    void toggleJournalEnabled(const std::string& id, bool enabled) override {
        calls << QStringLiteral("toggle %1 %2").arg(QString::fromStdString(id)).arg(enabled ? 1 : 0);
    }
    void removeJournalSource(const std::string& id) override {
        calls << QStringLiteral("remove ") + QString::fromStdString(id);
    }
    void startEditingTopicSubscription(const std::string& id) override {
        calls << QStringLiteral("edit ") + QString::fromStdString(id);
    }

    void setTopicCatalogSearchText(const std::string& text) override {
        calls << QStringLiteral("topicSearch ") + QString::fromStdString(text);
    }
    void reloadTopicCatalog() override { calls << QStringLiteral("topicReload"); }
    void chooseTopicDomain(const std::string& domain) override {
        calls << QStringLiteral("domain ") + QString::fromStdString(domain);
    }
    void chooseTopicField(const std::string& field) override {
        calls << QStringLiteral("field ") + QString::fromStdString(field);
    }
    void chooseTopicSubfield(const std::string& subfield) override {
        calls << QStringLiteral("subfield ") + QString::fromStdString(subfield);
    }
    void selectThemeTopic(const TopicCatalogEntry& entry) override {
        calls << QStringLiteral("topic ") + QString::fromStdString(entry.topicID);
    }
    void clearThemeTopic() override { calls << QStringLiteral("clearTopic"); }
    void removeKeywordRow(int row) override { calls << QStringLiteral("removeKeyword %1").arg(row); }
    // Edits apply to these drafts, as the state would.
    void editThemeDrafts(const std::function<void(ThemeDraftsState&)>& edit) override {
        edit(drafts);
        calls << QStringLiteral("drafts");
    }
    void saveThemeSubscription() override { calls << QStringLiteral("save"); }

    std::string text() const { return calls.join(QLatin1Char('|')).toStdString(); }

    ThemeDraftsState drafts;
};

JournalSource sourcesPageJournal(std::string id, std::string issn) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = std::move(issn);
    return source;
}

class SourcesPageTest : public ::testing::Test {
protected:
    SourcesPageTest()
        : m_page(m_operations, [] { return new QLabel(QStringLiteral("tracking")); }) {
        m_page.resize(1000, 900);
        m_page.show();
    }

    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_page.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QAbstractButton* tab(const char* route) const {
        return child(QStringLiteral("tab:") + QLatin1String(route));
    }

    RecordingSourcesOperations m_operations;
    SourcesPage m_page;
};

TEST_F(SourcesPageTest, AWorkflowWithoutSubscriptionsOpensTheJournalTabWithEveryTabEnabled) {
    SourcesPageSnapshot snapshot;
    snapshot.selectedWorkflowID = "wf-1";
    m_page.apply(snapshot);
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::journal);
    EXPECT_TRUE(tab("journal")->isEnabled());
    EXPECT_TRUE(tab("theme")->isEnabled());
    EXPECT_TRUE(tab("tracking")->isEnabled());
    EXPECT_FALSE(child<WorkspaceLabel>(QStringLiteral("routeStatus"))->isVisible());
    // The composer reloads the browsers once as it comes on screen.
    EXPECT_EQ(m_operations.text(), "reloadAll");

    // The user may open the theme tab while nothing is subscribed; a new
    // composer is built for it.
    auto* journalComposer = m_page.composer();
    tab("theme")->click();
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::theme);
    EXPECT_NE(m_page.composer(), journalComposer);
    // Saving a theme subscription keeps the theme tab open and locks the others.
    snapshot.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    m_page.apply(snapshot);
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::theme);
    EXPECT_FALSE(tab("journal")->isEnabled());
    EXPECT_FALSE(tab("tracking")->isEnabled());

    // Another workflow re-selects by the route rule.
    snapshot.selectedWorkflowID = "wf-2";
    snapshot.routeState = SubscriptionRouteState::none();
    m_page.apply(snapshot);
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::journal);
}

TEST_F(SourcesPageTest, ARouteChangeThatForbidsTheOpenTabMovesToTheAllowedOne) {
    SourcesPageSnapshot snapshot;
    snapshot.selectedWorkflowID = "wf-1";
    m_page.apply(snapshot);
    snapshot.routeState =
        SubscriptionRouteState::mixed({SubscriptionRouteKind::theme, SubscriptionRouteKind::tracking});
    snapshot.routeStatusText =
        "当前工作流同时包含主题 + 问题主动追踪链路。请先删除到只剩一种链路后再继续编辑订阅。";
    m_page.apply(snapshot);
    EXPECT_EQ(m_page.openTab(), SubscriptionRouteKind::tracking);
    EXPECT_EQ(m_page.composer(), nullptr);
    auto* status = child<WorkspaceLabel>(QStringLiteral("routeStatus"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text().toStdString(), *snapshot.routeStatusText);
    // A disabled tab cannot be opened.
    EXPECT_FALSE(tab("journal")->isEnabled());
}

TEST_F(SourcesPageTest, TheJournalEditorAddsByISSNAndFromTheCatalogueAndShowsARefusal) {
    SourcesPageSnapshot snapshot;
    snapshot.selectedWorkflowID = "wf-1";
    JournalCatalogEntry entry;
    entry.title = "Poetics";
    entry.primaryIdentifier = "0304-422X";
    JournalCatalogEntry taken;
    taken.title = "Taken";
    taken.primaryIdentifier = "0950-0170";
    snapshot.journals.journalCatalogResults = {entry, taken};
    snapshot.journals.journalSources = {sourcesPageJournal("a", "0950-0170")};
    snapshot.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::journal);
    m_page.apply(snapshot);
    m_operations.calls.clear();

    EXPECT_FALSE(m_page.composer()->editorPresented());
    child(QStringLiteral("addSubscription"))->click();
    EXPECT_TRUE(m_page.composer()->editorPresented());

    auto* issn = child<QLineEdit>(QStringLiteral("journalDraftISSN"));
    QTest::keyClicks(issn, QStringLiteral("0950"));
    child(QStringLiteral("addISSN"))->click();
    auto* search = child<QLineEdit>(QStringLiteral("journalCatalogSearch"));
    QTest::keyClicks(search, QStringLiteral("P"));
    QTest::keyClick(search, Qt::Key_Return);
    const auto addButtons = m_page.findChildren<WorkspaceButton*>(QStringLiteral("addCatalogJournal"));
    ASSERT_EQ(addButtons.size(), 2);
    EXPECT_EQ(addButtons[1]->text(), QStringLiteral("已订阅"));
    EXPECT_FALSE(addButtons[1]->isEnabled());
    addButtons[0]->click();
    child(QStringLiteral("journalCatalogClear"))->click();
    EXPECT_EQ(m_operations.text(),
              "draft 0|draft 09|draft 095|draft 0950|add|search P|reload|addCatalog 0304-422X|"
              "search |reload");

    // The state's draft is written back only when it differs: the typed
    // text stays, the cursor with it.
    issn->setCursorPosition(2);
    snapshot.journals.journalDraftISSN = "0950";
    snapshot.journals.journalEntryError = "ISSN 格式无效。";
    m_page.apply(snapshot);
    EXPECT_EQ(issn->cursorPosition(), 2);
    auto* error = child<WorkspaceLabel>(QStringLiteral("journalEntryError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("ISSN 格式无效。"));

    child(QStringLiteral("editorDone"))->click();
    EXPECT_FALSE(m_page.composer()->editorPresented());
}

TEST_F(SourcesPageTest, PickersAndSwitchesGoThroughTheStateAndShowWhatItHolds) {
    SourcesPageSnapshot snapshot;
    snapshot.selectedWorkflowID = "wf-1";
    snapshot.journals.journalSources = {sourcesPageJournal("a", "0950-0170")};
    snapshot.journals.journalCatalogFilterIndex = JournalCatalogFilterIndex::ssci;
    snapshot.journals.journalCatalogCategories = {"Economics", "Sociology"};
    snapshot.journals.journalCatalogSelectedCategory = "Sociology";
    snapshot.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::journal);
    m_page.apply(snapshot);
    m_operations.calls.clear();
    m_page.composer()->setEditorPresented(true);

    auto* index = child<QComboBox>(QStringLiteral("journalCatalogIndex"));
    EXPECT_EQ(index->currentText(), QStringLiteral("SSCI"));
    auto* category = child<QComboBox>(QStringLiteral("journalCatalogCategory"));
    EXPECT_TRUE(category->isEnabled());
    EXPECT_EQ(category->currentText(), QStringLiteral("Sociology"));
    EXPECT_EQ(category->itemText(0), QStringLiteral("全部分类"));
    index->activated(2);
    category->activated(0);

    // The state has not taken the switch yet: it keeps showing the state.
    auto* toggle = child<QCheckBox>(QStringLiteral("sourceSwitch"));
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    child(QStringLiteral("removeSource"))->click();
    EXPECT_EQ(m_operations.text(), "index A&HCI|category |toggle a 0|remove a");

    snapshot.journals.journalSources.front().enabled = false;
    snapshot.routeState =
        SubscriptionRouteState::mixed({SubscriptionRouteKind::journal, SubscriptionRouteKind::theme});
    m_page.apply(snapshot);
    toggle = child<QCheckBox>(QStringLiteral("sourceSwitch"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("addSubscription"))->isEnabled());
    EXPECT_TRUE(child<JournalSubscriptionCard>(QStringLiteral("journalCatalogCard"))->isDimmed());
    EXPECT_FALSE(child<JournalSubscriptionCard>(QStringLiteral("manualISSNCard"))->isEnabled());
}

TEST_F(SourcesPageTest, TheThemeCardComposesKeywordsAndSavesAndShowsARefusal) {
    SourcesPageSnapshot snapshot;
    snapshot.selectedWorkflowID = "wf-1";
    snapshot.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    snapshot.theme.keywordSaveButtonTitle = "保存主题订阅";
    snapshot.theme.topicCatalogEmptyStateMessage = "先选择 domain 或输入 topic 名称搜索。";
    m_page.apply(snapshot);
    ASSERT_EQ(m_page.openTab(), SubscriptionRouteKind::theme);
    auto* card = m_page.composer()->themeCard();
    ASSERT_NE(card, nullptr);
    m_page.composer()->setEditorPresented(true);
    m_operations.calls.clear();

    auto* threshold = child<QLineEdit>(QStringLiteral("topicThreshold"));
    EXPECT_EQ(threshold->text(), QStringLiteral("30"));
    EXPECT_FALSE(child<QComboBox>(QStringLiteral("topicField"))->isEnabled());
    EXPECT_EQ(m_page.findChildren<QWidget*>(QStringLiteral("keywordRow")).size(), 1);
    EXPECT_EQ(m_page.findChildren<QComboBox*>(QStringLiteral("keywordOperator")).size(), 0);

    // Typing a keyword and adding a row go into the drafts; the state's
    // drafts come back and draw two rows with an operator between them.
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("keywordTerm")), QStringLiteral("ai"));
    child(QStringLiteral("addKeywordRow"))->click();
    snapshot.theme.drafts = m_operations.drafts;
    m_page.apply(snapshot);
    EXPECT_EQ(m_operations.drafts.keywordDraftTerms[0], "ai");
    EXPECT_EQ(m_page.findChildren<QWidget*>(QStringLiteral("keywordRow")).size(), 2);
    auto* op = child<QComboBox>(QStringLiteral("keywordOperator"));
    op->activated(2);
    EXPECT_EQ(m_operations.drafts.keywordDraftOperators[0], KeywordBooleanOperator::orOperator);
    // The threshold edits both copies of the current mode.
    threshold->selectAll();
    QTest::keyClicks(threshold, QStringLiteral("7"));
    EXPECT_EQ(m_operations.drafts.topicLatestWithinDaysDraft, "7");
    EXPECT_EQ(m_operations.drafts.keywordLatestWithinDaysDraft, "7");
    child(QStringLiteral("themeIndex:ESCI"))->click();
    EXPECT_FALSE(m_operations.drafts.selectedThemeJournalIndices.contains(JournalIndex::esci));

    auto* save = child<WorkspaceButton>(QStringLiteral("saveTheme"));
    EXPECT_EQ(save->text(), QStringLiteral("保存主题订阅"));
    save->click();
    EXPECT_EQ(m_operations.calls.back(), QStringLiteral("save"));
    snapshot.theme.drafts = m_operations.drafts;
    snapshot.theme.drafts.topicEntryError = "请为每两个相邻关键词选择 AND 或 OR。";
    m_page.apply(snapshot);
    auto* error = child<WorkspaceLabel>(QStringLiteral("topicEntryError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("请为每两个相邻关键词选择 AND 或 OR。"));
    EXPECT_FALSE(card->isDimmed());

    // Another route in use locks the card.
    snapshot.routeState =
        SubscriptionRouteState::mixed({SubscriptionRouteKind::journal, SubscriptionRouteKind::theme});
    m_page.apply(snapshot);
    EXPECT_TRUE(m_page.composer()->themeCard()->isDimmed());
}

} // namespace

namespace {

JournalSource composerThemeSource(std::string id) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = "theme:latest";
    source.sourceKind = JournalSourceKind::topicLatest;
    source.topicID = "T1";
    return source;
}

// The composer without a fixed route, as the first-run guide embeds it.
class UnroutedComposerTest : public ::testing::Test {
protected:
    UnroutedComposerTest()
        : m_composer(m_operations, std::nullopt, 260) {
        m_composer.resize(900, 700);
        m_composer.show();
    }
    void apply(const SourcesPageSnapshot& snapshot) {
        m_composer.apply(SourcesPresenter::presentUnrouted(snapshot, m_composer.editedRoute()));
    }
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_composer.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QAbstractButton* segment(const char* value) const {
        return child<WorkspaceChoiceRow>(QStringLiteral("subscriptionRoutePicker"))
            ->choiceButton(QLatin1String(value));
    }

    RecordingSourcesOperations m_operations;
    JournalSubscriptionComposer m_composer;
};

TEST_F(UnroutedComposerTest, AnEmptyWorkflowOpensTheSheetOnTheJournalCardsWithBothRoutesOpen) {
    SourcesPageSnapshot snapshot;
    snapshot.routeState = SubscriptionRouteState::none();
    apply(snapshot);
    EXPECT_EQ(m_operations.text(), "reloadAll");
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("enabledSummary"))->text(),
              QStringLiteral("0 个订阅正在启用"));
    auto* empty = child<QWidget>(QStringLiteral("noSubscriptions"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_GE(empty->minimumHeight(), 260);
    auto* add = child(QStringLiteral("addSubscription"));
    ASSERT_TRUE(add->isEnabled());
    add->click();
    auto* sheet = m_composer.editorSheet();
    ASSERT_TRUE(m_composer.editorPresented());
    EXPECT_TRUE(sheet->isVisible());
    // 820 by 700, shortened to the screen it opens on.
    const QRect screen = m_composer.screen()->availableGeometry();
    EXPECT_EQ(sheet->size(),
              QSize(820, std::min(700, screen.height() - WorkspaceApplicationRules::windowFrameAllowance)));
    // The subtitle takes the width beside "完成" and needs one line there.
    auto* header = sheet->findChild<WorkspacePageHeader*>(QStringLiteral("subscriptionEditorHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_GE(header->width(),
              820 - 2 * 24 - sheet->findChild<QWidget*>(QStringLiteral("editorDone"))->width() - 24);
    EXPECT_TRUE(segment("0")->isEnabled());
    EXPECT_TRUE(segment("1")->isEnabled());
    EXPECT_TRUE(segment("0")->isChecked());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("journalCatalogCard"))->isVisible());
    EXPECT_FALSE(m_composer.themeCard()->isVisible());

    segment("1")->click();
    EXPECT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::theme);
    EXPECT_FALSE(child<QWidget>(QStringLiteral("journalCatalogCard"))->isVisible());
    EXPECT_TRUE(m_composer.themeCard()->isVisible());

    // Escape closes the sheet as "完成" does; nothing is saved.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(m_composer.editorPresented());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(m_operations.text(), "reloadAll");
}

TEST_F(UnroutedComposerTest, OneThemeSubscriptionTurnsTheSheetToTheThemeCardAndLocksJournals) {
    SourcesPageSnapshot snapshot;
    snapshot.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    snapshot.journals.journalSources = {composerThemeSource("T")};
    apply(snapshot);
    EXPECT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::theme);
    EXPECT_TRUE(child(QStringLiteral("addSubscription"))->isEnabled());
    child(QStringLiteral("addSubscription"))->click();
    EXPECT_FALSE(segment("0")->isEnabled());
    EXPECT_TRUE(segment("1")->isEnabled());
    EXPECT_TRUE(m_composer.themeCard()->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("journalCatalogCard"))->isEnabled());
}

TEST_F(UnroutedComposerTest, EditingAgainOpensTheThemeCardAndRemovingStillWorksWhenLocked) {
    SourcesPageSnapshot snapshot;
    snapshot.routeState = SubscriptionRouteState::none();
    apply(snapshot);
    ASSERT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::journal);

    // Two theme subscriptions lock both routes; only removal is left.
    snapshot.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::theme);
    snapshot.hasMultipleThemeSubscriptions = true;
    snapshot.journals.journalSources = {composerThemeSource("A"), composerThemeSource("B")};
    apply(snapshot);
    EXPECT_FALSE(child(QStringLiteral("addSubscription"))->isEnabled());
    const auto rows = m_composer.findChildren<QAbstractButton*>(QStringLiteral("editSource"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows.front()->isEnabled());
    m_composer.findChildren<QAbstractButton*>(QStringLiteral("removeSource")).front()->click();
    EXPECT_EQ(m_operations.calls.back(), QStringLiteral("remove A"));

    snapshot.hasMultipleThemeSubscriptions = false;
    snapshot.journals.journalSources = {composerThemeSource("B")};
    apply(snapshot);
    ASSERT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::journal) << "the sheet keeps its route";
    m_composer.findChild<QAbstractButton*>(QStringLiteral("editSource"))->click();
    EXPECT_EQ(m_operations.calls.back(), QStringLiteral("edit B"));
    EXPECT_TRUE(m_composer.editorPresented());
    EXPECT_EQ(m_composer.editedRoute(), SubscriptionRouteKind::theme);
    EXPECT_TRUE(m_composer.themeCard()->isVisible());
}

} // namespace
