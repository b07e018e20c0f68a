/*
 * Checks that a helper executable is looked up by name through an ordered list of folders. The
 * fixture writes small script files with chosen permissions into a sandbox. One test passes its
 * own folder list, while the other examines the standard list worked out for the running test
 * binary.
 */
#include "Platform/HelperProgramLocator.h"

#include "Support/PDFReaders.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class HelperProgramLocatorTest : public test::SandboxTest {
protected:
    // The permissions are replaced, not added to, so with `executable` false the owner is left
    // with read access alone.
    std::filesystem::path program(const std::filesystem::path& relative, bool executable) const {
        const auto path = writeFile(relative, "#!/bin/sh\n");
        std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                      : std::filesystem::perms::owner_read);
        return path;
    }
};

TEST_F(HelperProgramLocatorTest, TheFirstExecutableFileOfThatNameWins) {
    // A directory named like the helper must be passed over, even though directories normally
    // carry execute bits.
    std::filesystem::create_directories(sandbox() / "folder" / "helper");
    program("plain/helper", false);
    const auto wanted = program("later/helper", true);
    program("last/helper", true);
    const HelperProgramLocator locator({sandbox() / "missing", sandbox() / "folder", sandbox() / "plain",
                                        sandbox() / "later", sandbox() / "last"});
    EXPECT_EQ(locator.locate("helper"), wanted);
    EXPECT_FALSE(locator.locate("other"));
    // With no folders to search the answer is empty, not an error.
    EXPECT_FALSE(HelperProgramLocator({}).locate("helper"));
}

TEST_F(HelperProgramLocatorTest, StandardFoldersStartBesideTheRunningProgram) {
    const auto folders = HelperProgramLocator::standard().folders();
    // On Linux this link names the running binary, giving the expected folders independently of
    // the locator.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], executable.parent_path());
    EXPECT_EQ(folders[1], executable.parent_path().parent_path() / "libexec" / "vellicor");
    const auto buildHelpers = std::filesystem::path(test::builtPDFReader().executable).parent_path();
    for (const auto& folder : folders) {
        EXPECT_TRUE(folder.is_absolute()) << folder;
        // The library goes into the installed program: it must not look
        // where it was built.
        EXPECT_NE(folder, buildHelpers);
    }
    // The test binary finds this build's reader the way an installed program does.
    EXPECT_EQ(HelperProgramLocator::standard().locate("vellicor-pdf-reader"),
              executable.parent_path().parent_path() / "libexec" / "vellicor" / "vellicor-pdf-reader");
}

} // namespace
} // namespace vellicor
