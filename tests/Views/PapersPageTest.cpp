/*
 * Presses the papers page as a user would, with clicks and typed keys, and checks both what it
 * draws and what it changes. A test fills a PapersTestState and hands it to show(), which draws
 * it; what a press changes lands in the real model and is read back through pipeline(), banners()
 * and the opened addresses. The two sides are not joined, so a test that wants the page to draw a
 * change edits its own state and calls show() again. Actions run on in the background, so a test
 * holds them with a WorkerGate to see a flag, and settles before it goes on.
 */
#include "Views/Papers/PapersPage.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTabs.h"
#include "State/FolderActions.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/RetryOperations.h"
#include "State/StartupState.h"
#include "State/StateReload.h"
#include "State/StoredCredentials.h"
#include "State/WorkflowLifecycle.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroLibraryChoice.h"
#include "State/ZoteroPaperSave.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Papers/PaperTableModel.h"
#include "Views/Papers/PaperTableWidget.h"
#include "Views/Papers/PapersPresenter.h"
#include "Views/Papers/PapersZoteroSheet.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include "PapersTestState.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Ids count from 1 in list order, so table row 2 holds paper 3; the click tests lean on that
// offset. A longer list starts with the same papers as a shorter one, which lets 600 papers stand
// for the 300 already shown plus the next page.
std::vector<PaperRecord> pageTestPapers(std::size_t count) {
    std::vector<PaperRecord> papers;
    for (std::size_t index = 0; index < count; ++index) {
        PaperRecord paper;
        paper.id = static_cast<std::int64_t>(index) + 1;
        paper.citation.title = "Paper " + std::to_string(index + 1);
        paper.issn = "1234-5678";
        papers.push_back(paper);
    }
    return papers;
}

// Takes the papers by value, so a test can go on changing its own copy and build a fresh state
// from it later.
PapersTestState pageTestState(std::vector<PaperRecord> papers) {
    PapersTestState drawn;
    drawn.list(std::move(papers));
    return drawn;
}

// The page over a real state with one stored workflow, selected; the
// page's presses change that state. The views it draws are the test's own.
class PapersPageTest : public RoutedWindowTest {
protected:
    PapersPageTest() {
        m_model = makeModel();
        const auto workflowID = storeWorkflows({"课题 1"}).front().id;
        // Loaded as at launch and switched to: a retry saves the loaded
        // configuration first.
        awaitTask(m_model->reload().reloadState());
        // Awaited like the reload before it, so the workflow is selected before the page exists
        // and neither task can still be changing the state when a test makes its first press.
        awaitTask(m_model->workflowLifecycle().switchWorkflowNow(workflowID));
        // The launch's content work is done: a retry goes straight to its step.
        m_model->startup().update([](StartupState& state) { state.didFinishContentBootstrap = true; });
        // The last action counts the requests for the library picker in place of opening one.
        PapersZoteroSheet::Actions sheet{m_model->zoteroLibraryChoice(), m_model->zotero(),
                                         m_model->storedCredentials(), [this] { ++m_pickerRequests; }};
        // The page belongs to this class, the model and the desktop to the base. C++ destroys a
        // derived class's members first, so the page goes before the objects it was handed.
        m_page = std::make_unique<PapersPage>(PapersPage::Actions{
            m_model->paperBrowser(), m_model->folderActions(), m_model->retryOperations(),
            m_model->reportHistory(), m_model->zoteroPaperSave(), *m_desktop, std::move(sheet)});
        // Clicks are aimed at rectangles inside the table's viewport, so the page needs a size
        // that has room for the first rows.
        m_page->resize(1300, 860);
    }

    // Draws the test's fields; the state lists the same papers, as the
    // page's presses look them up there.
    void show(const PapersTestState& drawn) {
        // Kept so that a test can build its next state from the one on screen, as the column menu
        // test does.
        m_drawn = drawn;
        // Just the list crosses over to the model. The drawn filter, limit, selection and busy
        // flags do not, so a test that needs one of them in the model has to set it there as well.
        m_model->pipelineStore().update([&drawn](PipelineStoreState& state) {
            state.paperBrowserPapers = drawn.pipeline.paperBrowserPapers;
        });
        m_page->apply(drawn.present());
        m_page->show();
        // Lets the pending layout and show events run, so that visibility, section sizes and cell
        // rectangles can be read straight after.
        QApplication::processEvents();
    }

