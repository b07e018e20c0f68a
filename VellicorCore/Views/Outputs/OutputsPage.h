#pragma once

#include "State/OutputDirectoryTarget.h"
#include "Views/Outputs/OutputsPresenter.h"

#include <functional>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace vellicor {

class FolderActions;
class NotionTarget;
class OutputsConcern;
class StoredCredentials;
struct OutputsState;
class WorkspaceBadge;
class WorkspaceButton;
class WorkspaceColor;
class WorkspaceLabel;
class WorkspaceRoundedBox;
class WorkspaceStepper;

// Where the selected workflow's report goes: PDF and Markdown files in a
// folder, a printer, and a page in a Notion data source with the global
// Notion token. One implementation in two looks: the outputs page of the
// main window (a titled form of four cards, each with its switch, an on/off
// badge and a summary over a collapsed "目标与详细设置" group), and the
// first-run guide's outputs step (the same controls in flat cards, always
// shown, without the folder's "打开目录"). `apply` sets what is shown
// without sending the page's own signals; every edit goes to the state
// through `Actions` as typed. GUI thread only.
class OutputsPage final : public QWidget {
    Q_OBJECT
public:
    enum class Style { page, guide };

    // What the page changes; each outlives the page.
    struct Actions {
        // The editor fields of the selected workflow's outputs, written as
        // typed (the root screen's autosave saves them while the page is
        // shown; the guide saves with the whole workflow), and the unsaved
        // Notion token.
        OutputsConcern& outputs;
        // The folder chooser (its choice lands in the folder field) and the file browser.
        FolderActions& folders;
        // The Notion target picker, the target choice and the connection test.
        NotionTarget& notion;
        // Storing and deleting the Notion token.
        StoredCredentials& credentials;
    };

    OutputsPage(Actions actions, Style style, QWidget* parent = nullptr);

    void apply(const OutputsView& view);
    const OutputsView& view() const { return m_view; }
    Style style() const { return m_style; }

private:
    // One output's card: the page's card with its head and disclosure, or
    // the guide's flat card starting with the switch. Returns the column
    // that takes the card's controls.
    QVBoxLayout* addCard(QVBoxLayout* column, const char* name, const WorkspaceColor& accent,
                         const QString& toggleText, QCheckBox** toggle, WorkspaceBadge** badge,
                         WorkspaceLabel** summary);
    void addFolderRow(QVBoxLayout* column, const char* name, const QString& label,
                      OutputDirectoryTarget target, QLineEdit** field);
    void addTokenRow(QVBoxLayout* column);
    void buildPdf(QVBoxLayout* column);
    void buildMarkdown(QVBoxLayout* column);
    void buildPrinter(QVBoxLayout* column);
    void buildNotion(QVBoxLayout* column);

    // Writes the outputs' editor fields as typed.
    void edit(const std::function<void(OutputsState&)>& change);

    Actions m_actions;
    Style m_style;
    OutputsView m_view;
    bool m_applied = false;

    QCheckBox* m_pdfToggle = nullptr;
    WorkspaceBadge* m_pdfBadge = nullptr;
    WorkspaceLabel* m_pdfSummary = nullptr;
    QLineEdit* m_pdfDirectory = nullptr;
    QCheckBox* m_markdownToggle = nullptr;
    WorkspaceBadge* m_markdownBadge = nullptr;
    WorkspaceLabel* m_markdownSummary = nullptr;
    QLineEdit* m_markdownDirectory = nullptr;
    QCheckBox* m_printerToggle = nullptr;
    WorkspaceBadge* m_printerBadge = nullptr;
    WorkspaceLabel* m_printerSummary = nullptr;
    QComboBox* m_printer = nullptr;
    QComboBox* m_paper = nullptr;
    QCheckBox* m_duplex = nullptr;
    WorkspaceStepper* m_copies = nullptr;
    QCheckBox* m_notionToggle = nullptr;
    WorkspaceBadge* m_notionBadge = nullptr;
    WorkspaceLabel* m_notionSummary = nullptr;
    WorkspaceLabel* m_notionTarget = nullptr;
    WorkspaceButton* m_browse = nullptr;
    WorkspaceButton* m_clearTarget = nullptr;
    QLineEdit* m_databaseID = nullptr;
    WorkspaceRoundedBox* m_tokenBox = nullptr;
    QLineEdit* m_token = nullptr;
    WorkspaceBadge* m_tokenChip = nullptr;
    WorkspaceLabel* m_tokenStatus = nullptr;
    WorkspaceButton* m_storeToken = nullptr;
    WorkspaceButton* m_clearToken = nullptr;
    WorkspaceButton* m_test = nullptr;
};

} // namespace vellicor
