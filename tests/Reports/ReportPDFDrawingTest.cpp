/*
 * Checks the PDF output from end to end: a stored report becomes a ReportPDFDocument, the renderer
 * lays it out on a CairoReportCanvas, and the finished bytes are opened again to look at page
 * counts, sizes, text and fonts. Results are judged by what can be read back, not by comparing
 * files. Where positions or page counts matter, a RecordingReportCanvas sits between the renderer
 * and the cairo canvas. A canvas needs a page before it can be finished, and finishing comes after
 * the drawing.
 */
#include "Reports/CairoReportCanvas.h"
#include "Reports/HTMLEscape.h"
#include "Reports/NotionReportBlockBuilder.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "Reports/ReportPDFRenderer.h"
#include "Reports/ReportPDFTextStyles.h"

#include "Domain/BuiltReportEntry.h"
#include "Domain/DailyReport.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/PDFDocument.h"
#include "Platform/UnicodeText.h"
#include "Support/Fixtures.h"
#include "Support/SyntheticPDF.h"
#include "Support/TemporaryDirectory.h"

#include "RecordingReportCanvas.h"
#include "ReportPDFWarmUp.h"
#include "SampleReports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include <poppler-document.h>
#include <poppler-page.h>
#include <string>

namespace vellicor {
namespace report_pdf_drawing_test {

// The libraries' one-time losses happen before any test, with the leak checker paused.
const auto* const reportPDFWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

// Sizes in points of 1/72 inch: 210 × 297 mm is 595.28 × 841.89, and 8.5 × 11 inches is 612 × 792.
constexpr PDFPageSize a4{595.28, 841.89};
constexpr PDFPageSize letter{612, 792};

std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Joins the pages with nothing between them. A page whose text cannot be read adds nothing, so it
// shows only as an expected text that is not found.
std::string allText(const PDFDocument& document) {
    std::string text;
    for (int page = 0; page < document.pageCount(); ++page) {
        text += document.pageText(page).value_or("");
    }
    return text;
}

// Draws real PDFs with cairo and pango and reads them back with poppler.
class ReportPDFDrawingTest : public test::SandboxTest {
protected:
    const ReportPDFRenderer& renderer() const { return m_renderer; }

private:
    // gtest creates the fixture anew for each test, so no renderer is shared between tests. It
    // uses the real resource folder; tests of a missing logo make their own renderer.
    ReportPDFRenderer m_renderer{{}, {}, BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}))};
};

TEST_F(ReportPDFDrawingTest, FiftyEntryReportHasThePagesTheRecorderCountedAndItsChineseTextCanBeExtracted) {
    const auto document = ReportPDFDocument::fromReport(test::sampleReport(50));
    // The recorder passes the drawing on to pdfCanvas, so both see the same calls and their page
    // counts can be compared. It is given a pointer, so pdfCanvas is declared first and outlives
    // it. finish() has to wait until render() has returned.
    CairoReportCanvas pdfCanvas;
    test::RecordingReportCanvas recorder(&pdfCanvas);
    renderer().render(document, a4, recorder);
    const std::string bytes = pdfCanvas.finish();

    const auto pdf = PDFDocument::openData(bytes);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), recorder.pageCount());
    EXPECT_GT(pdf->pageCount(), 50);
    const auto size = pdf->pageSize(0);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, 595.28, 0.01);
    EXPECT_NEAR(size->height, 841.89, 0.01);

    const std::string first = pdf->pageText(0).value_or("");
    // These pieces come from the masthead and from the first paper, so finding them together shows
    // that the first paper starts below the masthead and not on a page of its own.
    for (const char* expected :
         {"2025-03-14论文推送", "自动抓取、整理和解读前沿论文", "工作流： 老年心理健康", "篇数： 50 篇",
          "Tallowmere", "Loneliness and Sleep Quality", "全文分析报告 · 全文 PDF", "一句话极简介绍",
          "孤独感与睡眠质量互为因果"}) {
        EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
    }
    const std::string whole = allText(*pdf);
    EXPECT_NE(whole.find("查看原文链接：https://doi.org/10.1177/08982643251234616"), std::string::npos);
    EXPECT_NE(whole.find("局限与可疑点"), std::string::npos);
    // The last page's footer carries the page count.
    const std::string last = pdf->pageText(pdf->pageCount() - 1).value_or("");
    EXPECT_NE(last.find(std::to_string(pdf->pageCount())), std::string::npos);
}

