/*
 * Checks the text, tones and flags the history page shows, without making a widget. Most tests
 * fill a HistoryTestState, adjust its pipeline fields and read what present returns; one calls the
 * delivery summary directly and the last checks the reader's HTML styling. A view is a value taken
 * at that moment, so a test presents again after changing the state. Times are minute offsets from
 * one fixed instant, and the expected texts give them in Shanghai time.
 */
#include "Views/History/HistoryPresenter.h"
#include "Views/History/ReportReaderCard.h"

#include "Domain/DeliveryOutcome.h"
#include "Domain/DigestSummary.h"
#include "Platform/Json.h"

#include "HistoryTestState.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vellicor;
using vellicor::test::HistoryTestState;

namespace {

// An offset of 5 adds 300'000 ms and is shown as 08:05. The expected texts below depend on this
// base and on that time zone.
Date historyTestAt(int minutes) {
    // 2026-12-17 00:00 UTC, 08:00 in Shanghai.
    return dateFromMilliseconds(1'797'465'600'000LL + minutes * 60'000LL);
}

// Bound to report 7, the ID the reader tests use. The finish time and error stay unset, so a test
// adds them where it wants those lines to show.
DeliveryRecord historyTestDelivery(std::int64_t id, OutputKind kind, DeliveryStatus status) {
    DeliveryRecord delivery;
    delivery.id = id;
    delivery.reportId = 7;
    delivery.outputKind = kind;
    delivery.status = status;
    delivery.startedAt = historyTestAt(5);
    return delivery;
}

// Builds the JSON text a delivery keeps in detailJSON. An absent detail and an empty one are
// separate inputs, and both must lead to the PDF path if there is one.
std::string historyOutcomeJSON(std::optional<std::string> detail, std::optional<std::string> pdfPath) {
    DeliveryOutcome outcome;
    outcome.kind = OutputKind::pdf;
    outcome.status = DeliveryStatus::succeeded;
    outcome.detail = std::move(detail);
    outcome.pdfPath = std::move(pdfPath);
    return toJSON(outcome).dump();
}

} // namespace

TEST(HistoryPresenterTest, ListRowsShowTitleDateStateAndSelection) {
    HistoryTestState state;
    // Matches the second report added below, so exactly one row should be marked as selected.
    state.pipeline.selectedReportID = 2;
    state.pipeline.dashboardMetrics.totalReports = 5;
    const std::array states{ReportDeliveryState::generated, ReportDeliveryState::delivering,
                            ReportDeliveryState::delivered, ReportDeliveryState::partiallyDelivered,
                            ReportDeliveryState::deliveryFailed};
    for (std::size_t index = 0; index < states.size(); ++index) {
        // IDs run from 1 to 5 and times from 08:00 to 08:04, in the order of the states above, so
        // a row index leads straight to its expected label.
        state.listReport(static_cast<std::int64_t>(index + 1), "日报 " + std::to_string(index + 1),
                         historyTestAt(static_cast<int>(index)), states[index]);
    }
    const auto view = state.present();
    struct Row {
        const char* label;
        HistoryTone tone;
        bool selected;
    };
    // Delivered is the one state that gets the accent tone here. A failed delivery stays secondary
    // in the list, whereas a failed delivery row in the reader is red.
    const std::array<Row, 5> expected{{{"已生成", HistoryTone::secondary, false},
                                       {"推送中", HistoryTone::secondary, true},
                                       {"已推送", HistoryTone::accent, false},
                                       {"部分推送", HistoryTone::secondary, false},
                                       {"推送失败", HistoryTone::secondary, false}}};
    // Stops the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(view.rows.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(view.rows[index].stateLabel, QString::fromUtf8(expected[index].label));
        EXPECT_EQ(view.rows[index].stateTone, expected[index].tone);
        EXPECT_EQ(view.rows[index].selected, expected[index].selected);
    }
    EXPECT_EQ(view.rows[0].title, QStringLiteral("日报 1"));
    EXPECT_EQ(view.rows[0].date, QStringLiteral("2026/12/17 08:00"));
    EXPECT_EQ(view.filteredCount, QStringLiteral("5 份"));
    EXPECT_EQ(view.title, QStringLiteral("报告记录"));
    EXPECT_EQ(view.tabs.size(), 2);
    EXPECT_EQ(view.tabs[1].title, QStringLiteral("运行记录"));
    EXPECT_EQ(view.filters.size(), 3);
    EXPECT_EQ(view.selectedFilter, QStringLiteral("全部"));
}

