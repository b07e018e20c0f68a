/*
 * Turns the pipeline, startup, Zotero and model editor states into ready-made view values holding
 * the texts, flags and rows the paper page shows. `present` is the entry for the whole page: it
 * fills the tabs, counters, footer and table, then calls `detail` for the selected paper and
 * `zoteroInfo` and `zoteroSync` for the Zotero sheet. `detail` in turn draws on `quickCard` and on
 * the file's local row builders, which share the label, date and address helpers. Nothing is kept
 * between calls and no state is changed, so the same inputs give the same view.
 */
#include "Views/Papers/PapersPresenter.h"

#include "Domain/AnalysisInputMode.h"
#include "Domain/DeliveryStatus.h"
#include "Domain/FetchedPaper.h"
#include "Domain/OutputConfig.h"
#include "Domain/SharedCredentialKind.h"
#include "Platform/UnicodeText.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewLabels.h"
#include "Shell/ViewText.h"
#include "State/ModelEditorState.h"
#include "State/PipelineStoreState.h"
#include "State/StartupState.h"
#include "State/ZoteroState.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace vellicor {

namespace {

// Does not trim: text made of spaces alone counts as present. Where blank text must count as
// missing, the code uses `trimmedOrNil` instead.
bool papersNonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// The locale is fixed, so dates and file sizes read the same whatever language the system is set
// to, in line with the Chinese labels.
QLocale papersLocale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

PapersDetailRowView papersPair(QString label, QString value) {
    return {PapersDetailRowView::Kind::pair, std::move(label), std::move(value), {}};
}

PapersDetailRowView papersBlock(QString label, QString value) {
    return {PapersDetailRowView::Kind::block, std::move(label), std::move(value), {}};
}

// The value stays empty because the label is the button's text. Callers pass only targets that
// `webAddress` has accepted.
PapersDetailRowView papersOpenButton(QString label, QUrl target) {
    return {PapersDetailRowView::Kind::openButton, std::move(label), {}, std::move(target)};
}

QString papersDeliveryStatusLabel(DeliveryStatus status) {
    switch (status) {
    case DeliveryStatus::running:
        return QStringLiteral("进行中");
    case DeliveryStatus::succeeded:
        return QStringLiteral("成功");
    case DeliveryStatus::failed:
        return QStringLiteral("失败");
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, so a
    // compiler can warn when a new status lacks a label; the other label functions here are built
    // the same way.
    return {};
}

// `busy` fills both trailing flags, so in a card with a download button the two are equal. The
// cards built without this helper set both to false.
PapersQuickCardView papersDownloadCard(PapersQuickCardKind kind, QString title, QString subtitle,
                                       PapersCardAccent accent, QString button, bool busy) {
    return {kind, std::move(title), std::move(subtitle), accent, std::move(button), busy, busy};
}

} // namespace

QString PapersPresenter::filterTitle(PaperPoolFilter filter) {
    switch (filter) {
    case PaperPoolFilter::all:
        return QStringLiteral("全部");
    case PaperPoolFilter::pending:
        return QStringLiteral("未推送");
    case PaperPoolFilter::recentFetch:
        return QStringLiteral("最近新增");
    case PaperPoolFilter::needsAttention:
        return QStringLiteral("需处理");
    case PaperPoolFilter::queued:
        return QStringLiteral("待分析");
    case PaperPoolFilter::analyzing:
        return QStringLiteral("分析中");
    case PaperPoolFilter::analysisFailed:
        return QStringLiteral("分析失败");
    case PaperPoolFilter::deliveryFailed:
        return QStringLiteral("投递失败");
    case PaperPoolFilter::delivered:
        return QStringLiteral("已推送");
    }
    return {};
}

QString PapersPresenter::columnTitle(PaperBrowserColumn column) {
    return viewText(paperBrowserColumnTitle(column));
}

// The title and the OpenAlex ID share the entry width. `present` leaves the title out of the
// column list, but it still has a case here so the switch covers it.
int PapersPresenter::columnWidth(PaperBrowserColumn column) {
    switch (column) {
    case PaperBrowserColumn::authors:
        return 180;
    case PaperBrowserColumn::journal:
        return 160;
    case PaperBrowserColumn::issn:
    case PaperBrowserColumn::publicationDate:
        return 110;
    case PaperBrowserColumn::publicationYear:
    case PaperBrowserColumn::state:
        return 90;
    case PaperBrowserColumn::fullTextStatus:
        return 120;
    case PaperBrowserColumn::trackingRecommendation:
        return 280;
    case PaperBrowserColumn::firstSeenAt:
    case PaperBrowserColumn::pushedAt:
        return 140;
    case PaperBrowserColumn::doi:
        return 190;
    case PaperBrowserColumn::lastError:
        return 220;
    case PaperBrowserColumn::title:
    case PaperBrowserColumn::openAlexID:
        return entryColumnWidth;
    }
    return 120;
}

// These words are separate from `filterTitle`: a queued paper reads 待推送 here, while the queued tab
// reads 待分析. Changing one does not change the other.
QString PapersPresenter::stateLabel(PaperState state) {
    switch (state) {
    case PaperState::queued:
        return QStringLiteral("待推送");
    case PaperState::analyzing:
        return QStringLiteral("分析中");
    case PaperState::analysisFailed:
        return QStringLiteral("分析失败");
    case PaperState::delivered:
        return QStringLiteral("已推送");
    case PaperState::deliveryFailed:
        return QStringLiteral("投递失败");
    }
    return {};
}

QString PapersPresenter::fullTextStatusLabel(FullTextStatus status) {
    switch (status) {
    case FullTextStatus::unchecked:
        return QStringLiteral("未检查");
    case FullTextStatus::noDOI:
        return QStringLiteral("无 DOI");
    case FullTextStatus::noOAPDF:
        return QStringLiteral("未找到开放获取 PDF");
    case FullTextStatus::cached:
        return QStringLiteral("已缓存 PDF");
    case FullTextStatus::dailyBudgetExceeded:
        return QStringLiteral("今日查询预算已满");
    case FullTextStatus::downloadFailed:
        return QStringLiteral("PDF 下载失败");
    }
    return {};
}

// The page count appears only when the status is cached and the count is known: 12 pages give "已缓存
// (12 页)". A count on a paper in another status is ignored, and a cached paper without a count
// gets the plain label.
QString PapersPresenter::fullTextCellText(const PaperRecord& paper) {
    if (paper.fullTextStatus == FullTextStatus::cached && paper.fullTextPageCount) {
        return QStringLiteral("已缓存 (%1 页)").arg(*paper.fullTextPageCount);
    }
    return fullTextStatusLabel(paper.fullTextStatus);
}

// Collects the parts first and joins them last, so a missing part leaves no stray separator.
// Authors "Li", no journal, no date and the year 2021 give "Li · 2021".
QString PapersPresenter::entrySummary(const PaperRecord& paper) {
    QStringList parts;
    if (const auto authors = trimmedOrNil(paper.citation.authors)) {
        parts << viewText(*authors);
    }
    if (const auto journal = trimmedOrNil(paper.citation.journal)) {
        parts << viewText(*journal);
    }
    if (const auto date = trimmedOrNil(paper.citation.publicationDate)) {
        // The year stands in only when the date is missing or blank, so the two never appear
        // together.
        parts << viewText(*date);
    } else if (paper.publicationYear) {
        parts << QString::number(*paper.publicationYear);
    }
    return parts.join(QStringLiteral(" · "));
}

// The moment is converted to `zone` before formatting. Month and day carry no leading zero while
// hours and minutes do: zero milliseconds in UTC reads "1970年1月1日 00:00".
QString PapersPresenter::dateTimeText(Date date, const QTimeZone& zone) {
    const auto local = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(date), zone);
    return papersLocale().toString(local, QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString PapersPresenter::cellText(PaperBrowserColumn column, const PaperRecord& paper,
                                  const QTimeZone& zone) {
    switch (column) {
    case PaperBrowserColumn::title:
        return viewText(paper.citation.title);
    case PaperBrowserColumn::authors:
        return viewText(paper.citation.authors);
    case PaperBrowserColumn::journal:
        return viewText(paper.citation.journal);
    case PaperBrowserColumn::issn:
        return viewText(paper.issn);
    case PaperBrowserColumn::publicationDate:
        return viewText(paper.citation.publicationDate);
    case PaperBrowserColumn::publicationYear:
        // An unknown year gives an empty cell rather than a placeholder; the push time below
        // follows the same rule.
        return paper.publicationYear ? QString::number(*paper.publicationYear) : QString();
    case PaperBrowserColumn::state:
        return stateLabel(paper.state);
    case PaperBrowserColumn::fullTextStatus:
        return fullTextCellText(paper);
    case PaperBrowserColumn::trackingRecommendation:
        return viewText(paper.trackingRecommendation);
    case PaperBrowserColumn::firstSeenAt:
        return dateTimeText(paper.firstSeenAt, zone);
    case PaperBrowserColumn::pushedAt:
        return paper.pushedAt ? dateTimeText(*paper.pushedAt, zone) : QString();
    case PaperBrowserColumn::doi:
        return viewText(paper.citation.doi);
    case PaperBrowserColumn::openAlexID:
        return viewText(paper.openAlexID);
    case PaperBrowserColumn::lastError:
        // The stored error passes through `UserFacingMessage::error` before it is shown, as it
        // does in the detail's error blocks.
        return UserFacingMessage::error(viewText(paper.lastError));
    }
    return {};
}

PapersEmptyStateView PapersPresenter::emptyState(PaperPoolFilter filter, const std::string& searchText) {
    // Blank search text counts as no search. With the analyzing filter a blank search gives the
    // short 暂无论文 with no hint, while the search "cancer" gives the message that suggests changing
    // the filter or clearing the search. The queued filter is not in this group and gets the hint
    // either way.
    const bool blankSearch = !trimmedOrNil(searchText);
    if (blankSearch && (filter == PaperPoolFilter::analyzing || filter == PaperPoolFilter::analysisFailed ||
                        filter == PaperPoolFilter::deliveryFailed)) {
        return {QStringLiteral("暂无论文"), std::nullopt};
    }
    return {QStringLiteral("当前筛选下暂无文献"), QStringLiteral("可以切换状态筛选，或清空搜索条件后再试。")};
}

// A missing record means no save has been recorded, and every status other than success counts as
// failed. A save still under way is not visible here; `present` passes those paper IDs to the
// table separately.
PapersZoteroIconState PapersPresenter::zoteroIconState(const std::optional<ZoteroSaveRecord>& record) {
    if (!record) {
        return PapersZoteroIconState::ready;
    }
    return record->status == ZoteroSaveStatus::success ? PapersZoteroIconState::saved
                                                       : PapersZoteroIconState::failed;
}

// The failed save's own error text is shown as it is: it comes from the
// local connector and tells what to fix in Zotero.
QString PapersPresenter::zoteroTooltip(const std::optional<ZoteroSaveRecord>& record) {
    if (!record) {
        return QStringLiteral("收藏到 Zotero 当前选中的文件夹或资料库");
    }
    if (record->status == ZoteroSaveStatus::success) {
        return QStringLiteral("已收藏到 Zotero");
    }
    if (record->lastError) {
        return viewText(*record->lastError);
    }
    // Stands in only when the failed record carries no error text.
    return QStringLiteral("Zotero 收藏失败，点击重试");
}

// Accepts only http and https addresses that name a host, and every link button in the detail
// depends on this check. A file address, a mail address or a bare domain without a scheme gives no
// value, and so no button.
std::optional<QUrl> PapersPresenter::webAddress(const std::optional<std::string>& text) {
    if (!papersNonEmpty(text)) {
        return std::nullopt;
    }
    // Strict mode keeps Qt from repairing malformed text, so a bad address ends up invalid and is
    // refused below instead of being opened in an altered form.
    const QUrl url(viewText(*text), QUrl::StrictMode);
    const auto scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        return std::nullopt;
    }
    return url;
}

// The cached path is tested before the status and wins over it: a paper with a path gets the open
// card even if its status is a failed download. `fullTextBusy` matters only for the cards that
// offer a download.
std::optional<PapersQuickCardView> PapersPresenter::quickCard(const PaperRecord& paper, bool fullTextBusy) {
    if (papersNonEmpty(paper.cachedPDFPath)) {
        return PapersQuickCardView{PapersQuickCardKind::ready,
                                   QStringLiteral("缓存 PDF 已就绪"),
                                   QStringLiteral("直接打开已缓存全文，阅读和核对会更快。"),
                                   PapersCardAccent::systemAccent,
                                   QStringLiteral("打开缓存 PDF"),
                                   false,
                                   false};
    }
    switch (paper.fullTextStatus) {
    case FullTextStatus::unchecked:
        return papersDownloadCard(
            PapersQuickCardKind::unchecked, QStringLiteral("尚未检查 Unpaywall PDF"),
            QStringLiteral("还没有对这篇文献执行 Unpaywall 检查，可以手动发起一次 PDF 下载。"),
            PapersCardAccent::blue, QStringLiteral("从 Unpaywall 下载"), fullTextBusy);
    // No button is offered, because Unpaywall is looked up by DOI and there is nothing to retry
    // without one.
    case FullTextStatus::noDOI:
        return PapersQuickCardView{
            PapersQuickCardKind::noDOI,
            QStringLiteral("无法检查 Unpaywall PDF"),
            QStringLiteral("这篇文献缺少 DOI，当前不能通过 Unpaywall 检查或下载 PDF。"),
            PapersCardAccent::secondary,
            std::nullopt,
            false,
            false};
    case FullTextStatus::noOAPDF:
        return papersDownloadCard(
            PapersQuickCardKind::noOAPDF, QStringLiteral("未检出 PDF 文献"),
            QStringLiteral("这篇文献已检查 Unpaywall，当前未检出可下载的开放获取 PDF。"),
            PapersCardAccent::secondary, QStringLiteral("重新检查并获取 PDF"), fullTextBusy);
    // Reached only when the status says cached but the path is missing or empty, since a path has
    // already returned the open card. No card is shown then.
    case FullTextStatus::cached:
        return std::nullopt;
    // A spent budget does not lock the button: like the other download cards, this one is held
    // back only by `fullTextBusy`.
    case FullTextStatus::dailyBudgetExceeded:
        return papersDownloadCard(
            PapersQuickCardKind::dailyBudgetExceeded, QStringLiteral("今日 Unpaywall 查询预算已满"),
            QStringLiteral("今天的查询额度已经用完，明天会自动恢复；如果你想现在再试，也可以"
                           "手动重新发起下载。"),
            PapersCardAccent::orange, QStringLiteral("重新从 Unpaywall 下载"), fullTextBusy);
    case FullTextStatus::downloadFailed:
        return papersDownloadCard(
            PapersQuickCardKind::downloadFailed, QStringLiteral("Unpaywall PDF 下载失败"),
            QStringLiteral("上次下载未成功，可以重新从 Unpaywall 发起下载。"), PapersCardAccent::orange,
            QStringLiteral("重新从 Unpaywall 下载"), fullTextBusy);
    }
    return std::nullopt;
}

namespace {

// The paper's bibliographic and Zotero rows.
std::vector<PapersDetailRowView> papersMetadataRows(const PipelineStoreState& pipeline,
                                                    const PaperRecord& paper, const QTimeZone& zone) {
    // Rows are added in a fixed order. Journal, ISSN, authors, Zotero status and save method are
    // added for every paper; the others appear only when there is something to show.
    std::vector<PapersDetailRowView> rows;
    rows.push_back(papersPair(QStringLiteral("期刊"), paper.citation.journal
                                                          ? viewText(*paper.citation.journal)
                                                          : QStringLiteral("未知")));
    rows.push_back(papersPair(QStringLiteral("ISSN"), viewText(paper.issn)));
    rows.push_back(papersPair(QStringLiteral("作者"), paper.citation.authors
                                                          ? viewText(*paper.citation.authors)
                                                          : QStringLiteral("未知")));
    if (papersNonEmpty(paper.citation.publicationDate)) {
        rows.push_back(papersPair(QStringLiteral("发表日期"), viewText(*paper.citation.publicationDate)));
    }
    if (papersNonEmpty(paper.volume)) {
        rows.push_back(papersPair(QStringLiteral("卷号"), viewText(*paper.volume)));
    }
    if (papersNonEmpty(paper.issue)) {
        rows.push_back(papersPair(QStringLiteral("期号"), viewText(*paper.issue)));
    }
    // The range is built first and the row depends on its text, so a paper without usable page
    // numbers gets no page row.
    if (const auto pages = FetchedPaper::makePageRange(paper.firstPage, paper.lastPage);
        papersNonEmpty(pages)) {
        rows.push_back(papersPair(QStringLiteral("页码"), viewText(*pages)));
    }
    // This record belongs to the pipeline's selected paper and is not looked up by `paper.id`. The
    // caller must therefore pass that same paper, as `present` does, or the rows would mix two
    // papers.
    const auto& save = pipeline.selectedPaperZoteroSaveRecord;
    const auto zoteroStatus = !save                                       ? QStringLiteral("未收藏")
                              : save->status == ZoteroSaveStatus::success ? QStringLiteral("已收藏")
                                                                          : QStringLiteral("收藏失败");
    rows.push_back(papersPair(QStringLiteral("Zotero 状态"), zoteroStatus));
    rows.push_back(
        papersPair(QStringLiteral("保存方式"), QStringLiteral("保存到 Zotero 当前选中的文件夹或资料库")));
    // Depends only on the time being present, not on the status, so a record marked failed that
    // carries a time still shows it.
    if (save && save->savedAt) {
        rows.push_back(
            papersPair(QStringLiteral("最近收藏时间"), PapersPresenter::dateTimeText(*save->savedAt, zone)));
    }
    if (papersNonEmpty(paper.citation.doi)) {
        rows.push_back(papersPair(QStringLiteral("DOI"), viewText(*paper.citation.doi)));
    }
    if (const auto url = PapersPresenter::webAddress(paper.citation.url)) {
        rows.push_back(papersOpenButton(QStringLiteral("打开原文链接"), *url));
    }
    // Both errors are blocks rather than pairs and come last. This one is about the Zotero save,
    // the next about the paper itself, and either can appear without the other.
    if (save && papersNonEmpty(save->lastError)) {
        rows.push_back(papersBlock(QStringLiteral("Zotero 最近错误"),
                                   UserFacingMessage::error(viewText(*save->lastError))));
    }
    if (papersNonEmpty(paper.lastError)) {
        rows.push_back(
            papersBlock(QStringLiteral("最近错误"), UserFacingMessage::error(viewText(*paper.lastError))));
    }
    return rows;
}

// What is known of the full text and its cached PDF.
std::vector<PapersDetailRowView> papersPDFRows(const QTimeZone& zone, const PaperRecord& paper) {
    // Only the status row is unconditional. Each further row depends on its own field and not on
    // the status, so details that are still stored show even when the status is no longer cached.
    std::vector<PapersDetailRowView> pdf;
    pdf.push_back(
        papersPair(QStringLiteral("全文状态"), PapersPresenter::fullTextStatusLabel(paper.fullTextStatus)));
    if (paper.fullTextCheckedAt) {
        pdf.push_back(papersPair(QStringLiteral("全文最近检查"),
                                 PapersPresenter::dateTimeText(*paper.fullTextCheckedAt, zone)));
    }
    if (paper.cachedPDFDownloadedAt) {
        pdf.push_back(papersPair(QStringLiteral("PDF 下载时间"),
                                 PapersPresenter::dateTimeText(*paper.cachedPDFDownloadedAt, zone)));
    }
    if (papersNonEmpty(paper.cachedPDFFileName)) {
        pdf.push_back(papersPair(QStringLiteral("文件名"), viewText(*paper.cachedPDFFileName)));
    }
    if (paper.cachedPDFByteSize) {
        // SI units count in powers of 1000 with one decimal, so 1,500,000 bytes read as 1.5 MB.
        pdf.push_back(papersPair(
            QStringLiteral("文件大小"),
            papersLocale().formattedDataSize(*paper.cachedPDFByteSize, 1, QLocale::DataSizeSIFormat)));
    }
    if (paper.fullTextPageCount) {
        pdf.push_back(papersPair(QStringLiteral("PDF 页数"), QString::number(*paper.fullTextPageCount)));
    }
    if (const auto url = PapersPresenter::webAddress(paper.sourcePDFURL)) {
        pdf.push_back(papersOpenButton(QStringLiteral("打开 Unpaywall PDF 链接"), *url));
    }
    if (const auto url = PapersPresenter::webAddress(paper.sourceLandingURL)) {
        pdf.push_back(papersOpenButton(QStringLiteral("打开全文落地页"), *url));
    }
    // This row only displays the path. `detail` also passes the path on in `cachedPDFPath`, apart
    // from the rows.
    if (papersNonEmpty(paper.cachedPDFPath)) {
        pdf.push_back(papersPair(QStringLiteral("缓存路径"), viewText(*paper.cachedPDFPath)));
    }
    return pdf;
}

// The reports the paper appears in, with their deliveries.
std::vector<PapersRelatedReportView> papersRelatedReports(const PipelineStoreState& pipeline) {
    // Like the Zotero record, these reports and their deliveries belong to the pipeline's selected
    // paper, so they match the detail only while that paper is the one shown. The order of the
    // list is kept.
    const auto& reports = pipeline.selectedPaperReports;
    std::vector<PapersRelatedReportView> rows;
    for (const auto& report : reports) {
        PapersRelatedReportView row;
        row.reportID = report.id;
        row.title = viewText(report.title);
        // The caption and hook come from the first entry alone. A report without entries still
        // gets a row, with both left at their defaults.
        if (!report.entries.empty()) {
            const auto& entry = report.entries.front();
            // Every source other than the full-text PDF is described as an abstract analysis, so a
            // new input mode would fall under that wording until it is handled here.
            const bool fullText = entry.analysisSource == AnalysisInputMode::fullTextPDF;
            row.caption = (fullText ? QStringLiteral("全文分析报告") : QStringLiteral("摘要分析报告")) +
                          QStringLiteral(" · ") +
                          (fullText ? QStringLiteral("全文 PDF") : QStringLiteral("OpenAlex 摘要"));
            // Trimming serves only to decide whether there is a hook; the text shown is the
            // untrimmed original.
            if (trimmedOrNil(entry.analysis.shortHook)) {
                row.shortHook = viewText(entry.analysis.shortHook);
            }
        }
        if (report.pdfPath) {
            row.pdfPath = viewText(*report.pdfPath);
        }
        // A report with no deliveries on record simply keeps an empty list.
        if (const auto found = pipeline.selectedPaperDeliveriesByReportID.find(report.id);
            found != pipeline.selectedPaperDeliveriesByReportID.end()) {
            for (const auto& delivery : found->second) {
                // The flag marks failed deliveries alone; running and succeeded ones both leave it
                // false.
                row.deliveries.push_back({viewLabel(delivery.outputKind) + QStringLiteral("：") +
                                              papersDeliveryStatusLabel(delivery.status),
                                          delivery.status == DeliveryStatus::failed});
            }
        }
        // Sets a divider after each report but the last: IDs 7, 5 and 9 give true, true, false.
        // The comparison is by ID, so it relies on IDs being unique in the list. `back()` is valid
        // because the loop body runs only when the list has an element.
        row.showsDivider = report.id != reports.back().id;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// Builds the whole detail for one paper. `paper` must be the pipeline's selected paper, because
// the Zotero record and the reports are read from the pipeline's fields for the selection.
PapersDetailView PapersPresenter::detail(const PapersInputs& in, const PaperRecord& paper,
                                         const QTimeZone& zone) {
    const auto& pipeline = in.pipeline;
    PapersDetailView view;
    view.paperID = paper.id;
    view.title = viewText(paper.citation.title);
    // A retry is shown even while it cannot be pressed: the state decides whether the button
    // exists, and this flag only whether it is enabled.
    const bool retryEnabled = !pipeline.isPipelineBusy() && !in.startup.isBootstrappingApp;
    // Only the two failed states offer a retry. A failed analysis puts the paper back in the
    // queue, while a failed delivery resends the report that already exists; the last flag tells
    // the two apart.
    if (paper.state == PaperState::analysisFailed) {
        view.retry = PapersRetryButtonView{QStringLiteral("重新入队分析"), retryEnabled, true};
    } else if (paper.state == PaperState::deliveryFailed) {
        view.retry = PapersRetryButtonView{QStringLiteral("补发已有报告"), retryEnabled, false};
    }
    // Looks for this paper's own ID, so a download running for another paper does not make this
    // card busy.
    view.quickCard = quickCard(paper, pipeline.retryingFullTextPaperIDs.contains(paper.id));
    view.cachedPDFPath = viewText(paper.cachedPDFPath);

    view.metadata = papersMetadataRows(pipeline, paper, zone);
    view.pdfSection = papersPDFRows(zone, paper);

    if (papersNonEmpty(paper.fullTextError)) {
        view.fullTextError = UserFacingMessage::error(viewText(*paper.fullTextError));
    }
    // Tests only for presence, unlike the full-text error above, which must also be non-empty to
    // be set.
    if (paper.trackingRecommendation) {
        view.trackingRecommendation = viewText(*paper.trackingRecommendation);
    }
    view.abstract = viewText(paper.abstract);

    view.reports = papersRelatedReports(pipeline);
    return view;
}

PapersZoteroInfoView
PapersPresenter::zoteroInfo(const std::optional<InlineStatusMessage>& inlineZoteroStatus) {
    PapersZoteroInfoView view;
    view.status = inlineZoteroStatus;
    // Without a message the icon keeps the view's default. With one it follows the message's error
    // flag, not any paper's save record.
    if (view.status) {
        view.icon = view.status->isError ? PapersZoteroIconState::failed : PapersZoteroIconState::saved;
    }
    return view;
}

PapersZoteroSyncView PapersPresenter::zoteroSync(const PapersInputs& in) {
    const auto& zotero = in.zotero;
    const bool isSyncing = in.pipeline.isSyncingZoteroLibrary;
    const bool syncEnabled = zotero.zoteroSettings.syncEnabled;
    // Only the presence of a stored key is known here. The key itself is not read, and the status
    // text below follows from this flag.
    const bool keyStored =
        in.modelEditor.configuredCredentialKinds.contains(SharedCredentialKind::zoteroAPIKey());
    PapersZoteroSyncView view;
    const auto target = zotero.selectedZoteroLibraryTarget();
    // The draft and the stored key together decide the key controls. Stored with a blank draft:
    // field locked, saving off, clearing on. Stored with a typed draft: field open, saving and
    // clearing on. Not stored with a blank draft: field open, saving and clearing off.
    const bool blankDraft = !trimmedOrNil(zotero.zoteroAPIKeyDraft);
    view.syncEnabled = syncEnabled;
    view.isSyncing = isSyncing;
    view.targetText = target ? viewText(target->fullPathLabel()) : QStringLiteral("未选择同步位置");
    // The target is tested first, so with none chosen the note is off and nothing is dereferenced.
    view.showsMetadataOnlyNote = target && !target->canEditFiles;
    view.pickerButtonTitle =
        zotero.isLoadingZoteroLibraries ? QStringLiteral("读取中...") : QStringLiteral("同步到文献库");
    // The picker waits only for the library list to load; it stays usable while a sync runs or
    // syncing is switched off, so a target can be chosen beforehand.
    view.pickerEnabled = !zotero.isLoadingZoteroLibraries;
    view.syncButtonTitle = isSyncing ? QStringLiteral("同步中...") : QStringLiteral("立即同步现有文献");
    // All three are needed: no sync running, syncing switched on and a target chosen. The button's
    // title changes only with the first.
    view.syncNowEnabled = !isSyncing && syncEnabled && target.has_value();
    view.keyFieldLocked = keyStored && blankDraft;
    view.isCredentialConfigured = keyStored;
    view.credentialStatusText = keyStored ? QStringLiteral("已存入钥匙串") : QStringLiteral("未配置");
    view.saveKeyEnabled = !blankDraft;
    view.clearKeyEnabled = keyStored;
    return view;
}

// Builds the complete page view from scratch on every call. Parts that do not apply, such as the
// empty state or the detail, stay at their defaults, so nothing from an earlier view can linger.
PapersPageView PapersPresenter::present(const PapersInputs& in,
                                        const std::optional<InlineStatusMessage>& inlineZoteroStatus,
                                        const QTimeZone& zone) {
    const auto& pipeline = in.pipeline;
    const auto& papers = pipeline.paperBrowserPapers;
    PapersPageView view;
    // This list sets which tabs exist and in what order. A new filter must be added here as well
    // as to `filterTitle`, or it gets no tab.
    for (const auto filter :
         {PaperPoolFilter::all, PaperPoolFilter::pending, PaperPoolFilter::recentFetch,
          PaperPoolFilter::needsAttention, PaperPoolFilter::queued, PaperPoolFilter::analyzing,
          PaperPoolFilter::analysisFailed, PaperPoolFilter::deliveryFailed, PaperPoolFilter::delivered}) {
        view.filters.push_back({filter, filterTitle(filter)});
    }
    view.selectedFilter = pipeline.paperFilter;
    view.searchText = viewText(pipeline.paperSearchText);
    const auto& stats = pipeline.paperBrowserStats;
    view.cachedPDFCounter = QStringLiteral("%1 篇已获取 PDF").arg(stats.cachedPDFCount);
    view.checkedCounter = QStringLiteral("已检查全文 %1 篇").arg(stats.checkedUnpaywallCount);
    view.failureCounter = QStringLiteral("分析失败 %1 · 等待补发 %2")
                              .arg(stats.analysisFailedCount)
                              .arg(stats.deliveryFailedCount);
    // The size is unsigned and the limit is a signed 64-bit number, so the cast keeps the
    // comparison below between like types.
    const auto listed = static_cast<std::int64_t>(papers.size());
    view.footer = QStringLiteral("显示 %1 条 · 累计入库 %2 篇").arg(listed).arg(stats.totalCount);
    // A list that fills its limit may have more behind it: with a limit of 300, 300 rows show the
    // button and 299 hide it. Exactly 300 matches show it too, as the total is not consulted.
    view.showsLoadMore = listed >= pipeline.paperLimit;
    if (papers.empty()) {
        view.emptyState = emptyState(pipeline.paperFilter, pipeline.paperSearchText);
    }
    // Hands on the state's list by shared pointer, so presenting the page again copies no paper
    // rows.
    view.table.papers = papers.shared();
    for (const auto column : pipeline.visiblePaperColumns) {
        // The title is dropped even when it is among the visible columns; the remaining columns
        // keep their order.
        if (column != PaperBrowserColumn::title) {
            view.table.columns.push_back(column);
        }
    }
    view.table.selectedPaperID = pipeline.selectedPaperID;
    view.table.zoteroSaves = pipeline.zoteroSaveRecordsByPaperID;
    view.table.zoteroSaving = pipeline.zoteroSavingPaperIDs;
    view.table.timeZone = zone;
    // The detail follows `selectedPaper()`, not the ID given to the table above. A null result
    // leaves the page without a detail.
    if (const auto* paper = pipeline.selectedPaper()) {
        view.detail = detail(in, *paper, zone);
    }
    view.zoteroInfo = zoteroInfo(inlineZoteroStatus);
    view.zoteroSync = zoteroSync(in);
    view.zoteroKeyDraft = viewText(in.zotero.zoteroAPIKeyDraft);
    return view;
}

} // namespace vellicor
