#include "Platform/AtomicFile.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
} // namespace vellicor