    // The default type is enough for clicks and enabled checks; a lookup that needs more names its
    // widget class. Where a widget has to be absent, the test calls findChild itself.
    template <class Widget = QAbstractButton>
    Widget* find(const QString& name) const {
        return namedChild<Widget>(m_page.get(), name);
    }

    const PipelineStoreState& pipeline() const { return m_model->pipelineStore().state(); }
    // How many list reloads started since the last call (each takes a generation).
    int reloadsSinceLastAsked() {
        // Asking takes a generation too, hence the minus one: if the last call got 5 and one
        // reload started since, this call gets 7, and 7 - 5 - 1 is 1. The first call counts from
        // zero and so takes in earlier reloads; a test makes one call and drops its result before
        // the press it measures.
        const auto generation = m_model->paperBrowser().beginListReload();
        const auto started = static_cast<int>(generation - m_lastGeneration) - 1;
        m_lastGeneration = generation;
        return started;
    }
    // Every banner shown now, joined.
    std::string banners() const {
        // Workflow and global messages are pooled, so a text is found wherever the action put it.
        // Callers look for a substring, as the separators stay even when there is no message: with
        // nothing shown the result is "|".
        const auto& messages = m_model->messages().state();
        std::string all;
        for (const auto* byID : {&messages.workflowStatusMessagesByID, &messages.workflowErrorMessagesByID}) {
            for (const auto& [id, text] : *byID) {
                all += text + "|";
            }
        }
        return all + messages.globalStatusMessage.value_or("") + "|" +
               messages.globalErrorMessage.value_or("");
    }
    // Empties the list as it reads it, so each check sees just the addresses opened since the one
    // before.
    std::vector<QUrl> takeOpenedURLs() { return std::exchange(m_desktop->openedURLs, {}); }

    std::unique_ptr<PapersPage> m_page;
    PapersTestState m_drawn;
    int m_pickerRequests = 0;
    std::uint64_t m_lastGeneration = 0;
};

} // namespace

TEST_F(PapersPageTest, PagingAppendsRowsAndKeepsThePlace) {
    auto drawn = pageTestState(pageTestPapers(300));
    show(drawn);
    auto* table = m_page->table();
    EXPECT_EQ(table->model()->rowCount(), 300);
    EXPECT_TRUE(find("paperLoadMore")->isVisible());
    EXPECT_EQ(find<WorkspaceLabel>("paperFooter")->text(), QStringLiteral("显示 300 条 · 累计入库 0 篇"));
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    // Noted at the bottom of 300 rows. With 600 rows the maximum is larger, so an unchanged value
    // later means the view stayed on the same rows and did not follow the end.
    const auto scrolled = table->verticalScrollBar()->value();
    find("paperLoadMore")->click();
    // The press raises the limit in the model; the drawn limit stays as it was until the test sets
    // it below.
    EXPECT_EQ(pipeline().paperLimit, PaperBrowser::firstPageLimit + PaperBrowser::pageStep);
    settle();

    // The next page begins with the shown rows: they stay, the view keeps its place.
    drawn.list(pageTestPapers(600));
    // 600 rows against a limit of 600 is a full list, so there may be more and the button stays.
    // The same rows against 900 fall short of the limit, and the button goes.
    drawn.pipeline.paperLimit = 600;
    show(drawn);
    EXPECT_EQ(table->model()->rowCount(), 600);
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(find("paperLoadMore")->isVisible());

    // A list no longer full offers no more.
    drawn.pipeline.paperLimit = 900;
    show(drawn);
    EXPECT_FALSE(find("paperLoadMore")->isVisible());
}

