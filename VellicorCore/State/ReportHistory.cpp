/*
 * Keeps the pipeline store's report list, deliveries, selection and opened report in step with the
 * database. The two reading coroutines copy the workflow and report they start from, wait for a
 * worker, then compare those copies with the stores, because the choice can change during the
 * wait. A load that stored its page ends in openSelectedReport, and so does a changed filter or
 * selection, so the opened report follows the chosen heading. Callbacks given to updateInPlace
 * return whether they changed anything.
 */
#include "State/ReportHistory.h"

#include "Pipeline/CoreServices.h"
#include "State/MessagesConcern.h"
#include "State/NavigationConcern.h"
#include "State/PipelineStore.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/ReportRepository.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace vellicor {

ReportHistoryPage ReportHistory::readReportHistoryPage(AppDatabase& database, const std::string& workflowID,
                                                       std::int64_t limit,
                                                       std::optional<std::int64_t> keptReportID) {
    ReportHistoryPage page;
    // A negative limit counts as 0, so the page then holds at most the kept report.
    page.reports = database.reports().recentReportHeadings(workflowID, std::max<std::int64_t>(limit, 0));
    // With a limit of 100 and a kept report that is the 140th newest, the page gets 101 headings,
    // the kept one last. One already on the page is not added twice.
    if (keptReportID &&
        std::none_of(page.reports.begin(), page.reports.end(),
                     [&](const ReportHeading& report) { return report.id == *keptReportID; })) {
        // The lookup is tied to the workflow; a kept report it does not find is left out without
        // an error.
        if (const auto kept = database.reports().report(*keptReportID, workflowID)) {
            page.reports.push_back(ReportHeading::of(*kept));
        }
    }
    if (!page.reports.empty()) {
        std::vector<std::int64_t> ids;
        ids.reserve(page.reports.size());
        for (const auto& report : page.reports) {
            ids.push_back(report.id);
        }
        page.deliveriesByReportID = database.reports().deliveries(ids);
    }
    return page;
}

QCoro::Task<> ReportHistory::loadReportHistory(bool more) {
    // A copy, not a reference into the store: it is compared again after the wait, when the
    // selection may differ.
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    auto& store = m_context.pipelineStore();
    // Comes before the limit is raised, so asking for more during a running load does not add a
    // further page.
    if (store.state().historyLoadingWorkflowID == workflowID) {
        co_return;
    }
    const auto remembered = store.state().selectedReportID;
    const auto owner = m_context.messages().owner();
    // The mark must be set before the first wait, or a second call could start the same load. The
    // raised limit must also be stored here, because the read below takes it from the store: with
    // `more`, 100 becomes 200.
    store.updateInPlace([&](PipelineStoreState& state) {
        bool changed = replaceIfChanged(state.historyLoadingWorkflowID, workflowID);
        changed |= replaceIfChanged(state.isLoadingHistory, true);
        if (more) {
            state.historyLimit += pageSize;
            changed = true;
        }
        return changed;
    });

    // Captures values only, since the worker runs while the main thread may go on changing the
    // store.
    auto read = [database = m_context.services().database.shared(), workflowID = *workflowID,
                 limit = store.state().historyLimit, remembered](std::stop_token) {
        return readReportHistoryPage(*database, workflowID, limit, remembered);
    };
    auto history = co_await m_context.attempt(std::move(read));
    auto& page = history.value;
    bool stored = false;
    // The failure check stands first because the page may be dereferenced only after a successful
    // read.
    if (!m_context.reportFailure(history, owner) &&
        m_context.workflowStore().state().selectedWorkflowID == workflowID) {
        // In place and swapped, not compared: a year's headings and their
        // deliveries would hold the main thread up to copy, compare or free.
        // The page takes the replaced lists, which a worker frees below.
        store.updateInPlace([&](PipelineStoreState& state) {
            std::swap(state.recentReports, page->reports);
            std::swap(state.reportDeliveriesByReportID, page->deliveriesByReportID);
            // Must follow the swap, so that the filter runs over the new list. The test uses the
            // selection as it is now, not `remembered`, so a report chosen during the wait stays
            // chosen if the new list shows it.
            const auto shown = state.filteredReports();
            const bool kept = state.selectedReportID &&
                              std::any_of(shown.begin(), shown.end(), [&](const ReportHeading* report) {
                                  return report->id == *state.selectedReportID;
                              });
            if (!kept) {
                state.selectedReportID = shown.empty() ? std::nullopt : std::optional(shown.front()->id);
            }
            return true;
        });
        stored = true;
    }
    // A load of another workflow that started meanwhile owns the mark now.
    if (store.state().historyLoadingWorkflowID == workflowID) {
        // Also reached after a failed read. If the mark stayed, the check at the top would turn
        // away every later load of this workflow.
        store.updateInPlace([](PipelineStoreState& state) {
            bool changed = replaceIfChanged(state.historyLoadingWorkflowID, std::nullopt);
            changed |= replaceIfChanged(state.isLoadingHistory, false);
            return changed;
        });
    }
    if (page && !page->reports.empty()) {
        // The shared pointer lets the callable be copied without copying the lists. Its body
        // empties them on the worker, so whoever destroys the callable last has only an empty page
        // to free.
        auto release = [replaced = std::make_shared<ReportHistoryPage>(std::move(*page))](std::stop_token) {
            *replaced = {};
        };
        page.reset();
        co_await m_context.run(std::move(release));
    }
    // After a failure or a change of workflow the list was not replaced, so the opened report is
    // left alone too.
    if (stored) {
        co_await openSelectedReport();
    }
}

