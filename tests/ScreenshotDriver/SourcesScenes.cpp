// The journals page: the journal list and its editor sheet, a mixed
// workflow's locks, and the theme card composing keywords; the guide's
// subscriptions step with its composer for both routes.
#include "ScreenshotScene.h"

#include "Pipeline/CoreEnvironment.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/Onboarding/OnboardingSubscriptionsCard.h"
#include "Views/Sources/SourcesPage.h"
#include "Views/Sources/SourcesPresenter.h"
#include "Views/Sources/SubscriptionComposerCard.h"
#include "Views/SourcesTestState.h"

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

// Builds an enabled or paused catalogue subscription. Kind, index and category are fixed here, so
// a caller that wants another kind overwrites the fields afterwards, as the onboarding step does
// for its theme.
JournalSource sceneJournal(std::string id, std::string issn, std::string title, bool enabled) {
    JournalSource source;
    source.id = std::move(id);
    source.issn = std::move(issn);
    source.journalTitle = std::move(title);
    source.sourceKind = JournalSourceKind::catalog;
    source.sourceIndex = JournalIndex::ssci;
    source.selectedCategory = "Sociology";
    source.enabled = enabled;
    return source;
}

// Shares index and category with sceneJournal, so a result and a subscription built from the same
// title and ISSN agree in every field both of them have.
JournalCatalogEntry sceneCatalogEntry(std::string title, std::string issn) {
    JournalCatalogEntry entry;
    entry.index = JournalIndex::ssci;
    entry.title = std::move(title);
    entry.categories = {"Sociology"};
    entry.primaryIdentifier = std::move(issn);
    return entry;
}

// The scratch folder of the scenes' state.
class SceneFolder final : public QObject {
public:
    // QTemporaryDir deletes the folder in its destructor. It is no QObject itself, and this
    // wrapper lets the application own it as a child.
    QTemporaryDir folder;
};

// What the composer calls, from the scenes' state.
SubscriptionComposerCard::Actions sceneSourcesActions() {
    // Each scene's actions point into the one shared model, while what the widgets show comes from
    // the SourcesTestState applied to them. A scene therefore changes its look through that state,
    // not through the model.
    auto& model = idleSceneModel();
    return {.journals = model.journalSubscriptions(),
            .journalCatalog = model.journalCatalogBrowser(),
            .journalEditing = model.journalSubscriptionEditing(),
            .theme = {.topicCatalog = model.topicCatalog(),
                      .themeDrafts = model.themeDrafts(),
                      .themeEditing = model.themeSubscriptionEditing()}};
}

// The page comes back without a parent, so the caller must place it in a widget or under a sheet
// that the driver deletes.
SourcesPage* sourcesScene(const test::SourcesTestState& state) {
    auto* page =
        new SourcesPage(sceneSourcesActions(), [] { return new QLabel(QStringLiteral("问题主动追踪")); });
    page->apply(state.inputs());
    return page;
}

// The frame's layout makes the page a child of the frame, so deleting the frame deletes the page
// too.
QWidget* framedSourcesScene(const test::SourcesTestState& state) {
    return detailColumnScene(sourcesScene(state));
}

// The composer's editor sheet alone, as it opens over the window; the page
// goes with it, hidden, so that the driver owns both.
QWidget* editorSheetScene(SourcesPage* page) {
    auto* sheet = page->composer()->editorSheet();
    // Detached before the next line: a sheet still somewhere below the page could not also become
    // the page's parent without closing a loop.
    sheet->setParent(nullptr);
    page->setParent(sheet);
    // Showing a parent also shows its children unless they were hidden explicitly. Without this
    // call the page would appear inside the sheet once the driver shows it.
    page->hide();
    return sheet;
}

