/*
 * Exercises three small desktop services: starting update checks, starting the program at login,
 * and describing the program and system versions. The update tests use the live service and one
 * built on a scripted driver, whose flags decide whether a check reaches it. The login tests write
 * real autostart entries below a sandbox folder and read them back. The version tests pass in
 * version strings and os-release files and compare the resulting text. Where a failure message
 * matters, shellServiceFailure takes it from the thrown AppError.
 */
#include "Platform/AppError.h"
#include "Platform/AppInfoProvider.h"
#include "Platform/DisabledUpdateDriver.h"
#include "Platform/LaunchAtLoginService.h"
#include "Platform/UpdateService.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vellicor {
namespace {

// The message of the AppError `action` throws; fails the test when it throws none.
template <class Action>
std::string shellServiceFailure(Action&& action) {
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    // This failure does not end the test, so the caller goes on with an empty message. An
    // exception that is not an AppError is not caught here and passes through to the test
    // framework.
    ADD_FAILURE() << "no AppError thrown";
    return {};
}

// An updater whose answers the test sets, counting checks.
class ScriptedUpdateDriver final : public UpdateDriver {
public:
    // The tests set the first two flags before a check; automaticChecks holds what the setter
    // wrote, so a setting can be followed through the service.
    bool configured = true;
    bool canCheck = true;
    bool automaticChecks = false;
    // Counts the calls that reached the driver, which tells a refused check from a started one.
    int checks = 0;

