#include "Retrieval/PDFIngestionService.h"

#include "Platform/AppError.h"
#include "Platform/PDFDocument.h"
#include "Platform/PDFReaderProtocol.h"
#include "Platform/UnicodeText.h"
#include "Support/Fixtures.h"
#include "Support/PDFReaders.h"
#include "Support/SyntheticPDF.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cmath>
#include <string>
#include <vector>

namespace vellicor {
namespace {

// Poppler's first lookup of a system font happens before any test.
const auto* const fontLookupWarmUp = ::testing::AddGlobalTestEnvironment(new test::PDFFontLookupWarmUp);

using test::fixturePath;

struct PNGSize {
    int width = 0;
    int height = 0;
    bool operator==(const PNGSize&) const = default;
};

// Width and height from the IHDR of a "data:image/png;base64," URL.
PNGSize pngSize(const std::string& dataURL) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(dataURL.substr(0, prefix.size()), prefix);
    // 64 base64 characters decode to 48 bytes, which is more than the 24 needed to reach the end
    // of the height. A multiple of four also lets the start of a longer text be decoded on its
    // own.
    const std::string encoded = dataURL.substr(prefix.size(), 64);
    std::string decoded(64, '\0');
    EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                    reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    // A PNG begins with the byte 0x89, so the letters start at index 1.
    EXPECT_EQ(decoded.substr(1, 3), "PNG");
    // PNG stores numbers with the highest byte first. The casts keep bytes above 127 positive: a
    // height of 155 ends in 0x9B, which a signed char would turn into a negative number and spoil
    // the result.
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(decoded[at]) << 24) |
               (static_cast<unsigned char>(decoded[at + 1]) << 16) |
               (static_cast<unsigned char>(decoded[at + 2]) << 8) |
               static_cast<unsigned char>(decoded[at + 3]);
    };
    // The width follows 8 signature bytes, 4 length bytes and the 4 letters of IHDR, so it starts
    // at 16 and the height at 20.
    return {static_cast<int>(number(16)), static_cast<int>(number(20))};
}

// Keeps the order of the assets, so comparing the result also checks that pages come back in
// reading order.
std::vector<std::int64_t> pageNumbers(const PDFIngestionResult& result) {
    std::vector<std::int64_t> numbers;
    for (const auto& asset : result.pageAssets) {
        numbers.push_back(asset.pageNumber);
    }
    return numbers;
}

// The three numbers of m_small are the image width in pixels, the text cap per page and the cap of
// the combined text. Tests that need other settings build their own service or change a copy.
class PDFIngestionServiceTest : public test::SandboxTest {
protected:
    // Small images keep the tests quick where the image size is not the point.
    PDFIngestionService m_small{120, 2000, 12000};
};

