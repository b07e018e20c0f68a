#pragma once

#include "Domain/PaperPoolFilter.h"

#include <cstdint>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class NavigationConcern;
class ReportBuilder;
class StateContext;

// The paper database page of the selected workflow: the list under the
// filter, search text and row limit of PipelineStore, its counters, the
// Zotero saves of the listed papers, and the detail of the selected paper.
// The reads run on the workers. Every list reload takes a generation when it
// starts; one overtaken by a newer reload (a changed filter, search text or
// workflow) publishes nothing, so a late answer to an old question never
// replaces the list of a newer one. Owned by AppModel; main thread only.
class PaperBrowser {
public:
    PaperBrowser(StateContext& context, NavigationConcern& navigation);
    ~PaperBrowser();
    PaperBrowser(const PaperBrowser&) = delete;
    PaperBrowser& operator=(const PaperBrowser&) = delete;

    // Reads the list, its counters and the saves of the listed papers, then
    // keeps the selected paper when it is still listed (else the first
    // listed one, else none) and reloads its detail. Without a selected
    // workflow nothing changes. A storage failure shows the error banner and
    // leaves the list, counters, saves and detail as they were. Never fails.
    QCoro::Task<> reloadPaperBrowser();

    // The reports that contain the selected paper, their deliveries and its
    // Zotero save; the three are cleared at once when no workflow or paper
    // is selected, and emptied when the paper no longer exists. A result
    // whose workflow or paper is no longer selected when it arrives is
    // dropped. A storage failure shows the error banner and keeps the three
    // as they were. Never fails.
    QCoro::Task<> reloadSelectedPaperDetail();

    // Opens the paper database on `filter` with the search cleared and the
    // first page of rows, then reloads the list.
    QCoro::Task<> showPapers(PaperPoolFilter filter);

    // The page's own filter tabs: `filter` with the first page of rows
    // (the search text stays), then a reload.
    QCoro::Task<> choosePaperFilter(PaperPoolFilter filter);
    // Keeps the typed search text; the list follows on the next reload.
    void setPaperSearchText(const std::string& text);
    // One more page of rows (`pageStep`), then a reload.
    QCoro::Task<> loadMorePapers();
    // Chooses the paper and reloads its detail.
    QCoro::Task<> selectPaper(std::int64_t paperID);

    // Taken by every reload that reads the list (this one's and the state's
    // reload): the reload may publish its list only while its generation is
    // still the latest.
    std::uint64_t beginListReload() { return ++m_listGeneration; }
    bool isCurrentListReload(std::uint64_t generation) const { return generation == m_listGeneration; }

    // The page size the list returns to on showPapers.
    static constexpr std::int64_t firstPageLimit = 300;
    // Rows added by one press of "加载更多".
    static constexpr std::int64_t pageStep = 300;

private:
    StateContext& m_context;
    NavigationConcern& m_navigation;
    // Narrows a report to the paper's entry for the detail panel.
    std::shared_ptr<const ReportBuilder> m_reportBuilder;
    std::uint64_t m_listGeneration = 0;
};

} // namespace vellicor
