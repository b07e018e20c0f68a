/*
 * Checks how stored papers, reports, deliveries and Zotero settings become the texts and flags the
 * papers page shows, with no widget or model involved. A test fills a PapersTestState and either
 * presents the whole view or passes inputs() and a paper to one presenter function, then compares
 * the result field by field. Cases that differ in a few inputs sit in tables whose rows hold the
 * inputs first and the expected results after them. The displayed wording is compared in full, so
 * a changed label has to change here too.
 */
#include "Views/Papers/PapersPresenter.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"

#include "PapersTestState.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vellicor;
using vellicor::test::PapersTestState;

namespace {

// Holds a title, an ISSN and a web address, and no authors, journal or dates. Tests count on those
// gaps: the entry summary starts out empty, and the detail shows 未知 for journal and authors. A
// field filled in here would change their results.
PaperRecord presenterTestPaper(std::int64_t id) {
    PaperRecord paper;
    paper.id = id;
    paper.workflowID = "w1";
    paper.citation.title = "Cortical maps";
    paper.issn = "1234-5678";
    paper.citation.url = "https://doi.org/10.1/x";
    return paper;
}

PapersTestState presenterTestState(std::vector<PaperRecord> papers) {
    PapersTestState state;
    state.list(std::move(papers));
    return state;
}

// Gives each paper its own id, from 1 up to the count; otherwise they are all alike.
std::vector<PaperRecord> presenterTestPapers(std::size_t count) {
    std::vector<PaperRecord> papers;
    for (std::size_t index = 0; index < count; ++index) {
        papers.push_back(presenterTestPaper(static_cast<std::int64_t>(index) + 1));
    }
    return papers;
}

// The labels of the rows, pairs as "label=value", buttons as "[label]".
std::vector<QString> presenterTestRows(const std::vector<PapersDetailRowView>& rows) {
    std::vector<QString> out;
    for (const auto& row : rows) {
        switch (row.kind) {
        case PapersDetailRowView::Kind::pair:
            out.push_back(row.label + QLatin1Char('=') + row.value);
            break;
        case PapersDetailRowView::Kind::block:
            // The braces keep a block apart from a pair with the same label, so a test also
            // notices when a row changes its kind: "{最近错误}x" is not "最近错误=x".
            out.push_back(QStringLiteral("{") + row.label + QStringLiteral("}") + row.value);
            break;
        case PapersDetailRowView::Kind::openButton:
            // Carries the label alone, so these checks show that a button is there, not which
            // address it opens.
            out.push_back(QStringLiteral("[") + row.label + QStringLiteral("]"));
            break;
        }
    }
    return out;
}

// Compares whole rows, so "页码=12" is not found in a row that reads "页码=12-12".
bool presenterTestHas(const std::vector<QString>& rows, const QString& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

TEST(PapersPresenterTest, CountersFooterAndPagingFollowTheStore) {
    struct Row {
        std::size_t listed;
        std::int64_t limit;
        bool loadMore;
    };
    // More rows are offered when the list fills its limit: 300 of 300 does, 299 of 300 does not.
    // The third row has the same 300 papers under a limit of 600, so a fixed page size can't be
    // what decides.
    constexpr std::array rows{Row{300, 300, true}, Row{299, 300, false}, Row{300, 600, false},
                              Row{0, 300, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.listed);
        auto state = presenterTestState(presenterTestPapers(row.listed));
        state.pipeline.paperLimit = row.limit;
        auto& stats = state.pipeline.paperBrowserStats;
        // Set apart from the number of listed rows, so the footer shows which number comes from
        // where: the first is the rows on show, the second this total.
        stats.totalCount = 1234;
        stats.cachedPDFCount = 7;
        stats.checkedUnpaywallCount = 20;
        stats.analysisFailedCount = 2;
        stats.deliveryFailedCount = 1;
        const auto view = state.present();
        EXPECT_EQ(view.showsLoadMore, row.loadMore);
        EXPECT_EQ(view.footer, QStringLiteral("显示 %1 条 · 累计入库 1234 篇").arg(row.listed));
        EXPECT_EQ(view.cachedPDFCounter, QStringLiteral("7 篇已获取 PDF"));
        EXPECT_EQ(view.checkedCounter, QStringLiteral("已检查全文 20 篇"));
        EXPECT_EQ(view.failureCounter, QStringLiteral("分析失败 2 · 等待补发 1"));
        EXPECT_EQ(view.emptyState.has_value(), row.listed == 0);
        // The table holds the state's own list, not a copy of its rows.
        EXPECT_EQ(view.table.papers, state.pipeline.paperBrowserPapers.shared());
    }
    // The tabs come with an empty list as well, and their order is part of what is checked.
    const auto view = presenterTestState({}).present();
    QStringList titles;
    for (const auto& tab : view.filters) {
        titles << tab.title;
    }
    EXPECT_EQ(titles.join(QLatin1Char(',')),
              QStringLiteral("全部,未推送,最近新增,需处理,待分析,分析中,分析失败,投递失败,已推送"));
}

TEST(PapersPresenterTest, TheEmptyListExplainsItselfByFilterAndSearch) {
    struct Row {
        PaperPoolFilter filter;
        const char* search;
        const char* title;
        bool hint;
    };
    // With no search text these three filters say plainly that there are no papers. The "  \n" row
    // shows that blank text counts as no search. Showing everything, or searching for "cortex",
    // brings the other title along with a description.
    constexpr std::array rows{
        Row{PaperPoolFilter::analyzing, "", "暂无论文", false},
        Row{PaperPoolFilter::analysisFailed, "  \n", "暂无论文", false},
        Row{PaperPoolFilter::deliveryFailed, "", "暂无论文", false},
        Row{PaperPoolFilter::all, "", "当前筛选下暂无文献", true},
        Row{PaperPoolFilter::analyzing, "cortex", "当前筛选下暂无文献", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const auto empty = PapersPresenter::emptyState(row.filter, row.search);
        EXPECT_EQ(empty.title, QString::fromUtf8(row.title));
        EXPECT_EQ(empty.description.has_value(), row.hint);
    }
}

TEST(PapersPresenterTest, TableCellsAndTheEntrySummary) {
    auto paper = presenterTestPaper(1);
    // Title, ISSN and address are set on this paper, yet none of them belongs in the summary.
    EXPECT_EQ(PapersPresenter::entrySummary(paper), QString());
    paper.publicationYear = 2024;
    EXPECT_EQ(PapersPresenter::entrySummary(paper), QStringLiteral("2024"));
    paper.citation.authors = "  Ada Li ";
    paper.citation.journal = "\n";
    paper.citation.publicationDate = "2024-05-01";
    // The authors are trimmed, the journal of a lone line break is dropped together with its
    // separator, and the full date takes the place of the year 2024 that stood there before.
    EXPECT_EQ(PapersPresenter::entrySummary(paper), QStringLiteral("Ada Li · 2024-05-01"));

    // A fixed zone keeps the date cells from depending on the machine that runs the test.
    const QTimeZone zone("Asia/Shanghai");
    paper.state = PaperState::queued;
    EXPECT_EQ(PapersPresenter::cellText(PaperBrowserColumn::state, paper, zone), QStringLiteral("待推送"));
    paper.fullTextStatus = FullTextStatus::cached;
    paper.fullTextPageCount = 12;
    EXPECT_EQ(PapersPresenter::cellText(PaperBrowserColumn::fullTextStatus, paper, zone),
              QStringLiteral("已缓存 (12 页)"));
    // Without a page count the text changes as a whole; it doesn't keep empty brackets.
    paper.fullTextPageCount.reset();
    EXPECT_EQ(PapersPresenter::cellText(PaperBrowserColumn::fullTextStatus, paper, zone),
              QStringLiteral("已缓存 PDF"));
    // A date or an error that was never set leaves the cell empty, with no placeholder.
    EXPECT_EQ(PapersPresenter::cellText(PaperBrowserColumn::pushedAt, paper, zone), QString());
    EXPECT_EQ(PapersPresenter::cellText(PaperBrowserColumn::lastError, paper, zone), QString());
    paper.lastError = "database is locked";
    // The raw error must not reach the table as it stands. The test asks just for a different
    // text, so the wording can change freely.
    EXPECT_NE(PapersPresenter::cellText(PaperBrowserColumn::lastError, paper, zone),
              QStringLiteral("database is locked"));
    paper.firstSeenAt = dateFromMilliseconds(1'797'471'000'000);
    EXPECT_FALSE(PapersPresenter::cellText(PaperBrowserColumn::firstSeenAt, paper, zone).isEmpty());
    // Outside text that is not UTF-8 still gives a cell, never a crash.
    paper.citation.title = std::string("bad \xff\xfe title");
    EXPECT_FALSE(PapersPresenter::cellText(PaperBrowserColumn::title, paper, zone).isEmpty());
}

TEST(PapersPresenterTest, TheQuickCardHasSevenCases) {
    struct Row {
        const char* name;
        FullTextStatus status;
        const char* cachedPath;
        bool busy;
        // An empty kind stands for a paper that gets no card; the loop then skips the button and
        // flags of that row.
        std::optional<PapersQuickCardKind> kind;
        const char* button;
        bool loading;
        bool disabled;
    };
    // A cached path decides first, whatever the status says, while the status "cached" without a
    // path gives no card. Three rows are busy, but just the one that offers a download shows it:
    // an open button and a card without a button stay as they are.
    const std::array rows{
        Row{"path wins over a failure", FullTextStatus::downloadFailed, "/c/a.pdf", true,
            PapersQuickCardKind::ready, "打开缓存 PDF", false, false},
        Row{"unchecked", FullTextStatus::unchecked, "", false, PapersQuickCardKind::unchecked,
            "从 Unpaywall 下载", false, false},
        Row{"no DOI", FullTextStatus::noDOI, "", true, PapersQuickCardKind::noDOI, nullptr, false, false},
        Row{"no OA PDF while busy", FullTextStatus::noOAPDF, "", true, PapersQuickCardKind::noOAPDF,
            "重新检查并获取 PDF", true, true},
        Row{"cached without path", FullTextStatus::cached, "", false, std::nullopt, nullptr, false, false},
        Row{"budget", FullTextStatus::dailyBudgetExceeded, "", false,
            PapersQuickCardKind::dailyBudgetExceeded, "重新从 Unpaywall 下载", false, false},
        Row{"failed", FullTextStatus::downloadFailed, "", false, PapersQuickCardKind::downloadFailed,
            "重新从 Unpaywall 下载", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto paper = presenterTestPaper(3);
        paper.fullTextStatus = row.status;
        // The rows without a file set an empty path here, and the cards they expect show that it
        // counts as none.
        paper.cachedPDFPath = std::string(row.cachedPath);
        const auto card = PapersPresenter::quickCard(paper, row.busy);
        // Has to stop the test on a mismatch, as the kind is dereferenced further down.
        ASSERT_EQ(card.has_value(), row.kind.has_value());
        if (!card) {
            continue;
        }
        EXPECT_EQ(card->kind, *row.kind);
        // A null title in the table means that the card has no button, which differs from a button
        // with an empty title.
        EXPECT_EQ(card->buttonTitle,
                  row.button ? std::optional(QString::fromUtf8(row.button)) : std::nullopt);
        EXPECT_EQ(card->isLoading, row.loading);
        EXPECT_EQ(card->isDisabled, row.disabled);
    }
}

TEST(PapersPresenterTest, DetailRowsShowOnlyWhatThePaperHas) {
    auto paper = presenterTestPaper(5);
    // Set but empty, so the volume must get no row, just like the publication date that is not
    // set.
    paper.volume = "";
    paper.firstPage = "12";
    // Trimmed, this equals the first page, so the pages read "12" and not a range from 12 to 12.
    paper.lastPage = " 12 ";
    paper.fullTextStatus = FullTextStatus::noOAPDF;
    // Parses as an address but is not a web one, so it must not get a button; the landing page
    // below is plain http and does.
    paper.sourcePDFURL = "javascript:alert(1)";
    paper.sourceLandingURL = "http://publisher.example/article";
    paper.lastError = "模型没有给出结果";
    auto state = presenterTestState({paper});
    ZoteroSaveRecord save;
    save.paperID = 5;
    // The record has failed but holds no error text, so the status row appears without an error
    // block of its own. The loop over the rows below checks that.
    save.status = ZoteroSaveStatus::failed;
    state.pipeline.selectedPaperZoteroSaveRecord = save;
    auto detail = PapersPresenter::detail(state.inputs(), paper, state.zone);
    auto rows = presenterTestRows(detail.metadata);
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("期刊=未知")));
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("作者=未知")));
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("页码=12")));
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("Zotero 状态=收藏失败")));
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("[打开原文链接]")));
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("{最近错误}模型没有给出结果")));
    for (const auto& row : rows) {
        EXPECT_FALSE(row.startsWith(QStringLiteral("卷号")) || row.startsWith(QStringLiteral("发表日期")) ||
                     row.startsWith(QStringLiteral("{Zotero 最近错误}")))
            << row.toStdString();
    }
    // Only web addresses get a button.
    const auto pdf = presenterTestRows(detail.pdfSection);
    EXPECT_FALSE(presenterTestHas(pdf, QStringLiteral("[打开 Unpaywall PDF 链接]")));
    EXPECT_TRUE(presenterTestHas(pdf, QStringLiteral("[打开全文落地页]")));
    // Not set, so there is no value at all. Further down the recommendation is set to an empty
    // text, and the detail then holds a value that is empty; the two cases must stay apart.
    EXPECT_FALSE(detail.trackingRecommendation.has_value());

    save.status = ZoteroSaveStatus::success;
    // An error text is shown whenever the record has one, even beside a successful status.
    save.lastError = "connector said no";
    save.savedAt = dateFromMilliseconds(1'797'471'000'000);
    // The state holds a copy of the record, so the changed one has to be stored again before the
    // detail can show it.
    state.pipeline.selectedPaperZoteroSaveRecord = save;
    paper.trackingRecommendation = "";
    // The paper is passed on its own, so its new recommendation counts although the list in the
    // state still holds the earlier copy.
    detail = PapersPresenter::detail(state.inputs(), paper, state.zone);
    rows = presenterTestRows(detail.metadata);
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("Zotero 状态=已收藏")));
    EXPECT_TRUE(presenterTestHas(rows, QStringLiteral("{Zotero 最近错误}connector said no")));
    EXPECT_EQ(detail.trackingRecommendation, QString());
}

