/*
 * Turns the pipeline's state into the finished texts, flags and rows of the history page.
 * `present` fills the tabs, filters, report list and footer itself, then calls `reader` for the
 * chosen report and `runs` for the run list. The free functions above them map states to Chinese
 * labels and tones and turn blank messages into absent values, so the view's optional fields are
 * either missing or carry text worth drawing. The state is taken by const reference and nothing is
 * kept between calls, so calling order does not matter and a new state simply needs a new
 * `present`.
 */
#include "Views/History/HistoryPresenter.h"

#include "Domain/AnalysisInputMode.h"
#include "Domain/DeliveryOutcome.h"
#include "Domain/DeliveryStatus.h"
#include "Domain/OutputConfig.h"
#include "Platform/EnumText.h"
#include "Platform/Json.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewLabels.h"
#include "Shell/ViewText.h"
#include "State/PipelineStoreState.h"

#include <algorithm>
#include <array>

#include <QDateTime>
#include <QLocale>

namespace vellicor {

namespace {

// Blank after trimming white space and line breaks at both ends.
bool historyIsBlank(const std::optional<std::string>& text) {
    // A missing text counts as blank, and testing that first is what makes the dereference valid.
    // Callers rely on it: once this returns false they dereference the optional without another
    // check.
    return !text || viewText(*text).trimmed().isEmpty();
}

QLocale historyLocale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

// The first two fields of a choice get the same enum text. `present` writes `selectedTab` and
// `selectedFilter` through the same `enumText` conversion, so the selected text equals that of one
// of the choices; changing the conversion in one place only would break the match.
template <class E>
QList<WorkspaceChoice> historyChoices(std::initializer_list<E> values) {
    QList<WorkspaceChoice> choices;
    for (const auto value : values) {
        choices.push_back({viewText(enumText(value)), viewText(enumText(value)), true});
    }
    return choices;
}

// The status decides first and the kind matters only after success: a failed printer delivery
// reads "失败", a succeeded one "已提交打印队列".
QString deliveryStatusLabel(DeliveryStatus status, OutputKind kind) {
    switch (status) {
    case DeliveryStatus::running:
        return QStringLiteral("进行中");
    case DeliveryStatus::failed:
        return QStringLiteral("失败");
    case DeliveryStatus::succeeded:
        break;
    }
    switch (kind) {
    case OutputKind::notion:
        return QStringLiteral("已推送");
    case OutputKind::printer:
        return QStringLiteral("已提交打印队列");
    // PDF and Markdown leave the switch together and share the label after it. With no default
    // branch, a compiler that warns about unhandled enumerators can point out a newly added kind.
    case OutputKind::pdf:
    case OutputKind::markdown:
        break;
    }
    return QStringLiteral("已导出");
}

std::pair<QString, HistoryTone> runStatusLabel(RunStatus status) {
    switch (status) {
    case RunStatus::running:
        return {QStringLiteral("运行中"), HistoryTone::secondary};
    case RunStatus::succeeded:
        return {QStringLiteral("成功"), HistoryTone::accent};
    case RunStatus::partial:
        return {QStringLiteral("部分成功"), HistoryTone::secondary};
    case RunStatus::failed:
        return {QStringLiteral("失败"), HistoryTone::red};
    case RunStatus::interrupted:
        return {QStringLiteral("已中断"), HistoryTone::secondary};
    }
    // Reached only by a value outside the listed statuses; it gives an empty label in the
    // secondary tone, the enum's first value.
    return {};
}

QString jobStatusLabel(DigestPaperJobStatus status) {
    switch (status) {
    case DigestPaperJobStatus::queued:
        return QStringLiteral("待执行");
    case DigestPaperJobStatus::running:
        return QStringLiteral("执行中");
    case DigestPaperJobStatus::succeeded:
        return QStringLiteral("成功");
    case DigestPaperJobStatus::failed:
        return QStringLiteral("失败");
    }
    return {};
}

QString analysisSourceLabel(AnalysisInputMode mode) {
    // Two-way choice: every mode other than full-text PDF is labelled as the OpenAlex abstract, so
    // a new mode would need its own branch here.
    return mode == AnalysisInputMode::fullTextPDF ? QStringLiteral("全文 PDF")
                                                  : QStringLiteral("OpenAlex 摘要");
}

std::optional<QString> historyError(const std::optional<std::string>& message) {
    // An absent result means there is no error to draw, so a message of only spaces does not
    // produce an empty error block.
    if (historyIsBlank(message)) {
        return std::nullopt;
    }
    return UserFacingMessage::error(viewText(*message));
}

// The listed report with the chosen id, whatever the filter; none without a
// choice or when it is not listed.
const ReportHeading* historyChosenReport(const PipelineStoreState& pipeline) {
    if (!pipeline.selectedReportID) {
        return nullptr;
    }
    const auto& reports = pipeline.recentReports;
    const auto found = std::find_if(reports.begin(), reports.end(), [&](const ReportHeading& report) {
        return report.id == *pipeline.selectedReportID;
    });
    // The pointer refers into `recentReports` itself and is valid only while that list is left
    // unchanged; use it within the call and do not store it.
    return found == reports.end() ? nullptr : &*found;
}

} // namespace

QString HistoryPresenter::dateTime(Date date, const QTimeZone& zone) {
    // Date and time are both read from the value already converted to the zone, so the day can
    // differ from the UTC day: 16:05 UTC on 8 March 2026 becomes "2026/3/9 00:05" in a UTC+8 zone.
    const auto local = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(date), zone);
    const auto locale = historyLocale();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QStringLiteral("HH:mm"));
}

