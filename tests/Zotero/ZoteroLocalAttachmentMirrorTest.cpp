#include "Zotero/ZoteroLocalAttachmentMirror.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellicor {
namespace {

namespace fs = std::filesystem;

const std::string mirrorSourceBytes = "%PDF-1.4\n mirrored bytes \n%%EOF\n";

std::string mirrorWarningOf(const std::string& reason) {
    return std::string(ZoteroLocalAttachmentMirror::warningPrefix) + reason;
}

// Every path under `root`, links not followed.
std::set<fs::path> treeOf(const fs::path& root) {
    std::set<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        paths.insert(fs::relative(entry.path(), root));
    }
    return paths;
}

class ZoteroLocalAttachmentMirrorTest : public test::SandboxTest {
protected:
    void SetUp() override {
        m_source = writeFile("cache/paper.pdf", mirrorSourceBytes);
        // A modification time the copy must keep: 2021-03-04 05:06:07.250 UTC.
        const struct timespec times[2] = {{1614834367, 250000000}, {1614834367, 250000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, m_source.c_str(), times, 0), 0);
        m_storage = sandbox() / "Zotero" / "storage";
    }

    ZoteroLocalAttachmentMirror mirror() const { return ZoteroLocalAttachmentMirror(m_storage); }

    fs::path m_source;
    fs::path m_storage;
};

TEST_F(ZoteroLocalAttachmentMirrorTest, CopyIsMadeUnlessAFileIsAlreadyThere) {
    const auto target = m_storage / "ABCD2345" / "paper.pdf";
    const struct {
        const char* name;
        std::function<void()> prepare;
        ZoteroLocalAttachmentMirrorResult expected;
        std::string contents; // of the target afterwards
    } cases[] = {
        {"nothing there yet: folders are made", [] {}, {true, std::nullopt}, mirrorSourceBytes},
        {"an empty file is replaced",
         [&] { writeFile(fs::relative(target, sandbox()), ""); },
         {true, std::nullopt},
         mirrorSourceBytes},
        {"a non-empty file is left as it is, without a warning",
         [&] { writeFile(fs::relative(target, sandbox()), "other copy"); },
         {false, std::nullopt},
         "other copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_storage);
        c.prepare();
        EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, "ABCD2345", "paper.pdf"), c.expected);
        EXPECT_EQ(test::readFileBytes(target), c.contents);
        EXPECT_EQ(treeOf(m_storage), (std::set<fs::path>{"ABCD2345", "ABCD2345/paper.pdf"}));
    }

    // Another attachment key of the same file gets its own copy, with the
    // source's modification time.
    EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, "WXYZ6789", "paper.pdf"),
              (ZoteroLocalAttachmentMirrorResult{true, std::nullopt}));
    const auto copy = m_storage / "WXYZ6789" / "paper.pdf";
    EXPECT_EQ(test::readFileBytes(copy), mirrorSourceBytes);
    struct stat copied {};
    ASSERT_EQ(::stat(copy.c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1614834367);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 250000000);
}

TEST_F(ZoteroLocalAttachmentMirrorTest, FoldersAndLinksAreNeverReplacedOrFollowed) {
    const auto outside = sandbox() / "outside";
    fs::create_directories(outside);
    writeFile("outside/victim.pdf", "precious");
    const auto folder = m_storage / "ABCD2345";
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string warning;
    } cases[] = {
        {"a folder at the target", [&] { fs::create_directories(folder / "paper.pdf"); },
         "目标位置已有同名的文件夹或链接，未覆盖。"},
        {"a link at the target",
         [&] {
             fs::create_directories(folder);
             fs::create_symlink(outside / "victim.pdf", folder / "paper.pdf");
         },
         "目标位置已有同名的文件夹或链接，未覆盖。"},
        {"a link to an empty file at the target",
         [&] {
             fs::create_directories(folder);
             writeFile("outside/empty.pdf", "");
             fs::create_symlink(outside / "empty.pdf", folder / "paper.pdf");
         },
         "目标位置已有同名的文件夹或链接，未覆盖。"},
        {"the key folder is a link elsewhere",
         [&] {
             fs::create_directories(m_storage);
             fs::create_symlink(outside, folder);
         },
         "附件文件夹的位置已被文件或链接占用。"},
        {"the key folder is a file", [&] { writeFile(fs::relative(folder, sandbox()), "x"); },
         "附件文件夹的位置已被文件或链接占用。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_storage);
        fs::remove(outside / "empty.pdf");
        c.prepare();
        const auto before = treeOf(sandbox());
        EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, "ABCD2345", "paper.pdf"),
                  (ZoteroLocalAttachmentMirrorResult{false, mirrorWarningOf(c.warning)}));
        EXPECT_EQ(treeOf(sandbox()), before);
        EXPECT_EQ(test::readFileBytes(outside / "victim.pdf"), "precious");
    }
}