TEST_F(PDFIngestionServiceTest, PagesChosenForEachLength) {
    // Up to 12 pages all are taken. Beyond that come the first four, the last two and four in
    // between, near a third, a half, two thirds and four fifths of the length. Picks that coincide
    // count once: with 13 pages the first inner pick falls on page 4, so only nine remain.
    const struct {
        int pageCount;
        std::vector<int> pages; // 1-based
    } cases[] = {
        {-1, {}},
        {0, {}},
        {1, {1}},
        {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {13, {1, 2, 3, 4, 7, 9, 10, 12, 13}},
        {14, {1, 2, 3, 4, 5, 7, 9, 11, 13, 14}},
        {20, {1, 2, 3, 4, 7, 10, 13, 16, 19, 20}},
        {100, {1, 2, 3, 4, 33, 50, 66, 80, 99, 100}},
        {117, {1, 2, 3, 4, 39, 59, 77, 94, 116, 117}}, // 58.5 rounds away from zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageCount);
        std::vector<int> expected;
        for (const int page : c.pages) {
            // The table uses page numbers as people read them, while selectedPageIndices counts
            // from 0.
            expected.push_back(page - 1);
        }
        EXPECT_EQ(PDFIngestionService::selectedPageIndices(c.pageCount), expected);
    }
}

TEST_F(PDFIngestionServiceTest, TextNormalisationLeavesSingleSpaces) {
    // Tabs, line ends, the form feed and the ideographic space U+3000 all count as blanks. A run
    // of them becomes one space, and those at both ends disappear.
    EXPECT_EQ(PDFIngestionService::normalizedText("  a\tb\r\n\r\nc \r d\f\u3000e  "), "a b c d e");
    EXPECT_EQ(PDFIngestionService::normalizedText(" \n "), "");
    // A page for which no text could be had is treated like one with empty text.
    EXPECT_EQ(PDFIngestionService::normalizedText(std::nullopt), "");
}

TEST_F(PDFIngestionServiceTest, ResearchPaperSamplesTenPages) {
    const auto result = m_small.ingest(fixturePath("pdfs/tracemonkey.pdf"));
    EXPECT_EQ(result.pageCount, 14);
    EXPECT_EQ(pageNumbers(result), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 7, 9, 11, 13, 14}));
    for (const auto& asset : result.pageAssets) {
        SCOPED_TRACE(asset.pageNumber);
        EXPECT_EQ(pngSize(asset.dataURL), (PNGSize{120, 155})); // 120 × 792 / 612
        EXPECT_FALSE(asset.extractedText.empty());
        // The cap counts graphemes, the characters a reader sees, so the length in bytes may be
        // higher.
        EXPECT_LE(graphemeCount(asset.extractedText), 2000u);
        EXPECT_EQ(asset.extractedText.find("  "), std::string::npos);
        EXPECT_EQ(asset.extractedText.find('\n'), std::string::npos);
    }
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this heading.
    EXPECT_EQ(result.textContext.rfind("[Page 1]\nTrace-based Just-in-Time Type Specialization", 0), 0u);
    EXPECT_EQ(graphemeCount(result.textContext), 12000u);
}

TEST_F(PDFIngestionServiceTest, PageImagesHaveTheConfiguredWidth) {
    const PDFIngestionService service{1400, 2000, 12000};
    const auto result = service.ingest(fixturePath("pdfs/chinese_contract_snippet.pdf"));
    ASSERT_EQ(result.pageAssets.size(), 1u);
    EXPECT_EQ(pngSize(result.pageAssets[0].dataURL), (PNGSize{1400, 1178})); // 1400 × 205.253 / 243.87
}

TEST_F(PDFIngestionServiceTest, LongDocumentSamplesItsTenPages) {
    const auto result = m_small.ingest(fixturePath("pdfs/GeoTopo-komprimiert.pdf"));
    EXPECT_EQ(result.pageCount, 117);
    EXPECT_EQ(pageNumbers(result), (std::vector<std::int64_t>{1, 2, 3, 4, 39, 59, 77, 94, 116, 117}));
}

TEST_F(PDFIngestionServiceTest, TextCapsCutPagesAndTheCombinedText) {
    const PDFIngestionService service{120, 50, 200};
    const auto result = service.ingest(fixturePath("pdfs/GeoTopo-komprimiert.pdf"));
    for (const auto& asset : result.pageAssets) {
        EXPECT_LE(graphemeCount(asset.extractedText), 50u);
    }
    // The cap covers headings and separators too. A block has at most 50 graphemes of text plus 9
    // for "[Page 1]" and its line end, so three blocks with two separators reach 181 at most, and
    // the cut comes in the fourth or later.
    EXPECT_EQ(graphemeCount(result.textContext), 200u);
    EXPECT_EQ(result.textContext.rfind("[Page ", 0), 0u);
}