TEST_F(PapersPageTest, AClickSelectsThePaperAndTheIconSavesIt) {
    auto drawn = pageTestState(pageTestPapers(5));
    // Paper 4 is saving in the drawn state alone; the model knows nothing of it. If the press on
    // its icon got through, the id would turn up in the model's set, so its absence there shows
    // that the page stopped the press.
    drawn.pipeline.zoteroSavingPaperIDs = {4};
    show(drawn);
    auto* table = m_page->table();
    const auto cell = table->visualRect(table->model()->index(2, 3)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(pipeline().selectedPaperID, 3);
    settle();

    {
        // Each action below is held while its flag is looked at; left free,
        // it may end before the click returns.
        WorkerGate saving(*m_model);
        // Row 1 is paper 2, which is not saving yet, so this press has to reach the model.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->zoteroButtonRect(1).center());
        EXPECT_TRUE(pipeline().zoteroSavingPaperIDs.contains(2));
        // A save under way takes no second press.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->zoteroButtonRect(3).center());
        EXPECT_FALSE(pipeline().zoteroSavingPaperIDs.contains(4));
    }
    // Comes after the block, as the gate still holds the action inside it.
    settle();

    // The click selected paper 3 in the model; the drawn state has to be told before the rows can
    // show it.
    drawn.pipeline.selectedPaperID = 3;
    show(drawn);
    const auto& model = table->paperModel();
    EXPECT_TRUE(model.index(2, 0).data(PaperTableModel::selectedRole).toBool());
    EXPECT_FALSE(model.index(0, 0).data(PaperTableModel::selectedRole).toBool());
    EXPECT_TRUE(model.index(3, 0).data(PaperTableModel::zoteroSavingRole).toBool());
}

TEST_F(PapersPageTest, TheColumnMenuTogglesColumnsInTheirOrder) {
    show(pageTestState(pageTestPapers(2)));
    auto* table = m_page->table();
    QStringList headers;
    for (int section = 0; section < table->model()->columnCount(); ++section) {
        headers << table->model()->headerData(section, Qt::Horizontal).toString();
        EXPECT_GT(table->horizontalHeader()->sectionSize(section), 0);
    }
    EXPECT_EQ(headers.join(QLatin1Char(',')),
              QStringLiteral("文献条目,作者,期刊,ISSN,发表日期,状态,全文/PDF,入池时间,推送时间,最近错误"));
    EXPECT_EQ(table->horizontalHeader()->sectionSize(0), PapersPresenter::entryColumnWidth);

    // Built with no parent and not popped up, so the test owns the menu and can trigger its
    // actions without a menu loop.
    std::unique_ptr<QMenu> menu(m_page->makeColumnMenu(nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 12);
    QStringList checked;
    for (auto* action : actions) {
        if (action->isChecked()) {
            checked << action->text();
        }
    }
    // Ten headers are on show but nine entries are checked, so the two numbers are not
    // interchangeable when columns are added.
    EXPECT_EQ(checked.size(), 9);
    EXPECT_EQ(actions[10]->text(), QStringLiteral("DOI"));
    EXPECT_FALSE(actions[10]->isChecked());
    actions[10]->trigger();
    const auto& visible = pipeline().visiblePaperColumns;
    EXPECT_NE(std::find(visible.begin(), visible.end(), PaperBrowserColumn::doi), visible.end());

    auto drawn = m_drawn;
    // Three columns take the place of ten. Section 2 held the journal and now holds the DOI, so
    // its width of 190 shows that sizes follow the column and not the position.
    drawn.pipeline.visiblePaperColumns = {PaperBrowserColumn::title, PaperBrowserColumn::pushedAt,
                                          PaperBrowserColumn::doi};
    show(drawn);
    EXPECT_EQ(table->model()->columnCount(), 3);
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("DOI"));
    EXPECT_EQ(table->horizontalHeader()->sectionSize(2), 190);
}

TEST_F(PapersPageTest, FiltersSearchAndTheEmptyList) {
    auto drawn = pageTestState({});
    drawn.pipeline.paperFilter = PaperPoolFilter::analyzing;
    show(drawn);
    EXPECT_TRUE(find<WorkspaceEmptyState>("paperEmptyState")->isVisible());
    EXPECT_FALSE(m_page->table()->isVisible());

    auto* tabs = find<WorkspaceTabs>("paperFilters");
    EXPECT_EQ(tabs->selection(), QStringLiteral("analyzing"));
    // Set well past the first page, so that the check after the click sees a real reset.
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.paperLimit = 900; });
    // Called for its side effect: it moves the mark, so the next call counts from here.
    reloadsSinceLastAsked();
    tabs->choiceButton(QStringLiteral("analysisFailed"))->click();
    EXPECT_EQ(pipeline().paperFilter, PaperPoolFilter::analysisFailed);
    EXPECT_EQ(pipeline().paperLimit, PaperBrowser::firstPageLimit);
    EXPECT_EQ(reloadsSinceLastAsked(), 1);
    auto* search = find<QLineEdit>("paperSearch");
    // Each typed key updates the search text in the state, but the list is not reloaded until
    // Return. Clearing the field, further down, reloads at once.
    QTest::keyClicks(search, QStringLiteral("ab"));
    EXPECT_EQ(pipeline().paperSearchText, "ab");
    EXPECT_EQ(reloadsSinceLastAsked(), 0);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(reloadsSinceLastAsked(), 1);
    find("paperSearchClear")->click();
    EXPECT_EQ(pipeline().paperSearchText, "");
    EXPECT_EQ(reloadsSinceLastAsked(), 1);
    EXPECT_TRUE(search->text().isEmpty());
    settle();
}

