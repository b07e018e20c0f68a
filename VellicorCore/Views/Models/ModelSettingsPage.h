#pragma once

#include "Domain/LLMProfile.h"
#include "Platform/Clock.h"
#include "Views/Models/ModelSettingsPresenter.h"
#include "Views/Models/ModelSettingsView.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QHBoxLayout;
class QMessageBox;
class QVBoxLayout;

namespace vellicor {

class CloudModelPool;
class CloudModelQuotaCard;
class ModelEditorConcern;
class ModelInlineNotice;
class ModelLibraryCard;
class ModelProfileDrafts;
class RowList;
class WorkspaceButton;
class WorkspaceLabel;
class WorkspacePageHeader;
class WorkspaceTabs;

// The model page ("分析模型"): the preferred and fallback chain of each
// analysis purpose with their readiness, moved and removed through the
// state's profile drafts, and the quota tab. It keeps the page's own values
// (tab, outcome texts, tint; see `values`) and the pending removal, and says
// with `valuesChanged` when they change; what it draws comes from `apply`,
// presented over the state and those values. Adding and editing a profile
// are asked for with `editorRequested`; the sheet reports back through
// `editorSaved`. GUI thread only.
class ModelSettingsPage final : public QWidget {
    Q_OBJECT

public:
    // New profiles get their id and creation time from these.
    using IdFunction = std::function<std::string()>;

    // What the page calls of the state.
    struct Actions {
        ModelProfileDrafts& drafts;
        // The address a new profile starts with.
        const ModelEditorConcern& editor;
        // The quota tab's pool read and the model library refresh.
        CloudModelPool& cloud;
    };

    ModelSettingsPage(Actions actions, IdFunction newID, NowFunction now, QWidget* parent = nullptr);
    ~ModelSettingsPage() override;

    void apply(const ModelSettingsView& view);
    // The editor saved `saved`; `isNew` as it was opened.
    void editorSaved(const LLMProfile& saved, bool isNew);

    const ModelSettingsView& view() const { return m_view; }
    ModelPageTab tab() const { return m_values.tab; }
    // What the next view is presented with.
    const ModelSettingsPageValues& values() const { return m_values; }
    // The removal confirmation while it is shown.
    QMessageBox* removalAlert() const { return m_removalAlert; }
    // The model library popover while it is shown.
    QWidget* libraryPopover() const { return m_libraryPopover; }

signals:
    // Opens the profile editor on `profile`.
    void editorRequested(const vellicor::LLMProfile& profile, bool isNew);
    // The page's own values changed; a new view is due.
    void valuesChanged();

private:
    void buildConfiguration();
    void redraw();
    void switchTab(ModelPageTab tab);
    void add(LLMProfilePurpose purpose);
    void edit(const std::string& profileID);
    void move(const std::string& profileID, int offset);
    void askRemoval(const std::string& profileID);
    void remove();
    void showLibrary();
    void finish(const std::optional<std::string>& failure, const QString& success);
    std::optional<LLMProfile> profile(const std::string& profileID) const;
    QWidget* makeCard(const ModelChainCardView& card, bool enabled);
    QWidget* makeRow(const ModelChainRowView& row);

    Actions m_actions;
    IdFunction m_newID;
    NowFunction m_now;
    ModelSettingsView m_view;
    ModelSettingsPageValues m_values;
    std::optional<LLMProfile> m_pendingRemoval;

    WorkspacePageHeader* m_header;
    WorkspaceTabs* m_tabs;
    ModelInlineNotice* m_errorNotice;
    ModelInlineNotice* m_successNotice;
    QWidget* m_configuration;
    QHBoxLayout* m_cards;
    // The two chain cards, each redrawn only when what it shows changed.
    std::unique_ptr<RowList> m_cardList;
    WorkspaceLabel* m_workflowName;
    CloudModelQuotaCard* m_quota;
    WorkspaceButton* m_libraryButton;
    QWidget* m_libraryPopover = nullptr;
    ModelLibraryCard* m_libraryControls = nullptr;
    QMessageBox* m_removalAlert = nullptr;
};

} // namespace vellicor
