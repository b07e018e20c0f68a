#pragma once

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Shell/InlineStatusMessage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTimeZone>

namespace vellicor {

class AppModel;

// What the paper database page reads of the application state, in one
// plain value so its rules are worked out and tested without a live state.
// The listed papers are the state's own list, shared and never copied: a
// banner, a busy flag or a further page copies no row.
struct PapersPageSnapshot {
    PaperPoolFilter paperFilter = PaperPoolFilter::all;
    std::string paperSearchText;
    std::int64_t paperLimit = 300;
    std::shared_ptr<const std::vector<PaperRecord>> papers = std::make_shared<std::vector<PaperRecord>>();
    PaperBrowserStats stats;
    std::vector<PaperBrowserColumn> visibleColumns = paperBrowserColumnDefaultVisible();
    std::optional<std::int64_t> selectedPaperID;
    // The detail's paper: the chosen one when listed, else the first.
    std::optional<PaperRecord> selectedPaper;
    std::vector<DailyReport> selectedPaperReports;
    std::map<std::int64_t, std::vector<DeliveryRecord>> selectedPaperDeliveriesByReportID;
    std::optional<ZoteroSaveRecord> selectedPaperZoteroSaveRecord;
    std::map<std::int64_t, ZoteroSaveRecord> zoteroSaveRecordsByPaperID;
    std::set<std::int64_t> zoteroSavingPaperIDs;
    std::set<std::int64_t> retryingFullTextPaperIDs;
    bool isSyncingZoteroLibrary = false;
    bool isPipelineBusy = false;
    bool isBootstrappingApp = true;

    std::optional<InlineStatusMessage> inlineZoteroStatus;
    bool zoteroSyncEnabled = false;
    std::optional<ZoteroLibraryTarget> selectedZoteroLibraryTarget;
    bool isLoadingZoteroLibraries = false;
    std::string zoteroAPIKeyDraft;
    bool isZoteroAPIKeyConfigured = false;

    // Dates are shown in this zone.
    QTimeZone timeZone = QTimeZone::utc();

    // What `model` publishes now.
    static PapersPageSnapshot of(AppModel& model, std::optional<InlineStatusMessage> inlineZoteroStatus,
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());
};

} // namespace vellicor