TEST_F(PDFIngestionServiceTest, EightFullPagesFillTheCombinedTextInsideTheSixthBlock) {
    const auto result = m_small.ingest(fixturePath("pdfs/naacl06-shinyama.pdf"));
    ASSERT_EQ(result.pageAssets.size(), 8u);
    std::string expected;
    for (const auto& asset : result.pageAssets) {
        // The arithmetic of this test needs full pages. Each block is then 9 + 2000 = 2009
        // graphemes, and five blocks with four separators of 2 make 10053. Another separator and
        // heading bring it to 10064, which leaves 1936 for the text of page 6.
        ASSERT_EQ(graphemeCount(asset.extractedText), 2000u) << asset.pageNumber;
        expected += (expected.empty() ? "" : "\n\n") + std::string("[Page ") +
                    std::to_string(asset.pageNumber) + "]\n" + asset.extractedText;
    }
    EXPECT_EQ(graphemeCount(result.textContext), 12000u);
    // The combined text must equal the plain joining of all blocks, cut once at the end.
    // Shortening pages evenly or dropping the block that does not fit would give the same cap but
    // other content.
    EXPECT_EQ(result.textContext, graphemePrefix(expected, 12000));
    EXPECT_NE(result.textContext.find("[Page 6]\n"), std::string::npos);
    EXPECT_EQ(result.textContext.find("[Page 7]"), std::string::npos);
}

TEST_F(PDFIngestionServiceTest, CJKTextIsKept) {
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"pdfs/chinese_contract_snippet.pdf", "甲方： 中国饮料有限公司 （盖章）"},
        {"pdfs/jo_japanese.pdf", "わたくしといふ現象は"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto result = m_small.ingest(fixturePath(c.file));
        ASSERT_EQ(result.pageAssets.size(), 1u);
        EXPECT_NE(result.pageAssets[0].extractedText.find(c.text), std::string::npos)
            << result.pageAssets[0].extractedText;
        // These characters take three bytes each in UTF-8, so handling the text by bytes could
        // leave a broken one behind.
        EXPECT_TRUE(isValidUTF8(result.textContext));
    }
}

// A missing text layer is no failure, because the image still shows what the page says.
TEST_F(PDFIngestionServiceTest, ScannedPageGivesAnImageWithoutText) {
    const auto result = m_small.ingest(fixturePath("pdfs/linn_scanned_two_column.pdf"));
    EXPECT_EQ(result.pageCount, 1);
    ASSERT_EQ(result.pageAssets.size(), 1u);
    EXPECT_EQ(result.pageAssets[0].pageNumber, 1);
    EXPECT_EQ(result.pageAssets[0].extractedText, "");
    EXPECT_EQ(pngSize(result.pageAssets[0].dataURL), (PNGSize{120, 155})); // 120 × 792 / 612
    // A page without text adds no "[Page 1]" heading either, so the combined text is empty and not
    // a bare heading.
    EXPECT_EQ(result.textContext, "");
}

TEST_F(PDFIngestionServiceTest, UnreadableFilesFailWithTheReadMessage) {
    // The file is named like a PDF but holds a web page, as happens when a server answers a
    // download with an error page.
    const auto html = writeFile("page.pdf", test::readFixture("openalex/error_404_unknown_doi.html"));
    for (const auto& path :
         {fixturePath("pdfs/encrypted_aes256_user_baz_owner_foo.pdf"),
          fixturePath("pdfs/invalid_header_then_eof.pdf"), html, sandbox() / "missing.pdf"}) {
        SCOPED_TRACE(path.string());
        // The error is caught by hand because the message matters and not just the type. Reaching
        // ADD_FAILURE means that ingest returned normally.
        try {
            (void)m_small.ingest(path);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::rendering("无法读取论文 PDF。"));
        }
    }
}