TEST_F(PapersPageTest, DetailRetryDownloadAndLinks) {
    auto papers = pageTestPapers(2);
    // The detail shows papers[0], id 1, without a click, so the fields set here decide which
    // controls there are to press.
    papers[0].state = PaperState::analysisFailed;
    papers[0].citation.url = "https://doi.org/10.1/a";
    papers[0].fullTextStatus = FullTextStatus::noOAPDF;
    auto drawn = pageTestState(papers);
    DailyReport report;
    report.id = 77;
    report.title = "日报";
    report.pdfPath = "/r/77.pdf";
    drawn.pipeline.selectedPaperReports = {report};
    show(drawn);
    {
        WorkerGate retrying(*m_model);
        find("paperRetry")->click();
        EXPECT_TRUE(pipeline().isRetryingAnalysisFailures);
    }
    settle();
    {
        WorkerGate downloading(*m_model);
        find("paperQuickCardButton")->click();
        EXPECT_TRUE(pipeline().retryingFullTextPaperIDs.contains(1));
    }
    settle();
    find("paperOpenLink")->click();
    EXPECT_EQ(takeOpenedURLs(), std::vector{QUrl(QStringLiteral("https://doi.org/10.1/a"))});
    find("paperReportHistory")->click();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);
    EXPECT_EQ(pipeline().selectedReportID, 77);
    settle();
    find("paperReportPDF")->click();
    EXPECT_EQ(takeOpenedURLs(), std::vector{QUrl::fromLocalFile(QStringLiteral("/r/77.pdf"))});

    // While a run goes on the retry waits; while the download runs the card spins.
    drawn.pipeline.isDigesting = true;
    // Both flags are set in the drawn state, not in the model, so no real run or download is
    // needed to see the controls disabled.
    drawn.pipeline.retryingFullTextPaperIDs = {1};
    show(drawn);
    EXPECT_FALSE(find("paperRetry")->isEnabled());
    EXPECT_FALSE(find("paperQuickCardButton")->isEnabled());
    EXPECT_NE(find<WorkspaceSpinner>("paperQuickCardSpinner"), nullptr);

    // The same two buttons now do other work: with a failed delivery the retry resends reports,
    // and with a cached path the card opens the file. The fresh state also drops the busy flags
    // and the report drawn above.
    papers[0].state = PaperState::deliveryFailed;
    papers[0].cachedPDFPath = "/cache/1.pdf";
    drawn = pageTestState(papers);
    show(drawn);
    {
        WorkerGate retrying(*m_model);
        find("paperRetry")->click();
        EXPECT_TRUE(pipeline().isRetryingDeliveries);
    }
    settle();
    find("paperQuickCardButton")->click();
    EXPECT_EQ(takeOpenedURLs(), std::vector{QUrl::fromLocalFile(QStringLiteral("/cache/1.pdf"))});
    EXPECT_EQ(m_page->findChild<WorkspaceSpinner*>(QStringLiteral("paperQuickCardSpinner")), nullptr);
}

