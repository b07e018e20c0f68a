/*
 * Checks replacing a file as a whole, with an exact mode or with one narrowed by the umask, and
 * creating a file under the first unused name. The tests put files, folders or links into the
 * sandbox, call a writer, then read back contents and mode. Several also count the sandbox's
 * entries, which is how a forgotten temporary file would show. One test changes the umask, which
 * the whole process shares, and another runs eight writers at once.
 */
#include "Platform/AtomicFile.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace vellicor {
namespace {

// The entry counts below rely on each test starting with an empty sandbox.
class AtomicFileTest : public test::SandboxTest {};

TEST_F(AtomicFileTest, ReplacesTheFileWholeWithTheGivenModeAndLeavesNothingBehind) {
    namespace fs = std::filesystem;
    const auto path = writeFile("accounts.json", "old");
    // The old file gets every permission bit, so the 0600 expected below can only come from the
    // argument and not from the file being replaced.
    fs::permissions(path, fs::perms::all);
    writeFileAtomically(path, "new contents", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFileBytes(path), "new contents");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The one entry is accounts.json itself; a temporary file left beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, FailureLeavesTheOldFileAndNoTemporaryFile) {
    namespace fs = std::filesystem;
    const auto path = writeFile("accounts.json", "old");
    fs::create_directory(sandbox() / "folder");
    // A folder cannot be replaced by a file: the rename fails at the very end.
    EXPECT_THROW(writeFileAtomically(sandbox() / "folder", "new", fs::perms::owner_read),
                 fs::filesystem_error);
    // A missing parent folder is an error too; it is not created on the way.
    EXPECT_THROW(writeFileAtomically(sandbox() / "missing" / "x.json", "new", fs::perms::owner_read),
                 fs::filesystem_error);
    EXPECT_EQ(test::readFileBytes(path), "old");
    // The two entries are accounts.json and "folder". Neither failed write may add a temporary
    // file, nor may "missing" appear.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 2);
}

TEST_F(AtomicFileTest, UserFileModeIsNarrowedByTheUmaskOnly) {
    namespace fs = std::filesystem;
    constexpr auto shared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    // The expected mode is 0644 without the bits set in the umask. 022 takes away nothing that was
    // asked for, 027 removes the read bit for others and gives 0640, 077 gives 0600, and 0 adds
    // nothing beyond 0644.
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
    // The replaced file's wider mode must not carry over to the new one.
    fs::permissions(path, fs::perms::all);
    for (const auto& row : cases) {
        // The trace shows the umask in decimal, so 022 appears as 18.
        SCOPED_TRACE(row.umask);
        // umask sets the new value and returns the old one, which is put back right after the
        // write so that the checks and later tests run under the usual mask.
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
    // The link itself was replaced by a regular file, which is why report.pdf, its former target,
    // still holds "old".
    EXPECT_FALSE(fs::is_symlink(sandbox() / "link.pdf"));
    EXPECT_EQ(test::readFileBytes(sandbox() / "link.pdf"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 3);
}

TEST_F(AtomicFileTest, NewFileTakesTheFirstFreeNameAndNeverReplacesOne) {
    namespace fs = std::filesystem;
    const auto taken = writeFile("report.md", "old");
    // The first three names are taken by a file, a folder and a link whose target does not exist.
    // A check that follows links would take report-2.md for free.
    fs::create_directory(sandbox() / "report-1.md");
    fs::create_symlink(sandbox() / "gone", sandbox() / "report-2.md");
    // Attempts 0 to 4 give report.md and report-1.md to report-4.md; from 5 on there is no name
    // left, which ends the search.
    const auto nameFor = [](int attempt) -> std::optional<std::string> {
        if (attempt > 4) {
            return std::nullopt;
        }
        return attempt == 0 ? std::string("report.md") : "report-" + std::to_string(attempt) + ".md";
    };
    const auto written = writeUserFileUnderFreeName(sandbox(), "new contents",
                                                    fs::perms::owner_read | fs::perms::owner_write, nameFor);
    EXPECT_EQ(written, sandbox() / "report-3.md");
    EXPECT_EQ(test::readFileBytes(written), "new contents");
    EXPECT_EQ(test::readFileBytes(taken), "old");
    EXPECT_TRUE(fs::is_symlink(sandbox() / "report-2.md"));

    EXPECT_EQ(writeUserFileUnderFreeName(sandbox(), "again", fs::perms::owner_read, nameFor),
              sandbox() / "report-4.md");
    // The two writes above took report-3.md and report-4.md, so all five names are in use and the
    // writer has to give up with file_exists.
    try {
        writeUserFileUnderFreeName(sandbox(), "no room", fs::perms::owner_read, nameFor);
        ADD_FAILURE() << "every name is taken";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    // No temporary file stays behind, whatever happened.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox()), fs::directory_iterator()), 5);
}

TEST_F(AtomicFileTest, WritersRacingForOneNameEachKeepTheirFile) {
    namespace fs = std::filesystem;
    constexpr int writers = 8;
    const auto nameFor = [](int attempt) -> std::optional<std::string> {
        return "report" + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + ".md";
    };
    // Sized before the threads start, so each one assigns its own element and no lock is needed.
    std::vector<fs::path> written(writers);
    {
        // The inner block joins the threads at its end; only then is it allowed to read the
        // results.
        std::vector<std::jthread> threads;
        for (int i = 0; i < writers; ++i) {
            // The loop counter is captured by value because it changes while the threads run.
            threads.emplace_back([&, i] {
                written[static_cast<std::size_t>(i)] = writeUserFileUnderFreeName(
                    sandbox(), "writer " + std::to_string(i), fs::perms::owner_read, nameFor);
            });
        }
    }
    std::set<fs::path> distinct(written.begin(), written.end());
    // The set drops duplicates, so two writers given the same path would make it smaller than
    // eight.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(writers));
    for (int i = 0; i < writers; ++i) {
        EXPECT_EQ(test::readFileBytes(written[static_cast<std::size_t>(i)]), "writer " + std::to_string(i));
    }
}

} // namespace
} // namespace vellicor