QCoro::Task<> ReportHistory::showReports(ReportDeliveryFilter filter, std::optional<std::int64_t> reportID) {
    // The choice is stored before the load, which takes it as the kept report and so lists it even
    // when it is older than the page.
    m_context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        bool changed = replaceIfChanged(state.historyTab, ReportHistoryTab::reports);
        changed |= replaceIfChanged(state.reportFilter, filter);
        changed |= replaceIfChanged(state.selectedReportID, reportID);
        return changed;
    });
    m_navigation.update([](NavigationState& state) { state.selectedSection = SidebarSection::history; });
    co_await loadReportHistory(false);
    if (reportID) {
        // The load moves the selection to the first shown report when the filter hides the wanted
        // one. If the filter shows 12 and 9 and 30 was asked for, the load chooses 12 and this
        // step returns to 30. When the load kept the choice, nothing changes and no second read
        // starts.
        const bool chosenAgain = m_context.pipelineStore().updateInPlace(
            [&](PipelineStoreState& state) { return replaceIfChanged(state.selectedReportID, reportID); });
        if (chosenAgain) {
            co_await openSelectedReport();
        }
    }
}

void ReportHistory::showRunHistory() {
    selectTab(ReportHistoryTab::runs);
    m_navigation.update([](NavigationState& state) { state.selectedSection = SidebarSection::history; });
}

void ReportHistory::selectTab(ReportHistoryTab tab) {
    m_context.pipelineStore().updateInPlace(
        [tab](PipelineStoreState& state) { return replaceIfChanged(state.historyTab, tab); });
}

QCoro::Task<> ReportHistory::selectFilter(ReportDeliveryFilter filter) {
    const bool changed = m_context.pipelineStore().updateInPlace([filter](PipelineStoreState& state) {
        if (state.reportFilter == filter) {
            return false;
        }
        // Set before selectedReport() is asked, because its answer depends on the filter in force.
        state.reportFilter = filter;
        // The filtered report still chosen, else the first one the filter shows.
        const auto* shown = state.selectedReport();
        state.selectedReportID = shown ? std::optional(shown->id) : std::nullopt;
        return true;
    });
    if (changed) {
        co_await openSelectedReport();
    }
}

QCoro::Task<> ReportHistory::selectReport(std::int64_t reportID) {
    const bool changed = m_context.pipelineStore().updateInPlace([reportID](PipelineStoreState& state) {
        return replaceIfChanged(state.selectedReportID, std::optional(reportID));
    });
    if (changed) {
        co_await openSelectedReport();
    }
}

QCoro::Task<> ReportHistory::openSelectedReport() {
    // Counted even when the call only clears the reader, so a read still under way finds a newer
    // number and cannot bring its report back.
    const auto generation = ++m_openGeneration;
    auto& store = m_context.pipelineStore();
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    const auto reportID = store.state().selectedReportID;
    const auto& listed = store.state().recentReports;
    if (!workflowID || !reportID ||
        std::none_of(listed.begin(), listed.end(),
                     [&](const ReportHeading& report) { return report.id == *reportID; })) {
        store.updateInPlace(
            [](PipelineStoreState& state) { return replaceIfChanged(state.openedReport, std::nullopt); });
        co_return;
    }
    const auto owner = m_context.messages().owner();
    auto read = [database = m_context.services().database.shared(), workflowID = *workflowID,
                 reportID = *reportID](std::stop_token) {
        return database->reports().report(reportID, workflowID);
    };
    auto opened = co_await m_context.attempt(std::move(read));
    // A later call, another workflow or another choice owns the reader now.
    if (generation != m_openGeneration ||
        m_context.workflowStore().state().selectedWorkflowID != workflowID ||
        store.state().selectedReportID != reportID) {
        co_return;
    }
    // Checked after the test above, so a failure of an overtaken read shows no banner.
    if (m_context.reportFailure(opened, owner)) {
        co_return;
    }
    store.updateInPlace([&](PipelineStoreState& state) {
        // The value read is itself optional: a report that is gone arrives empty and clears the
        // reader through the same swap.
        if (state.openedReport == *opened.value) {
            return false;
        }
        std::swap(state.openedReport, *opened.value);
        return true;
    });
}

} // namespace vellicor
