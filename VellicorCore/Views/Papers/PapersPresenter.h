#pragma once

#include "Domain/PaperBrowserColumn.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Platform/Clock.h"
#include "Views/Papers/PapersPageSnapshot.h"
#include "Views/Papers/PapersView.h"

#include <optional>
#include <string>

#include <QString>
#include <QTimeZone>
#include <QUrl>

namespace vellicor {

// The paper database page's rules: from a snapshot of the state to what the
// page draws, and the texts of one table cell. Dates are written in the
// Chinese locale in the snapshot's zone. Pure.
class PapersPresenter {
public:
    PapersPresenter() = delete;

    static constexpr int entryColumnWidth = 340;

    static PapersPageView present(const PapersPageSnapshot& snapshot);

    static QString filterTitle(PaperPoolFilter filter);
    static QString columnTitle(PaperBrowserColumn column);
    // Every column has a fixed width, so no row is measured.
    static int columnWidth(PaperBrowserColumn column);
    static QString stateLabel(PaperState state);
    // The table's full-text cell ("已缓存 (12 页)").
    static QString fullTextCellText(const PaperRecord& paper);
    // The detail's "全文状态" value.
    static QString fullTextStatusLabel(FullTextStatus status);
    // Authors · journal · date (or year), each only when not blank.
    static QString entrySummary(const PaperRecord& paper);
    static QString cellText(PaperBrowserColumn column, const PaperRecord& paper, const QTimeZone& zone);
    static QString dateTimeText(Date date, const QTimeZone& zone);
    static PapersEmptyStateView emptyState(PaperPoolFilter filter, const std::string& searchText);

    static PapersZoteroIconState zoteroIconState(const std::optional<ZoteroSaveRecord>& record);
    static QString zoteroTooltip(const std::optional<ZoteroSaveRecord>& record);
    // The full-text card of the detail, or none.
    static std::optional<PapersQuickCardView> quickCard(const PaperRecord& paper, bool fullTextBusy);
    static PapersDetailView detail(const PapersPageSnapshot& snapshot, const PaperRecord& paper);
    static PapersZoteroInfoView zoteroInfo(const PapersPageSnapshot& snapshot);
    static PapersZoteroSyncView zoteroSync(const PapersPageSnapshot& snapshot);

    // An address from a paper's sources that may be opened: only an http or
    // https address with a host; anything else gives no button.
    static std::optional<QUrl> webAddress(const std::optional<std::string>& text);
};

} // namespace vellicor
