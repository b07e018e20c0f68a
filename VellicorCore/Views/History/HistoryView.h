#pragma once

#include "Shell/WorkspaceChoice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QString>

namespace vellicor {

// What the history page draws, worked out by `HistoryPresenter`: every
// text, every flag and the rows of its lists. The page only draws it.

// The colour a state label is drawn in.
enum class HistoryTone { secondary, accent, red };

struct HistoryReportRowView {
    std::int64_t id = 0;
    QString title;
    QString date;
    QString stateLabel;
    HistoryTone stateTone = HistoryTone::secondary;
    bool selected = false;
    bool operator==(const HistoryReportRowView&) const = default;
};

struct HistoryDeliveryRowView {
    std::int64_t id = 0;
    QString kindLabel;
    QString statusLabel;
    HistoryTone statusTone = HistoryTone::secondary;
    QString started;
    std::optional<QString> finished;
    // "结果" pair and "错误" block, when there is one.
    std::optional<QString> result;
    std::optional<QString> error;
    // A divider follows every record but the last.
    bool followedByDivider = false;
    bool operator==(const HistoryDeliveryRowView&) const = default;
};

struct HistoryReaderView {
    // Without a report only the empty view is shown.
    bool hasReport = false;
    QString emptyTitle;
    QString title;
    // The button "打开 PDF" and the file it opens.
    std::optional<QString> pdfPath;
    // The report's page as stored; the reader adds its own stylesheet.
    std::string html;
    QString deliveryTitle;
    QString deliveryBoxTitle;
    // Shown instead of rows when the report has no delivery records.
    std::optional<QString> deliveriesEmptyText;
    std::vector<HistoryDeliveryRowView> deliveries;
    bool operator==(const HistoryReaderView&) const = default;
};

struct HistoryJobRowView {
    std::int64_t id = 0;
    QString number;
    QString status;
    std::optional<QString> model;
    std::optional<QString> source;
    QString requests;
    std::optional<QString> error;
    bool operator==(const HistoryJobRowView&) const = default;
};

struct HistoryRunRowView {
    std::int64_t id = 0;
    QString kindLabel;
    QString startedShort;
    QString statusLabel;
    HistoryTone statusTone = HistoryTone::secondary;
    QString started;
    std::optional<QString> finished;
    // "分析结果" and "全文阅读" of a report run.
    std::optional<QString> analysisResult;
    std::optional<QString> fullTextRead;
    // "诊断详情": the model that served the run and its paper jobs.
    std::optional<QString> model;
    std::vector<HistoryJobRowView> jobs;
    std::optional<QString> error;
    bool operator==(const HistoryRunRowView&) const = default;
};

struct HistoryView {
    QString title;
    QString subtitle;
    QList<WorkspaceChoice> tabs;
    QString selectedTab;
    bool showsRuns = false;

    // The report list.
    QList<WorkspaceChoice> filters;
    QString selectedFilter;
    QString filteredCount;
    QString listEmptyTitle;
    std::vector<HistoryReportRowView> rows;
    bool showsLoadMore = false;
    QString loadMoreTitle;
    bool loadMoreEnabled = false;
    QString footer;

    HistoryReaderView reader;

    // The run list.
    QString runsHeader;
    QString runsCount;
    QString runsEmptyTitle;
    std::vector<HistoryRunRowView> runs;

    bool operator==(const HistoryView&) const = default;
};

} // namespace vellicor
