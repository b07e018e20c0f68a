/*
 * Fills in pipeline states for the history page and builds the page around them. One state has a
 * list of reports with one opened, one has runs with the paper jobs of a digest, and one is empty
 * and serves as the start of the other two. historyScene() presents the chosen state in a fixed
 * time zone and can click a run open. If the page has a report reader, it then shows the frame and
 * runs an event loop until the web content has loaded or a time limit passes, so building such a
 * scene blocks its caller.
 */
#include "SceneModel.h"
#include "ScreenshotScene.h"

#include "State/AppModel.h"

#include "Domain/BuiltReportEntry.h"
#include "Domain/DigestSummary.h"
#include "Domain/OutputConfig.h"
#include "Platform/Json.h"
#include "Reports/ReportHTMLPage.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceTheme.h"
#include "State/PipelineStoreState.h"
#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryPresenter.h"
#include "Views/History/ReportReaderCard.h"

#include "SampleReports.h"

#include <chrono>
#include <string>

#include <QAbstractButton>
#include <QEventLoop>
#include <QPalette>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

using namespace std::chrono_literals;

// 2026-12-17 09:30 in Shanghai.
Date historySceneNow() {
    return dateFromMilliseconds(1'797'471'000'000);
}

PipelineStoreState historySceneEmpty() {
    return {};
}

// Sets only what identifies a delivery and its outcome. Times, detail and error text keep their
// defaults until the caller fills them in.
DeliveryRecord historySceneDelivery(std::int64_t id, std::int64_t reportID, OutputKind kind,
                                    DeliveryStatus status) {
    DeliveryRecord delivery;
    delivery.id = id;
    delivery.reportId = reportID;
    delivery.outputKind = kind;
    delivery.status = status;
    return delivery;
}

// Converts the stored entries in their order and renders them with the application's own page
// builder, so the opened report has the same markup as a built one.
std::string historySceneHTML(const DailyReport& report) {
    std::vector<BuiltReportEntry> entries;
    for (const auto& entry : report.entries) {
        entries.push_back(BuiltReportEntry::fromStoredEntry(entry));
    }
    return ReportHTMLPage().buildHTML(report.title, report.workflowName, entries);
}

// Six reports of 246, the second chosen and read: delivered as PDF, its
// Notion delivery failed.
PipelineStoreState historySceneReports() {
    auto fields = historySceneEmpty();
    // Counts down so that the newest report comes first. Report 40 is dated 08:00 on 2026-12-17,
    // and each one after it 24 hours earlier, so report 35 falls on 2026-12-12.
    for (std::int64_t id = 40; id > 34; --id) {
        ReportHeading heading;
        heading.id = id;
        heading.title = "机器学习与材料科学文献日报 · 第 " + std::to_string(id) + " 期";
        heading.createdAt = historySceneNow() - std::chrono::hours(24 * (40 - id)) - 90min;
        fields.recentReports.push_back(std::move(heading));
    }
    // 40, 38 and 35 delivered, 37 failed, 36 never delivered.
    for (const std::int64_t id : {40, 38, 35}) {
        // The delivery id is ten times the report id, such as 400 for report 40, which keeps these
        // apart from ids 11 and 12 used for report 39.
        fields.reportDeliveriesByReportID[id] = {
            historySceneDelivery(id * 10, id, OutputKind::pdf, DeliveryStatus::succeeded)};
    }
    fields.reportDeliveriesByReportID[37] = {
        historySceneDelivery(370, 37, OutputKind::pdf, DeliveryStatus::failed)};
    // The total is set apart from the list, so the page can tell that only part of the reports is
    // loaded.
    fields.dashboardMetrics.totalReports = 246;
    fields.selectedReportID = 39;
    auto report = test::sampleReport(6);
    // The sample's own id is replaced, because the opened report, the selected id and the key of
    // its deliveries must all be 39.
    report.id = 39;
    report.pdfPath = "/home/user/Documents/Mosswick/report-39.pdf";
    report.html = historySceneHTML(report);
    fields.openedReport = report;
    auto pdf = historySceneDelivery(12, 39, OutputKind::pdf, DeliveryStatus::succeeded);
    pdf.startedAt = historySceneNow() - 26h;
    pdf.finishedAt = pdf.startedAt + 3s;
    pdf.detailJSON =
        R"({"detail":"/home/user/Documents/Mosswick/report-39.pdf","kind":"pdf","status":"succeeded"})";
    auto notion = historySceneDelivery(11, 39, OutputKind::notion, DeliveryStatus::failed);
    notion.startedAt = pdf.startedAt;
    notion.finishedAt = pdf.startedAt + 8s;
    notion.errorMessage = "Notion 返回 401：令牌已失效";
    fields.reportDeliveriesByReportID[39] = {pdf, notion};
    return fields;
}

