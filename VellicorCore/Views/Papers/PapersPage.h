#pragma once

#include "Views/Papers/PapersView.h"
#include "Views/Papers/PapersZoteroSheet.h"

#include <optional>

#include <QWidget>

class QLineEdit;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace vellicor {

class DesktopServices;
class FolderActions;
class PaperBrowser;
class PaperTableWidget;
class ReportHistory;
class RetryOperations;
class ZoteroPaperSave;
class WorkspaceButton;
class WorkspaceEmptyState;
class WorkspaceLabel;
class WorkspaceTabs;

// The paper database page ("文献库"): header with the Zotero sheet button,
// the state filter tabs, the search bar, the counters, the paper table
// beside the selected paper's detail, and the footer with "加载更多". Built
// once; `apply` shows a new view (the detail is rebuilt only when it
// changed) and every press calls the state's operations through `Actions`. GUI thread only.
class PapersPage final : public QWidget {
    Q_OBJECT
public:
    // What the page's presses call; all of it outlives the page.
    struct Actions {
        // The filter, search text, page size, selection and reloads of the list.
        PaperBrowser& papers;
        // The visible columns.
        FolderActions& folders;
        // A paper's retries and its Unpaywall download.
        RetryOperations& retries;
        // A related report opens in the history.
        ReportHistory& reports;
        // A paper's save to Zotero.
        ZoteroPaperSave& zoteroSave;
        // Stored files and web addresses.
        DesktopServices& desktop;
        // The Zotero sheet's controls.
        PapersZoteroSheet::Actions zoteroSheet;
    };

    explicit PapersPage(Actions actions, QWidget* parent = nullptr);
    ~PapersPage() override;

    void apply(const PapersPageView& view);
    const PapersPageView& view() const { return m_view; }

    PaperTableWidget* table() const { return m_table; }
    // The column menu of the table and the detail, as it is shown now.
    QMenu* makeColumnMenu(QWidget* parent);
    void openZoteroSheet();
    // The sheet while it is open; null otherwise.
    PapersZoteroSheet* zoteroSheet() const;

private:
    QWidget* buildHeader();
    QWidget* buildSearchBar();
    QWidget* buildCounters();
    QWidget* buildSplit();
    QWidget* buildFooter();
    QWidget* buildDetail(const std::optional<PapersDetailView>& detail);
    QWidget* buildQuickCard(const PapersQuickCardView& card, std::int64_t paperID,
                            const QString& cachedPDFPath);
    QWidget* buildRelatedReports(const std::vector<PapersRelatedReportView>& reports);
    void addDetailRows(QLayout* layout, const std::vector<PapersDetailRowView>& rows);
    void showColumnMenu(QWidget* source, const QPoint& position);
    void applySheet();

    Actions m_actions;
    PapersPageView m_view;
    bool m_applied = false;

    WorkspaceTabs* m_filters = nullptr;
    QLineEdit* m_search = nullptr;
    WorkspaceLabel* m_cachedCounter = nullptr;
    WorkspaceLabel* m_checkedCounter = nullptr;
    WorkspaceLabel* m_failureCounter = nullptr;
    QSplitter* m_split = nullptr;
    QStackedWidget* m_listStack = nullptr;
    PaperTableWidget* m_table = nullptr;
    WorkspaceEmptyState* m_empty = nullptr;
    QScrollArea* m_detailScroll = nullptr;
    WorkspaceLabel* m_footer = nullptr;
    WorkspaceButton* m_loadMore = nullptr;
    PapersZoteroSheet* m_sheet = nullptr;
};

} // namespace vellicor