std::optional<QString> HistoryPresenter::deliveryHumanSummary(const DeliveryRecord& delivery) {
    if (historyIsBlank(delivery.detailJSON)) {
        return std::nullopt;
    }
    const auto outcome = decodeJSON<DeliveryOutcome>(*delivery.detailJSON);
    if (!outcome) {
        return std::nullopt;
    }
    // The detail wins over the path, but one made only of white space counts as missing and falls
    // through to the path.
    if (!historyIsBlank(outcome->detail)) {
        return viewText(*outcome->detail);
    }
    if (!historyIsBlank(outcome->pdfPath)) {
        return viewText(*outcome->pdfPath);
    }
    return std::nullopt;
}

HistoryView HistoryPresenter::present(const PipelineStoreState& pipeline, const QTimeZone& zone) {
    HistoryView view;
    view.title = QStringLiteral("报告记录");
    view.subtitle = QStringLiteral("阅读报告，或查看抓取、分析与推送的运行过程。");
    view.tabs = historyChoices({ReportHistoryTab::reports, ReportHistoryTab::runs});
    view.selectedTab = viewText(enumText(pipeline.historyTab));
    view.showsRuns = pipeline.historyTab == ReportHistoryTab::runs;

    view.filters = historyChoices(
        {ReportDeliveryFilter::all, ReportDeliveryFilter::completed, ReportDeliveryFilter::incomplete});
    view.selectedFilter = viewText(enumText(pipeline.reportFilter));
    // A year of reports is listed by heading and date only.
    const auto filtered = pipeline.filteredReports();
    // Counts what the filter keeps, while the footer below counts all loaded reports; the two
    // differ as soon as the filter hides one.
    view.filteredCount = QStringLiteral("%1 份").arg(filtered.size());
    view.listEmptyTitle = QStringLiteral("暂无符合条件的报告");
    for (const auto* report : filtered) {
        const auto state = pipeline.deliveryState(*report);
        HistoryReportRowView row;
        row.id = report->id;
        row.title = viewText(report->title);
        row.date = dateTime(report->createdAt, zone);
        row.stateLabel = viewText(reportDeliveryStateLabel(state));
        row.stateTone =
            state == ReportDeliveryState::delivered ? HistoryTone::accent : HistoryTone::secondary;
        // An empty choice equals no id, so no row is selected then. When the filter hides the
        // chosen report, no row is selected either, though the reader still shows it.
        row.selected = pipeline.selectedReportID == report->id;
        view.rows.push_back(std::move(row));
    }
    const auto loaded = static_cast<std::int64_t>(pipeline.recentReports.size());
    const auto total = pipeline.dashboardMetrics.totalReports;
    // Compares the unfiltered loaded count with the total, so changing the filter never shows or
    // hides the button. With 30 loaded of 45 it is shown and the footer reads "已加载 30 / 45 份"; at
    // 45 of 45 it is gone.
    view.showsLoadMore = loaded < total;
    view.loadMoreTitle =
        pipeline.isLoadingHistory ? QStringLiteral("加载中…") : QStringLiteral("加载更早的报告");
    // During a load the button is disabled and shows the loading text, but its visibility still
    // depends only on the counts.
    view.loadMoreEnabled = !pipeline.isLoadingHistory;
    view.footer = QStringLiteral("已加载 %1 / %2 份").arg(loaded).arg(total);

    view.reader = reader(pipeline, zone);

    view.runsHeader = QStringLiteral("最近运行");
    view.runsCount = QStringLiteral("%1 次").arg(pipeline.recentRuns.size());
    view.runsEmptyTitle = QStringLiteral("还没有运行记录");
    view.runs = runs(pipeline, zone);
    return view;
}