TEST(PapersPresenterTest, OnlyHttpAddressesOpen) {
    struct Row {
        const char* text;
        bool opens;
    };
    constexpr std::array rows{Row{"https://example.org/a.pdf", true},
                              Row{"HTTP://example.org", true},
                              Row{"file:///etc/passwd", false},
                              Row{"javascript:alert(1)", false},
                              Row{"ftp://example.org/a", false},
                              Row{"not a url", false},
                              Row{"https://", false},
                              Row{"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(PapersPresenter::webAddress(std::string(row.text)).has_value(), row.opens);
    }
}

TEST(PapersPresenterTest, RetryButtonByStateAndBusyFlags) {
    struct Row {
        PaperState state;
        bool busy;
        bool bootstrapping;
        const char* title;
        bool enabled;
    };
    // A null title means no button, as in the states where nothing has failed. The two failed
    // states each have their own title. Digesting and app start are tried one at a time: each of
    // them alone leaves the button in place but disables it.
    constexpr std::array rows{
        Row{PaperState::queued, false, false, nullptr, false},
        Row{PaperState::analyzing, false, false, nullptr, false},
        Row{PaperState::delivered, false, false, nullptr, false},
        Row{PaperState::analysisFailed, false, false, "重新入队分析", true},
        Row{PaperState::deliveryFailed, true, false, "补发已有报告", false},
        Row{PaperState::deliveryFailed, false, true, "补发已有报告", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.state));
        auto paper = presenterTestPaper(8);
        paper.state = row.state;
        auto state = presenterTestState({paper});
        state.pipeline.isDigesting = row.busy;
        state.startup.isBootstrappingApp = row.bootstrapping;
        const auto retry = PapersPresenter::detail(state.inputs(), paper, state.zone).retry;
        // The table's title and the button must be there together, so the title is not read where
        // it is null.
        ASSERT_EQ(retry.has_value(), row.title != nullptr);
        if (retry) {
            EXPECT_EQ(retry->title, QString::fromUtf8(row.title));
            EXPECT_EQ(retry->enabled, row.enabled);
        }
    }
}

