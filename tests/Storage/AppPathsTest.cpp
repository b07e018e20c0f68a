/*
 * Resolves the application's folders from a made-up environment inside a sandbox and checks both
 * the resulting paths and what appears on disk. AppPaths::live() computes the paths and creates
 * the folders in one call, so calling it again stands for a later start. The cases cover the
 * defaults, the XDG overrides, a failure halfway through and the folder permissions.
 */
#include "Storage/AppPaths.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vellicor {
namespace {

class AppPathsTest : public test::SandboxTest {
protected:
    // Both optional folders stay empty, so the paths are derived from the home folder; a test that
    // needs overrides fills in dataHome and configHome on its copy.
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
    // Only the folders are made here; the database file itself does not exist yet.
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
    // A documents entry that is just the home folder does not count, so the result is Documents
    // below home.
    EXPECT_EQ(AppPaths::documentsDirectory(env), sandbox() / "home/Documents");
    writeFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    // Asks for the folder alone, because live() would also create the reports folder, here outside
    // the sandbox.
    EXPECT_EQ(AppPaths::documentsDirectory(env), "/srv/docs");
}

TEST_F(AppPathsTest, FileInPlaceOfTheCacheFolderFailsAfterTheFirstTwo) {
    writeFile("home/.local/share/Vellicor/PaperPDFCache", "not a folder");
    EXPECT_THROW(AppPaths::live(environment()), std::filesystem::filesystem_error);
    // The reports folder exists although the call threw, so it is created before the cache folder
    // and is not removed on failure.
    EXPECT_TRUE(std::filesystem::is_directory(sandbox() / "home/Documents/Vellicor Reports"));
}

// The mask drops the file type bits of st_mode and keeps the permission bits with setuid, setgid
// and sticky, so a folder compares directly with an octal mode such as 0700.
unsigned folderMode(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The research data stayed readable by every local user: the folders were
// made with the process's default mode (0755 under the usual umask).
TEST_F(AppPathsTest, ResearchDataFoldersAreTheOwnersAloneAndExistingOnesAreTightened) {
    // The umask belongs to the whole process. Fixing it at 022 makes a default folder come out as
    // 0777 & ~022 = 0755 whatever the shell had set, and the old value has to be put back before
    // the test ends.
    const mode_t previous = ::umask(022);
    const auto first = AppPaths::live(environment());
    EXPECT_EQ(folderMode(first.appSupportDirectory), 0700u);
    EXPECT_EQ(folderMode(first.paperPDFCacheDirectory), 0700u);
    // The reports folder is the user's to share; the folders above ours are not ours to change.
    EXPECT_EQ(folderMode(first.reportsDirectory), 0755u);
    EXPECT_EQ(folderMode(first.appSupportDirectory.parent_path()), 0755u);

    // Folders an older version left open are closed at the next start.
    std::filesystem::permissions(first.appSupportDirectory, std::filesystem::perms(0755));
    std::filesystem::permissions(first.paperPDFCacheDirectory, std::filesystem::perms(0775));
    // Differs from the 0755 of a new folder, so the last check can tell a mode left alone from one
    // that was reset.
    std::filesystem::permissions(first.reportsDirectory, std::filesystem::perms(0775));
    const auto again = AppPaths::live(environment());
    ::umask(previous);
    EXPECT_EQ(folderMode(again.appSupportDirectory), 0700u);
    EXPECT_EQ(folderMode(again.paperPDFCacheDirectory), 0700u);
    EXPECT_EQ(folderMode(again.reportsDirectory), 0775u);
}

} // namespace
} // namespace vellicor