PipelineStoreState historySceneRuns() {
    auto fields = historySceneEmpty();
    // Chooses the runs tab through the state, so the page opens on it without a click.
    fields.historyTab = ReportHistoryTab::runs;
    RunRecord digest;
    digest.id = 30;
    digest.kind = RunKind::digest;
    digest.status = RunStatus::partial;
    digest.startedAt = historySceneNow() - 90min;
    digest.finishedAt = digest.startedAt + 14min;
    // The summary has to match the jobs made below: 5 succeeded and 1 failed make six, and the 3
    // full-text papers are positions 0 to 2. It is stored through toJSON(), so the text keeps the
    // format the application writes.
    DigestSummary summary;
    summary.succeededPaperCount = 5;
    summary.failedPaperCount = 1;
    summary.fullTextUsedCount = 3;
    digest.statsJSON = toJSON(summary).dump();
    digest.llmContext = RunLLMContext{"deepseek", "deepseek-chat", std::nullopt};
    for (int position = 0; position < 6; ++position) {
        DigestPaperJobRecord job;
        job.id = 300 + position;
        job.runID = 30;
        job.position = position;
        job.status = position == 5 ? DigestPaperJobStatus::failed : DigestPaperJobStatus::succeeded;
        job.finalProvider = "deepseek";
        job.finalModel = "deepseek-chat";
        job.finalAnalysisSource = position < 3 ? AnalysisInputMode::fullTextPDF : AnalysisInputMode::abstract;
        if (position == 5) {
            job.lastError = "模型返回的内容无法解析为分析结果";
        }
        fields.digestJobsByRunID[30].push_back(job);
        // resize() adds default-made attempts, so what this sets is their number: three for the
        // failed job 305 and one for each of the other five.
        fields.llmAttemptsByJobID[job.id].resize(position == 5 ? 3 : 1);
    }
    RunRecord fetch;
    fetch.id = 29;
    fetch.kind = RunKind::fetch;
    fetch.status = RunStatus::succeeded;
    fetch.startedAt = historySceneNow() - 3h;
    fetch.finishedAt = fetch.startedAt + 2min;
    RunRecord running;
    running.id = 31;
    running.kind = RunKind::deliver;
    running.status = RunStatus::running;
    running.startedAt = historySceneNow() - 2min;
    RunRecord failed;
    failed.id = 28;
    failed.kind = RunKind::fetch;
    failed.status = RunStatus::failed;
    failed.startedAt = historySceneNow() - 27h;
    failed.finishedAt = failed.startedAt + 20s;
    failed.errorMessage = "网络连接失败，请检查网络后重试。";
    // Newest first by start time: 09:28, 08:00 and 06:30 on the fixed day, then 06:30 the day
    // before. The running one has no finish time.
    fields.recentRuns = {running, digest, fetch, failed};
    return fields;
}

QWidget* historyScene(PipelineStoreState (*fields)(), bool openFirstRun) {
    // The scene state has no workflow: the page's load on showing reads nothing.
    auto* page = new HistoryPage({sceneModel().reportHistory(), sceneDesktop()});
    auto* frame = detailColumnScene(page);
    // The zone is named outright, so the times shown do not depend on the zone of the machine that
    // draws them.
    page->apply(HistoryPresenter::present(fields(), QTimeZone("Asia/Shanghai")));
    if (openFirstRun) {
        // The digest run open down to its paper jobs.
        if (auto* run = page->findChild<QWidget*>(QStringLiteral("runPanel:30"))) {
            // The outer disclosure is opened before the diagnostics inside the same run panel, so
            // both end up open.
            run->findChild<WorkspaceDisclosure*>(QStringLiteral("runDisclosure"))->header()->click();
            run->findChild<WorkspaceDisclosure*>(QStringLiteral("runDiagnostics"))->header()->click();
        }
    }
    if (auto* reader = page->reader()) {
        // The web page draws on its own time: wait for it, then for a frame.
        frame->resize(1240, 860);
        frame->show();
        QEventLoop loop;
        QObject::connect(reader, &ReportReaderCard::pageLoaded, &loop, &QEventLoop::quit);
        // Ends the wait after 15 seconds if pageLoaded never comes, so a page that fails to load
        // cannot hang the driver. The loop is the receiver of both the signal and the timer, so
        // neither can reach it once it is destroyed.
        QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
        loop.exec();
        // A loaded page may not be painted yet; events run for up to another 600 ms so that it can
        // draw.
        QTimer::singleShot(600, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return frame;
}

} // namespace

// The flag is true for the runs scene alone, since that state is the one that contains run 30.
std::vector<ScreenshotScene> historyScenes() {
    const QSize size(1240, 860);
    return {
        {QStringLiteral("history-reports"), size, [] { return historyScene(historySceneReports, false); }},
        {QStringLiteral("history-runs"), size, [] { return historyScene(historySceneRuns, true); }},
        {QStringLiteral("history-empty"), size, [] { return historyScene(historySceneEmpty, false); }},
    };
}

} // namespace vellicor::screenshots