TEST_F(ReportPDFDrawingTest, PagesHaveTheRequestedSize) {
    for (const auto& size : {a4, letter}) {
        // A document without papers still gives one page, which is enough to measure the size.
        const auto pdf = PDFDocument::openData(renderer().render(ReportPDFDocument{}, size));
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->pageCount(), 1);
        EXPECT_NEAR(pdf->pageSize(0)->width, size.width, 0.01);
        EXPECT_NEAR(pdf->pageSize(0)->height, size.height, 0.01);
    }
}

TEST_F(ReportPDFDrawingTest, TextIsSetAt72DotsPerInchNotAThirdLarger) {
    // Noto CJK lines are about 1.45 em high: 14.5 points at 10 points, where
    // pango's default resolution would make them 19.3.
    CairoReportCanvas canvas;
    canvas.beginPage(a4);
    auto style = renderer().styles().readingBody;
    // Size and line spacing are set on a copy of the style, so that the height depends on the face
    // and the resolution alone.
    style.fontSize = 10;
    style.lineSpacing = 0;
    const double height = canvas.textHeight(ReportPDFTextStyles::text("字 x", style), 500);
    // The range holds the expected 14.5 and leaves out 19.3, with some room for differences
    // between fonts.
    EXPECT_GT(height, 12);
    EXPECT_LT(height, 16);
    // Ten full-width characters take ten ems.
    const auto lines = canvas.lines(ReportPDFTextStyles::text(repeated("字", 20), style), 100.5);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].end, 30u); // ten characters of three bytes
}

TEST_F(ReportPDFDrawingTest, LinesBreakBetweenWordsAndInsideAWordWiderThanTheLine) {
    CairoReportCanvas canvas;
    canvas.beginPage(a4);
    const auto& style = renderer().styles().readingBody;
    const auto words = ReportPDFTextStyles::text("alpha beta gamma delta", style);
    const auto wordLines = canvas.lines(words, 60);
    ASSERT_GE(wordLines.size(), 2u);
    const std::string joined = words.joined();
    // The last line is left out, as it ends with the text and not at a space. A line's end is one
    // past its last byte, so the space at a break belongs to the line before the break.
    for (std::size_t i = 0; i + 1 < wordLines.size(); ++i) {
        EXPECT_EQ(joined[wordLines[i].end - 1], ' ') << "line " << i << " ends inside a word";
    }
    const auto word = ReportPDFTextStyles::text(repeated("x", 400), style);
    // A word with no place to break has to be split inside, or it would run past the line width.
    // The check of the last end makes sure that the lines cover the word to its final byte.
    const auto wordBroken = canvas.lines(word, 100);
    EXPECT_GT(wordBroken.size(), 10u);
    EXPECT_EQ(wordBroken.back().end, word.joined().size());
    // Line bottoms grow, and the last one is the height of the whole text.
    EXPECT_NEAR(wordBroken.back().bottom, canvas.textHeight(word, 100), 1e-9);
}

