#include "Shell/WakeNotifier.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTabs.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Account/AccountPage.h"
#include "Views/Dashboard/DashboardPage.h"
#include "Views/Dashboard/DashboardPresenter.h"
#include "Views/Feedback/FeedbackSheet.h"
#include "Views/History/HistoryPage.h"
#include "Views/Models/ModelSettingsPage.h"
#include "Views/Outputs/NotionTargetPickerSheet.h"
#include "Views/Outputs/OutputsPage.h"
#include "Views/Papers/PaperTableWidget.h"
#include "Views/Papers/PapersPage.h"
#include "Views/Settings/ApplicationSettingsPage.h"
#include "Views/Settings/DashboardScheduleSheet.h"
#include "Views/Settings/ReportCustomizationPage.h"
#include "Views/Sources/SourcesPage.h"
#include "Views/Sources/SourcesPresenter.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

class ViewsPageFactoryTest : public RoutedWindowTest {
protected:
    // The workflow is stored and selected before openWindow(), so the window is first shown with
    // wf-1 already in place. Tests that reach for the dashboard without routing rely on the window
    // opening on that section.
    ViewsPageFactoryTest() {
        m_model = makeModel();
        m_model->workflowStore().update([](WorkflowStoreState& state) {
            WorkflowRecord workflow;
            workflow.id = "wf-1";
            workflow.name = "课题 1";
            state.workflows = {workflow};
            state.selectedWorkflowID = "wf-1";
        });
        openWindow();
    }

    // Looked up anew on each call, because routing replaces the page. The result is null while
    // another section is shown.
    DashboardPage* dashboard() const { return m_view->findChild<DashboardPage*>(); }
    template <class Widget = QAbstractButton>
    Widget* dashboardChild(const char* name) const {
        // EXPECT and not ASSERT, since a GoogleTest ASSERT can't be used in a function that
        // returns a value. A missing page is therefore recorded as a failure and the lookup below
        // still runs.
        auto* page = dashboard();
        EXPECT_NE(page, nullptr);
        return namedChild<Widget>(page, name);
    }
};

// Walks the report button through its conditions, then checks that the dashboard gives way to the
// other pages.
TEST_F(ViewsPageFactoryTest, TheDashboardSectionShowsTheDashboardAndFollowsTheState) {
    ASSERT_NE(dashboard(), nullptr);
    auto* report = dashboardChild<WorkspaceButton>("reportButton");
    EXPECT_FALSE(report->isEnabled());
    // Five queued papers alone don't enable the report button: it stays off while the fetch runs
    // and comes on once only isFetching is cleared.
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        state.queuedCount = 5;
        state.isFetching = true;
    });
    drainEvents();
    EXPECT_FALSE(report->isEnabled());
    EXPECT_EQ(dashboardChild<WorkspaceButton>("fetchButton")->text(), QStringLiteral("抓取中…"));
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.isFetching = false; });
    drainEvents();
    EXPECT_TRUE(report->isEnabled());
    EXPECT_EQ(dashboardChild<WorkspaceLabel>("runTitle")->text(), QStringLiteral("5 篇文献，等待下一份报告"));

    // QAbstractButton::click() does nothing on a disabled button, so a count of one each also
    // proves that both buttons are enabled again. No drainEvents() is needed here, as the requests
    // reach the shell within the click.
    dashboardChild("fetchButton")->click();
    report->click();
    EXPECT_EQ(m_shell->count("fetch"), 1);
    EXPECT_EQ(m_shell->count("digest"), 1);

    route(SidebarSection::account);
    // findChild() finds hidden children too, so null means that the dashboard has left the view
    // and isn't merely covered by the account page.
    EXPECT_EQ(dashboard(), nullptr);
    EXPECT_NE(m_view->findChild<AccountPage*>(), nullptr);

    route(SidebarSection::outputs);
    EXPECT_EQ(m_view->findChild<AccountPage*>(), nullptr);
    EXPECT_NE(m_view->findChild<OutputsPage*>(), nullptr);
}

