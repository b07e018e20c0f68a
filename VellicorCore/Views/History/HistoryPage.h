#pragma once

#include "Views/History/HistoryView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

class QComboBox;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vellicor {

class DesktopServices;
class ReportHistory;
class ReportReaderCard;
class RowList;
class WorkspaceButton;
class WorkspaceDisclosure;
class WorkspaceEmptyState;
class WorkspaceLabel;
class WorkspaceRoundedBox;
class WorkspaceTabs;

// The history page ("报告记录"): the report tab (filterable report list
// beside the reader) and the run tab (recent runs with their paper jobs).
// It draws `HistoryView`s and calls the state's report history with the
// user's choices through `Actions`.
// `apply` sets what changed without sending any of the page's own signals.
// The web engine is started once the page is first shown, the web reader
// is made when a report is first shown, and both are let go when the window
// closes to the tray (the reader is made again when it comes back). The
// report history is loaded whenever the page is shown and whenever the
// selected workflow changes while it is shown (`setWorkflowKey`). GUI
// thread only.
class HistoryPage final : public QWidget {
    Q_OBJECT

public:
    // What the page's choices call; all of it outlives the page.
    struct Actions {
        // The loads, the tab, the filter and the chosen report.
        ReportHistory& reports;
        // A report's stored PDF and the web addresses clicked in a report.
        DesktopServices& desktop;
    };

    explicit HistoryPage(Actions actions, QWidget* parent = nullptr);
    ~HistoryPage() override;

    void apply(const HistoryView& view);
    // The selected workflow; a change while the page is shown loads again.
    void setWorkflowKey(const std::optional<std::string>& workflowID);

    // Null until a report was first shown.
    ReportReaderCard* reader() const { return m_reader; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildReportList();
    QWidget* buildReader();
    QWidget* buildRuns();
    void applyRows(const std::vector<HistoryReportRowView>& rows);
    void applyReader(const HistoryReaderView& reader);
    void applyDeliveries(const HistoryReaderView& reader);
    void applyRuns(const HistoryView& view);
    QWidget* makeRunPanel(const HistoryRunRowView& run);
    WorkspaceDisclosure* buildRunDiagnostics(const HistoryRunRowView& run, QWidget* body);
    void buildRunJobs(WorkspaceDisclosure* diagnostics, const HistoryRunRowView& run);
    void loadForKey();
    void elideReaderTitle();
    void releaseReader();

    Actions m_actions;
    HistoryView m_view;
    bool m_applied = false;
    std::optional<std::string> m_workflowKey;
    std::optional<std::optional<std::string>> m_loadedKey;

    WorkspaceTabs* m_tabs = nullptr;
    QStackedWidget* m_tabPages = nullptr;
    QComboBox* m_filter = nullptr;
    WorkspaceLabel* m_filteredCount = nullptr;
    QStackedWidget* m_listStack = nullptr;
    WorkspaceEmptyState* m_listEmpty = nullptr;
    std::unique_ptr<RowList> m_rows;
    WorkspaceButton* m_loadMore = nullptr;
    WorkspaceLabel* m_footer = nullptr;

    QStackedWidget* m_readerStack = nullptr;
    WorkspaceEmptyState* m_readerEmpty = nullptr;
    WorkspaceLabel* m_readerTitle = nullptr;
    WorkspaceButton* m_openPDF = nullptr;
    WorkspaceRoundedBox* m_readerFrame = nullptr;
    ReportReaderCard* m_reader = nullptr;
    WorkspaceDisclosure* m_deliveryDisclosure = nullptr;
    // The delivery records, or the note that there are none.
    std::unique_ptr<RowList> m_deliveries;

    WorkspaceLabel* m_runsCount = nullptr;
    WorkspaceEmptyState* m_runsEmpty = nullptr;
    std::unique_ptr<RowList> m_runs;
    // What the user opened in the run list, kept while the list is redrawn.
    std::set<std::int64_t> m_openRuns;
    std::set<std::int64_t> m_openDiagnostics;
};

} // namespace vellicor