// Each text goes into both titles, the hook, the argument, the link and the workflow name at once.
// How it is drawn is left open; what counts is that the PDF opens, has a page and yields valid
// UTF-8.
TEST_F(ReportPDFDrawingTest, HostileStoredTextsStillGiveAReadablePDF) {
    const struct {
        const char* name;
        // A std::string and not a char pointer, because the NUL row needs its length: "before",
        // the NUL and "after" make 6 + 1 + 5 = 12 bytes.
        std::string text;
    } cases[] = {
        {"ill-formed UTF-8", "abc\xFF\xFE\xC3 def \xE5\xAD"},
        {"NUL characters", std::string("before\0after", 12)},
        {"control characters", "\x01\x02\x1B[31m\t\v\f"},
        {"a paragraph of 20,000 characters without spaces", repeated("字", 20'000)},
        {"a 20,000-character word", repeated("w", 20'000)},
        {"deeply nested markup", repeated("<i><b>", 5'000) + "x" + repeated("</b></i>", 5'000)},
        {"only white space", " \n\r\n\t\u3000 "},
        {"combining marks", "e" + repeated("\xCC\x81", 2'000)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto entry = test::sampleEntry(0);
        entry.paperTitle = row.text;
        entry.analysis.shortHook = row.text;
        entry.analysis.detailedArgument = row.text;
        entry.url = row.text;
        DailyReport report = test::sampleReport(0);
        report.title = row.text;
        report.workflowName = row.text;
        report.entries = {entry};
        const auto pdf = PDFDocument::openData(renderer().render(ReportPDFDocument::fromReport(report), a4));
        ASSERT_TRUE(pdf);
        EXPECT_GE(pdf->pageCount(), 1);
        EXPECT_TRUE(isValidUTF8(allText(*pdf)));
    }
}

// Letter spacing widens the gaps between glyphs, and a text extractor that takes a wide gap for a
// space would return "P A P E R". Finding the words whole shows that they can still be searched
// and copied.
TEST_F(ReportPDFDrawingTest, LetterSpacedKickerAndBrandLineExtractAsWholeWords) {
    const auto pdf =
        PDFDocument::openData(renderer().render(ReportPDFDocument::fromReport(test::sampleReport(2)), a4));
    ASSERT_TRUE(pdf);
    const std::string first = pdf->pageText(0).value_or("");
    EXPECT_NE(first.find("PAPER 01"), std::string::npos) << first;
    EXPECT_NE(first.find("Powered by Tallowmere"), std::string::npos) << first;
    EXPECT_NE(allText(*pdf).find("PAPER 02"), std::string::npos);
}

TEST_F(ReportPDFDrawingTest, LatinTextIsSetInTheLatinFaceAndChineseInTheCJKFace) {
    auto entry = test::sampleEntry(0);
    entry.paperTitle = "Alzheimer’s Disease in Children’s Care";
    entry.entryModules = {ReportModule::abstractTranslation};
    entry.analysis.abstractTranslation = "研究称为“照护负担”的问题。";
    DailyReport report = test::sampleReport(0);
    report.entries = {entry};
    const std::string bytes = renderer().render(ReportPDFDocument::fromReport(report), a4);
    // poppler reads from bytes without taking ownership, so bytes must outlive the document. The
    // caller owns the document and the page, hence the unique_ptrs; the page is declared later and
    // so is destroyed first.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(document);
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    ASSERT_TRUE(page);
    std::map<std::string, std::string> fontOfWord;
    // Without this option the boxes carry no font name to ask for.
    for (const auto& box : page->text_list(poppler::page::text_list_include_font)) {
        const auto utf8 = box.text().to_utf8();
        // A word that occurs more than once keeps the font of its last box.
        fontOfWord[std::string(utf8.begin(), utf8.end())] = box.get_font_name();
    }
    // The title's words extract whole (the apostrophe is not a wide gap) and
    // come from the Latin face; the Chinese quote marks from the CJK face.
    ASSERT_TRUE(fontOfWord.contains("Alzheimer’s")) << bytes.size();
    // The hyphen matters: a face named NotoSerifCJK would not match. The test uses find() and not
    // equality because a PDF may put a subset tag before the font name.
    EXPECT_NE(fontOfWord["Alzheimer’s"].find("NotoSerif-"), std::string::npos) << fontOfWord["Alzheimer’s"];
    ASSERT_TRUE(fontOfWord.contains("Children’s"));
    EXPECT_NE(fontOfWord["Children’s"].find("NotoSerif-"), std::string::npos);
    bool chineseInCJKFace = false;
    // Looks for a part of a word, since Chinese is written without spaces and one box may also
    // hold the quote marks or more of the sentence.
    for (const auto& [word, font] : fontOfWord) {
        if (word.find("照护负担") != std::string::npos) {
            chineseInCJKFace = font.find("CJK") != std::string::npos;
        }
    }
    EXPECT_TRUE(chineseInCJKFace);
}

TEST_F(ReportPDFDrawingTest, PaperHeadingStartsTheNextPageWithItsFirstSectionRatherThanStayAtThePageFoot) {
    // Find a first paper long enough that the second would start with 140 to
    // 190 points left: more than the 132 a paper used to need, less than its
    // heading and the start of its first section.
    auto second = test::sampleEntry(1);
    second.entryModules = {ReportModule::methodAndEvidence};
    // Drawing is slow under the sanitizers, so the number of lines is worked
    // out from two drawings and only the few around it are tried.
    const auto draw = [&](int lines) {
        auto first = test::sampleEntry(0);
        first.entryModules = {ReportModule::keyFindings};
        // Drops the sample text, so that the height of the first paper varies only with the number
        // of lines.
        first.analysis.keyFindings.clear();
        for (int i = 0; i < lines; ++i) {
            first.analysis.keyFindings +=
                (i == 0 ? "" : "\n") + std::string("第") + std::to_string(i + 1) + "行。";
        }
        DailyReport report = test::sampleReport(0);
        report.entries = {first, second};
        auto pdfCanvas = std::make_unique<CairoReportCanvas>();
        test::RecordingReportCanvas recorder(pdfCanvas.get());
        renderer().render(ReportPDFDocument::fromReport(report), a4, recorder);
        // The lower edge of the source link is taken as the end of the first paper. If the link
        // lands on a later page the result is -1, which fails the range test below.
        const auto link = recorder.firstTextContaining("查看原文链接：" + *first.url);
        const double freeAfterFirst =
            link.page == 1 ? a4.height - 52 - (link.frame.y + link.frame.height) : -1;
        // The canvas goes back unfinished, so that only the layout that fits is written out as a
        // PDF.
        return std::make_pair(freeAfterFirst, std::move(pdfCanvas));
    };
    const double oneLine = draw(1).first;
    const double perLine = oneLine - draw(2).first;
    // Also guards the division that follows.
    ASSERT_GT(perLine, 0);
    // Solves oneLine - (n - 1) * perLine = 165 for n, 165 being the middle of the wanted range.
    // With 465 points left after one line and 20 points per line, n is 1 + 300 / 20 = 16.
    const int estimate = 1 + static_cast<int>((oneLine - 165) / perLine);
    std::optional<std::string> found;
    // One line fewer and one more are tried too, since the cast drops the fraction and the lines
    // need not be spaced quite evenly. The loop stops at the first layout in range.
    for (int lines = std::max(1, estimate - 1); lines <= estimate + 1 && !found; ++lines) {
        auto [freeAfterFirst, canvas] = draw(lines);
        if (freeAfterFirst >= 140 && freeAfterFirst <= 190) {
            found = canvas->finish();
        }
    }
    ASSERT_TRUE(found) << "no layout left 140 to 190 points";
    const auto pdf = PDFDocument::openData(*found);
    ASSERT_TRUE(pdf);
    ASSERT_GE(pdf->pageCount(), 2);
    const std::string page1 = pdf->pageText(0).value_or("");
    const std::string page2 = pdf->pageText(1).value_or("");
    // At least 140 points were free on page 1, so the heading is absent because it moved on
    // together with its section.
    EXPECT_EQ(page1.find("PAPER 02"), std::string::npos) << page1;
    EXPECT_NE(page2.find("PAPER 02"), std::string::npos) << page2;
    EXPECT_NE(page2.find("方法、材料与证据"), std::string::npos) << page2;
    EXPECT_NE(page2.find("采用英国老龄化纵向研究"), std::string::npos) << page2;
}

TEST_F(ReportPDFDrawingTest, TitleMarkupNeverShowsAsTextInAnyOutput) {
    auto entry = test::sampleEntry(0);
    // Mixes lower-case and upper-case tags, a tag that HTML does not have, and named and numeric
    // entities, so each output has to interpret the markup and not copy it.
    entry.paperTitle = "CO<sub>2</sub> &amp; Ca<SUP>2+</SUP> in <scp>Mouse</scp> Astrocytes&#x2019; Sleep";
    DailyReport report = test::sampleReport(0);
    report.entries = {entry};
    const std::string tagLetters[] = {"<sub>", "</sub>", "<sup>", "<scp>", "&amp;", "&#x2019;", "&lt;"};

    const auto pdf = PDFDocument::openData(renderer().render(ReportPDFDocument::fromReport(report), a4));
    ASSERT_TRUE(pdf);
    const std::string pdfText = allText(*pdf);
    EXPECT_NE(pdfText.find("CO2 & Ca2+ in Mouse Astrocytes’"), std::string::npos) << pdfText;

    // Here sub and sup stay elements, where the PDF and the Notion blocks show plain characters,
    // and the "&" must be escaped exactly once.
    const auto html =
        ReportHTMLPage(BrandAssetBundle(ResourceLocator({sandbox()})))
            .buildHTML(report.title, report.workflowName, {BuiltReportEntry::fromStoredEntry(entry)});
    EXPECT_NE(html.find("CO</span><sub>2</sub><span class=\"latin\"> &amp; Ca</span><sup>2+</sup>"),
              std::string::npos);

    const std::string markdown = ReportBuilder::markdownBody(entry);
    EXPECT_NE(markdown.find("## 论文：CO<sub>2</sub> &amp; Ca<sup>2+</sup> in Mouse Astrocytes’ Sleep"),
              std::string::npos)
        << markdown;

    const auto blocks = NotionReportBlockBuilder::makeBlocks(report, std::nullopt);
    std::string notion;
    for (const auto& block : blocks) {
        notion += block.dump();
    }
    EXPECT_NE(notion.find("CO2 & Ca2+ in Mouse Astrocytes’ Sleep"), std::string::npos);

    // The raw forms must not reach the PDF or the Notion blocks. The page and the Markdown may
    // contain some of them rightly, so those two are searched for wrongly escaped forms instead.
    for (const auto& letters : tagLetters) {
        SCOPED_TRACE(letters);
        EXPECT_EQ(pdfText.find(letters), std::string::npos);
        EXPECT_EQ(notion.find(letters), std::string::npos);
        // Markup the page and the Markdown write is markup, never escaped text.
        EXPECT_EQ(html.find(htmlEscaped(letters)), std::string::npos);
        // For "&amp;" this check looks for "&amp;amp;", an entity escaped twice; for a tag such as
        // "<sub>" the next one looks for "&lt;sub>", a tag turned into text.
        EXPECT_EQ(markdown.find("&amp;" + letters.substr(1)), std::string::npos);
        EXPECT_EQ(markdown.find("&lt;" + letters.substr(1)), std::string::npos);
    }
}

TEST_F(ReportPDFDrawingTest, BrokenOrMissingLogoDrawsTheBrandName) {
    // The file has a PNG signature but no image after it. The HTML page goes by such first bytes,
    // whereas the PDF needs the pixels, so decoding fails and the name is drawn instead.
    writeFile("Brand/logo-reference.png", "\x89PNG\r\n\x1a\n truncated");
    const ReportPDFRenderer withoutLogo({}, {}, BrandAssetBundle(ResourceLocator({sandbox()})));
    const auto pdf = PDFDocument::openData(withoutLogo.render(ReportPDFDocument{}, a4));
    ASSERT_TRUE(pdf);
    EXPECT_NE(pdf->pageText(0).value_or("").find("Tallowmere\n"), std::string::npos);
}

// No beginPage() call comes first, so there is nothing to finish and the canvas throws. An
// exception of another type would get past the catch and fail the test.
TEST_F(ReportPDFDrawingTest, FinishingWithoutAPageIsARenderingError) {
    CairoReportCanvas canvas;
    try {
        (void)canvas.finish();
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::rendering);
        EXPECT_EQ(error.message(), "无法创建 PDF 绘图上下文。");
    }
}

TEST_F(ReportPDFDrawingTest, LogoDecodesOnlyFromARealPNG) {
    const auto logo = ReportImage::decodePNG(test::readFileBytes(
        std::filesystem::path(VELLICOR_TEST_RESOURCES_DIR) / "Brand" / "logo-reference.png"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->width, 780);
    EXPECT_EQ(logo->height, 192);
    // One element per pixel, not one per colour channel.
    EXPECT_EQ(logo->pixels.size(), 780u * 192u);

    // A header that claims 100,000 × 100,000 pixels is refused before anything is allocated.
    std::string huge = "\x89PNG\r\n\x1a\n";
    // The length is given because the header contains NUL bytes, at which a plain literal would
    // end: 4 bytes of chunk length, 4 of chunk name, 4 each for width and height and 5 more make
    // 21.
    huge += std::string("\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 21);
    // The last input is the real logo cut after 400 bytes: it starts correctly but lacks the rest
    // of the image, and a partly decoded picture must not be returned.
    for (const std::string& bytes : {std::string(), std::string("not a png"), huge,
                                     test::readFileBytes(std::filesystem::path(VELLICOR_TEST_RESOURCES_DIR) /
                                                         "Brand" / "logo-reference.png")
                                         .substr(0, 400)}) {
        EXPECT_FALSE(ReportImage::decodePNG(bytes));
    }
}

} // namespace report_pdf_drawing_test
} // namespace vellicor