TEST_F(ViewsPageFactoryTest, LinksNavigateAndOpenTheRunPlanAndThePDF) {
    // One click changes two stores: the history tab in the pipeline store and the section in the
    // navigation. Both are needed for the history page to open on its runs.
    dashboardChild("showRunsButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->pipelineStore().state().historyTab, ReportHistoryTab::runs);
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);

    // The click above left the dashboard, so its next link exists only after routing back.
    route(SidebarSection::dashboard);
    dashboardChild("editScheduleButton")->click();
    drainEvents();
    EXPECT_TRUE(m_view->frame().scheduleEditorPresented());
    // The editor is closed through the frame's own flag, so that the links below are clicked with
    // the run plan put away.
    m_view->frame().setScheduleEditorPresented(false);
    drainEvents();

    // The PDF button's object name ends in the report's id, so id 9 gives reportPDF9. The path has
    // a space on purpose: it has to arrive as a file URL made from a local path, not as text
    // parsed as a URL, which would have no file scheme and fail isLocalFile().
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        state.dashboardMetrics.totalPapers = 3;
        ReportHeading report;
        report.id = 9;
        report.workflowID = "wf-1";
        report.title = "日报";
        report.pdfPath = "/reports/daily 9.pdf";
        state.recentReports = {report};
    });
    drainEvents();
    dashboardChild("reportPDF9")->click();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1U);
    EXPECT_EQ(m_desktop->openedURLs.front(), QUrl::fromLocalFile(QStringLiteral("/reports/daily 9.pdf")));
    EXPECT_TRUE(m_desktop->openedURLs.front().isLocalFile());

    // The paper total goes back to zero before the set-up link is used, which leads on to the
    // journals section.
    m_model->pipelineStore().update(
        [](PipelineStoreState& state) { state.dashboardMetrics.totalPapers = 0; });
    drainEvents();
    dashboardChild("setUpSubscriptionsButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::journals);
}

TEST_F(ViewsPageFactoryTest, TheJournalsSectionAddsJournalsThroughTheState) {
    route(SidebarSection::journals);
    auto* page = m_view->findChild<SourcesPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->openTab(), SubscriptionRouteKind::journal);
    // Names the missing widget in the failure but still returns null, so a caller that goes on to
    // use the widget needs its own assertion, as the ISSN field has below.
    auto find = [page](const char* name) {
        auto* widget = page->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    // The ISSN field belongs to the draft that this click opens, so it is looked up only
    // afterwards.
    qobject_cast<QAbstractButton*>(find("addSubscription"))->click();
    auto* issn = qobject_cast<QLineEdit*>(find("journalDraftISSN"));
    ASSERT_NE(issn, nullptr);

    // A malformed ISSN is refused under the field and the text stays.
    QTest::keyClicks(issn, QStringLiteral("1234-567"));
    // The typed text has seven digits where an ISSN has eight, so it must not reach the store.
    qobject_cast<QAbstractButton*>(find("addISSN"))->click();
    drainEvents();
    auto* error = qobject_cast<WorkspaceLabel*>(find("journalEntryError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("ISSN 格式无效。"));
    EXPECT_EQ(issn->text(), QStringLiteral("1234-567"));

    // The refused text is still in the field, and keyClicks() adds to what is there, so it is
    // cleared first.
    issn->clear();
    QTest::keyClicks(issn, QStringLiteral("0950 0170"));
    qobject_cast<QAbstractButton*>(find("addISSN"))->click();
    drainEvents();
    // The number was typed with a space, 0950 0170, and is stored with a hyphen, 0950-0170. The
    // size of one also shows that the refused entry before it left nothing behind.
    ASSERT_EQ(m_model->journalSubscriptions().state().journalSources.size(), 1U);
    EXPECT_EQ(m_model->journalSubscriptions().state().journalSources.front().issn, "0950-0170");
    // No journal name was entered, so the row is titled with the ISSN itself.
    const auto titles = page->findChildren<WorkspaceLabel*>(QStringLiteral("sourceTitle"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.front()->text(), QStringLiteral("0950-0170"));
    // The journal route is now the workflow's only one.
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("tab:theme"))->isEnabled());
}

TEST_F(ViewsPageFactoryTest, TheThemeTabSavesAKeywordSubscriptionThroughTheState) {
    route(SidebarSection::journals);
    auto* page = m_view->findChild<SourcesPage*>();
    ASSERT_NE(page, nullptr);
    // The theme tab can be chosen here because the workflow has no subscription yet; the first one
    // saved settles the route, as the end of the test checks.
    page->findChild<QAbstractButton*>(QStringLiteral("tab:theme"))->click();
    ASSERT_EQ(page->openTab(), SubscriptionRouteKind::theme);
    page->findChild<QAbstractButton*>(QStringLiteral("addSubscription"))->click();

    // Nothing chosen: the state refuses, and the card shows why.
    auto* save = page->findChild<QAbstractButton*>(QStringLiteral("saveTheme"));
    ASSERT_NE(save, nullptr);
    save->click();
    drainEvents();
    auto* error = page->findChild<WorkspaceLabel*>(QStringLiteral("topicEntryError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("主题订阅至少要限定 topic 或英文关键词中的一种。"));

    // The expression line follows the typing before anything is saved, and shows the three words
    // as one quoted phrase.
    QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("keywordTerm")),
                     QStringLiteral("graph neural network"));
    drainEvents();
    EXPECT_EQ(page->findChild<WorkspaceLabel*>(QStringLiteral("keywordExpression"))->text(),
              QStringLiteral("当前表达式：\"graph neural network\""));
    page->findChild<QAbstractButton*>(QStringLiteral("saveTheme"))->click();
    drainEvents();
    // Taken by reference after the events have run, so it reads the store as the save left it.
    const auto& sources = m_model->journalSubscriptions().state().journalSources;
    ASSERT_EQ(sources.size(), 1U);
    // Theme and journal subscriptions share the journalSources list, so the kind has to be asked
    // of the source. The stored keyword is the bare phrase, without the quotes that the expression
    // line adds for display.
    EXPECT_TRUE(SourcesPresenter::isThemeSource(sources.front()));
    ASSERT_TRUE(sources.front().keywordSubscription.has_value());
    EXPECT_EQ(sources.front().keywordSubscription->clauses.front().keyword, "graph neural network");
    // The counterpart of the journal test: with a theme subscription stored, the journal tab is
    // the one switched off, and the page stays on the theme tab.
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("tab:journal"))->isEnabled());
    EXPECT_EQ(page->openTab(), SubscriptionRouteKind::theme);
}

