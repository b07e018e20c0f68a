#pragma once

#include "Shell/WorkspaceSheet.h"
#include "Views/Papers/PapersView.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace vellicor {

class InlineStatusMessageBox;
class StoredCredentials;
class ZoteroActionIcon;
class ZoteroConcern;
class ZoteroLibraryChoice;
class WorkspaceBadge;
class WorkspaceButton;
class WorkspaceLabel;
class WorkspaceSpinner;

// The sheet "Zotero 连接与同步": the quick-save card (icon, and the Zotero
// status line or the hint) above the library-sync card (switch, target,
// picker and sync buttons, the API key row). It keeps nothing: `apply`
// shows the state and every control calls the state's Zotero operations
// through `Actions`. "完成" and Escape
// close it. GUI thread only.
class PapersZoteroSheet final : public WorkspaceSheet {
    Q_OBJECT
public:
    // What the sheet's controls call; all of it outlives the sheet.
    struct Actions {
        // The library-sync switch and "立即同步".
        ZoteroLibraryChoice& library;
        // The typed API key is kept as a draft in the Zotero fields.
        ZoteroConcern& zotero;
        // Saving and removing the API key.
        StoredCredentials& credentials;
        // Opens the library picker over the active window.
        std::function<void()> presentLibraryPicker;
    };

    PapersZoteroSheet(Actions actions, QWidget* parent = nullptr);

    void apply(const PapersZoteroInfoView& info, const PapersZoteroSyncView& sync, const QString& keyDraft);

    static constexpr int sheetWidth = 720;
    static constexpr int sheetHeight = 650;

private:
    QWidget* buildInfoCard();
    QWidget* buildSyncCard();
    void buildSyncSwitchRow(QVBoxLayout* column);
    void buildSyncTargetRows(QVBoxLayout* column);
    void buildSyncKeyRows(QVBoxLayout* column);

    Actions m_actions;
    ZoteroActionIcon* m_infoIcon = nullptr;
    InlineStatusMessageBox* m_status = nullptr;
    WorkspaceLabel* m_hint = nullptr;
    QCheckBox* m_syncSwitch = nullptr;
    QWidget* m_syncingMark = nullptr;
    WorkspaceSpinner* m_syncingSpinner = nullptr;
    WorkspaceLabel* m_target = nullptr;
    WorkspaceLabel* m_metadataOnly = nullptr;
    WorkspaceButton* m_picker = nullptr;
    WorkspaceButton* m_syncNow = nullptr;
    QLineEdit* m_keyField = nullptr;
    WorkspaceBadge* m_keyStatus = nullptr;
    WorkspaceButton* m_saveKey = nullptr;
    WorkspaceButton* m_clearKey = nullptr;
};

} // namespace vellicor