TEST(PapersPresenterTest, RelatedReportsWithDividersAndDeliveries) {
    auto paper = presenterTestPaper(9);
    auto state = presenterTestState({paper});
    // The ids go down while the positions go up, so the checks below show that reports keep the
    // order of the state.
    for (std::int64_t id : {30, 20, 10}) {
        DailyReport report;
        report.id = id;
        report.title = "日报 " + std::to_string(id);
        // Just the first report gets an entry and a PDF. The others show what is left out without
        // them: no caption from an analysis source and no PDF path.
        if (id == 30) {
            ReportEntry entry;
            entry.analysisSource = AnalysisInputMode::fullTextPDF;
            // Spaces alone count as no hook, so the report shows none and not an empty line.
            entry.analysis.shortHook = "  ";
            report.entries = {entry};
            report.pdfPath = "/r/30.pdf";
        }
        state.pipeline.selectedPaperReports.push_back(report);
    }
    DeliveryRecord notion;
    notion.id = 1;
    notion.outputKind = OutputKind::notion;
    notion.status = DeliveryStatus::failed;
    DeliveryRecord printer;
    printer.id = 2;
    printer.outputKind = OutputKind::printer;
    printer.status = DeliveryStatus::running;
    // Filed under the report's id, 30, not under its position in the list.
    state.pipeline.selectedPaperDeliveriesByReportID[30] = {notion, printer};
    const auto reports = PapersPresenter::detail(state.inputs(), paper, state.zone).reports;
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_TRUE(reports[0].showsDivider);
    EXPECT_TRUE(reports[1].showsDivider);
    // A divider stands between reports, so the last of the three has none.
    EXPECT_FALSE(reports[2].showsDivider);
    EXPECT_EQ(reports[0].caption, QStringLiteral("全文分析报告 · 全文 PDF"));
    EXPECT_FALSE(reports[0].shortHook.has_value());
    EXPECT_EQ(reports[0].pdfPath, QStringLiteral("/r/30.pdf"));
    ASSERT_EQ(reports[0].deliveries.size(), 2U);
    // The flag after the text marks a failed delivery; the running one below it leaves the flag
    // off.
    EXPECT_EQ(reports[0].deliveries[0], (PapersDeliveryLineView{QStringLiteral("Notion：失败"), true}));
    EXPECT_EQ(reports[0].deliveries[1], (PapersDeliveryLineView{QStringLiteral("打印机：进行中"), false}));
    EXPECT_FALSE(reports[1].caption.has_value());
    EXPECT_FALSE(reports[1].pdfPath.has_value());

    // Cut to one, the report that had a divider a moment ago is now the last and loses it, so the
    // divider depends on the position and not on the report.
    state.pipeline.selectedPaperReports.resize(1);
    EXPECT_FALSE(PapersPresenter::detail(state.inputs(), paper, state.zone).reports.front().showsDivider);
}