TEST(HistoryPresenterTest, PagingButtonAndFooterFollowTheLoadedCount) {
    struct Case {
        std::int64_t loaded;
        std::int64_t total;
        bool loading;
        bool shows;
        const char* title;
        const char* footer;
    };
    // The button shows while fewer reports are loaded than exist: 100 and 200 of 250 show it, 0 of
    // 0 and 250 of 250 do not. During a load it stays visible with another title, and the footer
    // keeps its count.
    const std::array<Case, 5> cases{{{0, 0, false, false, "加载更早的报告", "已加载 0 / 0 份"},
                                     {100, 250, false, true, "加载更早的报告", "已加载 100 / 250 份"},
                                     {100, 250, true, true, "加载中…", "已加载 100 / 250 份"},
                                     {200, 250, false, true, "加载更早的报告", "已加载 200 / 250 份"},
                                     {250, 250, false, false, "加载更早的报告", "已加载 250 / 250 份"}}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.footer);
        HistoryTestState state;
        state.listReports(row.loaded, row.total);
        state.pipeline.isLoadingHistory = row.loading;
        const auto view = state.present();
        EXPECT_EQ(view.showsLoadMore, row.shows);
        EXPECT_EQ(view.loadMoreTitle, QString::fromUtf8(row.title));
        // Loading disables the button without hiding it, so a second press cannot ask for another
        // page meanwhile. In the rows where it is hidden it still counts as enabled.
        EXPECT_EQ(view.loadMoreEnabled, !row.loading);
        EXPECT_EQ(view.footer, QString::fromUtf8(row.footer));
    }
}

TEST(HistoryPresenterTest, AnEmptyHistoryShowsEmptyListAndReader) {
    // A default state has no reports, runs or choice, so this covers the texts the page shows
    // before anything is loaded.
    const auto view = HistoryTestState().present();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.filteredCount, QStringLiteral("0 份"));
    EXPECT_EQ(view.listEmptyTitle, QStringLiteral("暂无符合条件的报告"));
    EXPECT_FALSE(view.reader.hasReport);
    EXPECT_EQ(view.reader.emptyTitle, QStringLiteral("选择一份报告开始阅读"));
    EXPECT_TRUE(view.runs.empty());
    EXPECT_EQ(view.runsCount, QStringLiteral("0 次"));
    EXPECT_EQ(view.runsEmptyTitle, QStringLiteral("还没有运行记录"));
}

