#pragma once

#include "Domain/WorkflowRules.h"
#include "Views/Sources/SourcesPresenter.h"

#include <optional>
#include <vector>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace vellicor {

class JournalSubscriptionCard;
class SourcesOperations;
class ThemeSubscriptionCard;
class WorkspaceButton;
class WorkspaceEmptyState;
class WorkspaceLabel;
class WorkspaceRoundedBox;

// The editor of the selected workflow's subscriptions for one route tab: a
// route status, the enabled count with "添加订阅", the card "当前订阅", and
// the editor panel that "添加订阅" opens (the journal catalogue and manual
// ISSN cards, or the theme card). Changes nothing itself: every action goes
// to the operations, and what they change comes back through `apply`. Text
// fields write on user edits only and are rewritten only when the state's
// text differs, so the cursor never jumps. GUI thread only.
class JournalSubscriptionComposer final : public QWidget {
    Q_OBJECT
public:
    // Reloads the catalogue browsers once, as it comes on screen.
    JournalSubscriptionComposer(SourcesOperations& operations, SubscriptionRouteKind route, int listMinHeight,
                                QWidget* parent = nullptr);

    void apply(const SourcesPageView& view);

    SubscriptionRouteKind route() const { return m_route; }
    bool editorPresented() const { return m_editorPresented; }
    void setEditorPresented(bool presented);
    // Null on the journal route.
    ThemeSubscriptionCard* themeCard() const { return m_themeCard; }

private:
    QWidget* buildCatalogueCard();
    QWidget* buildManualCard();
    void rebuildRows(const std::vector<SourceRowView>& rows);
    void rebuildCatalogueRows(const std::vector<CatalogRowView>& rows);

    SourcesOperations& m_operations;
    SubscriptionRouteKind m_route;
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
    std::vector<QCheckBox*> m_rowSwitches;

    QWidget* m_editor = nullptr;
    JournalSubscriptionCard* m_catalogueCard = nullptr;
    JournalSubscriptionCard* m_manualCard = nullptr;
    ThemeSubscriptionCard* m_themeCard = nullptr;
    WorkspaceLabel* m_editorStatus = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_indexPicker = nullptr;
    QComboBox* m_categoryPicker = nullptr;
    QStackedWidget* m_resultsStack = nullptr;
    QVBoxLayout* m_resultRows = nullptr;
    WorkspaceEmptyState* m_resultsEmpty = nullptr;
    QLineEdit* m_issnField = nullptr;
    WorkspaceLabel* m_entryError = nullptr;
};

} // namespace vellicor