TEST(PapersPresenterTest, ZoteroButtonAndCardStates) {
    EXPECT_EQ(PapersPresenter::zoteroIconState(std::nullopt), PapersZoteroIconState::ready);
    EXPECT_EQ(PapersPresenter::zoteroTooltip(std::nullopt),
              QStringLiteral("收藏到 Zotero 当前选中的文件夹或资料库"));
    // The record goes through its states in turn. A failed save without an error text gets the
    // general tooltip; once it has one, that text is shown in its place.
    ZoteroSaveRecord save;
    save.status = ZoteroSaveStatus::success;
    EXPECT_EQ(PapersPresenter::zoteroIconState(save), PapersZoteroIconState::saved);
    EXPECT_EQ(PapersPresenter::zoteroTooltip(save), QStringLiteral("已收藏到 Zotero"));
    save.status = ZoteroSaveStatus::failed;
    EXPECT_EQ(PapersPresenter::zoteroIconState(save), PapersZoteroIconState::failed);
    EXPECT_EQ(PapersPresenter::zoteroTooltip(save), QStringLiteral("Zotero 收藏失败，点击重试"));
    save.lastError = "Zotero is not running";
    EXPECT_EQ(PapersPresenter::zoteroTooltip(save), QStringLiteral("Zotero is not running"));

    auto state = presenterTestState({});
    EXPECT_EQ(state.present().zoteroInfo.icon, PapersZoteroIconState::ready);
    // The icon of the info card follows the inline status, not a paper's save record: no status is
    // ready, a status is saved, and the same status marked as an error is failed.
    state.inlineZoteroStatus = InlineStatusMessage{QStringLiteral("已收藏"), {}, {}, false};
    EXPECT_EQ(state.present().zoteroInfo.icon, PapersZoteroIconState::saved);
    state.inlineZoteroStatus->isError = true;
    EXPECT_EQ(state.present().zoteroInfo.icon, PapersZoteroIconState::failed);

    struct Row {
        const char* name;
        bool syncEnabled;
        bool hasTarget;
        bool canEditFiles;
        bool syncing;
        bool keyStored;
        const char* draft;
        bool syncNow;
        bool note;
        bool locked;
        bool saveKey;
        bool clearKey;
    };
    // Syncing now needs the switch on, a library chosen and no sync under way; each of the false
    // rows lacks one of these. The key field is locked while a key is stored and the draft is
    // blank, and " \n" counts as blank. Saving needs a draft with text, clearing needs a stored
    // key, so typing "new" over a stored key allows both.
    constexpr std::array rows{
        Row{"switch off", false, true, true, false, false, "", false, false, false, false, false},
        Row{"no library", true, false, true, false, false, "", false, false, false, false, false},
        Row{"metadata only", true, true, false, false, false, "key", true, true, false, true, false},
        Row{"syncing", true, true, true, true, true, " \n", false, false, true, false, true},
        Row{"typing over a stored key", true, true, true, false, true, "new", true, false, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without a library doesn't call syncInto, so without this reset it would keep the
        // target of the row before. The syncing flag, the stored key and the draft are written for
        // every row.
        state.zotero = ZoteroState{};
        state.zotero.zoteroSettings.syncEnabled = row.syncEnabled;
        if (row.hasTarget) {
            ZoteroLibraryTarget target;
            target.name = "My Library";
            target.canEditFiles = row.canEditFiles;
            state.syncInto(target);
        }
        state.pipeline.isSyncingZoteroLibrary = row.syncing;
        state.storeZoteroKey(row.keyStored);
        state.zotero.zoteroAPIKeyDraft = row.draft;
        const auto sync = PapersPresenter::zoteroSync(state.inputs());
        EXPECT_EQ(sync.syncNowEnabled, row.syncNow);
        EXPECT_EQ(sync.showsMetadataOnlyNote, row.note);
        EXPECT_EQ(sync.keyFieldLocked, row.locked);
        EXPECT_EQ(sync.saveKeyEnabled, row.saveKey);
        EXPECT_EQ(sync.clearKeyEnabled, row.clearKey);
        EXPECT_EQ(sync.syncButtonTitle,
                  row.syncing ? QStringLiteral("同步中...") : QStringLiteral("立即同步现有文献"));
        EXPECT_EQ(sync.credentialStatusText,
                  row.keyStored ? QStringLiteral("已存入钥匙串") : QStringLiteral("未配置"));
        // Checked where no library is chosen, as the text otherwise depends on the target.
        if (!row.hasTarget) {
            EXPECT_EQ(sync.targetText, QStringLiteral("未选择同步位置"));
        }
    }
}