TEST(HistoryPresenterTest, TheListKeepsTheFilteredReportsAndTheReaderExactlyTheChosenOne) {
    // Report 3 delivered, 2 failed, 1 never delivered; newest first.
    HistoryTestState state;
    state.listReport(3, "日报 3", historyTestAt(2), ReportDeliveryState::delivered);
    state.listReport(2, "日报 2", historyTestAt(1), ReportDeliveryState::deliveryFailed);
    state.listReport(1, "日报 1", historyTestAt(0));
    state.pipeline.reportFilter = ReportDeliveryFilter::incomplete;
    state.pipeline.selectedReportID = 3;
    state.pipeline.dashboardMetrics.totalReports = 250;
    auto view = state.present();
    // Reports 2 and 1 pass the incomplete filter, one because its delivery failed and the other
    // because it was not delivered.
    ASSERT_EQ(view.rows.size(), 2U);
    EXPECT_EQ(view.rows[0].id, 2);
    EXPECT_EQ(view.rows[0].stateLabel, QStringLiteral("推送失败"));
    EXPECT_EQ(view.filteredCount, QStringLiteral("2 份"));
    // The footer counts the three loaded reports, not the two that pass the filter; the header
    // count above is the filtered one.
    EXPECT_EQ(view.footer, QStringLiteral("已加载 3 / 250 份"));
    EXPECT_TRUE(view.showsLoadMore);
    // The chosen report stays in the reader though the filter hides it; its
    // heading shows until the read of the whole report arrives.
    ASSERT_TRUE(view.reader.hasReport);
    EXPECT_EQ(view.reader.title, QStringLiteral("日报 3"));
    // No whole report has been read yet, so there is a title but no page.
    EXPECT_TRUE(view.reader.html.empty());
    EXPECT_EQ(view.reader.deliveryTitle, QStringLiteral("推送记录 · 已推送"));
    EXPECT_EQ(view.reader.deliveries.size(), 1U);

    // Once read, the whole report is shown; another report read before is not.
    DailyReport whole;
    whole.id = 2;
    whole.title = "日报 2";
    whole.html = "<html>2</html>";
    // The opened report is 2 while 3 is chosen. Using it without comparing IDs would put one
    // report's page under another's title.
    state.pipeline.openedReport = whole;
    EXPECT_TRUE(state.present().reader.html.empty());
    // Now the ID equals the chosen one, so the same field supplies the page.
    whole.id = 3;
    whole.title = "日报 3";
    whole.html = "<html></html>";
    state.pipeline.openedReport = whole;
    view = state.present();
    ASSERT_TRUE(view.reader.hasReport);
    EXPECT_EQ(view.reader.html, "<html></html>");

    // Nothing chosen, or the chosen one no longer listed: an empty reader.
    state.pipeline.selectedReportID.reset();
    EXPECT_FALSE(state.present().reader.hasReport);
    // No listed report has ID 4. Report 3 is still held as the opened one, and it must not be
    // shown in place of the missing choice.
    state.pipeline.selectedReportID = 4;
    EXPECT_FALSE(state.present().reader.hasReport);
}

TEST(HistoryPresenterTest, ReaderShowsTheReportItsPDFAndDeliveryState) {
    HistoryTestState state;
    DailyReport report;
    report.id = 7;
    report.title = "2026-12-17 文献日报";
    report.html = "<html><head></head><body>x</body></html>";
    // Makes this report the chosen one and keeps it in openedReport, which the test writes through
    // further down.
    state.open(report);
    auto view = state.present();
    EXPECT_TRUE(view.reader.hasReport);
    EXPECT_EQ(view.reader.title, QStringLiteral("2026-12-17 文献日报"));
    EXPECT_FALSE(view.reader.pdfPath);
    // The HTML passes through the presenter unchanged; the stylesheet is added by
    // ReportReaderCard.
    EXPECT_EQ(view.reader.html, report.html);
    EXPECT_EQ(view.reader.deliveryTitle, QStringLiteral("推送记录 · 已生成"));
    EXPECT_EQ(view.reader.deliveriesEmptyText, QStringLiteral("当前选中报告还没有投递记录。"));

    // A path is shown even when the file may be gone; opening decides.
    state.pipeline.openedReport->pdfPath = "/gone/report.pdf";
    view = state.present();
    EXPECT_EQ(view.reader.pdfPath, QStringLiteral("/gone/report.pdf"));
}