// One state for three scenes: the page, its sheet and, with another route, the mixed workflow. A
// change here alters all of those pictures.
test::SourcesTestState sceneJournalState() {
    test::SourcesTestState state;
    state.selectWorkflow("wf-1");
    state.setRoute(SubscriptionRouteState::single(SubscriptionRouteKind::journal),
                   "当前工作流已选择期刊，其余订阅方式已禁用。切换前请先移除现有订阅。");
    auto& journals = state.journals;
    // One enabled and one disabled subscription, so the list shows both looks.
    journals.journalSources = {sceneJournal("a", "0002-9602", "American Journal of Sociology", true),
                               sceneJournal("b", "0003-1224", "American Sociological Review", false)};
    journals.journalCatalogSearchText = "sociolog";
    journals.journalCatalogFilterIndex = JournalCatalogFilterIndex::ssci;
    journals.journalCatalogCategories = {"Economics", "Sociology"};
    journals.journalCatalogSelectedCategory = "Sociology";
    // The first result carries the ISSN of subscription a, the second belongs to no subscription,
    // so the results hold a journal already chosen and a new one.
    journals.journalCatalogResults = {sceneCatalogEntry("American Journal of Sociology", "0002-9602"),
                                      sceneCatalogEntry("British Journal of Sociology", "0007-1315")};
    // Seven digits where an ISSN has eight characters. The error below is set by hand to match, so
    // the two must be changed together.
    journals.journalDraftISSN = "1234-567";
    journals.journalEntryError = "ISSN 格式无效。";
    return state;
}

test::SourcesTestState sceneThemeState() {
    test::SourcesTestState state;
    state.selectWorkflow("wf-1");
    state.routeState = SubscriptionRouteState::none();
    TopicCatalogEntry topic;
    topic.topicID = "T10320";
    topic.topicName = "Neural Networks and Applications";
    topic.domainName = "Physical Sciences";
    topic.fieldName = "Computer Science";
    topic.subfieldName = "Artificial Intelligence";
    topic.worksCount = 182344;
    topic.citedByCount = 2044511;
    topic.keywords = {"deep learning", "neural networks", "backpropagation",
                      "activation",    "training",        "pruning"};
    auto& catalog = state.topicCatalog;
    catalog.topicCatalogSearchText = "neural";
    catalog.topicCatalogDomains = {"Physical Sciences"};
    catalog.topicCatalogSelectedDomain = "Physical Sciences";
    catalog.topicCatalogResults = {topic};
    auto& drafts = state.themeDrafts;
    // The draft repeats the fields of the single search result, so the selected topic and the
    // listed one are the same.
    drafts.selectedThemeTopicID = topic.topicID;
    drafts.selectedThemeTopicName = topic.topicName;
    drafts.selectedThemeTopicDomainName = topic.domainName;
    drafts.selectedThemeTopicFieldName = topic.fieldName;
    drafts.selectedThemeTopicSubfieldName = topic.subfieldName;
    // The two filled terms come first and the visible count is 2; the empty ones lie beyond it. A
    // third keyword in the picture needs its term, a count of 3 and a second operator.
    drafts.keywordDraftTerms = {"large language model", "hallucination", "", "", ""};
    drafts.keywordDraftVisibleCount = 2;
    drafts.keywordDraftOperators[0] = KeywordBooleanOperator::andOperator;
    drafts.selectedThemeJournalIndices = {JournalIndex::ssci, JournalIndex::scie};
    // The keyword part as a save would write it.
    KeywordSubscription preview;
    // Written out by hand, not derived from the drafts: two terms become two clauses, with one
    // operator between them. Changing the draft terms above means changing these too.
    preview.clauses = {{"large language model"}, {"hallucination"}};
    preview.operators = {KeywordBooleanOperator::andOperator};
    preview.latestWithinDays = 30;
    state.keywordPreview = preview;
    return state;
}

QWidget* themeScene() {
    auto* page = sourcesScene(sceneThemeState());
    // The user opens the theme tab of a workflow without subscriptions.
    if (auto* tab = page->findChild<QAbstractButton*>(QStringLiteral("tab:theme"))) {
        // click() runs the connected slots before it returns, so the tab has been asked to change
        // before the sheet is taken from the page.
        tab->click();
    }
    return editorSheetScene(page);
}

} // namespace

