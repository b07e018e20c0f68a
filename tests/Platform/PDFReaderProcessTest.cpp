#include "Platform/PDFReaderProcess.h"

#include "Platform/AppError.h"
#include "Platform/PDFDocument.h"
#include "Platform/PDFPageImageSize.h"
#include "Platform/PDFReaderProtocol.h"
#include "Support/Fixtures.h"
#include "Support/PDFReaders.h"
#include "Support/SyntheticPDF.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::fixturePath;
using test::readFixture;

// The pixel size in a PNG's header.
std::pair<int, int> pngSize(const std::string& png) {
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(png.at(at)) << 24) |
               (static_cast<unsigned char>(png.at(at + 1)) << 16) |
               (static_cast<unsigned char>(png.at(at + 2)) << 8) | static_cast<unsigned char>(png.at(at + 3));
    };
    return {number(16), number(20)};
}

std::vector<int> indicesOf(const PDFReading& reading) {
    std::vector<int> indices;
    for (const auto& page : reading.pages) {
        indices.push_back(page.index);
    }
    return indices;
}

// Another process of the user, a sibling of the readers the test starts,
// with a key in its environment: a shell that says it runs (its environment
// is readable only from then on) and waits for its input to end. Killed
// and collected at the end.
class SiblingProcess {
public:
    explicit SiblingProcess(const std::string& environmentEntry) {
        std::array<int, 2> input{-1, -1};
        std::array<int, 2> output{-1, -1};
        if (::pipe2(input.data(), O_CLOEXEC) != 0 || ::pipe2(output.data(), O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::string entry = environmentEntry;
        char program[] = "/bin/sh";
        char option[] = "-c";
        char script[] = "echo running; read line";
        char* const arguments[] = {program, option, script, nullptr};
        char* const environment[] = {entry.data(), nullptr};
        if (::posix_spawn(&m_pid, program, &actions, nullptr, arguments, environment) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        char byte = 0;
        if (m_pid > 0 && ::read(output[0], &byte, 1) != 1) {
            ADD_FAILURE() << "the sibling did not start";
        }
        ::close(output[0]);
    }
    ~SiblingProcess() {
        if (m_pid > 0 && running()) {
            ::kill(m_pid, SIGKILL);
        }
        if (m_pid > 0 && !m_reaped) {
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_input);
    }
    SiblingProcess(const SiblingProcess&) = delete;
    SiblingProcess& operator=(const SiblingProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running() {
        if (m_reaped) {
            return false;
        }
        m_reaped = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        return !m_reaped;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_reaped = false;
};

class PDFReaderProcessTest : public test::SandboxTest {
protected:
    // The first, middle and last page, with text and 100-pixel images.
    static PDFReadOptions threePages() {
        PDFReadOptions options;
        options.pages = {0, {{0, 1}, {0.5, 0}, {1, 0}}};
        options.imageWidth = 100;
        options.maximumTextBytes = 4096;
        return options;
    }

    PDFReaderProcess m_reader = test::builtPDFReader();
};

TEST_F(PDFReaderProcessTest, ReadsRealDocumentsFromAFileOrFromBytesAlike) {
    const struct {
        const char* file;
        int pageCount;
        std::vector<int> indices;
        const char* firstText;
        std::pair<int, int> firstImage;
    } cases[] = {
        {"tracemonkey.pdf", 14, {0, 6, 13}, "Trace-based Just-in-Time", {100, 129}},
        {"GeoTopo-komprimiert.pdf", 117, {0, 58, 116}, "", {100, 141}},
        {"chinese_contract_snippet.pdf", 1, {0}, "中国饮料有限公司", {100, 84}},
        {"jo_japanese.pdf", 1, {0}, "わたくしといふ現象は", {100, 77}},
        {"linn_scanned_two_column.pdf", 1, {0}, "", {100, 129}},
        {"zen_of_python_corrupted_zlib.pdf", 1, {0}, "zen_of_python.txt", {100, 71}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.file);
        const auto fromFile = m_reader.readFile(fixturePath("pdfs/" + std::string(row.file)), threePages());
        ASSERT_EQ(fromFile.status, PDFReadStatus::read);
        const auto& reading = fromFile.reading;
        EXPECT_EQ(reading.pageCount, row.pageCount);
        EXPECT_EQ(indicesOf(reading), row.indices);
        const auto& first = reading.pages.at(0);
        ASSERT_TRUE(first.text && first.pngData);
        EXPECT_NE(first.text->find(row.firstText), std::string::npos) << *first.text;
        EXPECT_LE(first.text->size(), 4096u);
        EXPECT_EQ(pngSize(*first.pngData), row.firstImage);

        // The same as the library reads in this process.
        const auto document = PDFDocument::open(fixturePath("pdfs/" + std::string(row.file)));
        ASSERT_TRUE(document);
        EXPECT_EQ(first.size, document->pageSize(0));

        const std::string bytes = readFixture("pdfs/" + std::string(row.file));
        EXPECT_EQ(m_reader.readBytes(bytes, threePages()), fromFile);
    }
}

// The sandbox changes where the reader may look, never what it reads: every
// page's text and image through the reader equal the library's own reading
// in this process (which runs unconfined), fonts a document does not embed
// included. The same with the private root a kernel without Landlock gets,
// or, without user namespaces either, no reading at all.
TEST_F(PDFReaderProcessTest, ConfinedReadingMatchesReadingInThisProcess) {
    PDFReadOptions everything;
    everything.pages.everyPageUpTo = 20;
    everything.imageWidth = 300;
    everything.maximumTextBytes = PDFReaderProtocol::maximumPageTextBytes;
    // In the private root the one-page documents, the Japanese one in a font
    // it does not embed (and poppler's CJK data).
    const struct {
        const char* confinement;
        PDFReaderProcess reader;
        std::vector<const char*> documents;
    } readers[] = {
        {"Landlock",
         m_reader,
         {"tracemonkey.pdf", "chinese_contract_snippet.pdf", "jo_japanese.pdf", "naacl06-shinyama.pdf",
          "zen_of_python_corrupted_zlib.pdf"}},
        {"private root",
         test::builtPDFReaderWithoutLandlock(),
         {"chinese_contract_snippet.pdf", "jo_japanese.pdf", "zen_of_python_corrupted_zlib.pdf"}},
    };
    for (const auto& [confinement, reader, documents] : readers) {
        SCOPED_TRACE(confinement);
        if (reader.executable != m_reader.executable && !test::userNamespacesAvailable()) {
            EXPECT_EQ(reader.readFile(fixturePath("pdfs/tracemonkey.pdf"), everything).status,
                      PDFReadStatus::failed);
            continue;
        }
        for (const char* name : documents) {
            SCOPED_TRACE(name);
            const auto path = fixturePath("pdfs/" + std::string(name));
            const auto read = reader.readFile(path, everything);
            ASSERT_EQ(read.status, PDFReadStatus::read);
            const auto document = PDFDocument::open(path);
            ASSERT_TRUE(document);
            ASSERT_EQ(read.reading.pageCount, document->pageCount());
            ASSERT_EQ(read.reading.pages.size(), static_cast<std::size_t>(document->pageCount()));
            for (const auto& page : read.reading.pages) {
                SCOPED_TRACE(page.index);
                EXPECT_EQ(page.size, document->pageSize(page.index));
                EXPECT_EQ(page.text, document->pageText(page.index));
                const auto pixels = PDFPageImageSize::fitting(*document->pageSize(page.index), 300);
                ASSERT_TRUE(pixels);
                const auto image = document->renderPage(page.index, pixels->width, pixels->height);
                ASSERT_TRUE(image);
                EXPECT_TRUE(page.pngData == image->pngData()) << "the page is drawn differently";
            }
        }
    }
}

// What a document that takes the reader over could reach, tried by the
// stand-in from inside the same sandbox, started the same way: no socket,
// no file written, no file of the user read (one planted in a folder of the
// user, as a home folder would be), nothing of this process's environment
// (the session bus, and with it the keyring) or memory (a planted key), no
// other process's environment read or process signalled (a sibling with a
// key in its environment survives kill, tgkill and tkill), no program
// started. With Landlock (which keeps signals in only from ABI 6 on, so the
// filter must), and as on a kernel without it, where seccomp alone let all
// of that through; without user namespaces either, the reader refuses.
TEST_F(PDFReaderProcessTest, AConfinedReaderReachesNoFileProcessSocketOrSecretWithOrWithoutLandlock) {
    writeFile("secret.txt", "the user's own file");
    const std::string plantedKey = "sk-planted-" + sandbox().filename().string();
    const std::array readers = {
        std::pair{"landlock", test::pdfReaderStandIn()},
        std::pair{"private-root", test::pdfReaderStandInWithoutLandlock()},
    };
    for (const auto& [confinement, reader] : readers) {
        SCOPED_TRACE(confinement);
        SiblingProcess sibling("OPENAI_API_KEY=" + plantedKey);
        ASSERT_GT(sibling.pid(), 0);
        // The key is there to be read by a process that is not confined.
        std::ifstream siblingEnvironment("/proc/" + std::to_string(sibling.pid()) + "/environ");
        ASSERT_NE(std::string(std::istreambuf_iterator<char>(siblingEnvironment), {}).find(plantedKey),
                  std::string::npos);

        char address[32];
        std::snprintf(address, sizeof address, "%jx",
                      static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(plantedKey.data())));
        const auto file = writeFile("probe.pdf", "%PDF-1.7 stand-in:probe:" + sandbox().string() + " " +
                                                     std::to_string(sibling.pid()) + " " + address + " ");
        PDFReadOptions firstPage;
        firstPage.pages.everyPageUpTo = 1;
        firstPage.maximumTextBytes = 4096;
        const auto probed = reader.readFile(file, firstPage);
        EXPECT_TRUE(sibling.running()) << "the reader ended another process";
        if (std::string_view(confinement) == "private-root" && !test::userNamespacesAvailable()) {
            EXPECT_EQ(probed.status, PDFReadStatus::failed);
            continue;
        }
        ASSERT_EQ(probed.status, PDFReadStatus::read);
        ASSERT_EQ(probed.reading.pages.size(), 1u);
        EXPECT_EQ(probed.reading.pages[0].text.value_or(""),
                  std::string("confinement:") + confinement +
                      " tcp-socket:refused local-socket:refused write-file:refused open-for-writing:refused"
                      " read-outside-file:refused read-caller-environment:refused read-caller-memory:refused"
                      " read-other-environment:refused signal-other-process:refused fork:refused"
                      " spawn:refused environment-variables:0 session-bus-address:absent");
        EXPECT_FALSE(std::filesystem::exists(sandbox() / "written-by-reader.txt"));
        EXPECT_EQ(test::readFileBytes(sandbox() / "secret.txt"), "the user's own file");
    }
}

TEST_F(PDFReaderProcessTest, OnlyThePageCountUnlessMoreIsAsked) {
    const auto result = m_reader.readFile(fixturePath("pdfs/naacl06-shinyama.pdf"), {});
    ASSERT_EQ(result.status, PDFReadStatus::read);
    EXPECT_EQ(result.reading, (PDFReading{8, {}}));

    PDFReadOptions textOnly = threePages();
    textOnly.imageWidth.reset();
    textOnly.maximumTextBytes = 10;
    const auto text = m_reader.readFile(fixturePath("pdfs/naacl06-shinyama.pdf"), textOnly);
    ASSERT_EQ(text.status, PDFReadStatus::read);
    for (const auto& page : text.reading.pages) {
        EXPECT_FALSE(page.pngData);
        ASSERT_TRUE(page.text);
        EXPECT_LE(page.text->size(), 10u);
    }
}

TEST_F(PDFReaderProcessTest, HostileDocumentsAreUnreadableAndNeverHurtTheCaller) {
    const std::string paper = readFixture("pdfs/tracemonkey.pdf");
    const struct {
        const char* name;
        std::string bytes;
        PDFReadStatus status;
    } cases[] = {
        {"encrypted", readFixture("pdfs/encrypted_aes256_user_baz_owner_foo.pdf"), PDFReadStatus::unreadable},
        {"header then end of file", readFixture("pdfs/invalid_header_then_eof.pdf"),
         PDFReadStatus::unreadable},
        {"truncated", paper.substr(0, 2000), PDFReadStatus::unreadable},
        {"JSON", readFixture("unpaywall/v2_doi_hybrid.json"), PDFReadStatus::unreadable},
        {"HTML", readFixture("openalex/error_404_unknown_doi.html"), PDFReadStatus::unreadable},
        {"random bytes after a PDF header", "%PDF-1.7\n" + std::string(100'000, '\x9C'),
         PDFReadStatus::unreadable},
        {"empty", "", PDFReadStatus::unreadable},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_reader.readBytes(row.bytes, threePages()).status, row.status);
        const auto file = writeFile(std::string(row.name) + ".pdf", row.bytes);
        EXPECT_EQ(m_reader.readFile(file, threePages()).status, row.status);
    }
    EXPECT_EQ(m_reader.readFile(sandbox() / "missing.pdf", {}).status, PDFReadStatus::unreadable);
    EXPECT_EQ(m_reader.readFile(sandbox(), {}).status, PDFReadStatus::unreadable);
    // A named pipe where a stored path points would never end: opened here
    // without waiting, and refused as no file.
    ASSERT_EQ(::mkfifo((sandbox() / "pipe.pdf").c_str(), 0600), 0);
    EXPECT_EQ(m_reader.readFile(sandbox() / "pipe.pdf", {}).status, PDFReadStatus::unreadable);
    EXPECT_EQ(m_reader.readFile("", {}).status, PDFReadStatus::unreadable);
    // A name cut at its NUL byte would name another file.
    const auto real = fixturePath("pdfs/tracemonkey.pdf").string();
    EXPECT_EQ(m_reader.readFile(real + '\0' + ".txt", {}).status, PDFReadStatus::unreadable);
}

TEST_F(PDFReaderProcessTest, HugeAndOddPagesAreDrawnWithinThePixelCap) {
    // 200 × 200 inches, a hairline strip, and a page with no area (drawn as
    // poppler's default page).
    const std::string document =
        test::makeSyntheticPDF({{14400, 14400, "huge"}, {14400, 1, "strip"}, {0, 0, ""}});
    PDFReadOptions options;
    options.pages.everyPageUpTo = 3;
    options.imageWidth = 10'000;
    const auto result = m_reader.readBytes(document, options);
    ASSERT_EQ(result.status, PDFReadStatus::read);
    ASSERT_EQ(result.reading.pages.size(), 3u);
    EXPECT_EQ(pngSize(*result.reading.pages[0].pngData), std::make_pair(2000, 2000));
    EXPECT_EQ(pngSize(*result.reading.pages[1].pngData), std::make_pair(6324, 632));
    EXPECT_EQ(pngSize(*result.reading.pages[2].pngData), std::make_pair(1758, 2275));
}

TEST_F(PDFReaderProcessTest, AReaderThatFailsInAnyWayGivesAnUnreadableDocument) {
    PDFReadResult valid;
    valid.status = PDFReadStatus::read;
    valid.reading = {3, {}};
    const std::string validAnswer =
        PDFReaderProtocol::encodeAnswerStart(3) + PDFReaderProtocol::encodeAnswerEnd();
    const struct {
        const char* name;
        std::string document;
        ProcessResourceLimits limits;
        PDFReadResult result;
    } cases[] = {
        {"a crash", "stand-in:abort", {}, {PDFReadStatus::crashed, {}}},
        {"processor time used up", "stand-in:spin", {1, std::nullopt}, {PDFReadStatus::cpuLimitReached, {}}},
        {"memory blown up",
         "stand-in:allocate",
         {std::nullopt, 256ull << 20},
         {PDFReadStatus::memoryLimitReached, {}}},
        {"an unexpected status", "stand-in:exit:1", {}, {PDFReadStatus::failed, {}}},
        {"bad request", "stand-in:exit:2", {}, {PDFReadStatus::failed, {}}},
        {"garbage answered", "stand-in:answer:<html>", {}, {PDFReadStatus::malformedAnswer, {}}},
        {"answer cut short",
         "stand-in:answer:" + validAnswer.substr(0, 10),
         {},
         {PDFReadStatus::malformedAnswer, {}}},
        {"nothing answered", "stand-in:answer:", {}, {PDFReadStatus::malformedAnswer, {}}},
        {"a well-formed answer", "stand-in:answer:" + validAnswer, {}, valid},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto standIn = test::pdfReaderStandIn(60s, row.limits);
        EXPECT_EQ(standIn.readBytes(row.document, {}), row.result);
        // A file name carries the keyword as well.
        if (row.document.find("answer") == std::string::npos) {
            EXPECT_EQ(standIn.readFile(writeFile(row.document + ".pdf", "%PDF"), {}), row.result);
        }
    }
}

TEST_F(PDFReaderProcessTest, AHangingReaderIsStoppedAtTheTimeout) {
    const auto standIn = test::pdfReaderStandIn(200ms);
    EXPECT_EQ(standIn.readBytes("stand-in:hang", {}).status, PDFReadStatus::timedOut);
}

TEST_F(PDFReaderProcessTest, AReaderThatCannotStartIsAnErrorNotAnUnreadableDocument) {
    const auto notExecutable = writeFile("vellicor-pdf-reader", "plain text");
    const struct {
        const char* name;
        std::filesystem::path executable;
        std::string message;
    } cases[] = {
        {"not found", {}, "找不到 PDF 读取程序 vellicor-pdf-reader，请重新安装 Mosswick。"},
        {"gone", sandbox() / "gone", "找不到程序 " + (sandbox() / "gone").string() + "。"},
        {"not executable", notExecutable, "没有权限运行 " + notExecutable.string() + "。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PDFReaderProcess reader = m_reader;
        reader.executable = row.executable;
        try {
            (void)reader.readFile(fixturePath("pdfs/tracemonkey.pdf"), {});
            ADD_FAILURE() << "no error";
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::rendering);
            EXPECT_EQ(error.message(), row.message);
        }
    }
}

TEST_F(PDFReaderProcessTest, AStopRequestEndsTheReadingWithCancellation) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW((void)m_reader.readFile(fixturePath("pdfs/tracemonkey.pdf"), {}, stop.get_token()),
                 CancellationError);
}

TEST_F(PDFReaderProcessTest, StandardLimitsBoundTimeAndInSanitizerFreeBuildsMemory) {
    const auto standard = PDFReaderProcess::standard();
    EXPECT_EQ(standard.limits.cpuSeconds, 30u);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(standard.limits.addressSpaceBytes);
#else
    EXPECT_EQ(standard.limits.addressSpaceBytes, 1024ull * 1024 * 1024);
#endif
    EXPECT_EQ(standard.timeout, 90s);
    // In the build tree the standard reader is the one this build made.
    ASSERT_FALSE(standard.executable.empty());
    EXPECT_TRUE(std::filesystem::equivalent(standard.executable, test::builtPDFReader().executable));
}

} // namespace
} // namespace vellicor
