#pragma once

#include "Domain/PaperBrowserColumn.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Shell/InlineStatusMessage.h"
#include "Views/Outputs/ZoteroIcon.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QString>
#include <QTimeZone>
#include <QUrl>

namespace vellicor {

// What the paper database page draws, worked out by `PapersPresenter`.
// The rows of the table stay paper records: their cells are written only
// when they scroll into view.

// The Zotero icon's four looks; the page never draws `setupRequired`.
using PapersZoteroIconState = ZoteroActionState;

// The colour family of a quick-action card.
enum class PapersCardAccent { systemAccent, blue, secondary, orange };

// Which full-text card the detail shows.
enum class PapersQuickCardKind { ready, unchecked, noDOI, noOAPDF, dailyBudgetExceeded, downloadFailed };

struct PapersFilterTabView {
    PaperPoolFilter filter = PaperPoolFilter::all;
    QString title;
    bool operator==(const PapersFilterTabView&) const = default;
};

struct PapersEmptyStateView {
    QString title;
    std::optional<QString> description;
    bool operator==(const PapersEmptyStateView&) const = default;
};

struct PapersQuickCardView {
    PapersQuickCardKind kind = PapersQuickCardKind::unchecked;
    QString title;
    QString subtitle;
    PapersCardAccent accent = PapersCardAccent::blue;
    // No button on the card without one.
    std::optional<QString> buttonTitle;
    bool isLoading = false;
    bool isDisabled = false;
    bool operator==(const PapersQuickCardView&) const = default;
};

// One row of the detail: a label-value pair, a monospaced block, or a
// button that opens an address or a local file.
struct PapersDetailRowView {
    enum class Kind { pair, block, openButton };
    Kind kind = Kind::pair;
    QString label;
    QString value;
    QUrl target;
    bool operator==(const PapersDetailRowView&) const = default;
};

struct PapersRetryButtonView {
    QString title;
    bool enabled = false;
    // Re-queues the analysis; otherwise re-sends the paper's report.
    bool retriesAnalysis = false;
    bool operator==(const PapersRetryButtonView&) const = default;
};

struct PapersDeliveryLineView {
    QString text;
    bool failed = false;
    bool operator==(const PapersDeliveryLineView&) const = default;
};

struct PapersRelatedReportView {
    std::int64_t reportID = 0;
    QString title;
    std::optional<QString> caption;
    std::optional<QString> shortHook;
    std::optional<QString> pdfPath;
    std::vector<PapersDeliveryLineView> deliveries;
    bool showsDivider = false;
    bool operator==(const PapersRelatedReportView&) const = default;
};

struct PapersDetailView {
    std::int64_t paperID = 0;
    QString title;
    std::optional<PapersRetryButtonView> retry;
    std::optional<PapersQuickCardView> quickCard;
    // The local PDF the ready card opens.
    QString cachedPDFPath;
    std::vector<PapersDetailRowView> metadata;
    std::vector<PapersDetailRowView> pdfSection;
    std::optional<QString> fullTextError;
    std::optional<QString> trackingRecommendation;
    QString abstract;
    std::vector<PapersRelatedReportView> reports;
    bool operator==(const PapersDetailView&) const = default;
};

struct PapersZoteroInfoView {
    PapersZoteroIconState icon = PapersZoteroIconState::ready;
    std::optional<InlineStatusMessage> status;
    bool operator==(const PapersZoteroInfoView&) const = default;
};

struct PapersZoteroSyncView {
    bool syncEnabled = false;
    bool isSyncing = false;
    QString targetText;
    bool showsMetadataOnlyNote = false;
    QString pickerButtonTitle;
    bool pickerEnabled = false;
    QString syncButtonTitle;
    bool syncNowEnabled = false;
    bool keyFieldLocked = false;
    QString credentialStatusText;
    bool isCredentialConfigured = false;
    bool saveKeyEnabled = false;
    bool clearKeyEnabled = false;
    bool operator==(const PapersZoteroSyncView&) const = default;
};

// The table's rows with what their cells need.
struct PapersTableView {
    std::shared_ptr<const std::vector<PaperRecord>> papers = std::make_shared<std::vector<PaperRecord>>();
    std::vector<PaperBrowserColumn> columns;
    std::optional<std::int64_t> selectedPaperID;
    std::map<std::int64_t, ZoteroSaveRecord> zoteroSaves;
    std::set<std::int64_t> zoteroSaving;
    // The date cells are written in this zone.
    QTimeZone timeZone = QTimeZone::utc();
};

struct PapersPageView {
    std::vector<PapersFilterTabView> filters;
    PaperPoolFilter selectedFilter = PaperPoolFilter::all;
    QString searchText;
    QString cachedPDFCounter;
    QString checkedCounter;
    QString failureCounter;
    QString footer;
    bool showsLoadMore = false;
    // The table gives way to this when no paper is listed.
    std::optional<PapersEmptyStateView> emptyState;
    PapersTableView table;
    // Without a selected paper the detail shows "暂无论文".
    std::optional<PapersDetailView> detail;
    PapersZoteroInfoView zoteroInfo;
    PapersZoteroSyncView zoteroSync;
    // The API key being typed in the sheet.
    QString zoteroKeyDraft;
};

} // namespace vellicor