// The page or sheet content as the frame holds it (the dashboard inside the
// frame's scroll area) is of type `Page`.
template <class Page>
bool framedPageIs(QWidget* page) {
    // Only one scroll area is unwrapped. A null page, or a scroll area without a widget, ends in a
    // cast of null and gives false instead of a crash.
    if (auto* scroll = qobject_cast<QScrollArea*>(page)) {
        page = scroll->widget();
    }
    return qobject_cast<Page*>(page) != nullptr;
}

// Runs two tables, one of sections and one of sheets, against the frame. Each row brings its own
// type check, so a section wired to another section's page fails under its own name.
TEST_F(ViewsPageFactoryTest, EverySectionAndSheetIsBuiltByItsOwnView) {
    struct PageRow {
        SidebarSection section;
        // A plain function pointer is enough here, because each instance of framedPageIs captures
        // nothing. It lets rows for unrelated page classes share one array.
        bool (*holds)(QWidget*);
    };
    const std::array pages{
        PageRow{SidebarSection::dashboard, framedPageIs<DashboardPage>},
        PageRow{SidebarSection::journals, framedPageIs<SourcesPage>},
        PageRow{SidebarSection::research, framedPageIs<ReportCustomizationPage>},
        PageRow{SidebarSection::model, framedPageIs<ModelSettingsPage>},
        PageRow{SidebarSection::outputs, framedPageIs<OutputsPage>},
        PageRow{SidebarSection::database, framedPageIs<PapersPage>},
        PageRow{SidebarSection::history, framedPageIs<HistoryPage>},
        PageRow{SidebarSection::advanced, framedPageIs<ApplicationSettingsPage>},
        PageRow{SidebarSection::account, framedPageIs<AccountPage>},
    };
    for (const auto& row : pages) {
        SCOPED_TRACE(std::string(enumText(row.section)));
        route(row.section);
        // The frame's idea of the section and the page it really holds are checked separately,
        // since one could change without the other.
        EXPECT_EQ(m_view->frame().pageSection(), row.section);
        EXPECT_TRUE(row.holds(m_view->frame().page()));
    }

    // Each sheet holds its view under the view's own title; the run plan
    // with no workflow selected is empty under the same title.
    struct SheetRow {
        const char* name;
        RootSheetKind kind;
        // A std::function, unlike the check below it, because the presenting lambdas capture the
        // fixture.
        std::function<void()> present;
        bool (*holds)(QWidget*);
        const char* title;
    };
    // Shared by the two run plan rows, which differ only in whether a workflow is selected.
    auto presentRunPlan = [this] { m_view->frame().setScheduleEditorPresented(true); };
    // The order of the rows matters: the third one clears the selected workflow and nothing puts
    // it back, so the run plan that needs a workflow comes before it, and the Notion row after it
    // runs without one.
    const std::array sheets{
        SheetRow{"feedback", RootSheetKind::feedback,
                 [this] {
                     m_model->feedback().update(
                         [](FeedbackState& state) { state.feedbackSheetPresented = true; });
                 },
                 framedPageIs<FeedbackSheet>, "发送反馈"},
        SheetRow{"run plan", RootSheetKind::scheduleEditor, presentRunPlan,
                 framedPageIs<DashboardScheduleSheet>, "自动运行计划"},
        SheetRow{"run plan without a workflow", RootSheetKind::scheduleEditor,
                 [this, presentRunPlan] {
                     // The selection is cleared and the events are run before the sheet is asked
                     // for, so that the sheet is built for the state without a workflow.
                     m_model->workflowStore().update(
                         [](WorkflowStoreState& state) { state.selectedWorkflowID.reset(); });
                     drainEvents();
                     presentRunPlan();
                 },
                 [](QWidget* content) {
                     // Empty here means neither child widgets nor a layout; the content widget
                     // itself still exists.
                     return content->findChildren<QWidget*>().isEmpty() && !content->layout();
                 },
                 "自动运行计划"},
        SheetRow{"Notion target", RootSheetKind::notionTargetPicker,
                 [this] {
                     m_model->outputs().update(
                         [](OutputsState& state) { state.notionTargetPickerPresented = true; });
                 },
                 framedPageIs<NotionTargetPickerSheet>, "选择 Notion 目标"},
    };
    for (const auto& row : sheets) {
        SCOPED_TRACE(row.name);
        row.present();
        drainEvents();
        auto* sheet = m_view->frame().pageSheet(row.kind);
        // An assertion that ends the test, since the sheet is dereferenced in the lines that
        // follow.
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        // The sheet's layout holds the view as its first item, which is the widget handed to the
        // row's check.
        auto* content = sheet->layout()->itemAt(0)->widget();
        EXPECT_TRUE(row.holds(content));
        EXPECT_EQ(sheet->windowTitle(), QString::fromUtf8(row.title));
        // Each sheet is closed and left to settle before the next row presents its own, so that no
        // two are open together.
        sheet->reject();
        settle();
    }
    // No row resets this flag itself: rejecting the sheet has to clear it, or the run plan would
    // still count as presented.
    EXPECT_FALSE(m_view->frame().scheduleEditorPresented());
}

