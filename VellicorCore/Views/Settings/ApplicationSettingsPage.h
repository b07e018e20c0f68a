#pragma once

#include "Views/Settings/ApplicationSettingsPresenter.h"

#include <QWidget>

class QCheckBox;

namespace vellicor {

class ApplicationSettingsConcern;
class ContentBootstrap;
class DetailPair;
class FeedbackConcern;
class FolderActions;
class ShellOperations;
class WorkflowAutosave;
class WorkspaceButton;
class WorkspaceLabel;

// The application settings page: starting at login, the updater (on this
// system updates come with the package, so its controls are off and say so)
// and the feedback entry with the two folder shortcuts. `apply` sets what is
// shown without sending the page's own signals; presses call the state's
// operations and the shell's updater check through `Actions`. GUI thread only.
class ApplicationSettingsPage final : public QWidget {
    Q_OBJECT
public:
    // What the presses call; each outlives the page.
    struct Actions {
        // The login switch (saved with the workflow's delayed save).
        ApplicationSettingsConcern& settings;
        WorkflowAutosave& autosave;
        // The updater's settings and their mirrors in the state.
        ContentBootstrap& updates;
        FeedbackConcern& feedback;
        FolderActions& folders;
        // The update check, and reading the updater each time the page shows.
        ShellOperations& shell;
    };

    explicit ApplicationSettingsPage(Actions actions, QWidget* parent = nullptr);

    void apply(const ApplicationSettingsView& view);
    const ApplicationSettingsView& view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Actions m_actions;
    ApplicationSettingsView m_view;

    QCheckBox* m_launchAtLogin = nullptr;
    DetailPair* m_version = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QCheckBox* m_automaticDownloads = nullptr;
    WorkspaceLabel* m_updateCaption = nullptr;
    WorkspaceButton* m_checkNow = nullptr;
};

} // namespace vellicor
