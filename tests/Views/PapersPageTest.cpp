#include "Views/Papers/PapersPage.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTabs.h"
#include "Views/Papers/PaperTableModel.h"
#include "Views/Papers/PaperTableWidget.h"
#include "Views/Papers/PapersOperations.h"
#include "Views/Papers/PapersPresenter.h"
#include "Views/Papers/PapersZoteroSheet.h"

#include <memory>
#include <string>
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

using namespace vellicor;

namespace {

// Writes down every call as one line.
class RecordingPapersOperations final : public PapersOperations {
public:
    QStringList calls;

    void choosePaperFilter(PaperPoolFilter filter) override {
        calls << QStringLiteral("filter ") + PapersPresenter::filterTitle(filter);
    }
    void setPaperSearchText(const std::string& text) override {
        calls << QStringLiteral("search ") + QString::fromStdString(text);
    }
    void loadMorePapers() override { calls << QStringLiteral("loadMore"); }
    void reloadPaperBrowser() override { calls << QStringLiteral("reload"); }
    void selectPaper(std::int64_t paperID) override { calls << QStringLiteral("select %1").arg(paperID); }
    void togglePaperBrowserColumn(PaperBrowserColumn column) override {
        calls << QStringLiteral("toggle ") + PapersPresenter::columnTitle(column);
    }
    void retryAnalysis(std::int64_t paperID) override {
        calls << QStringLiteral("retryAnalysis %1").arg(paperID);
    }
    void retryFailedDelivery(std::int64_t paperID) override {
        calls << QStringLiteral("retryDelivery %1").arg(paperID);
    }
    void downloadFromUnpaywall(std::int64_t paperID) override {
        calls << QStringLiteral("download %1").arg(paperID);
    }
    void showReportInHistory(std::int64_t reportID) override {
        calls << QStringLiteral("history %1").arg(reportID);
    }
    void openLocalFile(const QString& path) override { calls << QStringLiteral("openFile ") + path; }
    void openWebAddress(const QUrl& url) override { calls << QStringLiteral("openWeb ") + url.toString(); }
    void savePaperToZotero(std::int64_t paperID) override {
        calls << QStringLiteral("zotero %1").arg(paperID);
    }
    void setZoteroLibrarySyncEnabled(bool enabled) override {
        calls << QStringLiteral("syncEnabled %1").arg(enabled ? 1 : 0);
    }
    void presentZoteroLibraryPicker() override { calls << QStringLiteral("picker"); }
    void runZoteroLibrarySyncNow() override { calls << QStringLiteral("syncNow"); }
    void setZoteroAPIKeyDraft(const std::string& draft) override {
        calls << QStringLiteral("draft ") + QString::fromStdString(draft);
    }
    void updateZoteroCredential() override { calls << QStringLiteral("saveKey"); }
    void clearZoteroCredential() override { calls << QStringLiteral("clearKey"); }

    std::string text() const { return calls.join(QLatin1Char('|')).toStdString(); }
};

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

PapersPageSnapshot pageTestSnapshot(std::vector<PaperRecord> papers) {
    PapersPageSnapshot snapshot;
    snapshot.isBootstrappingApp = false;
    snapshot.timeZone = QTimeZone("Asia/Shanghai");
    if (!papers.empty()) {
        snapshot.selectedPaperID = papers.front().id;
        snapshot.selectedPaper = papers.front();
    }
    snapshot.papers = std::make_shared<const std::vector<PaperRecord>>(std::move(papers));
    return snapshot;
}

class PapersPageTest : public ::testing::Test {
protected:
    PapersPageTest()
        : m_page(std::make_unique<PapersPage>(m_operations)) {
        m_page->resize(1300, 860);
    }

    void show(const PapersPageSnapshot& snapshot) {
        m_snapshot = snapshot;
        m_page->apply(PapersPresenter::present(snapshot));
        m_page->show();
        QApplication::processEvents();
    }