TEST_F(ZoteroLocalAttachmentMirrorTest, HostileKeysAndNamesWriteNothingOutsideTheStorageFolder) {
    for (const std::string& key :
         std::vector<std::string>{"..", "../../..", "ABCD/234", "abcd2345", "ABCD234", "ABCD23456", "", ".",
                                  std::string("ABCD\0"
                                              "234",
                                              8),
                                  "ÄBCD2345"}) {
        SCOPED_TRACE(key);
        const auto before = treeOf(sandbox());
        EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, key, "paper.pdf"),
                  (ZoteroLocalAttachmentMirrorResult{false, mirrorWarningOf("Zotero 返回的附件标识无效。")}));
        EXPECT_EQ(treeOf(sandbox()), before);
    }

    const struct {
        std::string name;
        fs::path written;
    } names[] = {
        {"../../../evil.pdf", "evil.pdf"},
        {"/etc/passwd", "passwd"},
        {"..", "full-text.pdf"},
        {"a/..", "full-text.pdf"},
        {"reports/./", "full-text.pdf"},
        {"  \n", "full-text.pdf"},
        {std::string("ok\0.pdf", 7), "full-text.pdf"},
        {" 报告 (草稿).pdf ", "报告 (草稿).pdf"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        fs::remove_all(m_storage);
        EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, "ABCD2345", n.name),
                  (ZoteroLocalAttachmentMirrorResult{true, std::nullopt}));
        EXPECT_EQ(treeOf(m_storage), (std::set<fs::path>{"ABCD2345", fs::path("ABCD2345") / n.written}));
    }
    EXPECT_EQ(treeOf(sandbox() / "cache"), std::set<fs::path>{"paper.pdf"});
}

TEST_F(ZoteroLocalAttachmentMirrorTest, FailuresAreWarningsAndLeaveNothingBehind) {
    // No storage folder known: nothing to do, nothing to say.
    EXPECT_EQ(
        ZoteroLocalAttachmentMirror(std::nullopt).ensureLocalAttachmentMirror(m_source, "ABCD2345", "p.pdf"),
        (ZoteroLocalAttachmentMirrorResult{false, std::nullopt}));

    // The storage folder cannot be made: a file stands where it would go.
    writeFile("Zotero/storage", "not a folder");
    EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, "ABCD2345", "p.pdf"),
              (ZoteroLocalAttachmentMirrorResult{false, mirrorWarningOf("路径中的某一部分不是文件夹。")}));
    fs::remove(m_storage);

    // The source went away between upload and copy.
    EXPECT_EQ(mirror().ensureLocalAttachmentMirror(sandbox() / "gone.pdf", "ABCD2345", "p.pdf"),
              (ZoteroLocalAttachmentMirrorResult{false, mirrorWarningOf("文件或文件夹不存在。")}));
    // A name longer than the file system allows.
    EXPECT_EQ(mirror().ensureLocalAttachmentMirror(m_source, "ABCD2345", std::string(300, 'n') + ".pdf"),
              (ZoteroLocalAttachmentMirrorResult{false, mirrorWarningOf("文件名过长。")}));
    // The source is a folder: the copy fails while reading, and its
    // temporary file is removed again.
    EXPECT_EQ(
        mirror().ensureLocalAttachmentMirror(sandbox() / "cache", "ABCD2345", "p.pdf"),
        (ZoteroLocalAttachmentMirrorResult{false, mirrorWarningOf("路径指向的是文件夹，而不是文件。")}));
    EXPECT_EQ(treeOf(m_storage), std::set<fs::path>{"ABCD2345"});
}

TEST(ZoteroAttachmentFileNameTest, NameIsReducedToAPlainFileName) {
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"/tmp/cache/report.pdf", "report.pdf"},
        {"dir/report.pdf//", "report.pdf"},
        {"  report.pdf\n", "report.pdf"},
        {"", "full-text.pdf"},
        {"///", "full-text.pdf"},
        {"dir/ ", "full-text.pdf"},
        {"..", "full-text.pdf"},
        {"x/.", "full-text.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoteroLocalAttachmentMirror::sanitizedAttachmentFileName(c.name), c.expected);
    }
}

} // namespace
} // namespace vellicor