HistoryReaderView HistoryPresenter::reader(const PipelineStoreState& pipeline, const QTimeZone& zone) {
    HistoryReaderView reader;
    reader.emptyTitle = QStringLiteral("选择一份报告开始阅读");
    const auto* heading = historyChosenReport(pipeline);
    if (!heading) {
        // `hasReport` is still false here, so the page has just the empty title to draw.
        return reader;
    }
    // The whole report once its read arrived; its heading, without a page, until then.
    const auto& opened = pipeline.openedReport;
    // The ids must match because the opened report can belong to an earlier choice; without this
    // check its page would appear under the newly chosen heading.
    const DailyReport* whole = opened && opened->id == heading->id ? &*opened : nullptr;
    reader.hasReport = true;
    reader.title = viewText(whole ? whole->title : heading->title);
    // The heading carries the path too, so the PDF can be offered before the whole report has been
    // read.
    if (const auto& pdfPath = whole ? whole->pdfPath : heading->pdfPath) {
        reader.pdfPath = viewText(*pdfPath);
    }
    if (whole) {
        reader.html = whole->html;
    }
    reader.deliveryTitle =
        QStringLiteral("推送记录 · ") + viewText(reportDeliveryStateLabel(pipeline.deliveryState(*heading)));
    reader.deliveryBoxTitle = QStringLiteral("投递记录");
    const auto found = pipeline.reportDeliveriesByReportID.find(heading->id);
    // A report without an entry and one with an empty list are treated alike. The note is set only
    // on this path, so it never appears together with delivery rows.
    if (found == pipeline.reportDeliveriesByReportID.end() || found->second.empty()) {
        reader.deliveriesEmptyText = QStringLiteral("当前选中报告还没有投递记录。");
        return reader;
    }
    const auto& deliveries = found->second;
    for (const auto& delivery : deliveries) {
        HistoryDeliveryRowView row;
        row.id = delivery.id;
        row.kindLabel = viewLabel(delivery.outputKind);
        row.statusLabel = deliveryStatusLabel(delivery.status, delivery.outputKind);
        row.statusTone =
            delivery.status == DeliveryStatus::failed ? HistoryTone::red : HistoryTone::secondary;
        row.started = QStringLiteral("开始：") + dateTime(delivery.startedAt, zone);
        if (delivery.finishedAt) {
            row.finished = QStringLiteral("结束：") + dateTime(*delivery.finishedAt, zone);
        }
        row.result = deliveryHumanSummary(delivery);
        row.error = historyError(delivery.errorMessage);
        // The last record is recognised by its id, which relies on ids being distinct within one
        // report's deliveries.
        row.followedByDivider = delivery.id != deliveries.back().id;
        reader.deliveries.push_back(std::move(row));
    }
    return reader;
}

std::vector<HistoryRunRowView> HistoryPresenter::runs(const PipelineStoreState& pipeline,
                                                      const QTimeZone& zone) {
    std::vector<HistoryRunRowView> rows;
    for (const auto& run : pipeline.recentRuns) {
        HistoryRunRowView row;
        row.id = run.id;
        row.kindLabel = viewLabel(run.kind);
        const auto started = dateTime(run.startedAt, zone);
        row.startedShort = started;
        // Unpacks the pair straight into the row, so label and tone come from the same status.
        std::tie(row.statusLabel, row.statusTone) = runStatusLabel(run.status);
        row.started = QStringLiteral("开始：") + started;
        if (run.finishedAt) {
            row.finished = QStringLiteral("结束：") + dateTime(*run.finishedAt, zone);
        }
        // Without a digest summary both fields stay absent, rather than claiming zero papers.
        if (const auto summary = PipelineStoreState::digestSummary(run)) {
            row.analysisResult = QStringLiteral("成功 %1 篇 · 失败 %2 篇")
                                     .arg(summary->succeededPaperCount)
                                     .arg(summary->failedPaperCount);
            row.fullTextRead = QStringLiteral("%1 篇").arg(summary->fullTextUsedCount);
        }
        if (run.llmContext) {
            row.model = viewText(run.llmContext->summaryText());
        }
        // A run without an entry keeps an empty job list; `find` also avoids adding an entry,
        // which the const state would not allow.
        if (const auto jobs = pipeline.digestJobsByRunID.find(run.id);
            jobs != pipeline.digestJobsByRunID.end()) {
            for (const auto& job : jobs->second) {
                HistoryJobRowView jobRow;
                jobRow.id = job.id;
                // Positions count from zero and the shown number from one, so position 0 becomes
                // "#1".
                jobRow.number = QStringLiteral("#%1").arg(job.position + 1);
                jobRow.status = jobStatusLabel(job.status);
                // Both parts are required; with only a provider or only a model the field stays
                // absent instead of showing half a label.
                if (job.finalProvider && job.finalModel) {
                    jobRow.model =
                        viewText(*job.finalProvider) + QStringLiteral(" · ") + viewText(*job.finalModel);
                }
                if (job.finalAnalysisSource) {
                    jobRow.source =
                        QStringLiteral("分析来源：") + analysisSourceLabel(*job.finalAnalysisSource);
                }
                // How many model requests the job made.
                const auto attempts = pipeline.llmAttemptsByJobID.find(job.id);
                jobRow.requests =
                    QStringLiteral("请求 %1 次")
                        .arg(attempts == pipeline.llmAttemptsByJobID.end() ? std::size_t{0}
                                                                           : attempts->second.size());
                jobRow.error = historyError(job.lastError);
                row.jobs.push_back(std::move(jobRow));
            }
        }
        // The run's own error is separate from the errors of its jobs, so either can be present
        // without the other.
        row.error = historyError(run.errorMessage);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vellicor
