/*
 * Runs PDFDocument over fixture files, from opening through page count, text and size to drawn
 * pixels. A document comes from open (a path) or openData (bytes), and both give nothing for
 * unreadable input. Pages are then asked for by zero-based index, and each such call returns an
 * optional, so the tests assert on a result before they look inside. The font warm-up is
 * registered while the program loads, since a global environment must be in place before the tests
 * run.
 */
#include "Platform/PDFDocument.h"

#include "Platform/UnicodeText.h"
#include "Support/Fixtures.h"
#include "Support/SyntheticPDF.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vellicor {
namespace {

// Poppler's first lookup of a system font happens before any test.
const auto* const fontLookupWarmUp = ::testing::AddGlobalTestEnvironment(new test::PDFFontLookupWarmUp);

using test::fixturePath;
using test::readFixture;

std::filesystem::path pdf(const std::string& name) {
    return fixturePath("pdfs/" + name);
}

// Each test gets a folder for the files it writes.
class PDFDocumentTest : public test::SandboxTest {};

bool isWhite(std::uint32_t pixel) {
    // The mask drops the top byte, so 0xFFFFFFFF and 0x00FFFFFF both count as white.
    return (pixel & 0x00FFFFFF) == 0x00FFFFFF;
}

TEST_F(PDFDocumentTest, ReadsPageCountAndTextOfRealDocuments) {
    const struct {
        const char* file;
        int pages;
        // A zero-based index: the row that asks for page 1 reads the second page of its document.
        int page;
        const char* expectedText;
    } cases[] = {
        {"tracemonkey.pdf", 14, 0, "Trace-based Just-in-Time Type Specialization for Dynamic"},
        {"naacl06-shinyama.pdf", 8, 0, "Preemptive Information Extraction"},
        {"TAMReview.pdf", 23, 0, "Technology Acceptance Model"},
        {"GeoTopo-komprimiert.pdf", 117, 1, "Vorwort"},
        {"jo_japanese.pdf", 1, 0, "わたくしといふ現象は"},
        {"chinese_contract_snippet.pdf", 1, 0, "中国饮料有限公司"},
        {"zen_of_python_corrupted_zlib.pdf", 1, 0, "zen_of_python.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto document = PDFDocument::open(pdf(c.file));
        // ASSERT ends the test here, which matters because the following lines dereference the
        // document; EXPECT would carry on into an empty one.
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), c.pages);
        const auto text = document->pageText(c.page);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(c.expectedText), std::string::npos) << *text;
    }
}

TEST_F(PDFDocumentTest, EveryPageTextIsValidUTF8) {
    for (const char* file : {"tracemonkey.pdf", "naacl06-shinyama.pdf", "TAMReview.pdf", "jo_japanese.pdf",
                             "chinese_contract_snippet.pdf", "zen_of_python_corrupted_zlib.pdf"}) {
        SCOPED_TRACE(file);
        const auto document = PDFDocument::openData(readFixture("pdfs/" + std::string(file)));
        ASSERT_TRUE(document);
        // Goes through every page, not just the first, because one badly mapped font deep in a
        // document is enough to produce invalid bytes.
        for (int page = 0; page < document->pageCount(); ++page) {
            const auto text = document->pageText(page);
            ASSERT_TRUE(text) << page;
            EXPECT_TRUE(isValidUTF8(*text)) << page;
        }
    }
}

TEST_F(PDFDocumentTest, ScannedPageHasNoText) {
    const auto document = PDFDocument::open(pdf("linn_scanned_two_column.pdf"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
    // A page without text still has a value, a blank string; value() would throw if the page gave
    // nothing, as it does for an index outside the document.
    EXPECT_TRUE(isBlank(document->pageText(0).value()));
}

TEST_F(PDFDocumentTest, UnreadableInputGivesNoDocument) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"encrypted", readFixture("pdfs/encrypted_aes256_user_baz_owner_foo.pdf")},
        {"header then end of file", readFixture("pdfs/invalid_header_then_eof.pdf")},
        {"JSON", readFixture("unpaywall/v2_doi_hybrid.json")},
        {"HTML", readFixture("openalex/error_404_unknown_doi.html")},
        {"truncated", readFixture("pdfs/tracemonkey.pdf").substr(0, 2000)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input is tried from memory and from disk, so that both ways of opening refuse the
        // same bytes. The file gets a .pdf name, which must not be enough to have it accepted.
        EXPECT_FALSE(PDFDocument::openData(c.bytes));
        EXPECT_FALSE(PDFDocument::open(writeFile(std::string(c.name) + ".pdf", c.bytes)));
    }
    EXPECT_FALSE(PDFDocument::open(sandbox() / "missing.pdf"));
    // The sandbox folder itself: a path that exists but is not a file.
    EXPECT_FALSE(PDFDocument::open(sandbox()));
}