    bool isConfigured() const override { return configured; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticChecks = enabled; }
    // The download setting is fixed at off and its setter does nothing; no test in this file
    // writes it through this driver.
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    std::optional<std::string> feedURL() const override { return "https://updates.example.org/feed.xml"; }
    void checkForUpdates() override { ++checks; }
};

TEST(UpdateServiceTest, TheLinuxServiceCannotCheckAndSaysUpdatesComeWithThePackage) {
    auto service = UpdateService::live();

    EXPECT_FALSE(service.isConfigured());
    EXPECT_FALSE(service.canCheckForUpdates());
    EXPECT_EQ(service.feedURL(), std::nullopt);
    // Both settings are written as false and must still read true below. Writing true would not
    // show that the write was dropped.
    service.setAutomaticallyChecksForUpdates(false);
    service.setAutomaticallyDownloadsUpdates(false);
    EXPECT_TRUE(service.automaticallyChecksForUpdates()) << "writes are ignored";
    EXPECT_TRUE(service.automaticallyDownloadsUpdates());
    const auto message = shellServiceFailure([&] { service.checkForUpdates(); });
    EXPECT_EQ(message, UpdateService::notConfiguredMessage);
    // The message has to mention the software package (软件包), so the user learns where updates come
    // from.
    EXPECT_NE(message.find("软件包"), std::string::npos);
}

TEST(UpdateServiceTest, ACheckStartsOnlyWhenConfiguredAndPossibleNow) {
    // The first row leaves canCheck true, so its refusal can only come from the missing
    // configuration. Errors are compared as whole AppError values, in which the kind counts as
    // well as the message.
    const struct {
        const char* name;
        bool configured;
        bool canCheck;
        std::optional<AppError> error;
        int checks;
    } cases[] = {
        {"not configured", false, true,
         AppError::configuration(std::string(UpdateService::notConfiguredMessage)), 0},
        {"configured but busy", true, false, AppError::busy("当前暂时不能检查更新，请稍后再试。"), 0},
        {"configured and free", true, true, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each row starts the count at zero. The test keeps its own pointer to
        // it, so it can read the count after the service has used it.
        auto driver = std::make_shared<ScriptedUpdateDriver>();
        driver->configured = c.configured;
        driver->canCheck = c.canCheck;
        UpdateService service(driver);
        try {
            service.checkForUpdates();
            // Reached only when nothing was thrown, so a row that expects an error fails here.
            EXPECT_EQ(c.error, std::nullopt);
        } catch (const AppError& error) {
            EXPECT_EQ(std::optional<AppError>(error), c.error);
        }
        EXPECT_EQ(driver->checks, c.checks);
        // This runs for the refused rows too: settings can be changed even when a check cannot
        // start.
        service.setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(service.automaticallyChecksForUpdates()) << "settings pass through unchanged";
        EXPECT_EQ(service.feedURL(), "https://updates.example.org/feed.xml");
    }
}

// Every entry these tests write lies below the sandbox, so the user's own autostart folder is left
// alone.
class LaunchAtLoginServiceTest : public test::SandboxTest {};

TEST_F(LaunchAtLoginServiceTest, EnablingWritesAnAutostartEntryAndDisablingRemovesIt) {
    // The test does not create this folder first; enabling is expected to do it.
    const auto autostart = sandbox() / "config" / "autostart";
    LaunchAtLoginService service(autostart, "/usr/bin/VellicorApp");

    service.setEnabled(true);
    EXPECT_EQ(service.entryPath(), autostart / "vellicor.desktop");
    // The whole file is compared byte for byte, so a different key order or a lost final newline
    // fails here.
    EXPECT_EQ(test::readFileBytes(service.entryPath()), "[Desktop Entry]\n"
                                                        "Type=Application\n"
                                                        "Name=Mosswick\n"
                                                        "Exec=\"/usr/bin/VellicorApp\"\n"
                                                        "Terminal=false\n"
                                                        "X-GNOME-Autostart-enabled=true\n");
    service.setEnabled(true);
    EXPECT_TRUE(std::filesystem::exists(service.entryPath())) << "enabling twice keeps one entry";

    service.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(service.entryPath()));
    EXPECT_NO_THROW(service.setEnabled(false)) << "removing an entry that is not there succeeds";
}

TEST_F(LaunchAtLoginServiceTest, TheExecLineQuotesThePathByTheDesktopEntryRules) {
    // Two layers of escaping apply. Inside the quotes a double quote, backtick, dollar sign or
    // backslash gets a backslash, and then the string rule of desktop files doubles every
    // backslash. So one " becomes \" and then \\", and one backslash becomes two and then four. A
    // percent sign is doubled because a single one starts a field code in Exec.
    const struct {
        const char* name;
        std::string path;
        std::string exec; // empty: refused
    } cases[] = {
        {"plain", "/opt/Mosswick/VellicorApp", R"("/opt/Mosswick/VellicorApp")"},
        {"spaces", "/home/li lei/My Apps/VellicorApp", R"("/home/li lei/My Apps/VellicorApp")"},
        {"Chinese folder", "/home/李雷/应用/VellicorApp", R"("/home/李雷/应用/VellicorApp")"},
        {"double quote", R"(/opt/a"b/VellicorApp)", R"("/opt/a\\"b/VellicorApp")"},
        {"dollar and backtick", "/opt/$HOME`id`/VellicorApp", R"("/opt/\\$HOME\\`id\\`/VellicorApp")"},
        {"backslash", R"(/opt/a\b/VellicorApp)", R"("/opt/a\\\\b/VellicorApp")"},
        {"percent", "/opt/100%u/VellicorApp", R"("/opt/100%%u/VellicorApp")"},
        {"newline", "/opt/a\nExec=/bin/sh/VellicorApp", ""},
        {"tab", "/opt/a\tb/VellicorApp", ""},
        {"invalid UTF-8", "/opt/\xff\xfe/VellicorApp", ""},
        {"relative", "VellicorApp", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exec.empty()) {
            // A line break in the path would end the Exec line early, so desktopEntry refuses such
            // a path itself. setEnabled must pass the refusal on and leave no file behind.
            EXPECT_EQ(shellServiceFailure([&] { LaunchAtLoginService::desktopEntry(c.path); }),
                      "无法修改登录时启动设置：程序路径无法写入自启动项。");
            LaunchAtLoginService service(sandbox() / "autostart", c.path);
            EXPECT_THROW(service.setEnabled(true), AppError);
            EXPECT_FALSE(std::filesystem::exists(service.entryPath())) << "nothing written";
            continue;
        }
        const auto entry = LaunchAtLoginService::desktopEntry(c.path);
        // The line breaks on both sides pin the complete Exec line, so extra text after the
        // closing quote fails too.
        EXPECT_NE(entry.find("\nExec=" + c.exec + "\n"), std::string::npos) << entry;
    }
}

TEST_F(LaunchAtLoginServiceTest, AFailureNamesTheSystemsReason) {
    // A file where a folder is needed fails for every user, root included.
    writeFile("config", "not a folder");
    LaunchAtLoginService blocked(sandbox() / "config" / "autostart", "/usr/bin/VellicorApp");
    const auto enabling = shellServiceFailure([&] { blocked.setEnabled(true); });
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. What follows the prefix depends on the system, so the next line only asks that there
    // is something.
    EXPECT_EQ(enabling.rfind("无法修改登录时启动设置：", 0), 0u) << enabling;
    EXPECT_GT(enabling.size(), std::string("无法修改登录时启动设置：").size());

    // An entry path that is a folder with something in it cannot be removed.
    std::filesystem::create_directories(sandbox() / "autostart" / "vellicor.desktop" / "inside");
    LaunchAtLoginService stuck(sandbox() / "autostart", "/usr/bin/VellicorApp");
    const auto disabling = shellServiceFailure([&] { stuck.setEnabled(false); });
    EXPECT_EQ(disabling.rfind("无法修改登录时启动设置：", 0), 0u) << disabling;
}

TEST(LaunchAtLoginDirectoryTest, TheAutostartFolderFollowsXDGConfigHome) {
    // The arguments are the home folder and the value of XDG_CONFIG_HOME. An unset or relative
    // value falls back to .config below the home folder.
    EXPECT_EQ(LaunchAtLoginService::autostartDirectory("/home/a", std::nullopt), "/home/a/.config/autostart");
    EXPECT_EQ(LaunchAtLoginService::autostartDirectory("/home/a", "/srv/config"), "/srv/config/autostart");
    EXPECT_EQ(LaunchAtLoginService::autostartDirectory("/home/a", "relative"), "/home/a/.config/autostart");
}

TEST(AppInfoProviderTest, CombinedVersionStringTrimsAndFallsBackToDevelopment) {
    // The version and the build fall back separately, each after trimming, so a build of " \t "
    // counts as absent. With both empty the word appears twice.
    const struct {
        const char* shortVersion;
        const char* build;
        const char* combined;
    } cases[] = {
        {" 1.4.0 \n", "27", "1.4.0 (27)"},
        {"1.4.0", "", "1.4.0 (development)"},
        {"1.4.0", " \t ", "1.4.0 (development)"},
        {"", "", "development (development)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combined);
        EXPECT_EQ((AppInfoProvider{c.shortVersion, c.build, "Linux"}.combinedVersionString()), c.combined);
    }
    // The live version must equal the VELLICOR_VERSION macro this test was compiled with.
    EXPECT_EQ(AppInfoProvider::live().shortVersion, VELLICOR_VERSION);
}

class OperatingSystemVersionTest : public test::SandboxTest {};

TEST_F(OperatingSystemVersionTest, TheSystemIsNamedFromOSRelease) {
    // The name is PRETTY_NAME if it is not blank, else NAME, else "Linux". The trimmed kernel
    // release follows when there is one, so " 5.15 " alone gives "Linux, Linux 5.15". Keys must
    // match as a whole: PRETTY_NAME_EXTRA is not taken for PRETTY_NAME. A stray byte becomes
    // U+FFFD, and a name of 200,000 characters is passed over in favour of "Linux".
    const struct {
        const char* name;
        std::string contents;
        const char* kernel;
        std::string expected;
    } cases[] = {
        {"Debian",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"},
        {"single quotes and escapes", "PRETTY_NAME='Mint \\\"Vera\\\"'\n", "", "Mint \"Vera\""},
        {"no pretty name", "NAME=Fedora\nPRETTY_NAME_EXTRA=x\n", "6.8.5", "Fedora, Linux 6.8.5"},
        {"blank pretty name", "PRETTY_NAME=\"  \"\nNAME=Arch\n", "", "Arch"},
        {"nothing useful", "ID=custom\n", " 5.15 ", "Linux, Linux 5.15"},
        {"invalid UTF-8 repaired", "PRETTY_NAME=\"Sys\xff\"\n", "", "Sys\xEF\xBF\xBD"},
        {"binary garbage", std::string("\0\x01\x02PRETTY_NAME", 14), "", "Linux"},
        {"huge", "PRETTY_NAME=" + std::string(200'000, 'x') + "\n", "", "Linux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = writeFile("os-release", c.contents);
        EXPECT_EQ(AppInfoProvider::operatingSystemVersionText(file, c.kernel), c.expected);
    }
    // A missing file counts as one without a useful name, and the kernel release is still added.
    EXPECT_EQ(AppInfoProvider::operatingSystemVersionText(sandbox() / "missing", "6.1"), "Linux, Linux 6.1");
}

} // namespace
} // namespace vellicor
