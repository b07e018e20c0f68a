/*
 * Checks the rules that confine cached PDFs to the folder of their own workflow, using real
 * directories and links in a sandbox. A folder name has to pass first, then a stored path string
 * is either turned into a cleaned-up path below that folder or refused. Deletion is tried last, on
 * paths that should pass and on paths that should not.
 */
#include "Storage/PDFCacheFolder.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

namespace fs = std::filesystem;

class PDFCacheFolderTest : public test::SandboxTest {
protected:
    void SetUp() override {
        fs::create_directories(root() / "W1");
        fs::create_directories(sandbox() / "outside");
    }
    fs::path root() const { return sandbox() / "PaperPDFCache"; }
};

TEST_F(PDFCacheFolderTest, OnlyOnePlainComponentMayNameAWorkflowFolder) {
    for (const auto* name : {"", ".", "..", "a/b", "..\\x", "/abs"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PDFCacheFolder::isSafeFolderName(name));
        EXPECT_EQ(PDFCacheFolder(root()).workflowFolder(name), std::nullopt);
    }
    // The explicit length of 3 matters: built from the bare literal, the view would end at the NUL
    // and test the plain name "a".
    EXPECT_FALSE(PDFCacheFolder::isSafeFolderName(std::string_view("a\0b", 3)));
    for (const auto* name : {"W1", "8F2C-11", "...", "默认", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(PDFCacheFolder::isSafeFolderName(name));
    }
    EXPECT_EQ(PDFCacheFolder(root() / "").workflowFolder("W1"), root() / "W1");
}

TEST_F(PDFCacheFolderTest, PathsAreAcceptedStrictlyInsideTheWorkflowsFolderWithoutLinks) {
    // One link sits in the middle of a path and the other at its end, since both places have to be
    // checked. The file they lead to is not created in this test.
    fs::create_symlink(sandbox() / "outside", root() / "W1" / "link");
    fs::create_symlink(sandbox() / "outside" / "x.pdf", root() / "W1" / "file-link.pdf");
    fs::create_directories(sandbox() / "alias-parent");
    const PDFCacheFolder folder(root());
    const auto own = (root() / "W1").string();
    struct Case {
        std::string stored;
        std::optional<fs::path> accepted;
    };
    // Dot segments are resolved before the comparison, so "sub/./../paper-2.pdf" is accepted as
    // W1/paper-2.pdf although "sub" does not exist. Appending "1/paper-1.pdf" to the W1 path names
    // the sibling W11, which a plain string prefix test would let through.
    const Case cases[] = {
        {own + "/paper-1.pdf", root() / "W1" / "paper-1.pdf"},
        {own + "/sub/./../paper-2.pdf", root() / "W1" / "paper-2.pdf"},
        {" " + own + "/deeper/paper-3.pdf\t", root() / "W1" / "deeper" / "paper-3.pdf"},
        {own, std::nullopt},
        {own + "/", std::nullopt},
        {own + "/.", std::nullopt},
        {root().string(), std::nullopt},
        {root().string() + "/W2/paper-1.pdf", std::nullopt},
        {root().string() + "/W10/paper-1.pdf", std::nullopt},
        {own + "/../W2/paper-1.pdf", std::nullopt},
        {own + "1/paper-1.pdf", std::nullopt},
        {(sandbox() / "outside" / "x.pdf").string(), std::nullopt},
        {own + "/link/x.pdf", std::nullopt},
        {own + "/file-link.pdf", std::nullopt},
        {"W1/paper-1.pdf", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(folder.containedPath(c.stored, "W1"), c.accepted);
    }
    // The same path was accepted for "W1" above; here the unsafe folder name alone is enough to
    // refuse it.
    EXPECT_EQ(folder.containedPath(own + "/paper-1.pdf", ".."), std::nullopt);
}

TEST_F(PDFCacheFolderTest, RemovesOnlyRegularFilesItAccepts) {
    const auto file = writeFile("PaperPDFCache/W1/paper-1.pdf", "%PDF");
    const auto outside = writeFile("outside/x.pdf", "%PDF");
    fs::create_symlink(outside, root() / "W1" / "alias.pdf");
    fs::create_directories(root() / "W1" / "folder.pdf");
    const PDFCacheFolder folder(root());
    EXPECT_FALSE(folder.removeCachedFile(outside.string(), "W1"));
    EXPECT_FALSE(folder.removeCachedFile((root() / "W1" / "alias.pdf").string(), "W1"));
    EXPECT_FALSE(folder.removeCachedFile((root() / "W1" / "folder.pdf").string(), "W1"));
    EXPECT_FALSE(folder.removeCachedFile((root() / "W1" / "missing.pdf").string(), "W1"));
    EXPECT_TRUE(folder.removeCachedFile(file.string(), "W1"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(outside));
    // is_symlink looks at the link itself, so this shows the link survived and not merely its
    // target.
    EXPECT_TRUE(fs::is_symlink(root() / "W1" / "alias.pdf"));
    EXPECT_TRUE(fs::is_directory(root() / "W1" / "folder.pdf"));
}

} // namespace
} // namespace vellicor
