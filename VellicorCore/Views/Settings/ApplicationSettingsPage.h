#pragma once

#include "Views/Settings/ApplicationSettingsPresenter.h"

#include <QWidget>

class QCheckBox;

namespace vellicor {

class ApplicationSettingsOperations;
class DetailPair;
class WorkspaceButton;
class WorkspaceLabel;

// The application settings page: starting at login, the updater (on this
// system updates come with the package, so its controls are off and say so)
// and the feedback entry with the two folder shortcuts. `apply` sets what is
// shown without sending the page's own signals; presses go to `operations`.
// GUI thread only.
class ApplicationSettingsPage final : public QWidget {
    Q_OBJECT
public:
    // `operations` outlives the page.
    explicit ApplicationSettingsPage(ApplicationSettingsOperations& operations, QWidget* parent = nullptr);

    void apply(const ApplicationSettingsView& view);
    const ApplicationSettingsView& view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ApplicationSettingsOperations& m_operations;
    ApplicationSettingsView m_view;

    QCheckBox* m_launchAtLogin = nullptr;
    DetailPair* m_version = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QCheckBox* m_automaticDownloads = nullptr;
    WorkspaceLabel* m_updateCaption = nullptr;
    WorkspaceButton* m_checkNow = nullptr;
};

} // namespace vellicor
