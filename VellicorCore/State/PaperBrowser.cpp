/*
 * Loads the paper list and the detail of the selected paper into `PipelineStore`. The public
 * actions first change the filter, limit or selection there, then await a reload, which copies
 * those fields into a closure, reads the database on a worker and publishes the result back on the
 * main thread. Since the user can act during each await, a reload compares what it was started for
 * with the current state before it publishes. A list reload ends by reloading the detail, because
 * it may have moved the selection.
 */
#include "State/PaperBrowser.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Pipeline/CoreServices.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "State/MessagesConcern.h"
#include "State/NavigationConcern.h"
#include "State/PipelineStore.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/ZoteroRepository.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// Brings the three reads of one list reload back from the worker together, so they are published
// in a single update.
struct PaperBrowserListRead {
    std::vector<PaperRecord> papers;
    PaperBrowserStats stats;
    std::vector<ZoteroSaveRecord> saves;
};

} // namespace

PaperBrowser::PaperBrowser(StateContext& context, NavigationConcern& navigation)
    : m_context(context)
    , m_navigation(navigation)
    , m_reportBuilder(
          std::make_shared<const ReportBuilder>(ReportHTMLPage(), context.environment().calendar)) {}

PaperBrowser::~PaperBrowser() = default;

QCoro::Task<> PaperBrowser::reloadPaperBrowser() {
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    // Taken before the read starts, which makes any list reload already under way outdated from
    // this point.
    const auto generation = beginListReload();
    const auto& fields = m_context.pipelineStore().state();
    // Remembered before the await, so a failure is reported for the owner that started the reload
    // and not for whichever is current when it ends.
    const auto owner = m_context.messages().owner();
    // Everything the worker needs is copied here, as the store may change while it reads. The
    // clamp keeps the 64-bit limit within `int`: 600 stays 600, 5,000,000 becomes 1,000,000 and a
    // negative limit becomes 0.
    auto read = [database = m_context.services().database.shared(), workflowID = *workflowID,
                 filter = fields.paperFilter, searchText = fields.paperSearchText,
                 limit = static_cast<int>(std::clamp<std::int64_t>(fields.paperLimit, 0, 1'000'000))](
                    std::stop_token) {
        PaperBrowserListRead result;
        result.papers = database->paperBrowser().queryPapers(workflowID, filter, searchText, limit);
        // The counters take neither filter nor search text, so they describe the workflow and not
        // the listed rows.
        result.stats = database->paperBrowser().paperBrowserStats(workflowID);
        std::vector<std::int64_t> ids;
        ids.reserve(result.papers.size());
        for (const auto& paper : result.papers) {
            ids.push_back(paper.id);
        }
        result.saves = database->zotero().zoteroSaveRecords(workflowID, ids);
        return result;
    };
    auto loaded = co_await m_context.attempt(std::move(read));
    if (m_context.reportFailure(loaded, owner)) {
        co_return;
    }
    // The generation catches a newer reload: one that took 5 is dropped once another has taken 6.
    // The workflow is compared as well, for a switch whose own reload has not begun yet.
    if (!isCurrentListReload(generation) ||
        m_context.workflowStore().state().selectedWorkflowID != workflowID) {
        co_return;
    }
    std::map<std::int64_t, ZoteroSaveRecord> saves;
    for (auto& save : loaded.value->saves) {
        // Copied out first because `save` is moved from in the next call. Should two saves name
        // the same paper, the later one stands.
        const auto paperID = save.paperID;
        saves.insert_or_assign(paperID, std::move(save));
    }
    // In place: the list is large, and a copy of the whole store on every
    // reload would hold the main thread up.
    m_context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        // `|=` evaluates its right side even when `changed` is already true, so no replacement is
        // skipped; `||` in its place would stop at the first change.
        bool changed = replaceIfChanged(state.paperBrowserStats, loaded.value->stats);
        changed |= replaceIfChanged(state.paperBrowserPapers, PaperList(std::move(loaded.value->papers)));
        changed |= replaceIfChanged(state.zoteroSaveRecordsByPaperID, std::move(saves));
        // Read after the replacement above, so the selection is tested against the new list.
        const auto& papers = state.paperBrowserPapers;
        const bool listed =
            state.selectedPaperID && std::any_of(papers.begin(), papers.end(), [&](const PaperRecord& paper) {
                return paper.id == *state.selectedPaperID;
            });
        // With paper 7 selected and a new list of 9 and 4, the selection moves to 9; with an empty
        // list it becomes none.
        if (!listed) {
            changed |= replaceIfChanged(state.selectedPaperID,
                                        papers.empty() ? std::nullopt : std::optional(papers.front().id));
        }
        return changed;
    });
    // Runs even when the selection stayed, since the reports and deliveries of the same paper may
    // have changed.
    co_await reloadSelectedPaperDetail();
}

