#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryOperations.h"
#include "Views/History/HistoryPresenter.h"

#include "Platform/EnumText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AwaitTask.h"

#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

QString historyPageEnumText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Writes down every call as one line.
class RecordingHistoryOperations final : public HistoryOperations {
public:
    QStringList calls;

    void loadReportHistory(bool more) override {
        calls << (more ? QStringLiteral("load more") : QStringLiteral("load"));
    }
    void selectTab(ReportHistoryTab tab) override {
        calls << QStringLiteral("tab ") + historyPageEnumText(enumText(tab));
    }
    void selectFilter(ReportDeliveryFilter filter) override {
        calls << QStringLiteral("filter ") + historyPageEnumText(enumText(filter));
    }
    void selectReport(std::int64_t reportID) override { calls << QStringLiteral("select %1").arg(reportID); }
    void openReportPDF(const QString& path) override { calls << QStringLiteral("pdf ") + path; }
    void openWebLink(const QUrl& url) override { calls << QStringLiteral("link ") + url.toString(); }

    std::string text() const { return calls.join(QLatin1Char('|')).toStdString(); }
};

HistoryPageSnapshot historyPageSnapshot(std::int64_t loaded, std::int64_t total) {
    HistoryPageSnapshot snapshot;
    snapshot.selectedWorkflowID = "wf-1";
    snapshot.loadedReportCount = loaded;
    snapshot.totalReports = total;
    for (std::int64_t id = loaded; id >= 1; --id) {
        snapshot.filteredReports.push_back({id, "日报 " + std::to_string(id),
                                            dateFromMilliseconds(id * 86'400'000LL),
                                            ReportDeliveryState::generated});
    }
    return snapshot;
}

class HistoryPageTest : public ::testing::Test {
protected:
    HistoryPageTest() { m_page.resize(1100, 760); }

    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_page.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    RecordingHistoryOperations m_operations;
    HistoryPage m_page{m_operations};
};

} // namespace

TEST_F(HistoryPageTest, ShowingLoadsOnceAndAWorkflowChangeLoadsAgain) {
    m_page.apply(HistoryPresenter::present(historyPageSnapshot(0, 0)));
    m_page.setWorkflowKey(std::string("wf-1"));
    EXPECT_EQ(m_operations.text(), "");
    m_page.show();
    test::drainEvents();
    EXPECT_EQ(m_operations.text(), "load");
    // State updates of the same workflow do not load again.
    m_page.setWorkflowKey(std::string("wf-1"));
    m_page.apply(HistoryPresenter::present(historyPageSnapshot(2, 2)));
    EXPECT_EQ(m_operations.text(), "load");
    m_page.setWorkflowKey(std::string("wf-2"));
    EXPECT_EQ(m_operations.text(), "load|load");
    // Hidden, a change waits for the next showing, which loads once.
    m_page.hide();
    m_page.setWorkflowKey(std::string("wf-3"));
    EXPECT_EQ(m_operations.text(), "load|load");
    m_page.show();
    test::drainEvents();
    EXPECT_EQ(m_operations.text(), "load|load|load");
}

TEST_F(HistoryPageTest, PagingShowsRowsAndTheLoadButtonUntilAllAreLoaded) {
    m_page.show();
    auto snapshot = historyPageSnapshot(100, 250);
    m_page.apply(HistoryPresenter::present(snapshot));
    auto* more = child<WorkspaceButton>(QStringLiteral("loadMoreReports"));
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("reportListFooter"))->text(),
              QStringLiteral("已加载 100 / 250 份"));
    EXPECT_EQ(child(QStringLiteral("reportRow:100"))->objectName(), QStringLiteral("reportRow:100"));
    m_operations.calls.clear();
    more->click();
    EXPECT_EQ(m_operations.text(), "load more");

    snapshot.isLoadingHistory = true;
    m_page.apply(HistoryPresenter::present(snapshot));
    EXPECT_FALSE(more->isEnabled());
    EXPECT_EQ(more->text(), QStringLiteral("加载中…"));

    m_page.apply(HistoryPresenter::present(historyPageSnapshot(250, 250)));
    EXPECT_FALSE(more->isVisible());
    EXPECT_NE(m_page.findChild<QAbstractButton*>(QStringLiteral("reportRow:250")), nullptr);
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("filteredCount"))->text(), QStringLiteral("250 份"));
}

TEST_F(HistoryPageTest, RowsFilterAndTabsSendTheUsersChoice) {
    m_page.show();
    auto snapshot = historyPageSnapshot(3, 3);
    m_page.apply(HistoryPresenter::present(snapshot));
    test::drainEvents();
    m_operations.calls.clear();
    child(QStringLiteral("reportRow:2"))->click();
    auto* filter = child<QComboBox>(QStringLiteral("reportFilter"));
    ASSERT_EQ(filter->count(), 3);
    EXPECT_EQ(filter->currentText(), QStringLiteral("全部"));
    filter->activated(1);
    child(QStringLiteral("tab:运行记录"))->click();
    EXPECT_EQ(m_operations.text(), "select 2|filter 已推送|tab 运行记录");

    // Applying a state never echoes back.
    m_operations.calls.clear();
    snapshot.reportFilter = ReportDeliveryFilter::incomplete;
    snapshot.historyTab = ReportHistoryTab::runs;
    m_page.apply(HistoryPresenter::present(snapshot));
    EXPECT_EQ(filter->currentText(), QStringLiteral("待完成"));
    EXPECT_EQ(m_operations.text(), "");
    EXPECT_TRUE(child<QWidget>(QStringLiteral("runsEmpty"))->isVisible());
}

TEST_F(HistoryPageTest, WithoutAReportTheReaderIsEmptyAndNoWebViewIsMade) {
    m_page.show();
    m_page.apply(HistoryPresenter::present(historyPageSnapshot(0, 0)));
    EXPECT_TRUE(child<WorkspaceEmptyState>(QStringLiteral("reportListEmpty"))->isVisible());
    EXPECT_TRUE(child<WorkspaceEmptyState>(QStringLiteral("readerEmpty"))->isVisible());
    EXPECT_EQ(m_page.findChild<WorkspaceDisclosure*>(QStringLiteral("deliveryDisclosure"))->isVisible(),
              false);
    EXPECT_EQ(m_page.reader(), nullptr);
}

TEST_F(HistoryPageTest, RunPanelsKeepWhatTheUserOpenedAcrossUpdates) {
    m_page.show();
    auto snapshot = historyPageSnapshot(0, 0);
    snapshot.historyTab = ReportHistoryTab::runs;
    RunRecord run;
    run.id = 4;
    run.kind = RunKind::digest;
    run.status = RunStatus::running;
    snapshot.recentRuns = {run};
    m_page.apply(HistoryPresenter::present(snapshot));
    auto* panel = child<QWidget>(QStringLiteral("runPanel:4"));
    auto* disclosure = panel->findChild<WorkspaceDisclosure*>(QStringLiteral("runDisclosure"));
    ASSERT_NE(disclosure, nullptr);
    disclosure->header()->click();
    EXPECT_TRUE(disclosure->isExpanded());

    snapshot.recentRuns[0].status = RunStatus::succeeded;
    m_page.apply(HistoryPresenter::present(snapshot));
    test::drainEvents();
    auto* redrawn = child<QWidget>(QStringLiteral("runPanel:4"))
                        ->findChild<WorkspaceDisclosure*>(QStringLiteral("runDisclosure"));
    ASSERT_NE(redrawn, nullptr);
    EXPECT_TRUE(redrawn->isExpanded());
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("runsCount"))->text(), QStringLiteral("1 次"));
}
