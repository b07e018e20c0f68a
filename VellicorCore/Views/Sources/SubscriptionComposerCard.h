#pragma once

#include "Domain/WorkflowRules.h"
#include "Views/Sources/SourcesPresenter.h"
#include "Views/Sources/ThemeSubscriptionCard.h"

#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace vellicor {

class JournalSubscriptionCard;
class RowList;
class JournalCatalogBrowser;
class JournalSubscriptions;
class JournalSubscriptionsConcern;
class WorkspaceButton;
class WorkspaceEmptyState;
class WorkspaceLabel;
class WorkspaceRoundedBox;
class WorkspaceSegmentedControl;

// The editor of the selected workflow's subscriptions for one route tab, or
// for both routes (no fixed route, in the first-run guide): a route status,
// the enabled count with "添加订阅", the card "当前订阅", and the 820 x 700
// editor sheet that "添加订阅" opens (the journal catalogue and manual ISSN
// cards, or the theme card; without a fixed route a segmented control
// chooses between them). Changes nothing itself: every action goes to the
// state through `Actions`, and what it changes comes back through `apply`. Text fields
// write on user edits only and are rewritten only when the state's text
// differs, so the cursor never jumps. Closing the sheet saves nothing.
// GUI thread only.
class SubscriptionComposerCard final : public QWidget {
    Q_OBJECT
public:
    // What the composer and its theme card call: the journal list's fields
    // (the catalogue search and the typed ISSN), the journal catalogue
    // browser, the journal list's editing rules, and the theme card's.
    struct Actions {
        JournalSubscriptionsConcern& journals;
        JournalCatalogBrowser& journalCatalog;
        JournalSubscriptions& journalEditing;
        ThemeSubscriptionCard::Actions theme;
    };

    // Reloads the catalogue browsers once, as it comes on screen.
    // Without a `route` the composer lists every source and offers both routes.
    SubscriptionComposerCard(Actions actions, std::optional<SubscriptionRouteKind> route, int listMinHeight,
                             QWidget* parent = nullptr);
    ~SubscriptionComposerCard() override;

    // Without a fixed route, `view` comes from SourcesPresenter::presentUnrouted
    // for editedRoute().
    void apply(const SourcesPageView& view);

    std::optional<SubscriptionRouteKind> route() const { return m_route; }
    // The route the sheet edits: the fixed one, else the segmented control's.
    SubscriptionRouteKind editedRoute() const;
    bool editorPresented() const { return m_editorPresented; }
    void setEditorPresented(bool presented);
    // The sheet (a window-modal dialog, child of the composer), built on
    // first use.
    QDialog* editorSheet();
    // Null on the journal route; builds the sheet and the card otherwise.
    ThemeSubscriptionCard* themeCard();

private:
    void buildEditorHeader(QVBoxLayout* editor);
    void buildRoutePicker(QVBoxLayout* editor);
    void buildEditorCards(QVBoxLayout* editor);
    void buildEditor();
    void buildThemeCard();
    // The sheet's part of `apply`; `fresh` redraws its lists whatever the
    // last view held (the sheet was just built, or nothing was applied yet).
    void applyEditor(const SourcesPageView& view, bool fresh);
    QWidget* buildCatalogueCard();
    QWidget* buildManualCard();
    void rebuildRows(const std::vector<SourceRowView>& rows);
    void rebuildCatalogueRows(const std::vector<CatalogRowView>& rows);
    void setSubscriptionRoute(int route);
    void refreshAddButton();

    Actions m_actions;
    std::optional<SubscriptionRouteKind> m_route;
    // 0: the sheet shows the journal cards; 1: the theme card.
    int m_subscriptionRoute = 0;
    bool m_editorPresented = false;
    SourcesPageView m_view;
    bool m_applied = false;

    WorkspaceRoundedBox* m_statusBox = nullptr;
    WorkspaceLabel* m_statusLabel = nullptr;
    WorkspaceLabel* m_summary = nullptr;
    WorkspaceButton* m_addButton = nullptr;
    WorkspaceEmptyState* m_listEmpty = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::unique_ptr<RowList> m_rowList;
    std::vector<QCheckBox*> m_rowSwitches;

    QDialog* m_editor = nullptr;
    WorkspaceSegmentedControl* m_routePicker = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QWidget* m_journalCards = nullptr;
    JournalSubscriptionCard* m_catalogueCard = nullptr;
    JournalSubscriptionCard* m_manualCard = nullptr;
    ThemeSubscriptionCard* m_themeCard = nullptr;
    WorkspaceLabel* m_editorStatus = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_indexPicker = nullptr;
    QComboBox* m_categoryPicker = nullptr;
    QStackedWidget* m_resultsStack = nullptr;
    QVBoxLayout* m_resultRows = nullptr;
    std::unique_ptr<RowList> m_resultList;
    WorkspaceEmptyState* m_resultsEmpty = nullptr;
    QLineEdit* m_issnField = nullptr;
    WorkspaceLabel* m_entryError = nullptr;
};

} // namespace vellicor