TEST_F(PDFIngestionServiceTest, AReaderThatCrashesHangsOrRunsOutOfMemoryMakesThePaperUnreadable) {
    using namespace std::chrono_literals;
    // The limits differ so that each reader is stopped for its own reason: the hanging one by 200
    // ms of waiting, the allocating one by 256 << 20 = 268435456 bytes. The 60 s given to the last
    // two leave time for the other limit to act first.
    const struct {
        const char* file; // the stand-in reader acts on the keyword in the name
        PDFReaderProcess reader;
    } cases[] = {
        {"stand-in:abort.pdf", test::pdfReaderStandIn()},
        {"stand-in:hang.pdf", test::pdfReaderStandIn(200ms)},
        {"stand-in:allocate.pdf", test::pdfReaderStandIn(60s, {std::nullopt, 256ull << 20})},
        {"stand-in:spin.pdf", test::pdfReaderStandIn(60s, {1, std::nullopt})},
        {"stand-in:answer:garbage.pdf", test::pdfReaderStandIn()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The reader is swapped in a copy, so m_small keeps the real one for the check after the
        // loop.
        PDFIngestionService service = m_small;
        service.reader = c.reader;
        try {
            (void)service.ingest(writeFile(c.file, "%PDF-1.7"));
            ADD_FAILURE() << "no failure";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::rendering("无法读取论文 PDF。"));
        }
    }
    // The next paper is read as before.
    EXPECT_EQ(m_small.ingest(fixturePath("pdfs/jo_japanese.pdf")).pageAssets.size(), 1u);
}

TEST_F(PDFIngestionServiceTest, APageThatCannotBeDrawnFailsTheWholeIngest) {
    // The reader answers the page of a one-page document without its image.
    PDFReadPage page;
    // Only the text is set. The answer is otherwise well formed, with its start, one page and its
    // end, so the missing image is the only reason to fail.
    page.text = "Text only";
    const std::string answer = PDFReaderProtocol::encodeAnswerStart(1) +
                               PDFReaderProtocol::encodeAnswerPage(page) +
                               PDFReaderProtocol::encodeAnswerEnd();
    PDFIngestionService withoutImage = m_small;
    withoutImage.reader = test::pdfReaderStandIn();
    PDFIngestionService notANumber = m_small;
    // NaN makes every ordering comparison false, so a plain test for a width that is too small or
    // too large would let it through.
    notANumber.renderWidth = std::nan("");
    const struct {
        const char* name;
        PDFIngestionService service;
        std::filesystem::path file;
    } cases[] = {
        // The stand-in answers what follows its keyword in the file.
        {"no image answered", withoutImage, writeFile("answer.pdf", "stand-in:answer:" + answer)},
        {"no width to draw at", notANumber, fixturePath("pdfs/tracemonkey.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)c.service.ingest(c.file);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& error) {
            // The message differs from the one for unreadable files: the document was opened, and
            // only the drawing failed. No partial result with the remaining pages or the text
            // alone is returned.
            EXPECT_EQ(error, AppError::rendering("无法渲染论文 PDF 页面。"));
        }
    }
}

TEST_F(PDFIngestionServiceTest, WithoutItsReaderProgramIngestionFailsWithItsOwnMessage) {
    PDFIngestionService service = m_small;
    // An empty path stands for a program that was not found. The PDF itself is good, so the error
    // must not blame the paper.
    service.reader.executable.clear();
    try {
        (void)service.ingest(fixturePath("pdfs/jo_japanese.pdf"));
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error,
                  AppError::rendering("找不到 PDF 读取程序 vellicor-pdf-reader，请重新安装 Mosswick。"));
    }
}

TEST_F(PDFIngestionServiceTest, DocumentListingPagesItCannotProduceIsUnreadable) {
    // The page tree counts two pages but lists none of them.
    std::string bytes = test::makeSyntheticPDF({{612, 792, "One"}, {612, 792, "Two"}});
    // Must match the text written by makeSyntheticPDF to the letter, including the space before
    // the bracket. The assertion below stops the test if that output changes.
    const std::string kids = "/Kids [4 0 R 6 0 R ]";
    const auto at = bytes.find(kids);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, kids.size(), "/Kids [            ]"); // same length: the offsets stay right
    const auto file = writeFile("hollow.pdf", bytes);
    // Opening works and reports two pages, which shows that the failure below comes from fetching
    // the pages and not from opening the file.
    ASSERT_EQ(PDFDocument::open(file).value().pageCount(), 2);
    try {
        (void)m_small.ingest(file);
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::rendering("无法读取论文 PDF。"));
    }
}