// The open or closed state is kept by m_pages and not by the dashboard, which is why it outlives
// the page.
TEST_F(ViewsPageFactoryTest, TheFailureQueueStaysOpenAcrossPageSwitches) {
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.analysisFailedCount = 2; });
    drainEvents();
    EXPECT_FALSE(m_pages->failureQueueExpanded());
    // The toggle is clicked once only. What follows has to find the queue open without a second
    // click.
    dashboardChild("failureToggle")->click();
    drainEvents();
    EXPECT_TRUE(m_pages->failureQueueExpanded());
    EXPECT_TRUE(dashboardChild<QWidget>("retryAnalysisButton")->isVisible());

    // Going to the history and back takes the first dashboard out of the view, so the button below
    // is looked up in the page shown after the return.
    route(SidebarSection::history);
    route(SidebarSection::dashboard);
    EXPECT_TRUE(dashboardChild<QWidget>("retryAnalysisButton")->isVisible());
    EXPECT_EQ(dashboardChild<WorkspaceButton>("failureToggle")->text(), QStringLiteral("收起"));
}

namespace vellicor::test {
namespace {

// Fills four kinds of data at once, then checks them twice: in the widgets of the live page and in
// the view that the presenter makes from the same stores.
TEST_F(ViewsPageFactoryTest, TheDashboardReadsTheStateItShows) {
    m_model->journalSubscriptions().update([](JournalSubscriptionsState& state) {
        // Three default sources with one switched off leave two, the number the footer must show.
        // The 11 beside it comes from the workflow store's batch size, so the line joins two
        // stores.
        state.journalSources.resize(3);
        state.journalSources[1].enabled = false;
    });
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.batchSize = 11; });
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        // Ids run from 5 down to 1, so the list is newest first. The dashboard shows the first
        // three, 5, 4 and 3, and report 2 must have no title widget.
        for (std::int64_t id = 5; id >= 1; --id) {
            ReportHeading report;
            report.id = id;
            report.workflowID = "wf-1";
            report.title = "日报 " + std::to_string(id);
            state.recentReports.push_back(report);
        }
        RunRecord delivering;
        delivering.id = 30;
        delivering.kind = RunKind::deliver;
        delivering.status = RunStatus::running;
        delivering.reportID = 4;
        // A copy of the running delivery, so it also belongs to report 4 and differs only in id
        // and status. Report 4 thus has one running and one finished run, and its badge must
        // follow the running one.
        RunRecord finished = delivering;
        finished.id = 29;
        finished.status = RunStatus::succeeded;
        state.recentRuns = {delivering, finished};
        DigestPaperJobRecord job;
        job.runID = 30;
        job.status = DigestPaperJobStatus::succeeded;
        job.resultJSON = "{}";
        // Run 30 has one job and the finished run 29 has two. Counting every job would give 3, so
        // the expected 1 / 1 proves that run 29 is left out.
        state.digestJobsByRunID[30] = {job};
        state.digestJobsByRunID[29] = {job, job};
    });
    drainEvents();

    // The page the factory keeps up to date: two sources switched on, the
    // three newest reports, and only the running run's jobs counted.
    EXPECT_EQ(dashboardChild<WorkspaceLabel>("footerLeft")->text(),
              QStringLiteral("2 个启用订阅 · 每份报告最多 11 篇"));
    EXPECT_EQ(dashboardChild<WorkspaceLabel>("runProgressText")->text(),
              QStringLiteral("分析完成 1 / 1 篇 · 成功 1 篇"));
    EXPECT_EQ(dashboardChild<QWidget>("reportTitle5")->accessibleName(), QStringLiteral("日报 5"));
    EXPECT_NE(dashboard()->findChild<QWidget*>(QStringLiteral("reportTitle3")), nullptr);
    EXPECT_EQ(dashboard()->findChild<QWidget*>(QStringLiteral("reportTitle2")), nullptr);

    // The presenter is called directly with a fixed time zone and the test's clock, so the result
    // doesn't depend on the machine. The true is the opened failure queue, which comes back as
    // view.failures.expanded.
    const auto view =
        DashboardPresenter::present({m_model->workflowStore().state(), m_model->pipelineStore().state(),
                                     m_model->startup().state(), m_model->journalSubscriptions().state()},
                                    true, QTimeZone("Asia/Shanghai"), m_clock.now());
    EXPECT_EQ(view.eyebrow, QStringLiteral("课题 1"));
    EXPECT_TRUE(view.failures.expanded);
    ASSERT_EQ(view.reports.size(), 3U);
    EXPECT_EQ(view.reports[0].title, QStringLiteral("日报 5"));
    // Report 4's run still runs; report 5 has no delivery.
    EXPECT_EQ(view.reports[0].badge, QStringLiteral("已生成"));
    EXPECT_EQ(view.reports[1].badge, QStringLiteral("推送中"));
    EXPECT_EQ(view.run.progressTotal, 1);
}

} // namespace
} // namespace vellicor::test