TEST(HistoryPresenterTest, DeliveryRowsLabelEveryOutputAndStatus) {
    HistoryTestState state;
    DailyReport report;
    report.id = 7;
    state.open(report);
    // A reference into the map, so the assignments below edit the state itself and must come
    // before present is called.
    auto& deliveries = state.pipeline.reportDeliveriesByReportID[7];
    // The order here is the order of the rows, and the indexes used below refer to it.
    deliveries = {historyTestDelivery(9, OutputKind::notion, DeliveryStatus::succeeded),
                  historyTestDelivery(8, OutputKind::printer, DeliveryStatus::succeeded),
                  historyTestDelivery(7, OutputKind::markdown, DeliveryStatus::succeeded),
                  historyTestDelivery(6, OutputKind::pdf, DeliveryStatus::succeeded),
                  historyTestDelivery(5, OutputKind::markdown, DeliveryStatus::failed),
                  historyTestDelivery(4, OutputKind::pdf, DeliveryStatus::running)};
    // Index 4 is the failed Markdown export, the one delivery given a real error and a finish
    // time.
    deliveries[4].errorMessage = "写入失败：磁盘已满";
    deliveries[4].finishedAt = historyTestAt(6);
    // Present but blank, to show that an error needs visible text before it gets a block.
    deliveries[0].errorMessage = " \n\t ";
    struct Row {
        const char* kind;
        const char* status;
        HistoryTone tone;
    };
    // The success label depends on the output: sent for Notion, queued for the printer, exported
    // for the two file kinds. Failed and running read the same whatever the output, as Markdown
    // and PDF show against their rows above.
    const std::array<Row, 6> expected{{{"Notion", "已推送", HistoryTone::secondary},
                                       {"打印机", "已提交打印队列", HistoryTone::secondary},
                                       {"Markdown", "已导出", HistoryTone::secondary},
                                       {"PDF", "已导出", HistoryTone::secondary},
                                       {"Markdown", "失败", HistoryTone::red},
                                       {"PDF", "进行中", HistoryTone::secondary}}};
    const auto view = state.present();
    ASSERT_EQ(view.reader.deliveries.size(), expected.size());
    EXPECT_FALSE(view.reader.deliveriesEmptyText);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& row = view.reader.deliveries[index];
        EXPECT_EQ(row.kindLabel, QString::fromUtf8(expected[index].kind));
        EXPECT_EQ(row.statusLabel, QString::fromUtf8(expected[index].status));
        EXPECT_EQ(row.statusTone, expected[index].tone);
        // A divider separates neighbours, so the last row has none: at index 5 of 6 the comparison
        // 6 < 6 is false.
        EXPECT_EQ(row.followedByDivider, index + 1 < expected.size());
        EXPECT_EQ(row.started, QStringLiteral("开始：2026/12/17 08:05"));
    }
    EXPECT_EQ(view.reader.deliveries[4].finished, QStringLiteral("结束：2026/12/17 08:06"));
    // This delivery succeeded but has no finish time. The line follows the date and not the
    // status, so it is left out.
    EXPECT_FALSE(view.reader.deliveries[3].finished);
    EXPECT_TRUE(view.reader.deliveries[4].error);
    // Only blanks: no error block.
    EXPECT_FALSE(view.reader.deliveries[0].error);
}

TEST(HistoryPresenterTest, DeliveryResultIsTheDetailElseThePDFPath) {
    struct Case {
        std::optional<std::string> detailJSON;
        std::optional<QString> expected;
    };
    // An absent or blank text gives nothing. A detail wins over the path, and an empty detail
    // gives way to it. With neither there is no result. The last two cases are broken input, a
    // number where text belongs and a cut-off object ending in a byte that is not valid UTF-8;
    // both must yield nullopt without an exception.
    const std::array<Case, 7> cases{{
        {std::nullopt, std::nullopt},
        {std::string("  \n"), std::nullopt},
        {historyOutcomeJSON(std::string("已保存到 /docs/a.pdf"), std::string("/docs/a.pdf")),
         QStringLiteral("已保存到 /docs/a.pdf")},
        {historyOutcomeJSON(std::string(""), std::string("/docs/a.pdf")), QStringLiteral("/docs/a.pdf")},
        {historyOutcomeJSON(std::nullopt, std::nullopt), std::nullopt},
        {std::string(R"({"kind":"pdf","status":"succeeded","detail":4})"), std::nullopt},
        {std::string("{\"kind\":\"pdf\",\"status\":\"succ\xff"), std::nullopt},
    }};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        // Kind and status stay the same throughout, so the JSON is the one thing that can change
        // the result.
        auto delivery = historyTestDelivery(1, OutputKind::pdf, DeliveryStatus::succeeded);
        delivery.detailJSON = cases[index].detailJSON;
        EXPECT_EQ(HistoryPresenter::deliveryHumanSummary(delivery), cases[index].expected);
    }
}

