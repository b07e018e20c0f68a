#include "Views/Settings/ApplicationSettingsPresenter.h"

#include "Platform/UpdateService.h"
#include "Shell/ViewText.h"
#include "State/AppModel.h"

namespace vellicor {

ApplicationSettingsSnapshot ApplicationSettingsSnapshot::of(AppModel& model) {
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

QString ApplicationSettingsPresenter::updateCaption(bool hasFeedURL, bool updaterConfigured) {
    if (updaterConfigured) {
        return QStringLiteral("更新会保留你的文献、报告与设置。");
    }
    // Without any update source the program is updated by the package
    // manager; saying "try again later" would send the user waiting.
    if (!hasFeedURL) {
        return QString::fromUtf8(UpdateService::notConfiguredMessage.data(),
                                 static_cast<qsizetype>(UpdateService::notConfiguredMessage.size()));
    }
    return QStringLiteral("暂时无法检查更新，请稍后重试。");
}

ApplicationSettingsView ApplicationSettingsPresenter::present(const ApplicationSettingsSnapshot& snapshot) {
    ApplicationSettingsView view;
    view.launchAtLogin = snapshot.launchAtLoginEnabled;
    view.versionText = viewText(snapshot.combinedVersion);
    view.automaticChecks = snapshot.automaticallyChecksForUpdates;
    view.automaticChecksEnabled = snapshot.canCheckForUpdates || snapshot.hasFeedURL;
    view.automaticDownloads = snapshot.automaticallyDownloadsUpdates;
    view.automaticDownloadsEnabled = snapshot.canCheckForUpdates || snapshot.automaticallyChecksForUpdates;
    view.updateCaption = updateCaption(snapshot.hasFeedURL, snapshot.updaterConfigured);
    view.checkNowEnabled = snapshot.canCheckForUpdates;
    return view;
}

} // namespace vellicor