TEST_F(PapersPageTest, TheZoteroSheetAsksForEverythingAndCloses) {
    auto drawn = pageTestState(pageTestPapers(1));
    drawn.zotero.zoteroSettings.syncEnabled = true;
    ZoteroLibraryTarget target;
    target.name = "My Library";
    // A library whose files can't be edited is what brings up the metadata-only note checked
    // below.
    target.canEditFiles = false;
    drawn.syncInto(target);
    drawn.storeZoteroKey(true);
    show(drawn);
    find("openZoteroSheet")->click();
    QApplication::processEvents();
    auto* sheet = m_page->zoteroSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Looks inside the sheet opened above, so it must not be called once that sheet is closed and
    // deleted.
    auto child = [&](const char* name) {
        auto* widget = sheet->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    EXPECT_TRUE(child("zoteroMetadataOnly")->isVisible());
    EXPECT_TRUE(child("zoteroHint")->isVisible());
    // A stored key and an empty draft: the field is locked, only clearing works.
    EXPECT_FALSE(child("zoteroKeyField")->isEnabled());
    EXPECT_FALSE(child("zoteroSaveKey")->isEnabled());
    EXPECT_TRUE(child("zoteroClearKey")->isEnabled());

    auto* toggle = qobject_cast<QCheckBox*>(child("zoteroSyncSwitch"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    // The switch shows the state's value until the state changes it.
    EXPECT_TRUE(toggle->isChecked());
    settle();
    EXPECT_NE(banners().find("已关闭当前工作流的 Zotero 自动同步。"), std::string::npos) << banners();
    // The button is enabled because the drawn state has a library, but the model has none set up,
    // so the model answers with a request to configure one.
    qobject_cast<QAbstractButton*>(child("zoteroSyncNow"))->click();
    settle();
    EXPECT_NE(banners().find("请先为当前工作流配置 Zotero 自动同步。"), std::string::npos) << banners();
    qobject_cast<QAbstractButton*>(child("zoteroPicker"))->click();
    EXPECT_EQ(m_pickerRequests, 1);
    // Gives the model a draft to lose; the key stored in the drawn state does not put one there.
    m_model->zotero().update([](ZoteroState& state) { state.zoteroAPIKeyDraft = "typed"; });
    qobject_cast<QAbstractButton*>(child("zoteroClearKey"))->click();
    settle();
    EXPECT_EQ(m_model->zotero().state().zoteroAPIKeyDraft, "");

    drawn.pipeline.isSyncingZoteroLibrary = true;
    // An inline status takes the place of the hint, which is why the hint is hidden below.
    drawn.inlineZoteroStatus = InlineStatusMessage{QStringLiteral("Zotero 收藏失败"), {}, {}, true};
    show(drawn);
    EXPECT_FALSE(child("zoteroSyncNow")->isEnabled());
    EXPECT_TRUE(child("zoteroSyncingMark")->isVisible());
    EXPECT_FALSE(child("zoteroHint")->isVisible());

    QTest::keyClick(sheet, Qt::Key_Escape);
    QApplication::processEvents();
    // processEvents leaves deferred deletions in the queue, so they are sent by name; otherwise
    // the closed sheet could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_page->zoteroSheet(), nullptr);

    // The old sheet pointer is dead by now, so the second round reaches the new sheet through the
    // page.
    find("openZoteroSheet")->click();
    QApplication::processEvents();
    ASSERT_NE(m_page->zoteroSheet(), nullptr);
    m_page->zoteroSheet()->findChild<QAbstractButton*>(QStringLiteral("zoteroSheetDone"))->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_page->zoteroSheet(), nullptr);
}

TEST_F(PapersPageTest, HugeAndBrokenTextsStillDraw) {
    auto papers = pageTestPapers(2);
    papers[0].citation.title = std::string(20'000, 'x');
    // The bytes ff and fe occur nowhere in valid UTF-8. The space after them ends the hex escape,
    // which would otherwise run on into any hex digit that followed.
    papers[0].citation.authors = std::string("broken \xff\xfe utf-8");
    papers[0].lastError = std::string(100'000, 'e');
    papers[0].trackingRecommendation = std::string(50'000, 'r');
    auto drawn = pageTestState(papers);
    // Shows the columns that are hidden by default too, so their cells are drawn from these texts
    // as well.
    drawn.pipeline.visiblePaperColumns = paperBrowserColumnAllCases();
    show(drawn);
    // Renders the page at once into a pixmap, so the long and broken texts go through painting and
    // not just through layout.
    const auto picture = m_page->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(m_page->table()->model()->rowCount(), 2);
}

} // namespace vellicor::test
