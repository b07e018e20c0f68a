/*
 * Turns the settings state and the updater's answers into the view the page draws, changing
 * nothing itself. Values and enabled flags are worked out separately, and the caption depends on
 * the updater's answers alone.
 */
#include "Views/Settings/ApplicationSettingsPresenter.h"

#include "Platform/UpdateService.h"
#include "Shell/ViewText.h"
#include "State/ApplicationSettingsState.h"

namespace vellicor {

// The configured test comes first, so the feed matters only for an updater that is not configured:
// (false, false) gives the not-configured message, (true, false) the retry text.
QString ApplicationSettingsPresenter::updateCaption(bool hasFeedURL, bool updaterConfigured) {
    if (updaterConfigured) {
        return QStringLiteral("更新会保留你的文献、报告与设置。");
    }
    // Without any update source the program is updated by the package
    // manager; saying "try again later" would send the user waiting.
    if (!hasFeedURL) {
        // Built from pointer and length, so the message needs no terminating null.
        return QString::fromUtf8(UpdateService::notConfiguredMessage.data(),
                                 static_cast<qsizetype>(UpdateService::notConfiguredMessage.size()));
    }
    return QStringLiteral("暂时无法检查更新，请稍后重试。");
}

ApplicationSettingsView ApplicationSettingsPresenter::present(const ApplicationSettingsState& settings,
                                                              const ApplicationUpdaterAnswers& updater) {
    ApplicationSettingsView view;
    view.launchAtLogin = settings.launchAtLoginEnabled;
    view.versionText = viewText(updater.combinedVersion);
    view.automaticChecks = settings.automaticallyChecksForUpdates;
    // With a feed, canCheckForUpdates false and automatic checks off, this switch is enabled while
    // the download switch and the check button are not. Once automatic checks are on in the state,
    // the next view enables the download switch too.
    view.automaticChecksEnabled = settings.canCheckForUpdates || updater.hasFeedURL;
    view.automaticDownloads = settings.automaticallyDownloadsUpdates;
    view.automaticDownloadsEnabled = settings.canCheckForUpdates || settings.automaticallyChecksForUpdates;
    view.updateCaption = updateCaption(updater.hasFeedURL, updater.configured);
    view.checkNowEnabled = settings.canCheckForUpdates;
    return view;
}

} // namespace vellicor