TEST(HistoryPresenterTest, RunRowsShowKindStatusSummaryModelJobsAndError) {
    HistoryTestState state;
    RunRecord fetch;
    fetch.id = 1;
    fetch.kind = RunKind::fetch;
    fetch.status = RunStatus::succeeded;
    fetch.startedAt = historyTestAt(0);
    fetch.finishedAt = historyTestAt(2);
    // Valid JSON, but not a digest summary. A fetch run must not draw analysis lines from it.
    fetch.statsJSON = R"({"fetchedCount":3})";
    RunRecord digest;
    digest.id = 2;
    digest.kind = RunKind::digest;
    // Partial and without a finish time, so the row is expected to have a status but no end line.
    digest.status = RunStatus::partial;
    digest.startedAt = historyTestAt(10);
    DigestSummary summary;
    summary.succeededPaperCount = 11;
    summary.failedPaperCount = 1;
    summary.fullTextUsedCount = 4;
    digest.statsJSON = toJSON(summary).dump();
    digest.llmContext = RunLLMContext{"openai", "gpt-x", std::nullopt};
    digest.errorMessage = "部分论文分析失败";
    // Twelve jobs take the numbering to two digits. Job IDs run from 100 to 111, the positions
    // from 0 to 11, and the last job fails.
    for (int position = 0; position < 12; ++position) {
        DigestPaperJobRecord job;
        job.id = 100 + position;
        job.runID = 2;
        job.position = position;
        job.status = position == 11 ? DigestPaperJobStatus::failed : DigestPaperJobStatus::succeeded;
        state.pipeline.digestJobsByRunID[2].push_back(job);
    }
    // Taken after the loop has filled the list, since the assignments below reach as far as index
    // 11.
    auto& jobs = state.pipeline.digestJobsByRunID[2];
    jobs[0].finalProvider = "openai";
    jobs[0].finalModel = "gpt-x";
    jobs[0].finalAnalysisSource = AnalysisInputMode::fullTextPDF;
    jobs[1].finalProvider = "openai"; // no model: no provider line
    jobs[1].finalAnalysisSource = AnalysisInputMode::abstract;
    jobs[11].lastError = "模型返回了无法解析的内容";
    // Attempts are filed under the job's ID, and 100 is the first job. Three default records are
    // enough, because the row shows how many there are.
    state.pipeline.llmAttemptsByJobID[100].resize(3);
    RunRecord interrupted;
    interrupted.id = 3;
    interrupted.kind = RunKind::trackingImport;
    interrupted.status = RunStatus::interrupted;
    RunRecord running;
    running.id = 4;
    running.kind = RunKind::deliver;
    running.status = RunStatus::running;
    RunRecord failed;
    failed.id = 5;
    // The kind is left at its default, which the expected table below shows as a fetch.
    failed.status = RunStatus::failed;
    // The presenter keeps this order, so the index of a run here is the index of its row.
    state.pipeline.recentRuns = {fetch, digest, interrupted, running, failed};

    const auto view = state.present();
    struct Row {
        const char* kind;
        const char* status;
        HistoryTone tone;
    };
    // Success has the accent tone and failure red. Partial, interrupted and running all stay
    // secondary, so none of them reads as a failure.
    const std::array<Row, 5> expected{{{"抓取", "成功", HistoryTone::accent},
                                       {"摘要", "部分成功", HistoryTone::secondary},
                                       {"主动追踪入库", "已中断", HistoryTone::secondary},
                                       {"投递", "运行中", HistoryTone::secondary},
                                       {"抓取", "失败", HistoryTone::red}}};
    ASSERT_EQ(view.runs.size(), expected.size());
    EXPECT_EQ(view.runsCount, QStringLiteral("5 次"));
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(view.runs[index].kindLabel, QString::fromUtf8(expected[index].kind));
        EXPECT_EQ(view.runs[index].statusLabel, QString::fromUtf8(expected[index].status));
        EXPECT_EQ(view.runs[index].statusTone, expected[index].tone);
    }
    const auto& fetchRow = view.runs[0];
    EXPECT_EQ(fetchRow.started, QStringLiteral("开始：2026/12/17 08:00"));
    EXPECT_EQ(fetchRow.finished, QStringLiteral("结束：2026/12/17 08:02"));
    // The digest lines stay absent for a fetch, even though this run does have stats.
    EXPECT_FALSE(fetchRow.analysisResult);
    EXPECT_FALSE(fetchRow.fullTextRead);
    EXPECT_FALSE(fetchRow.model);
    EXPECT_TRUE(fetchRow.jobs.empty());

    const auto& digestRow = view.runs[1];
    EXPECT_FALSE(digestRow.finished);
    EXPECT_EQ(digestRow.analysisResult, QStringLiteral("成功 11 篇 · 失败 1 篇"));
    // The figure is taken from the stored summary: a single job above is marked as full text, yet
    // the row says 4.
    EXPECT_EQ(digestRow.fullTextRead, QStringLiteral("4 篇"));
    EXPECT_TRUE(digestRow.model);
    EXPECT_TRUE(digestRow.error);
    ASSERT_EQ(digestRow.jobs.size(), 12U);
    // Positions count from zero and the labels from one, so position 0 reads #1 and position 11
    // reads #12.
    EXPECT_EQ(digestRow.jobs[0].number, QStringLiteral("#1"));
    EXPECT_EQ(digestRow.jobs[11].number, QStringLiteral("#12"));
    EXPECT_EQ(digestRow.jobs[0].status, QStringLiteral("成功"));
    EXPECT_EQ(digestRow.jobs[11].status, QStringLiteral("失败"));
    EXPECT_EQ(digestRow.jobs[0].model, QStringLiteral("openai · gpt-x"));
    EXPECT_EQ(digestRow.jobs[0].source, QStringLiteral("分析来源：全文 PDF"));
    EXPECT_EQ(digestRow.jobs[0].requests, QStringLiteral("请求 3 次"));
    EXPECT_FALSE(digestRow.jobs[1].model);
    // The source line does not depend on the model line, which is missing for this job because its
    // model was not set.
    EXPECT_EQ(digestRow.jobs[1].source, QStringLiteral("分析来源：OpenAlex 摘要"));
    // No attempts are filed for job 101, and a missing entry counts as zero instead of dropping
    // the line.
    EXPECT_EQ(digestRow.jobs[1].requests, QStringLiteral("请求 0 次"));
    EXPECT_TRUE(digestRow.jobs[11].error);
    // A job without lastError has no error block; the run's own error is not repeated on its jobs.
    EXPECT_FALSE(digestRow.jobs[0].error);
}