TEST_F(ViewsPageFactoryTest, ThePaperDatabaseFollowsTheStateAndChangesItsFilterAndPaging) {
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        // Starts the limit at 900, away from the 300 that is expected after the filter changes, so
        // that the reset can be seen.
        state.paperLimit = 900;
        std::vector<PaperRecord> papers;
        for (std::int64_t id = 1; id <= 3; ++id) {
            PaperRecord paper;
            paper.id = id;
            paper.workflowID = "wf-1";
            paper.citation.title = "Paper " + std::to_string(id);
            papers.push_back(paper);
        }
        state.paperBrowserPapers = std::move(papers);
    });
    route(SidebarSection::database);
    auto* page = m_view->findChild<PapersPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->table()->model()->rowCount(), 3);

    // The tab is found by the name of its filter and not by its caption, so a change of wording
    // doesn't break the lookup.
    auto* failed = page->findChild<WorkspaceTabs*>(QStringLiteral("paperFilters"))
                       ->choiceButton(QStringLiteral("analysisFailed"));
    ASSERT_NE(failed, nullptr);
    failed->click();
    EXPECT_EQ(m_model->pipelineStore().state().paperFilter, PaperPoolFilter::analysisFailed);
    // A new filter starts its paging over: the limit falls from 900 to 300 together with the
    // change of filter.
    EXPECT_EQ(m_model->pipelineStore().state().paperLimit, 300);
    // A newer reload overtakes the page's one, which then publishes nothing.
    awaitTask(m_model->paperBrowser().reloadPaperBrowser());
    drainEvents();

    // Selecting a paper goes to the state.
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        // The list is filled again after the reload, so that the table holds exactly one known row
        // to click.
        PaperRecord paper;
        paper.id = 8;
        paper.workflowID = "wf-1";
        paper.citation.title = "Paper 8";
        state.paperBrowserPapers = {paper};
    });
    drainEvents();
    auto* table = page->table();
    ASSERT_EQ(table->model()->rowCount(), 1);
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the table. The centre of the cell in row 0, column 2 is hit.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(0, 2)).center());
    // Read before the events are run: the selection reaches the store within the click itself.
    EXPECT_EQ(m_model->pipelineStore().state().selectedPaperID, 8);
    drainEvents();
}

} // namespace
} // namespace vellicor::test
