/*
 * Carries presses on the application settings page to the live state, the update service and the
 * desktop, and gathers the readings the page draws. The login switch is a state field followed by
 * a delayed save, while the two updater switches are written to the update service and then read
 * back through the shell. The model is held weakly and the shell and desktop helpers are shared,
 * so each action first checks what it needs and otherwise does nothing.
 */
#include "Views/Settings/AppModelApplicationSettingsOperations.h"

#include "Shell/ShellOperations.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"

#include <chrono>

#include <QString>
#include <QUrl>

namespace vellicor {

AppModelApplicationSettingsOperations::AppModelApplicationSettingsOperations(
    AppModel& model, std::shared_ptr<ShellOperations> shell, std::shared_ptr<DesktopServices> desktop)
    : m_model(&model)
    , m_shell(std::move(shell))
    , m_desktop(std::move(desktop)) {}

// Takes a live model by reference, so it has no null check. The switch values come from the state,
// while the feed, the configured flag and the version are asked of the services at the moment of
// the call.
ApplicationSettingsSnapshot AppModelApplicationSettingsOperations::snapshot(AppModel& model) {
    const auto& settings = model.applicationSettings().state();
    const auto& services = model.shellServices();
    ApplicationSettingsSnapshot snapshot;
    snapshot.launchAtLoginEnabled = settings.launchAtLoginEnabled;
    snapshot.canCheckForUpdates = settings.canCheckForUpdates;
    snapshot.automaticallyChecksForUpdates = settings.automaticallyChecksForUpdates;
    snapshot.automaticallyDownloadsUpdates = settings.automaticallyDownloadsUpdates;
    snapshot.hasFeedURL = services.updateService->feedURL().has_value();
    snapshot.updaterConfigured = services.updateService->isConfigured();
    snapshot.combinedVersion = services.appInfoProvider.combinedVersionString();
    return snapshot;
}

void AppModelApplicationSettingsOperations::setLaunchAtLogin(bool enabled) {
    if (!m_model) {
        return;
    }
    m_model->applicationSettings().update(
        [enabled](ApplicationSettingsState& state) { state.launchAtLoginEnabled = enabled; });
    // A burst of clicks ends in one save, which also applies the login item.
    m_model->workflowAutosave().scheduleWorkflowAutosave(std::chrono::milliseconds(600));
}

void AppModelApplicationSettingsOperations::setAutomaticallyChecksForUpdates(bool enabled) {
    if (m_model) {
        // The service is written before the state is synced from it; in the other order the state
        // would pick up the old reading.
        m_model->shellServices().updateService->setAutomaticallyChecksForUpdates(enabled);
        syncUpdateSettings();
    }
}

void AppModelApplicationSettingsOperations::setAutomaticallyDownloadsUpdates(bool enabled) {
    if (m_model) {
        m_model->shellServices().updateService->setAutomaticallyDownloadsUpdates(enabled);
        syncUpdateSettings();
    }
}

void AppModelApplicationSettingsOperations::syncUpdateSettings() {
    // Without a shell only the copy into the state is left out; a setting the callers above have
    // already written to the service stands.
    if (m_model && m_shell) {
        m_shell->syncUpdateSettings();
    }
}

void AppModelApplicationSettingsOperations::checkForUpdates() {
    if (m_model && m_shell) {
        m_shell->checkForUpdates();
    }
}

void AppModelApplicationSettingsOperations::openFeedback() {
    if (m_model) {
        m_model->feedback().update([](FeedbackState& state) {
            state.feedbackValidationMessage.reset();
            state.feedbackSheetPresented = true;
        });
    }
}

void AppModelApplicationSettingsOperations::openApplicationDataFolder() {
    if (m_model && m_desktop) {
        const auto& folder = m_model->services().paths.appSupportDirectory;
        // fromLocalFile treats the text as a path, so a '#' in a folder name stays part of the
        // path instead of starting a URL fragment.
        m_desktop->openURL(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    }
}

void AppModelApplicationSettingsOperations::openReportsFolder() {
    if (m_model) {
        m_model->folderActions().revealReportsDirectory(OutputDirectoryTarget::pdf);
    }
}

} // namespace vellicor
