#pragma once

#include "Views/Settings/ApplicationSettingsOperations.h"
#include "Views/Settings/ApplicationSettingsPresenter.h"

#include <memory>

#include <QPointer>

namespace vellicor {

class AppModel;
class DesktopServices;
class ShellOperations;

// The application settings page's operations on the live state: the login
// switch rides on the delayed workflow save, the updater's settings are
// written to it directly, the check goes through the shell's action, and
// the folders open in the file browser. Does nothing once the state is
// gone. Main thread only.
class AppModelApplicationSettingsOperations final : public ApplicationSettingsOperations {
public:
    AppModelApplicationSettingsOperations(AppModel& model, std::shared_ptr<ShellOperations> shell,
                                          std::shared_ptr<DesktopServices> desktop);

    // What the page reads now.
    static ApplicationSettingsSnapshot snapshot(AppModel& model);

    void setLaunchAtLogin(bool enabled) override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    void setAutomaticallyDownloadsUpdates(bool enabled) override;
    void syncUpdateSettings() override;
    void checkForUpdates() override;
    void openFeedback() override;
    void openApplicationDataFolder() override;
    void openReportsFolder() override;

private:
    QPointer<AppModel> m_model;
    std::shared_ptr<ShellOperations> m_shell;
    std::shared_ptr<DesktopServices> m_desktop;
};

} // namespace vellicor
