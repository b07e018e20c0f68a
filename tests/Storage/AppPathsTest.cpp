#include "Storage/AppPaths.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class AppPathsTest : public test::SandboxTest {
protected:
    AppPathsEnvironment environment() const { return {sandbox() / "home", std::nullopt, std::nullopt}; }
};

TEST_F(AppPathsTest, FirstStartCreatesTheThreeFolders) {
    const auto paths = AppPaths::live(environment());
    const auto home = sandbox() / "home";
    EXPECT_EQ(paths.appSupportDirectory, home / ".local/share/Vellicor");
    EXPECT_EQ(paths.databasePath, home / ".local/share/Vellicor/app.db");
    EXPECT_EQ(paths.paperPDFCacheDirectory, home / ".local/share/Vellicor/PaperPDFCache");
    EXPECT_EQ(paths.reportsDirectory, home / "Documents/Vellicor Reports");
    for (const auto& folder :
         {paths.appSupportDirectory, paths.paperPDFCacheDirectory, paths.reportsDirectory}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    EXPECT_FALSE(std::filesystem::exists(paths.databasePath));
    EXPECT_EQ(paths.chatGPTAccountsPath(), home / ".local/share/Vellicor/chatgpt_accounts.json");
    // A later start finds everything in place.
    EXPECT_EQ(AppPaths::live(environment()), paths);
}

TEST_F(AppPathsTest, HonoursXDGDataHomeAndUserDirs) {
    auto env = environment();
    env.dataHome = sandbox() / "data";
    env.configHome = sandbox() / "config";
    writeFile("config/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
    const auto paths = AppPaths::live(env);
    EXPECT_EQ(paths.appSupportDirectory, sandbox() / "data/Vellicor");
    EXPECT_EQ(paths.reportsDirectory, sandbox() / "home/文档/Vellicor Reports");

    writeFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME\"\n"); // disabled
    EXPECT_EQ(AppPaths::documentsDirectory(env), sandbox() / "home/Documents");
    writeFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(AppPaths::documentsDirectory(env), "/srv/docs");
}

TEST_F(AppPathsTest, FileInPlaceOfTheCacheFolderFailsAfterTheFirstTwo) {
    writeFile("home/.local/share/Vellicor/PaperPDFCache", "not a folder");
    EXPECT_THROW(AppPaths::live(environment()), std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::is_directory(sandbox() / "home/Documents/Vellicor Reports"));
}

} // namespace
} // namespace vellicor