TEST(HistoryPresenterTest, TheReaderStylesheetGoesBeforeEveryHeadEnd) {
    // Styling a bare end tag yields the stylesheet followed by that tag. The constant therefore
    // already contains the tag, and the expected strings below do not add it again.
    const std::string style = ReportReaderCard::styledHTML("</head>");
    // The length includes the 7 characters of the end tag, so the style element takes 425. Any
    // edit to the stylesheet means updating this number.
    EXPECT_EQ(style.size(), 432U);
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test.
    EXPECT_EQ(style.rfind("<style>\n  .page", 0), 0U);
    // The two closing tags have 8 and 7 characters, which gives the 15 cut off here.
    EXPECT_EQ(style.substr(style.size() - 15), "</style></head>");
    struct Case {
        std::string html;
        std::string expected;
    };
    // HTML without the tag is returned as it is. With two end tags the stylesheet goes in twice.
    // The match is exact, so an uppercase tag or one lacking its closing bracket is left alone.
    const std::array<Case, 4> cases{{{"<p>no head</p>", "<p>no head</p>"},
                                     {"a</head>b", "a" + style + "b"},
                                     {"</head></head>", style + style},
                                     {"</HEAD></head", "</HEAD></head"}}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.html);
        EXPECT_EQ(ReportReaderCard::styledHTML(row.html), row.expected);
    }
}