// Built on the first call and shared by the scenes afterwards. The QApplication must exist by
// then, since it becomes the owner of the model and its folder.
AppModel& idleSceneModel() {
    static AppModel* const model = [] {
        auto* scratch = new SceneFolder;
        AppPathsEnvironment folders;
        folders.home = scratch->folder.path().toStdString();
        // The link opener does nothing and the cloud address is cleared, so drawing a scene opens
        // no browser and the model starts without a cloud service.
        auto live =
            AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders,
                           [](CoreEnvironment& environment) { environment.cloudServiceBaseURL.reset(); });
        // The application's children go in the order they came: the state
        // first, then its folder.
        live->setParent(qApp);
        scratch->setParent(qApp);
        // The application already owns the model as its parent. Without release() the unique_ptr
        // would delete it at the end of this lambda and leave the static pointer dangling.
        return live.release();
    }();
    return *model;
}

// Each entry holds a builder, not a widget: the driver calls it once for the light and once for
// the dark picture, and deletes the result each time. An empty QSize() is invalid, which leaves a
// sheet at its own size.
std::vector<ScreenshotScene> sourcesScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({QStringLiteral("sources-journals"), QSize(1000, 700),
                      [] { return framedSourcesScene(sceneJournalState()); }});
    scenes.push_back({QStringLiteral("sources-journals-sheet"), QSize(),
                      [] { return editorSheetScene(sourcesScene(sceneJournalState())); }});
    scenes.push_back({QStringLiteral("sources-mixed"), QSize(1000, 700), [] {
                          // Only the route and its notice differ from the journal scene; the
                          // journals in the lists stay the same.
                          auto state = sceneJournalState();
                          state.setRoute(
                              SubscriptionRouteState::mixed(
                                  {SubscriptionRouteKind::journal, SubscriptionRouteKind::theme}),
                              "当前工作流同时包含期刊 + 主题链路。请先删除到只剩一种链路后再继续编辑订阅。");
                          return framedSourcesScene(state);
                      }});
    scenes.push_back({QStringLiteral("sources-theme"), QSize(820, 700), themeScene});
    return scenes;
}

QWidget* onboardingSubscriptionsStepContent(bool withThemeSubscription) {
    auto* step = new OnboardingSubscriptionsCard(
        {.sources = sceneSourcesActions(), .workflows = idleSceneModel().workflowStore()});
    test::SourcesTestState state;
    state.selectWorkflow("wf-1");
    state.routeState = SubscriptionRouteState::none();
    if (withThemeSubscription) {
        // Starts as a catalogue journal, then becomes a theme through the kind and the topic id,
        // which is the id used in the theme scene.
        auto theme = sceneJournal("t", "theme:latest", "Neural Networks and Applications", true);
        theme.sourceKind = JournalSourceKind::topicLatest;
        theme.topicID = "T10320";
        state.journals.journalSources = {theme};
        state.setRoute(SubscriptionRouteState::single(SubscriptionRouteKind::theme),
                       "当前工作流已选择主题，其余订阅方式已禁用。切换前请先移除现有订阅。");
    }
    // Applied last, once the route and the subscriptions are both settled, because the card is
    // given the state a single time.
    step->apply("我的研究", state.inputs());
    return step;
}

QWidget* onboardingSubscriptionsSheet() {
    // The step comes back as a plain QWidget, so it is cast again to reach composer(). The card
    // then goes hidden under its own sheet, in the same order as in editorSheetScene.
    auto* step = qobject_cast<OnboardingSubscriptionsCard*>(onboardingSubscriptionsStepContent(true));
    auto* sheet = step->composer()->editorSheet();
    sheet->setParent(nullptr);
    step->setParent(sheet);
    step->hide();
    return sheet;
}

} // namespace vellicor::screenshots
