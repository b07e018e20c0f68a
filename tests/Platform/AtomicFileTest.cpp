#include "Platform/AtomicFile.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace vellicor {
namespace {

class AtomicFileTest : public test::SandboxTest {};

TEST_F(AtomicFileTest, ReplacesTheFileWholeWithTheGivenModeAndLeavesNothingBehind) {
    namespace fs = std::filesystem;
    const auto path = writeFile("accounts.json", "old");
    fs::permissions(path, fs::perms::all);
    writeFileAtomically(path, "new contents", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFileBytes(path), "new contents");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, FailureLeavesTheOldFileAndNoTemporaryFile) {
    namespace fs = std::filesystem;
    const auto path = writeFile("accounts.json", "old");
    fs::create_directory(sandbox() / "folder");
    // A folder cannot be replaced by a file: the rename fails at the very end.
    EXPECT_THROW(writeFileAtomically(sandbox() / "folder", "new", fs::perms::owner_read),
                 fs::filesystem_error);
    EXPECT_THROW(writeFileAtomically(sandbox() / "missing" / "x.json", "new", fs::perms::owner_read),
                 fs::filesystem_error);
    EXPECT_EQ(test::readFileBytes(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 2);
}

TEST_F(AtomicFileTest, UserFileModeIsNarrowedByTheUmaskOnly) {
    namespace fs = std::filesystem;
    constexpr auto shared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const struct {
        mode_t umask;
        fs::perms expected;
    } cases[] = {
        {022, shared},
        {027, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {077, fs::perms::owner_read | fs::perms::owner_write},
        {0, shared},
    };
    const auto path = writeFile("report.pdf", "old");
    fs::permissions(path, fs::perms::all);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.umask);
        const mode_t saved = ::umask(row.umask);
        writeUserFileAtomically(path, "new contents", shared);
        ::umask(saved);
        EXPECT_EQ(test::readFileBytes(path), "new contents");
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, row.expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 1);
    }
}

TEST_F(AtomicFileTest, UserFileFailuresAndLinksInTheWayLeaveOtherFilesUntouched) {
    namespace fs = std::filesystem;
    const auto path = writeFile("report.pdf", "old");
    fs::create_directory(sandbox() / "folder");
    EXPECT_THROW(writeUserFileAtomically(sandbox() / "folder", "new", fs::perms::owner_read),
                 fs::filesystem_error);
    EXPECT_THROW(writeUserFileAtomically(sandbox() / "missing" / "x.pdf", "new", fs::perms::owner_read),
                 fs::filesystem_error);
    // A link in the way of the new file is never followed.
    fs::create_symlink(path, sandbox() / "link.pdf");
    writeUserFileAtomically(sandbox() / "link.pdf", "new", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFileBytes(path), "old");
    EXPECT_FALSE(fs::is_symlink(sandbox() / "link.pdf"));
    EXPECT_EQ(test::readFileBytes(sandbox() / "link.pdf"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 3);
}

} // namespace
} // namespace vellicor