QCoro::Task<> PaperBrowser::reloadSelectedPaperDetail() {
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    const auto paperID = m_context.pipelineStore().state().selectedPaperID;
    if (!workflowID || !paperID) {
        // Nothing has to be read here, so the fields are emptied without a trip to a worker.
        m_context.pipelineStore().updateInPlace([](PipelineStoreState& state) {
            bool changed = replaceIfChanged(state.selectedPaperReports, std::vector<DailyReport>{});
            changed |= replaceIfChanged(state.selectedPaperDeliveriesByReportID,
                                        std::map<std::int64_t, std::vector<DeliveryRecord>>{});
            changed |= replaceIfChanged(state.selectedPaperZoteroSaveRecord, std::nullopt);
            return changed;
        });
        co_return;
    }
    const auto owner = m_context.messages().owner();
    auto read = [database = m_context.services().database.shared(), builder = m_reportBuilder,
                 workflowID = *workflowID, paperID = *paperID](std::stop_token) {
        // Called on the worker while the snapshot is read. The closure shares ownership of the
        // builder, which therefore lives as long as the read even if this object goes first.
        const auto scope = [&builder](const DailyReport& report, std::int64_t paper) {
            return builder->makePaperScopedReport(report, paper);
        };
        return database->paperBrowser().paperDetailSnapshot(workflowID, paperID, scope);
    };
    auto detail = co_await m_context.attempt(std::move(read));
    // The detail describes the paper it was asked for: when the user chose
    // another paper or workflow meanwhile, that choice's own reload fills it.
    if (m_context.workflowStore().state().selectedWorkflowID != workflowID ||
        m_context.pipelineStore().state().selectedPaperID != paperID) {
        co_return;
    }
    // Tested after the selection, unlike in the list reload: an error about a paper the user has
    // already left is not shown.
    if (m_context.reportFailure(detail, owner)) {
        co_return;
    }
    auto snapshot = std::move(*detail.value);
    // No snapshot means the paper is gone; an empty one lets the update below clear the three
    // fields the usual way.
    if (!snapshot) {
        snapshot.emplace();
    }
    m_context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        bool changed = replaceIfChanged(state.selectedPaperReports, std::move(snapshot->reports));
        changed |= replaceIfChanged(state.selectedPaperDeliveriesByReportID,
                                    std::move(snapshot->deliveriesByReportID));
        changed |=
            replaceIfChanged(state.selectedPaperZoteroSaveRecord, std::move(snapshot->zoteroSaveRecord));
        return changed;
    });
}

QCoro::Task<> PaperBrowser::showPapers(PaperPoolFilter filter) {
    // The fields are set before the section changes, so the page opens on the new filter, and in
    // one update, so the store changes once.
    m_context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        bool changed = replaceIfChanged(state.paperFilter, filter);
        changed |= replaceIfChanged(state.paperSearchText, std::string());
        changed |= replaceIfChanged(state.paperLimit, firstPageLimit);
        return changed;
    });
    m_navigation.update([](NavigationState& state) { state.selectedSection = SidebarSection::database; });
    co_await reloadPaperBrowser();
}

QCoro::Task<> PaperBrowser::choosePaperFilter(PaperPoolFilter filter) {
    m_context.pipelineStore().updateInPlace([filter](PipelineStoreState& state) {
        const bool changed = replaceIfChanged(state.paperFilter, filter);
        // The call stands left of `||` on purpose: the other way round, a changed filter would
        // skip the reset of the limit.
        return replaceIfChanged(state.paperLimit, firstPageLimit) || changed;
    });
    co_await reloadPaperBrowser();
}

// Starts no reload and takes no generation, so a list already being read for the earlier text is
// still published.
void PaperBrowser::setPaperSearchText(const std::string& text) {
    m_context.pipelineStore().updateInPlace(
        [&text](PipelineStoreState& state) { return replaceIfChanged(state.paperSearchText, text); });
}

QCoro::Task<> PaperBrowser::loadMorePapers() {
    m_context.pipelineStore().updateInPlace([](PipelineStoreState& state) {
        // The limit counts from the first row, so going from 300 to 600 reads all 600 rows again
        // and not just the added ones.
        state.paperLimit += pageStep;
        return true;
    });
    co_await reloadPaperBrowser();
}

QCoro::Task<> PaperBrowser::selectPaper(std::int64_t paperID) {
    m_context.pipelineStore().updateInPlace(
        [paperID](PipelineStoreState& state) { return replaceIfChanged(state.selectedPaperID, paperID); });
    co_await reloadSelectedPaperDetail();
}

} // namespace vellicor
