#include "AppModelTestSupport.h"

#include "Shell/PlaceholderPageFactory.h"
#include "Shell/RootView.h"
#include "Shell/ShellOperations.h"
#include "Shell/WakeNotifier.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Dashboard/DashboardPage.h"
#include "Views/ViewsPageFactory.h"

#include <algorithm>
#include <memory>

#include <QAbstractButton>
#include <QDialog>
#include <QUrl>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Counts the run actions the dashboard starts.
class CountingShellOperations final : public ShellOperations {
public:
    int fetches = 0;
    int digests = 0;
    void runFetchNow() override { ++fetches; }
    void runDigestNow() override { ++digests; }
    void checkForUpdates() override {}
    void syncUpdateSettings() override {}
};

class ViewsPageFactoryTest : public AppModelTest {
protected:
    ViewsPageFactoryTest() {
        m_model = makeModel();
        m_model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
        m_model->workflowStore().update([](WorkflowStoreState& state) {
            WorkflowRecord workflow;
            workflow.id = "wf-1";
            workflow.name = "课题 1";
            state.workflows = {workflow};
            state.selectedWorkflowID = "wf-1";
        });
        m_pages =
            std::make_shared<ViewsPageFactory>(*m_model, m_shell, m_desktop, m_timers, m_clock.function());
        RootViewSeams seams = RootViewSeams::live(*m_model, m_desktop);
        seams.timers = m_timers;
        seams.pages = m_pages;
        m_view = std::make_unique<RootView>(*m_model, std::move(seams));
        m_view->resize(1200, 860);
        m_view->show();
        drainEvents();
    }
    ~ViewsPageFactoryTest() override {
        m_view.reset();
        m_model.reset();
    }

    DashboardPage* dashboard() const { return m_view->findChild<DashboardPage*>(); }
    template <class Widget = QAbstractButton>
    Widget* dashboardChild(const char* name) const {
        auto* page = dashboard();
        EXPECT_NE(page, nullptr);
        auto* widget = page ? page->findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void select(SidebarSection section) {
        m_model->navigation().update([section](NavigationState& state) { state.selectedSection = section; });
        drainEvents();
    }

    std::unique_ptr<AppModel> m_model;
    std::shared_ptr<CountingShellOperations> m_shell = std::make_shared<CountingShellOperations>();
    std::shared_ptr<ViewsPageFactory> m_pages;
    std::unique_ptr<RootView> m_view;
};

TEST_F(ViewsPageFactoryTest, TheDashboardSectionShowsTheDashboardAndFollowsTheState) {
    ASSERT_NE(dashboard(), nullptr);
    auto* report = dashboardChild<WorkspaceButton>("reportButton");
    EXPECT_FALSE(report->isEnabled());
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

    dashboardChild("fetchButton")->click();
    report->click();
    EXPECT_EQ(m_shell->fetches, 1);
    EXPECT_EQ(m_shell->digests, 1);

    // The pages not built yet are still the placeholders.
    select(SidebarSection::database);
    EXPECT_EQ(dashboard(), nullptr);
    const auto labels = m_view->frame().page()->findChildren<WorkspaceLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const WorkspaceLabel* label) {
        return label->text() == PlaceholderPageFactory::notReadyText();
    }));
}

TEST_F(ViewsPageFactoryTest, LinksNavigateAndOpenTheRunPlanAndThePDF) {
    dashboardChild("showRunsButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->pipelineStore().state().historyTab, ReportHistoryTab::runs);
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);

    select(SidebarSection::dashboard);
    dashboardChild("editScheduleButton")->click();
    drainEvents();
    EXPECT_TRUE(m_view->frame().scheduleEditorPresented());
    m_view->frame().setScheduleEditorPresented(false);
    drainEvents();

    m_model->pipelineStore().update([](PipelineStoreState& state) {
        state.dashboardMetrics.totalPapers = 3;
        DailyReport report;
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

    m_model->pipelineStore().update(
        [](PipelineStoreState& state) { state.dashboardMetrics.totalPapers = 0; });
    drainEvents();
    dashboardChild("setUpSubscriptionsButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::journals);
}

TEST_F(ViewsPageFactoryTest, TheFailureQueueStaysOpenAcrossPageSwitches) {
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.analysisFailedCount = 2; });
    drainEvents();
    EXPECT_FALSE(m_pages->failureQueueExpanded());
    dashboardChild("failureToggle")->click();
    drainEvents();
    EXPECT_TRUE(m_pages->failureQueueExpanded());
    EXPECT_TRUE(dashboardChild<QWidget>("retryAnalysisButton")->isVisible());

    select(SidebarSection::history);
    select(SidebarSection::dashboard);
    EXPECT_TRUE(dashboardChild<QWidget>("retryAnalysisButton")->isVisible());
    EXPECT_EQ(dashboardChild<WorkspaceButton>("failureToggle")->text(), QStringLiteral("收起"));
}

} // namespace
} // namespace vellicor::test
