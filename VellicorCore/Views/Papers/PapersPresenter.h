#pragma once

#include "Domain/PaperBrowserColumn.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Platform/Clock.h"
#include "Shell/InlineStatusMessage.h"
#include "Views/Papers/PapersView.h"

#include <optional>
#include <string>

#include <QString>
#include <QTimeZone>
#include <QUrl>

namespace vellicor {

struct ModelEditorState;
struct PipelineStoreState;
struct StartupState;
struct ZoteroState;

// What the paper database page reads: the concerns' own fields, by
// reference. The listed papers stay the pipeline's shared list; the table
// keeps sharing it, so no row is copied.
struct PapersInputs {
    const PipelineStoreState& pipeline;
    const StartupState& startup;
    const ZoteroState& zotero;
    // Whether a Zotero Web API key is stored.
    const ModelEditorState& modelEditor;
};

// The paper database page's rules: from the state's fields to what the page
// draws, and the texts of one table cell. Dates are written in the Chinese
// locale in the given zone. Pure.
class PapersPresenter {
public:
    PapersPresenter() = delete;

    static constexpr int entryColumnWidth = 340;

    // `inlineZoteroStatus` is the root frame's line about the last Zotero save.
    static PapersPageView present(const PapersInputs& in,
                                  const std::optional<InlineStatusMessage>& inlineZoteroStatus,
                                  const QTimeZone& zone);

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
    static PapersDetailView detail(const PapersInputs& in, const PaperRecord& paper, const QTimeZone& zone);
    static PapersZoteroInfoView zoteroInfo(const std::optional<InlineStatusMessage>& inlineZoteroStatus);
    static PapersZoteroSyncView zoteroSync(const PapersInputs& in);

    // An address from a paper's sources that may be opened: only an http or
    // https address with a host; anything else gives no button.
    static std::optional<QUrl> webAddress(const std::optional<std::string>& text);
};

} // namespace vellicor