    template <class Widget = QAbstractButton>
    Widget* find(const QString& name) const {
        auto* widget = m_page->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    RecordingPapersOperations m_operations;
    std::unique_ptr<PapersPage> m_page;
    PapersPageSnapshot m_snapshot;
};

} // namespace

TEST_F(PapersPageTest, PagingAppendsRowsAndKeepsThePlace) {
    auto snapshot = pageTestSnapshot(pageTestPapers(300));
    show(snapshot);
    auto* table = m_page->table();
    EXPECT_EQ(table->model()->rowCount(), 300);
    EXPECT_TRUE(find("paperLoadMore")->isVisible());
    EXPECT_EQ(find<WorkspaceLabel>("paperFooter")->text(), QStringLiteral("显示 300 条 · 累计入库 0 篇"));
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    const auto scrolled = table->verticalScrollBar()->value();
    find("paperLoadMore")->click();
    EXPECT_EQ(m_operations.text(), "loadMore");

    // The next page begins with the shown rows: they stay, the view keeps its place.
    auto more = pageTestPapers(600);
    snapshot.papers = std::make_shared<const std::vector<PaperRecord>>(more);
    snapshot.paperLimit = 600;
    show(snapshot);
    EXPECT_EQ(table->model()->rowCount(), 600);
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(find("paperLoadMore")->isVisible());

    // A list no longer full offers no more.
    snapshot.paperLimit = 900;
    show(snapshot);
    EXPECT_FALSE(find("paperLoadMore")->isVisible());
}

TEST_F(PapersPageTest, AClickSelectsThePaperAndTheIconSavesIt) {
    auto snapshot = pageTestSnapshot(pageTestPapers(5));
    snapshot.zoteroSavingPaperIDs = {4};
    show(snapshot);
    auto* table = m_page->table();
    const auto cell = table->visualRect(table->model()->index(2, 3)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(m_operations.text(), "select 3");

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->zoteroButtonRect(1).center());
    // A save under way takes no second press.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->zoteroButtonRect(3).center());
    EXPECT_EQ(m_operations.text(), "select 3|zotero 2");

    snapshot.selectedPaperID = 3;
    show(snapshot);
    const auto& model = table->paperModel();
    EXPECT_TRUE(model.index(2, 0).data(PaperTableModel::selectedRole).toBool());
    EXPECT_FALSE(model.index(0, 0).data(PaperTableModel::selectedRole).toBool());
    EXPECT_TRUE(model.index(3, 0).data(PaperTableModel::zoteroSavingRole).toBool());
}

TEST_F(PapersPageTest, TheColumnMenuTogglesColumnsInTheirOrder) {
    show(pageTestSnapshot(pageTestPapers(2)));
    auto* table = m_page->table();
    QStringList headers;
    for (int section = 0; section < table->model()->columnCount(); ++section) {
        headers << table->model()->headerData(section, Qt::Horizontal).toString();
        EXPECT_GT(table->horizontalHeader()->sectionSize(section), 0);
    }
    EXPECT_EQ(headers.join(QLatin1Char(',')),
              QStringLiteral("文献条目,作者,期刊,ISSN,发表日期,状态,全文/PDF,入池时间,推送时间,最近错误"));
    EXPECT_EQ(table->horizontalHeader()->sectionSize(0), PapersPresenter::entryColumnWidth);

    std::unique_ptr<QMenu> menu(m_page->makeColumnMenu(nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 12);
    QStringList checked;
    for (auto* action : actions) {
        if (action->isChecked()) {
            checked << action->text();
        }
    }
    EXPECT_EQ(checked.size(), 9);
    EXPECT_EQ(actions[10]->text(), QStringLiteral("DOI"));
    EXPECT_FALSE(actions[10]->isChecked());
    actions[10]->trigger();
    EXPECT_EQ(m_operations.text(), "toggle DOI");

    auto snapshot = m_snapshot;
    snapshot.visibleColumns = {PaperBrowserColumn::title, PaperBrowserColumn::pushedAt,
                               PaperBrowserColumn::doi};
    show(snapshot);
    EXPECT_EQ(table->model()->columnCount(), 3);
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("DOI"));
    EXPECT_EQ(table->horizontalHeader()->sectionSize(2), 190);
}

TEST_F(PapersPageTest, FiltersSearchAndTheEmptyList) {
    auto snapshot = pageTestSnapshot({});
    snapshot.paperFilter = PaperPoolFilter::analyzing;
    show(snapshot);
    EXPECT_TRUE(find<WorkspaceEmptyState>("paperEmptyState")->isVisible());
    EXPECT_FALSE(m_page->table()->isVisible());

    auto* tabs = find<WorkspaceTabs>("paperFilters");
    EXPECT_EQ(tabs->selection(), QStringLiteral("analyzing"));
    tabs->choiceButton(QStringLiteral("analysisFailed"))->click();
    auto* search = find<QLineEdit>("paperSearch");
    QTest::keyClicks(search, QStringLiteral("ab"));
    QTest::keyClick(search, Qt::Key_Return);
    find("paperSearchClear")->click();
    EXPECT_EQ(m_operations.text(), "filter 分析失败|search a|search ab|reload|search |reload");
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(PapersPageTest, DetailRetryDownloadAndLinks) {
    auto papers = pageTestPapers(2);
    papers[0].state = PaperState::analysisFailed;
    papers[0].citation.url = "https://doi.org/10.1/a";
    papers[0].fullTextStatus = FullTextStatus::noOAPDF;
    auto snapshot = pageTestSnapshot(papers);
    DailyReport report;
    report.id = 77;
    report.title = "日报";
    report.pdfPath = "/r/77.pdf";
    snapshot.selectedPaperReports = {report};
    show(snapshot);
    find("paperRetry")->click();
    find("paperQuickCardButton")->click();
    find("paperOpenLink")->click();
    find("paperReportHistory")->click();
    find("paperReportPDF")->click();
    EXPECT_EQ(m_operations.text(),
              "retryAnalysis 1|download 1|openWeb https://doi.org/10.1/a|history 77|openFile /r/77.pdf");

    // While a run goes on the retry waits; while the download runs the card spins.
    snapshot.isPipelineBusy = true;
    snapshot.retryingFullTextPaperIDs = {1};
    show(snapshot);
    EXPECT_FALSE(find("paperRetry")->isEnabled());
    EXPECT_FALSE(find("paperQuickCardButton")->isEnabled());
    EXPECT_NE(find<WorkspaceSpinner>("paperQuickCardSpinner"), nullptr);

    papers[0].state = PaperState::deliveryFailed;
    papers[0].cachedPDFPath = "/cache/1.pdf";
    snapshot = pageTestSnapshot(papers);
    show(snapshot);
    m_operations.calls.clear();
    find("paperRetry")->click();
    find("paperQuickCardButton")->click();
    EXPECT_EQ(m_operations.text(), "retryDelivery 1|openFile /cache/1.pdf");
    EXPECT_EQ(m_page->findChild<WorkspaceSpinner*>(QStringLiteral("paperQuickCardSpinner")), nullptr);
}

TEST_F(PapersPageTest, TheZoteroSheetAsksForEverythingAndCloses) {
    auto snapshot = pageTestSnapshot(pageTestPapers(1));
    snapshot.zoteroSyncEnabled = true;
    ZoteroLibraryTarget target;
    target.name = "My Library";
    target.canEditFiles = false;
    snapshot.selectedZoteroLibraryTarget = target;
    snapshot.isZoteroAPIKeyConfigured = true;
    show(snapshot);
    find("openZoteroSheet")->click();
    QApplication::processEvents();
    auto* sheet = m_page->zoteroSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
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
    qobject_cast<QAbstractButton*>(child("zoteroSyncNow"))->click();
    qobject_cast<QAbstractButton*>(child("zoteroPicker"))->click();
    qobject_cast<QAbstractButton*>(child("zoteroClearKey"))->click();
    EXPECT_EQ(m_operations.text(), "syncEnabled 0|syncNow|picker|clearKey");

    snapshot.isSyncingZoteroLibrary = true;
    snapshot.inlineZoteroStatus = InlineStatusMessage{QStringLiteral("Zotero 收藏失败"), {}, {}, true};
    show(snapshot);
    EXPECT_FALSE(child("zoteroSyncNow")->isEnabled());
    EXPECT_TRUE(child("zoteroSyncingMark")->isVisible());
    EXPECT_FALSE(child("zoteroHint")->isVisible());

    QTest::keyClick(sheet, Qt::Key_Escape);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_page->zoteroSheet(), nullptr);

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
    papers[0].citation.authors = std::string("broken \xff\xfe utf-8");
    papers[0].lastError = std::string(100'000, 'e');
    papers[0].trackingRecommendation = std::string(50'000, 'r');
    auto snapshot = pageTestSnapshot(papers);
    snapshot.visibleColumns = paperBrowserColumnAllCases();
    show(snapshot);
    const auto picture = m_page->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(m_page->table()->model()->rowCount(), 2);
}
