/*
 * Checks how ApplicationSettingsPresenter turns the settings and the updater's answers into the
 * update section of the settings page. A table pairs each combination of inputs with the expected
 * enabled flags and caption, and one loop runs present() on every row.
 */
#include "Views/Settings/ApplicationSettingsPresenter.h"

#include "Platform/UpdateService.h"
#include "State/ApplicationSettingsState.h"

#include <array>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

TEST(ApplicationSettingsPresenterTest, TheUpdateControlsFollowTheUpdater) {
    // Built from pointer and length, so the text need not end in a null character.
    const auto packaged =
        QString::fromUtf8(UpdateService::notConfiguredMessage.data(),
                          static_cast<qsizetype>(UpdateService::notConfiguredMessage.size()));
    struct Row {
        const char* name;
        bool canCheck;
        bool automaticChecks;
        bool hasFeedURL;
        bool configured;
        bool checksEnabled;
        bool downloadsEnabled;
        bool checkNowEnabled;
        QString caption;
    };
    // In these rows the automatic-check switch is enabled exactly when there is a feed URL. The
    // download switch is enabled when automatic checks are on or the updater is configured, and
    // checking now follows canCheck. The caption has three cases: no feed, a feed with a
    // configured updater, and a feed without one.
    const std::array rows{
        Row{"the package's own updates", false, true, false, false, false, true, false, packaged},
        Row{"no source, automatic checks off", false, false, false, false, false, false, false, packaged},
        Row{"a check running", false, true, true, true, true, true, false,
            QStringLiteral("更新会保留你的文献、报告与设置。")},
        Row{"ready", true, false, true, true, true, true, true,
            QStringLiteral("更新会保留你的文献、报告与设置。")},
        Row{"a feed without a key", false, false, true, false, true, false, false,
            QStringLiteral("暂时无法检查更新，请稍后重试。")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ApplicationSettingsState settings;
        // Launch at login and automatic downloads are on in each row, so the view must pass them
        // through even where the download switch is disabled.
        settings.launchAtLoginEnabled = true;
        settings.canCheckForUpdates = row.canCheck;
        settings.automaticallyChecksForUpdates = row.automaticChecks;
        settings.automaticallyDownloadsUpdates = true;
        const ApplicationUpdaterAnswers updater{.hasFeedURL = row.hasFeedURL,
                                                .configured = row.configured,
                                                .combinedVersion = "development (development)"};
        const auto view = ApplicationSettingsPresenter::present(settings, updater);
        EXPECT_TRUE(view.launchAtLogin);
        EXPECT_EQ(view.versionText, QStringLiteral("development (development)"));
        EXPECT_EQ(view.automaticChecks, row.automaticChecks);
        EXPECT_TRUE(view.automaticDownloads);
        EXPECT_EQ(view.automaticChecksEnabled, row.checksEnabled);
        EXPECT_EQ(view.automaticDownloadsEnabled, row.downloadsEnabled);
        EXPECT_EQ(view.checkNowEnabled, row.checkNowEnabled);
        EXPECT_EQ(view.updateCaption, row.caption);
    }
}

} // namespace