TEST_F(PDFDocumentTest, PagesOutsideTheDocumentGiveNothing) {
    const auto document = PDFDocument::open(pdf("naacl06-shinyama.pdf"));
    ASSERT_TRUE(document);
    // The document has 8 pages, so its last index is 7; -1 and 8 are the nearest indices outside
    // on either side.
    for (int index : {-1, 8, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(document->pageSize(index));
        EXPECT_FALSE(document->pageText(index));
        EXPECT_FALSE(document->renderPage(index, 100, 100));
    }
}

TEST_F(PDFDocumentTest, PageSizeIsTheVisibleBoxTurnedByTheRotation) {
    const struct {
        const char* file;
        PDFPageSize size;
    } cases[] = {
        {"tracemonkey.pdf", {612, 792}},
        // The crop box shows only the snippet of a whole A4 page.
        {"chinese_contract_snippet.pdf", {243.87, 205.253}},
        // An A4 page turned by 90 degrees.
        {"zen_of_python_corrupted_zlib.pdf", {842, 595}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto size = PDFDocument::open(pdf(c.file))->pageSize(0);
        ASSERT_TRUE(size);
        // The sizes are fractional doubles, so they are compared within a hundredth rather than
        // exactly.
        EXPECT_NEAR(size->width, c.size.width, 0.01);
        EXPECT_NEAR(size->height, c.size.height, 0.01);
    }
}

TEST_F(PDFDocumentTest, RenderingFillsTheBoxOfThePageProportions) {
    const auto document = PDFDocument::open(pdf("tracemonkey.pdf"));
    ASSERT_TRUE(document);
    // 700 × 792 / 612 is 905.88, rounded to 906, so the box has the page's proportions to within a
    // pixel and leaves no real bands.
    const int height = static_cast<int>(std::lround(700.0 * 792 / 612));
    const auto image = document->renderPage(0, 700, height);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 700);
    EXPECT_EQ(image->height, height);
    // One 32-bit value per pixel with no padding between rows. This is an ASSERT because front()
    // and back() below need a non-empty buffer.
    ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(700 * height));
    EXPECT_TRUE(isWhite(image->pixels.front()));
    EXPECT_TRUE(isWhite(image->pixels.back()));
    std::size_t dark = 0;
    for (const auto pixel : image->pixels) {
        // The lowest byte alone is enough to find dark text on white paper; the threshold at half
        // its range leaves out the pale edges of smoothed letters.
        dark += (pixel & 0xFF) < 0x80 ? 1 : 0;
    }
    EXPECT_GT(dark, 1000u); // text was drawn
    EXPECT_TRUE(image->pngData());
}

TEST_F(PDFDocumentTest, RenderingCentresThePageInAWiderBox) {
    const auto document = PDFDocument::open(pdf("linn_scanned_two_column.pdf"));
    ASSERT_TRUE(document);
    // A 612 × 792 page drawn 200 high is about 155 wide: white bands left and right.
    const auto image = document->renderPage(0, 600, 200);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 600);
    EXPECT_EQ(image->height, 200);
    // Tells whether one column of pixels is white from top to bottom. Rows are 600 pixels long, so
    // pixel (x, y) is at y * 600 + x. The page is about 155 wide and centred, so it covers roughly
    // columns 223 to 377: 200 and 400 fall in the bands and 300 on the page.
    auto column = [&](int x) {
        bool allWhite = true;
        for (int y = 0; y < 200; ++y) {
            allWhite = allWhite && isWhite(image->pixels[y * 600 + x]);
        }
        return allWhite;
    };
    EXPECT_TRUE(column(0));
    EXPECT_TRUE(column(200));
    EXPECT_TRUE(column(599));
    EXPECT_TRUE(column(400));
    EXPECT_FALSE(column(300)); // the scanned page is grey, not white, in the middle
}

TEST_F(PDFDocumentTest, RenderingRefusesImpossibleSizes) {
    const auto document = PDFDocument::open(pdf("jo_japanese.pdf"));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->renderPage(0, 0, 100));
    EXPECT_FALSE(document->renderPage(0, 100, -1));
    // Both sides are positive here, but together they ask for 10,000,000,000 pixels, more than a
    // 32-bit int can count.
    EXPECT_FALSE(document->renderPage(0, 100'000, 100'000));
}

TEST_F(PDFDocumentTest, DamagedContentStillRenders) {
    const auto document = PDFDocument::open(pdf("zen_of_python_corrupted_zlib.pdf"));
    ASSERT_TRUE(document);
    // The page measures 842 × 595, and 400 × 595 / 842 is 282.7, hence 283.
    const auto image = document->renderPage(0, 400, 283);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pngData());
}

} // namespace
} // namespace vellicor
