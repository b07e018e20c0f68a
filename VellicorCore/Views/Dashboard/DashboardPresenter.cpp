/*
 * Turns the application state and a given time into the finished texts, flags and bar heights that
 * the dashboard draws. `present` fills the header and the tiles itself, hands the run, schedule,
 * failure and trend sections to one helper each, then adds the report rows and the footer. The
 * small formatters at the top and the public static functions keep numbers, dates and labels
 * uniform across those sections. Nothing is kept between calls, so the same inputs, zone and time
 * lead to the same view.
 */
#include "Views/Dashboard/DashboardPresenter.h"

#include "Domain/FetchSummary.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewLabels.h"
#include "Shell/ViewText.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include <QDateTime>

namespace vellicor {

namespace {

// Without group separators, so 1234 reads "1234"; `groupedInteger` is the counterpart for the
// large totals.
QString plainInteger(std::int64_t value) {
    return QString::number(value);
}

// The instant itself does not change; the zone only decides which calendar day and hour it is
// written as.
QDateTime dashboardLocalTime(Date date, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(date), zone);
}

// The locale's abbreviated date with the shortened time.
QString dashboardDateTime(Date date, const QTimeZone& zone) {
    // `M` and `d` drop leading zeros while `HH` and `mm` keep them: 5 March 2024 at 8:07 becomes
    // "2024年3月5日 08:07".
    return DashboardPresenter::locale().toString(dashboardLocalTime(date, zone),
                                                 QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString twoDigitTime(std::int64_t hour, std::int64_t minute) {
    // Each number is padded with zeros to two places, so hour 8 and minute 5 give "08:05".
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// A paused schedule still gets its time, label and next-run text; only the flag and the badge tell
// it apart from an enabled one.
DashboardScheduleRowView scheduleRow(QString title, bool enabled, std::int64_t hour, std::int64_t minute,
                                     const std::string& label, const std::string& next) {
    DashboardScheduleRowView row;
    row.title = std::move(title);
    row.time = twoDigitTime(hour, minute);
    row.label = viewText(label);
    row.next = QStringLiteral("下次：") + viewText(next);
    row.enabled = enabled;
    row.badge = enabled ? QStringLiteral("已开启") : QStringLiteral("已暂停");
    return row;
}

DashboardTileView tile(QString title, QString value, QString unit, QString detail, QString help) {
    DashboardTileView view;
    // Must come before the moves below, which leave `title`, `value` and `unit` without dependable
    // content.
    view.accessibleName = title + QStringLiteral("，") + value + unit + QStringLiteral("，查看详情");
    view.title = std::move(title);
    view.value = std::move(value);
    view.unit = std::move(unit);
    view.detail = std::move(detail);
    view.help = std::move(help);
    return view;
}

} // namespace

QLocale DashboardPresenter::locale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

// Works on its own copy of the locale and resets the number options there, so that an option to
// omit group separators cannot carry over.
QString DashboardPresenter::groupedInteger(std::int64_t value) {
    QLocale grouped = locale();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    return grouped.toString(static_cast<qlonglong>(value));
}

std::int64_t DashboardPresenter::elapsedMinutes(Date startedAt, Date now) {
    // Both steps round down, so 59 seconds count as 0 minutes and 119 seconds as 1. A negative
    // span, as after the clock was set back, is reported as 0.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - startedAt).count();
    return seconds <= 0 ? 0 : seconds / 60;
}

QString DashboardPresenter::elapsedText(Date startedAt, Date now) {
    return QStringLiteral("已运行 %1 分钟 · 当前工作流").arg(elapsedMinutes(startedAt, now));
}

// With a scale of 40, a count of 20 gives 32 and a count of 1 would give 1.6, which is raised to 4
// so that it still stands out from an empty day's 2. The scale is raised to at least 1 to keep the
// division defined. Heights stay within 64 only if the scale is no smaller than the count.
double DashboardPresenter::barHeight(std::int64_t count, std::int64_t scale) {
    if (count <= 0) {
        return 2.0;
    }
    const double height =
        static_cast<double>(count) / static_cast<double>(std::max<std::int64_t>(scale, 1)) * 64.0;
    return std::max(height, 4.0);
}

QString DashboardPresenter::deliveryStateLabel(ReportDeliveryState state) {
    return viewText(reportDeliveryStateLabel(state));
}

DashboardView DashboardPresenter::present(const DashboardInputs& in, bool failureQueueExpanded,
                                          const QTimeZone& zone, Date now) {
    const auto& pipeline = in.pipeline;
    // May be empty; the eyebrow then keeps its default and the schedule panel turns editing off.
    const auto workflow = in.workflows.selectedWorkflow();
    DashboardView view;
    view.title = QStringLiteral("仪表盘");
    view.date = locale().toString(dashboardLocalTime(now, zone), QStringLiteral("yyyy年M月d日 dddd"));
    if (workflow) {
        view.eyebrow = viewText(workflow->name);
    }

    // One condition blocks both buttons, whichever task is going on, while each caption follows
    // its own flag. During a fetch the report button is therefore disabled but keeps its normal
    // text. It also needs at least one queued paper.
    const bool runsBlocked = pipeline.isPipelineBusy() || in.startup.isBootstrappingApp;
    view.fetchButton = {pipeline.isFetching ? QStringLiteral("抓取中…") : QStringLiteral("抓取新文献"),
                        !runsBlocked};
    view.reportButton = {pipeline.isDigesting ? QStringLiteral("报告生成中…")
                                              : QStringLiteral("生成并推送报告"),
                         !runsBlocked && pipeline.queuedCount != 0};

    const auto& metrics = pipeline.dashboardMetrics;
    // The summary and the end time are checked separately because they fill different parts of the
    // first tile: the value falls back to a dash without a summary, the detail to a fixed text
    // without an end time. `hasFetchEnd` also guards the double dereference below.
    const auto summary = metrics.latestFetchSummary();
    const bool hasFetchEnd = metrics.latestFetch && metrics.latestFetch->finishedAt;
    // The same sum heads the failure queue, so the tile and that box show one number.
    const auto needsAttention = pipeline.analysisFailedCount + pipeline.deliveryFailedCount;
    view.tiles[0] =
        tile(QStringLiteral("最近抓取新增"),
             summary ? plainInteger(summary->insertedCount) : QStringLiteral("—"), QStringLiteral("篇"),
             hasFetchEnd ? dashboardDateTime(*metrics.latestFetch->finishedAt, zone)
                         : QStringLiteral("尚无抓取记录"),
             QStringLiteral("最近一次抓取或主动追踪同步中首次入库的文献。更新与重复命中不计入。"));
    view.tiles[0].paperFilter = PaperPoolFilter::recentFetch;
    view.tiles[1] = tile(QStringLiteral("累计入库"), groupedInteger(metrics.totalPapers),
                         QStringLiteral("篇"), QStringLiteral("当前工作流 · 已去重"),
                         QStringLiteral("当前工作流全部入库文献，不受列表显示条数影响。"));
    view.tiles[1].paperFilter = PaperPoolFilter::all;
    // Clamped at zero: 120 papers with 125 delivered would show 0, not -5.
    view.tiles[2] =
        tile(QStringLiteral("未推送"),
             groupedInteger(std::max<std::int64_t>(metrics.totalPapers - metrics.deliveredPapers, 0)),
             QStringLiteral("篇"), QStringLiteral("其中 %1 篇需处理").arg(needsAttention),
             QStringLiteral("包括待分析、分析中、分析失败和投递失败的文献。"));
    view.tiles[2].paperFilter = PaperPoolFilter::pending;
    view.tiles[3] = tile(QStringLiteral("已推送文献"), groupedInteger(metrics.deliveredPapers),
                         QStringLiteral("篇"), QStringLiteral("按文献去重"),
                         QStringLiteral("已完成当前工作流推送流程的文献，同一篇重复推送不重复计数。"));
    view.tiles[3].paperFilter = PaperPoolFilter::delivered;
    view.tiles[4] = tile(QStringLiteral("已推送报告"), groupedInteger(metrics.deliveredReports),
                         QStringLiteral("份"), QStringLiteral("共生成 %1 份").arg(metrics.totalReports),
                         QStringLiteral("已记录的各输出目标均已成功的报告；部分失败、无投递记录与推送中不计入"
                                        "。重复尝试仅取各目标最新结果。"));
    // This tile sets a flag instead of a paper filter, since it counts reports and not papers.
    view.tiles[4].opensReports = true;

    // The page's date and the elapsed minutes use the same `now`, so they cannot disagree within
    // one view.
    view.run = runPanel(in, now);
    view.schedule = schedulePanel(workflow, pipeline, zone);
    view.failures = failureQueue(in, failureQueueExpanded);
    // Depends on the stored papers alone. The trend and the reports are filled in either way.
    view.showsFirstSteps = metrics.totalPapers == 0;
    view.trend = trend(metrics.additions, zone);
    // The reports come newest first.
    const auto shown = std::min(pipeline.recentReports.size(), shownReportCount);
    for (std::size_t index = 0; index < shown; ++index) {
        const auto& report = pipeline.recentReports[index];
        DashboardReportRowView row;
        row.reportID = report.id;
        row.title = viewText(report.title);
        row.createdAt = dashboardDateTime(report.createdAt, zone);
        row.badge = deliveryStateLabel(pipeline.deliveryState(report));
        // A report without a stored PDF leaves the row's path at its default.
        if (report.pdfPath) {
            row.pdfPath = viewText(*report.pdfPath);
        }
        view.reports.push_back(std::move(row));
    }
    const auto& sources = in.subscriptions.journalSources;
    const auto enabledSources = std::count_if(sources.begin(), sources.end(),
                                              [](const JournalSource& source) { return source.enabled; });
    view.footerLeft =
        QStringLiteral("%1 个启用订阅 · 每份报告最多 %2 篇").arg(enabledSources).arg(in.workflows.batchSize);
    view.footerRight = QStringLiteral("统计范围：当前工作流 · 文献按篇，报告按份");
    return view;
}

// Builds one of two forms: an idle panel about the next report when no listed run is running, else
// a live panel for the first running run in the list.
DashboardRunPanelView DashboardPresenter::runPanel(const DashboardInputs& in, Date now) {
    const auto& pipeline = in.pipeline;
    DashboardRunPanelView panel;
    const auto active = std::find_if(pipeline.recentRuns.begin(), pipeline.recentRuns.end(),
                                     [](const RunRecord& run) { return run.status == RunStatus::running; });
    if (active == pipeline.recentRuns.end()) {
        // The pipeline can be busy even though no run in the list is marked as running, so the
        // badge checks the flags and not the list.
        panel.badge =
            pipeline.isPipelineBusy() ? QStringLiteral("任务运行中") : QStringLiteral("等待下次计划");
        panel.title = QStringLiteral("%1 篇文献，等待下一份报告").arg(pipeline.queuedCount);
        panel.batchLine =
            QStringLiteral("下一份报告最多选入 %1 篇，按当前配置分析并推送。").arg(in.workflows.batchSize);
        // Without a fetch summary the line keeps its default.
        if (const auto summary = pipeline.dashboardMetrics.latestFetchSummary()) {
            panel.latestFetchLine = QStringLiteral("最近抓取：新增 %1 篇 · 更新 %2 篇")
                                        .arg(summary->insertedCount)
                                        .arg(summary->updatedCount);
        }
        panel.footer = QStringLiteral("自动与手动操作共用现有工作流");
        return panel;
    }
    const auto label = viewLabel(active->kind);
    panel.badge = label;
    panel.title = QStringLiteral("正在") + label;
    // The raw start goes along with the finished text, so the elapsed line can be worked out again
    // for a later time without presenting everything anew.
    panel.activeRunStartedAt = active->startedAt;
    panel.elapsed = elapsedText(active->startedAt, now);
    // Only the running run's jobs are counted, by their status.
    const auto jobs = pipeline.digestJobsByRunID.find(active->id);
    // A run without jobs, or whose jobs are not known, has no total to measure against, so it gets
    // a spinner in place of a bar.
    if (jobs == pipeline.digestJobsByRunID.end() || jobs->second.empty()) {
        panel.showsSpinner = true;
    } else {
        int finished = 0;
        int succeeded = 0;
        for (const auto& job : jobs->second) {
            // Failed jobs count as finished too, so the bar can reach its end when some papers
            // fail. Of 10 jobs with 6 succeeded and 2 failed, the bar stands at 8 and the text
            // reads "分析完成 8 / 10 篇 · 成功 6 篇".
            finished +=
                job.status == DigestPaperJobStatus::succeeded || job.status == DigestPaperJobStatus::failed;
            succeeded += job.status == DigestPaperJobStatus::succeeded;
        }
        panel.showsProgressBar = true;
        panel.progressValue = finished;
        panel.progressTotal = static_cast<int>(jobs->second.size());
        panel.progressText = QStringLiteral("分析完成 %1 / %2 篇 · 成功 %3 篇")
                                 .arg(finished)
                                 .arg(panel.progressTotal)
                                 .arg(succeeded);
    }
    panel.footer = QStringLiteral("运行数据持续更新");
    return panel;
}

DashboardScheduleView DashboardPresenter::schedulePanel(const std::optional<WorkflowRecord>& workflow,
                                                        const PipelineStoreState& pipeline,
                                                        const QTimeZone& zone) {
    DashboardScheduleView panel;
    panel.editEnabled = workflow.has_value();
    // Without a workflow the rows keep their default, while the footer below is still written.
    if (workflow) {
        const auto& fetch = workflow->fetchSchedule;
        const auto& digest = workflow->digestSchedule;
        panel.rows = std::array<DashboardScheduleRowView, 2>{
            scheduleRow(QStringLiteral("抓取新文献"), fetch.isEnabled, fetch.hour, fetch.minute,
                        fetch.label(), pipeline.nextFetchDescription),
            scheduleRow(QStringLiteral("生成并推送报告"), digest.isEnabled, digest.hour, digest.minute,
                        digest.label(), pipeline.nextDigestDescription)};
    }
    panel.footer = QString::fromUtf8(zone.id()) + QStringLiteral(" · 应用保持运行且电脑唤醒时执行");
    return panel;
}

// The header and breakdown come from the pipeline's counters, the rows from `failedPapers`; the
// number in the header is not derived from the rows. Rows are built even while the list is
// collapsed.
DashboardFailureView DashboardPresenter::failureQueue(const DashboardInputs& in, bool expanded) {
    const auto& pipeline = in.pipeline;
    DashboardFailureView box;
    const auto total = pipeline.analysisFailedCount + pipeline.deliveryFailedCount;
    box.visible = total >= 1;
    box.header = QStringLiteral("%1 篇需要处理").arg(total);
    box.breakdown = QStringLiteral("%1 篇分析失败 · %2 篇等待补发")
                        .arg(pipeline.analysisFailedCount)
                        .arg(pipeline.deliveryFailedCount);
    box.expanded = expanded;
    box.toggleText = box.expanded ? QStringLiteral("收起") : QStringLiteral("查看并处理");
    // The same condition as for the run buttons, so retries and runs are blocked together. Each
    // bulk retry also needs a failure of its own kind.
    box.actionsEnabled = !pipeline.isPipelineBusy() && !in.startup.isBootstrappingApp;
    box.retryAnalysisEnabled = box.actionsEnabled && pipeline.analysisFailedCount != 0;
    box.retryDeliveriesEnabled = box.actionsEnabled && pipeline.deliveryFailedCount != 0;
    for (const auto& paper : pipeline.failedPapers) {
        DashboardFailureRowView row;
        row.paperID = paper.id;
        row.title = viewText(paper.citation.title);
        if (paper.lastError) {
            row.error = UserFacingMessage::error(viewText(*paper.lastError));
        }
        // Only a failed analysis is queued again; a paper in another state is offered a new
        // delivery instead.
        row.retriesAnalysis = paper.state == PaperState::analysisFailed;
        row.buttonText = row.retriesAnalysis ? QStringLiteral("重新入队") : QStringLiteral("补发报告");
        box.rows.push_back(std::move(row));
    }
    return box;
}

DashboardTrendView DashboardPresenter::trend(const std::vector<DashboardDayCount>& additions,
                                             const QTimeZone& zone) {
    DashboardTrendView view;
    std::int64_t total = 0;
    // Starts at 1 so that a week without additions still has a usable scale. The first pass must
    // finish before any bar is drawn up, because each height depends on the largest day: counts of
    // 0, 3 and 12 give a total of 15, a scale of 12 and heights of 2, 16 and 64.
    std::int64_t scale = 1;
    for (const auto& day : additions) {
        total += day.count;
        scale = std::max(scale, day.count);
    }
    view.total = groupedInteger(total);
    for (const auto& day : additions) {
        DashboardTrendColumnView column;
        column.count = plainInteger(day.count);
        column.barHeight = barHeight(day.count, scale);
        // Today is taken to be the last entry, not read from a clock, so `additions` must end with
        // the current day. `back()` is reached only inside the loop, hence never on an empty list.
        column.isToday = day.day == additions.back().day;
        const auto local = dashboardLocalTime(day.day, zone);
        column.dayOfMonth = locale().toString(local, QStringLiteral("d"));
        // Spells out the full date and the count, as the column itself shows only the day of the
        // month.
        column.accessibleName = locale().toString(local, QStringLiteral("yyyy年M月d日")) +
                                QStringLiteral("，新增 ") + plainInteger(day.count) + QStringLiteral(" 篇");
        view.columns.push_back(std::move(column));
    }
    return view;
}

} // namespace vellicor