TEST_F(PDFIngestionServiceTest, DocumentWithoutPages) {
    const auto result = m_small.ingest(writeFile("empty.pdf", test::makeSyntheticPDF({})));
    // Unlike the document above, this one truthfully has no pages, so the result is an empty
    // success and not an error.
    EXPECT_EQ(result, (PDFIngestionResult{0, "", {}}));
}

TEST_F(PDFIngestionServiceTest, HugePageImagesAreScaledDownToFourMegapixels) {
    // An image over 4 million pixels shrinks with its shape kept. For 1400 × 14000 the factor is
    // the root of 4 / 19.6, about 0.4518, which gives 632.5 × 6324.6 and, rounded down, 632 ×
    // 6324. The letter page at its live width has 1400 × 1812 = 2536800 pixels and stays as it is.
    const struct {
        const char* name;
        double renderWidth;
        test::SyntheticPDFPage page;
        PNGSize expected;
    } cases[] = {
        // Aspect 50 counts as 10: 1400 × 14000 would be 19.6 million pixels.
        {"a page fifty times taller than wide", 1400, {100, 5000, "Tall"}, {632, 6324}},
        // 10000 × 12941 would be 129 million pixels.
        {"a letter page at the widest setting", 10'000, {612, 792, "Wide"}, {1758, 2275}},
        {"a letter page at the live width is left alone", 1400, {612, 792, "Live"}, {1400, 1812}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PDFIngestionService{c.renderWidth, 2000, 12000}.ingest(
            writeFile("huge.pdf", test::makeSyntheticPDF({c.page})));
        ASSERT_EQ(result.pageAssets.size(), 1u);
        const auto size = pngSize(result.pageAssets[0].dataURL);
        EXPECT_EQ(size, c.expected);
        // The exact sizes above could be changed by a new rounding rule, but this limit must still
        // hold. The product is taken in long long so that a badly wrong size cannot overflow int.
        EXPECT_LE(static_cast<long long>(size.width) * size.height, 4'000'000);
    }
}

TEST_F(PDFIngestionServiceTest, ImageHeightFollowsThePageWithAFloorForVeryWidePages) {
    const auto result = PDFIngestionService{300, 2000, 12000}.ingest(writeFile(
        "shapes.pdf",
        test::makeSyntheticPDF(
            {{792, 612, "Landscape"}, {2000, 100, "Banner"}, {612, 792, "Several   blanks  here"}})));
    ASSERT_EQ(result.pageAssets.size(), 3u);
    // 300 × 612 / 792 is 231.8 and becomes 232, so heights round to the nearest pixel when no
    // shrinking is needed.
    EXPECT_EQ(pngSize(result.pageAssets[0].dataURL), (PNGSize{300, 232}));
    // Without the floor the banner would be 300 × 100 / 2000 = 15 pixels high.
    EXPECT_EQ(pngSize(result.pageAssets[1].dataURL), (PNGSize{300, 30})); // aspect 0.05 counts as 0.1
    EXPECT_EQ(pngSize(result.pageAssets[2].dataURL), (PNGSize{300, 388}));
    // Blocks are joined by one blank line with nothing after the last, and the runs of spaces in
    // the third page have shrunk to one. All texts are far below both caps, so nothing is cut.
    EXPECT_EQ(result.textContext, "[Page 1]\nLandscape\n\n[Page 2]\nBanner\n\n[Page 3]\nSeveral blanks here");
}

} // namespace
} // namespace vellicor
