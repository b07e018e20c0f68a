/*
 * Checks the layout of PDF reports by drawing onto a recording canvas and comparing positions,
 * pages and texts with numbers worked out by hand. Some tests render a whole document. Others
 * begin a page on the recorder, place the cursor so that a chosen number of points stays free, and
 * run a single drawing step to land exactly on a page-break threshold. The page state carries the
 * cursor and page number through such a step, so results are read both from it and from the
 * recording. The expected numbers rest on margins of 54 at the sides, 48 at the top and 52 at the
 * bottom. The text preparation and the conversion of a stored report are also checked without
 * drawing.
 */
#include "Reports/ReportPDFRenderer.h"

#include "Domain/DailyReport.h"
#include "Reports/ReportPDFTextStyles.h"
#include "Support/TemporaryDirectory.h"

#include "RecordingReportCanvas.h"
#include "SampleReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace report_pdf_renderer_test {

using test::RecordedDrawing;
using test::RecordingReportCanvas;

// In points. With 48 kept at the top and 52 at the bottom, an A4 page leaves 741.89 for content,
// which ends at 789.89.
constexpr PDFPageSize a4{595.28, 841.89};
constexpr PDFPageSize letter{612, 792};
// The page width less both side margins: 595.28 - 2 * 54 = 487.28.
constexpr double a4ContentWidth = 487.28;

// y grows downwards, so the bottom edge is the larger value and a gap to the next drawing is added
// to it.
double bottomOf(const RecordedDrawing& drawing) {
    return drawing.frame.y + drawing.frame.height;
}

// Counts units, not bytes: a unit may be a multi-byte UTF-8 character or a whole phrase.
std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// The text without the invisible break opportunities long runs get.
std::string visibleText(const std::string& text) {
    // Works on UTF-8 bytes, where U+200B takes three. A match skips two here and the third through
    // the loop's own increment; other bytes are copied one by one, so multi-byte characters stay
    // whole.
    std::string visible;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 3, "\u200B") == 0) {
            at += 2;
        } else {
            visible += text[at];
        }
    }
    return visible;
}

// The smallest entry that still yields a title and a link line. Modules and analysis texts stay at
// their defaults, and tests fill in just what they look at.
ReportPDFDocument::Entry plainEntry(std::string title = "A paper",
                                    std::string url = "https://example.org/a") {
    ReportPDFDocument::Entry entry;
    entry.citation.title = std::move(title);
    entry.citation.url = std::move(url);
    return entry;
}

// The renderer with the program's brand images; drawings are recorded with
// the recorder's fixed metrics, so heights can be worked out by hand.
class ReportPDFRendererTest : public test::SandboxTest {
protected:
    const ReportPDFRenderer& renderer() const { return m_renderer; }
    // A renderer whose resource folder is the empty sandbox: no logo.
    ReportPDFRenderer rendererWithoutLogo() const {
        // The locator searches the sandbox alone, so a test decides through the files it writes
        // there what the brand bundle can find.
        return ReportPDFRenderer({}, {}, BrandAssetBundle(ResourceLocator({sandbox()})));
    }

    // A page already begun on the recorder, the cursor where `free` points remain.
    ReportPDFRenderer::PageState stateWithFreeSpace(RecordingReportCanvas& canvas, double free,
                                                    PDFPageSize size = a4) const {
        // The page is begun directly on the recorder, not by the renderer, so page 1 has no footer
        // here; footers appear from the first page the renderer opens itself.
        canvas.beginPage(size);
        // Turns free space into a cursor: on A4, 100 free points give 841.89 - 52 - 100 = 689.89.
        // The state points at the caller's canvas, which therefore has to outlive it.
        return {&canvas, size, 1, size.height - 52 - free};
    }

    // Goes through the same text preparation as the renderer's styles, so long runs already
    // contain their invisible breaks when they reach the flow code.
    ReportCanvas::Text body(std::string text) const {
        return ReportPDFTextStyles::text(text, renderer().styles().readingBody);
    }

private:
    ReportPDFRenderer m_renderer{{}, {}, BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}))};
};

// Pins the fixed geometry of the footer and the cover. Other tests build on these numbers, so a
// changed margin or gap shows up here first.
TEST_F(ReportPDFRendererTest, EmptyReportIsOnePageWithTheCoverAndTheFooter) {
    ReportPDFDocument document;
    document.title = "2025-03-14论文推送";
    RecordingReportCanvas canvas;
    renderer().render(document, a4, canvas);

    ASSERT_EQ(canvas.pageCount(), 1);
    const auto& drawings = canvas.drawings();
    // The next lines read index 1, so the test has to stop here if fewer drawings were recorded.
    ASSERT_GE(drawings.size(), 2u);
    // A white fill over the full page comes early in the recording, so that what is drawn later
    // lies on top of it.
    EXPECT_EQ(drawings[1].kind, RecordedDrawing::Kind::rect);
    EXPECT_EQ(drawings[1].frame, (ReportCanvas::Rect{0, 0, 595.28, 841.89}));
    EXPECT_EQ(drawings[1].color, (ReportCanvas::Color{1, 1, 1, 1}));

    // Footer: the rule 6 below the bottom margin, the number right-aligned beside it.
    const auto rules = canvas.rules();
    // The footer is drawn when the page opens, before the cover, so its rule has index 0 and the
    // cover's has index 1. Other tests rely on this order when they read rules()[1].
    ASSERT_EQ(rules.size(), 2u);
    // Content ends at 841.89 - 52 = 789.89, and the rule lies 6 below that.
    EXPECT_NEAR(rules[0].frame.y, 795.89, 1e-9);
    EXPECT_NEAR(rules[0].frame.x, 54, 1e-9);
    EXPECT_NEAR(rules[0].frame.width, 487.28, 1e-9);
    EXPECT_EQ(rules[0].lineWidth, 0.75);
    const auto number = canvas.textsEqualTo("1");
    ASSERT_EQ(number.size(), 1u);
    // The number's box is 36 wide and ends at the right margin: 595.28 - 54 - 36 = 505.28. Its top
    // is 12 below the end of the content.
    EXPECT_NEAR(number[0].frame.x, 505.28, 1e-9);
    EXPECT_NEAR(number[0].frame.y, 801.89, 1e-9);
    EXPECT_EQ(number[0].frame.width, 36);
    EXPECT_EQ(number[0].styledText.style.alignment, ReportCanvas::Alignment::right);

    // Cover: the logo at full width, the text column beside it, one text under the other.
    const auto image = std::find_if(drawings.begin(), drawings.end(),
                                    [](const auto& d) { return d.kind == RecordedDrawing::Kind::image; });
    ASSERT_NE(image, drawings.end());
    EXPECT_NEAR(image->frame.x, 54, 1e-9);
    EXPECT_NEAR(image->frame.y, 50, 1e-9);
    // The logo takes 0.42 of the content width: 487.28 * 0.42 = 204.6576.
    EXPECT_NEAR(image->frame.width, 204.6576, 1e-9);
    // The height follows from the picture's own proportions, so replacing the image file does not
    // break this check.
    EXPECT_NEAR(image->frame.height, 204.6576 * image->imageHeight / image->imageWidth, 1e-9);

    const auto title = canvas.firstTextContaining("2025-03-14论文推送");
    // The text column begins 24 to the right of the logo, 54 + 204.6576 + 24 = 282.6576, and takes
    // the remaining width, 487.28 - 204.6576 - 24 = 258.6224.
    EXPECT_NEAR(title.frame.x, 282.6576, 1e-9);
    EXPECT_NEAR(title.frame.width, 258.6224, 1e-9);
    // The title starts at the top margin itself, 2 above the logo's edge.
    EXPECT_EQ(title.frame.y, 48);
    const auto tagline =
        canvas.firstTextContaining("自动抓取、整理和解读前沿论文；定时推送可分享、可打印的研究简报");
    EXPECT_EQ(tagline.frame.y, bottomOf(title) + 10);
    const auto metadata = canvas.firstTextContaining("篇数");
    EXPECT_EQ(metadata.text, "篇数： 0 篇");
    EXPECT_EQ(metadata.frame.y, bottomOf(tagline) + 10);
    const auto brand = canvas.firstTextContaining("Powered by Tallowmere");
    EXPECT_EQ(brand.frame.y, bottomOf(metadata) + 5);
    EXPECT_TRUE(brand.styledText.style.italic);
    EXPECT_EQ(brand.styledText.style.kerning, 0.45);
    EXPECT_EQ(brand.color.alpha, 0.92);
    for (const auto& text : {title, tagline, metadata, brand}) {
        EXPECT_NEAR(text.frame.x, 282.6576, 1e-9);
    }

    // The taller of the two columns decides where the closing rule goes; taking just one of them
    // would let the rule cut through the other.
    const double ruleY = std::max(bottomOf(*image), bottomOf(brand)) + 14;
    EXPECT_NEAR(rules[1].frame.y, ruleY, 1e-9);
    EXPECT_EQ(rules[1].lineWidth, 1.2);
    EXPECT_EQ(rules[1].color, renderer().theme().ruleStrong);
}

// An absent, an empty and a blank workflow name must give the same line, so the label never stands
// there without a value.
TEST_F(ReportPDFRendererTest, MetadataLineNamesTheWorkflowOnlyWhenItHasOne) {
    const struct {
        const char* name;
        std::optional<std::string> workflowName;
        const char* expected;
    } cases[] = {
        {"absent", std::nullopt, "篇数： 2 篇"},
        {"empty", "", "篇数： 2 篇"},
        {"blank", "  \n ", "篇数： 2 篇"},
        {"named", "心理学", "工作流： 心理学        篇数： 2 篇"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ReportPDFDocument document;
        document.workflowName = row.workflowName;
        // Two entries, so that the count in the line reads 2 and cannot be mistaken for a default
        // of zero.
        document.entries = {plainEntry(), plainEntry()};
        RecordingReportCanvas canvas;
        renderer().render(document, a4, canvas);
        EXPECT_EQ(canvas.firstTextContaining("篇数").text, row.expected);
    }
}

// When no logo can be drawn, the brand name takes its place in the left column at the same width,
// and the closing rule still follows the taller column.
TEST_F(ReportPDFRendererTest, CoverWithoutALogoShowsTheBrandNameAndRulesBelowTheTallerColumn) {
    // Plain text under a picture's name: the cover has to fall back to the brand name instead of
    // drawing or failing.
    writeFile("Brand/logo-reference.png", "not a picture");
    const struct {
        const char* name;
        std::string title;
    } cases[] = {
        {"short title: the text column is taller", "周报"},
        {"the same rule for a title of many lines", repeated("很长的标题", 40)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ReportPDFDocument document;
        document.title = row.title;
        RecordingReportCanvas canvas;
        rendererWithoutLogo().render(document, a4, canvas);

        const auto fallback = canvas.textsEqualTo("Tallowmere");
        ASSERT_EQ(fallback.size(), 1u);
        EXPECT_EQ(fallback[0].frame.x, 54);
        // The top margin, the 2 by which the left column starts lower, and 20 more for the name.
        EXPECT_EQ(fallback[0].frame.y, 48 + 2 + 20);
        EXPECT_NEAR(fallback[0].frame.width, 204.6576, 1e-9);
        const auto brand = canvas.firstTextContaining("Powered by");
        const double ruleY = std::max(bottomOf(fallback[0]), bottomOf(brand)) + 14;
        EXPECT_NEAR(canvas.rules()[1].frame.y, ruleY, 1e-9);
    }
}

// Shows that the cover's widths are derived from the page and not fixed for A4. The content is 612
// - 108 = 504 wide, the logo 504 * 0.42 = 211.68, and the text column starts at 54 + 211.68 + 24 =
// 289.68 with 268.32 left for it.
TEST_F(ReportPDFRendererTest, LetterPagesWidenTheLogoAndTheColumn) {
    RecordingReportCanvas canvas;
    renderer().render(ReportPDFDocument{}, letter, canvas);
    ASSERT_EQ(canvas.pageSizes().front(), letter);
    const auto& drawings = canvas.drawings();
    const auto image = std::find_if(drawings.begin(), drawings.end(),
                                    [](const auto& d) { return d.kind == RecordedDrawing::Kind::image; });
    ASSERT_NE(image, drawings.end());
    EXPECT_NEAR(image->frame.width, 211.68, 1e-9);
    const auto tagline = canvas.firstTextContaining("自动抓取");
    EXPECT_NEAR(tagline.frame.x, 289.68, 1e-9);
    EXPECT_NEAR(tagline.frame.width, 268.32, 1e-9);
    EXPECT_NEAR(canvas.textsEqualTo("1")[0].frame.x, 612 - 54 - 36, 1e-9);
}

// Numbers below ten are padded to two digits, and longer ones are neither cut nor padded.
TEST_F(ReportPDFRendererTest, KickersNumberPapersWithAtLeastTwoDigits) {
    EXPECT_EQ(ReportPDFRenderer::kickerText(1), "PAPER 01");
    EXPECT_EQ(ReportPDFRenderer::kickerText(12), "PAPER 12");
    EXPECT_EQ(ReportPDFRenderer::kickerText(123), "PAPER 123");

    ReportPDFDocument document;
    // The entries are identical, so their kickers are what tells them apart. Each number looked up
    // below must occur exactly once.
    document.entries.assign(123, plainEntry());
    RecordingReportCanvas canvas;
    renderer().render(document, a4, canvas);
    EXPECT_EQ(canvas.textsEqualTo("PAPER 01").size(), 1u);
    EXPECT_EQ(canvas.textsEqualTo("PAPER 123").size(), 1u);
    const auto kicker = canvas.textsEqualTo("PAPER 01")[0];
    EXPECT_EQ(kicker.styledText.style.kerning, 1.8);
    EXPECT_EQ(kicker.color, renderer().theme().accent);
}

// The cover leaves the cursor 14 below its rule. On A4 the first entry stays on page 1 as long as
// that point is no lower than 789.89 - 280 = 509.89.
TEST_F(ReportPDFRendererTest, FirstEntryStartsUnderTheCoverUnlessLessThan280PointsRemain) {
    const struct {
        const char* name;
        std::string title;
    } cases[] = {
        {"short cover", "周报"},
        {"a cover tall enough to leave less than 280 points", repeated("很长的标题", 130)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ReportPDFDocument document;
        document.title = row.title;
        document.entries = {plainEntry()};
        RecordingReportCanvas canvas;
        renderer().render(document, a4, canvas);
        // Index 1 is the cover's rule, because the footer's rule is recorded before it.
        const double coverRule = canvas.rules()[1].frame.y;
        const auto kicker = canvas.textsEqualTo("PAPER 01")[0];
        // The expected branch is computed from the drawn cover, so the test stays right if the
        // title wraps differently.
        if (a4.height - 52 - (coverRule + 14) < 280) {
            EXPECT_EQ(kicker.page, 2);
            EXPECT_EQ(kicker.frame.y, 48);
        } else {
            EXPECT_EQ(kicker.page, 1);
            EXPECT_NEAR(kicker.frame.y, coverRule + 14, 1e-9);
        }
    }
    // Both branches were taken above.
    ReportPDFDocument tall;
    tall.title = repeated("很长的标题", 130);
    RecordingReportCanvas canvas;
    renderer().render(tall, a4, canvas);
    EXPECT_LT(a4.height - 52 - (canvas.rules()[1].frame.y + 14), 280);
}

// An entry after the first stays on the page only if at least 132 points are free and its opening
// fits below a gap of 36. The opening height is asked from the renderer itself, so this checks the
// decision and not the measuring.
TEST_F(ReportPDFRendererTest, LaterEntriesFollow36PointsLowerOrOpenANewPageWhenTheirOpeningDoesNotFit) {
    const auto document = ReportPDFDocument::fromReport(test::sampleReport(20));
    RecordingReportCanvas canvas;
    renderer().render(document, a4, canvas);

    const auto texts = canvas.contentTexts();
    int samePage = 0;
    int newPage = 0;
    // Starts at 2 because the first entry follows the cover and has its own rule of 280 points.
    for (int index = 2; index <= 20; ++index) {
        const auto kickerAt = std::find_if(texts.begin(), texts.end(), [&](const auto& d) {
            return d.text == ReportPDFRenderer::kickerText(index);
        });
        ASSERT_NE(kickerAt, texts.end());
        // The text before the kicker is the previous entry's link line; its
        // bottom is where that entry left the cursor.
        const auto& link = *(kickerAt - 1);
        // Guards the assumption about the neighbouring text: a search from position 0 only that
        // yields 0 means the line starts with the link label.
        ASSERT_EQ(link.text.rfind("查看原文链接：", 0), 0u) << link.text;
        const double freeAfterLink = a4.height - 52 - bottomOf(link);
        RecordingReportCanvas measuring;
        // A second canvas with the cursor at the same height: the measuring sees the same free
        // space, and the recording under test stays untouched.
        auto state = stateWithFreeSpace(measuring, freeAfterLink);
        const auto& entry = document.entries[static_cast<std::size_t>(index - 1)];
        const double opening = renderer().entryOpeningHeight(entry, index, entry.entryModules, state);
        SCOPED_TRACE(index);
        // Both limits matter. With 150 points free, an opening of 120 needs 156 and moves on
        // although 150 is above 132.
        if (freeAfterLink < 132 || 36 + opening > freeAfterLink) {
            // A new page replaces the gap of 36: the kicker sits right at the top margin.
            EXPECT_EQ(kickerAt->page, link.page + 1);
            EXPECT_EQ(kickerAt->frame.y, 48);
            ++newPage;
        } else {
            EXPECT_EQ(kickerAt->page, link.page);
            EXPECT_NEAR(kickerAt->frame.y, bottomOf(link) + 36, 1e-9);
            ++samePage;
        }
    }
    // The sample has to reach both branches; otherwise one of the two rules would pass without
    // having been exercised.
    EXPECT_GT(samePage, 0);
    EXPECT_GT(newPage, 0);
}

TEST_F(ReportPDFRendererTest, EveryPageCarriesItsNumberAndTheLastNumberIsThePageCount) {
    const auto document = ReportPDFDocument::fromReport(test::sampleReport(50));
    RecordingReportCanvas canvas;
    renderer().render(document, a4, canvas);
    ASSERT_GT(canvas.pageCount(), 50);

    std::vector<int> numbers;
    for (const auto& drawing : canvas.texts()) {
        // Right alignment serves as the mark of a footer number here, so right-aligned text
        // elsewhere in the report would be taken for one.
        if (drawing.styledText.style.alignment == ReportCanvas::Alignment::right) {
            EXPECT_EQ(drawing.text, std::to_string(drawing.page));
            EXPECT_NEAR(drawing.frame.y, 801.89, 1e-9);
            numbers.push_back(std::stoi(drawing.text));
        }
    }
    // One number per page, and below they must run 1, 2, 3 in recording order, without a page
    // skipped or numbered twice.
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(canvas.pageCount()));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], static_cast<int>(i + 1));
    }
    // Nothing but the footer reaches into the 52 points kept for it, except
    // text blocks, which are drawn whole where they start.
    for (const auto& drawing : canvas.drawings()) {
        if (drawing.kind == RecordedDrawing::Kind::text &&
            drawing.styledText.style.alignment == ReportCanvas::Alignment::left) {
            EXPECT_LE(drawing.frame.y, a4.height - 52) << drawing.text;
        }
    }
}

// Follows one entry from kicker to link. The modules appear in the order of the list handed in,
// the title's markup turns into styled spans, and the address loses its surrounding white space.
TEST_F(ReportPDFRendererTest, EntryDrawsKickerTitleSourceModulesInItsOwnOrderAndTheLink) {
    auto entry = plainEntry("<i>Sleep</i> and mood", "  https://doi.org/10.1/x \n");
    entry.analysisSource = AnalysisInputMode::fullTextPDF;
    entry.entryModules = {ReportModule::relevance, ReportModule::shortHook, ReportModule::originalAbstract};
    entry.analysis.relevanceText = "相关。";
    entry.analysis.shortHook = " \n ";
    entry.originalAbstract = "Abstract.";
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 600);
    const double start = state.cursorY;
    renderer().drawEntry(entry, 7, entry.entryModules, state);

    const auto texts = canvas.contentTexts();
    std::vector<std::string> order;
    // The recording order is compared as a whole, so an extra or missing text fails as surely as a
    // swapped one.
    for (const auto& text : texts) {
        order.push_back(text.text);
    }
    // A blank hook draws no panel at all.
    EXPECT_EQ(order, (std::vector<std::string>{"PAPER 07", "Sleep and mood", "全文分析报告 · 全文 PDF",
                                               "与研究方向的相关性", "相关。", "原文摘要", "Abstract.",
                                               "查看原文链接：https://doi.org/10.1/x"}));
    EXPECT_EQ(texts[0].frame.y, start);
    EXPECT_EQ(texts[1].frame.y, bottomOf(texts[0]) + 6);
    // The tags vanish from the text, and the part they enclosed keeps its own span with a flag
    // set.
    EXPECT_EQ(texts[1].styledText.spans,
              (std::vector<ReportCanvas::Span>{{"Sleep", true, false}, {" and mood", false, false}}));
    EXPECT_EQ(texts[2].frame.y, bottomOf(texts[1]) + 8);
    // The first section's rule 2 below where it starts, 10 after the source line.
    const auto rules = canvas.contentRules();
    // Two sections and the link each bring a rule; the blank hook brings none.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].frame.y, bottomOf(texts[2]) + 10 + 2);
    EXPECT_EQ(texts[3].frame.y, bottomOf(texts[2]) + 10 + 9);
    EXPECT_EQ(rules[0].lineWidth, 0.8);
    // The link: a rule 2 below the cursor, the line 10 below it.
    const double afterModules = rules[2].frame.y - 2;
    EXPECT_EQ(texts[7].frame.y, afterModules + 10);
    // Rounded rectangles are what a hook panel is made of, so finding none proves that the blank
    // hook left no empty box.
    for (const auto& drawing : canvas.drawings()) {
        EXPECT_NE(drawing.kind, RecordedDrawing::Kind::roundedRect);
    }
}

// A blank address must suppress the link's rule as well as its text, and the cursor then stays 10
// below the source line.
TEST_F(ReportPDFRendererTest, EntryWithoutModulesOrAddressEndsAfterItsSourceLine) {
    const auto entry = plainEntry("A paper", "   ");
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 600);
    const double start = state.cursorY;
    renderer().drawEntry(entry, 1, {}, state);
    const auto texts = canvas.contentTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].text, "摘要分析报告 · OpenAlex 摘要");
    EXPECT_TRUE(canvas.contentRules().empty());
    EXPECT_EQ(state.cursorY, bottomOf(texts[2]) + 10);
    EXPECT_GT(state.cursorY, start);
}

// The title asks for 44 free points before it is drawn, even when nothing is left of it once tags
// and white space are gone. It then has no height, and just the gap of 8 separates it from the
// source line.
TEST_F(ReportPDFRendererTest, EmptyTitleStillReserves44PointsAndMovesTheCursorBy8) {
    const struct {
        const char* name;
        double freeBeforeTitle;
        bool newPage;
    } cases[] = {
        {"44 points free", 44, false},
        {"43 points free", 43, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingReportCanvas canvas;
        // The kicker takes 14 + 6; leave `freeBeforeTitle` after it.
        auto state = stateWithFreeSpace(canvas, row.freeBeforeTitle + 20);
        renderer().drawEntry(plainEntry("<b></b>  ", ""), 1, {}, state);
        const auto texts = canvas.contentTexts();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1].text, "");
        EXPECT_EQ(texts[1].frame.height, 0);
        EXPECT_EQ(texts[1].page, row.newPage ? 2 : 1);
        EXPECT_EQ(texts[2].frame.y, texts[1].frame.y + 8);
    }
}

// The rule and the link need 42 points to begin on the current page. After the rule is drawn the
// link is checked again, and a taller one goes to the next page without its rule.
TEST_F(ReportPDFRendererTest, LinkStartsANewPageBelow42PointsAndMovesOnAloneWhenItDoesNotFitUnderItsRule) {
    const std::string shortURL = "https://doi.org/10.1/x";
    const std::string longURL = "https://example.org/" + repeated("a", 240); // three lines of link text
    const struct {
        const char* name;
        double freeBeforeLink;
        std::string url;
        int rulePage;
        int linkPage;
    } cases[] = {
        {"42 points free", 42, shortURL, 1, 1},
        {"41 points free", 41, shortURL, 2, 2},
        {"a tall link line under its rule", 45, longURL, 1, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingReportCanvas canvas;
        canvas.beginPage(a4);
        ReportPDFRenderer::PageState state{&canvas, a4, 1, 0};
        // Kicker 14 + 6, title 30 + 8 (one line at 19.5), source 15 + 10.
        state.cursorY = a4.height - 52 - row.freeBeforeLink - (14 + 6) - (30 + 8) - (15 + 10);
        renderer().drawEntry(plainEntry("Title", row.url), 1, {}, state);
        const auto texts = canvas.contentTexts();
        ASSERT_EQ(texts.size(), 4u);
        ASSERT_EQ(texts[2].page, 1);
        // Confirms that the heights assumed for kicker, title and source add up to the intended
        // free space. If a font size changes, this fails first and explains the rest.
        EXPECT_NEAR(a4.height - 52 - (bottomOf(texts[2]) + 10), row.freeBeforeLink, 1e-9);
        const auto rules = canvas.contentRules();
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].page, row.rulePage);
        EXPECT_EQ(texts[3].page, row.linkPage);
        if (row.linkPage != row.rulePage) {
            EXPECT_EQ(texts[3].frame.y, 48);
        } else {
            // Back from the rule to the cursor, then 10 down to the text: on a new page the rule
            // is at 50 and the link at 58.
            EXPECT_EQ(texts[3].frame.y, rules[0].frame.y - 2 + 10);
        }
    }
}

// Before the rule and heading are drawn, the section checks that the start of its body fits too.
// The heading sits 9 down, is 16 high and has 8 below it, so a minimum of 44 for the body makes 9
// + 16 + 8 + 44 = 77.
TEST_F(ReportPDFRendererTest, SectionHeadingNeverStaysBehindWithoutTheStartOfItsText) {
    const struct {
        const char* name;
        double free;
        int page;
    } cases[] = {
        {"74 points free: only 41 would remain under the heading", 74, 2},
        {"73.9 points free", 73.9, 2},
        {"77 points free: 44 remain under the heading", 77, 1},
        {"76.9 points free: the heading moves on with its text", 76.9, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingReportCanvas canvas;
        auto state = stateWithFreeSpace(canvas, row.free);
        renderer().drawSection("方法", "一句话。", renderer().sectionStyle(ReportModule::methodAndEvidence),
                               state);
        const auto rules = canvas.contentRules();
        // The rule moves together with its heading: one rule, on the heading's page, and none left
        // behind on the page before.
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].page, row.page);
        const auto heading = canvas.textsEqualTo("方法")[0];
        EXPECT_EQ(heading.page, row.page);
        EXPECT_EQ(heading.frame.y, rules[0].frame.y - 2 + 9);
        const auto body = canvas.textsEqualTo("一句话。")[0];
        EXPECT_EQ(body.page, row.page);
        EXPECT_EQ(body.frame.y, bottomOf(heading) + 8);
    }

    // A paragraph of many lines needs its first two under the heading.
    const std::string lines = "一行。\n二行。\n三行。\n四行。";
    const auto style = renderer().sectionStyle(ReportModule::methodAndEvidence);
    RecordingReportCanvas measuring;
    auto measured = stateWithFreeSpace(measuring, 500);
    // Measures only the first two of the four lines, since a long paragraph may continue on the
    // next page and need not fit whole.
    const double twoLines = ReportPDFRenderer::leadingLinesHeight(
        measuring, ReportPDFTextStyles::text(lines, style.body), a4ContentWidth, 2);
    EXPECT_NEAR(twoLines,
                std::ceil(2 * RecordingReportCanvas::lineHeight(style.body) + style.body.lineSpacing), 1e-9);
    // The opening is never below 74, and the body counts with at least 44. Two lines of 17.4 with
    // 8 between them give 42.8, rounded up to 43, so at that size the 44 decides.
    EXPECT_EQ(
        renderer().sectionOpeningHeight("方法", lines, style, measured),
        std::max(74.0, 9 + std::ceil(RecordingReportCanvas::lineHeight(renderer().styles().sectionHeading)) +
                           8 + std::max(44.0, twoLines)));
}

// Headings are trimmed and the body is split at blank lines, while a single line feed stays inside
// its paragraph. The spacing comes from the module's style.
TEST_F(ReportPDFRendererTest, SectionBodiesSplitIntoParagraphsWithTheirSpacing) {
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 600);
    const double start = state.cursorY;
    renderer().drawSection("  标题 ", "第一段\r\n\r\n第二段\n同一段",
                           renderer().sectionStyle(ReportModule::keyFindings), state);
    const auto texts = canvas.contentTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "标题");
    EXPECT_EQ(texts[1].text, "第一段");
    EXPECT_EQ(texts[2].text, "第二段\n同一段");
    // The gap of 12 stands between paragraphs; after the last one the section ends with 14
    // instead.
    EXPECT_EQ(texts[2].frame.y, bottomOf(texts[1]) + 12);
    EXPECT_EQ(state.cursorY, bottomOf(texts[2]) + 14);
    EXPECT_EQ(texts[1].styledText.style.fontSize, 11.6);
    EXPECT_EQ(texts[1].styledText.style.lineSpacing, 8);
    EXPECT_GT(start, 0);

    RecordingReportCanvas citation;
    auto citationState = stateWithFreeSpace(citation, 600);
    renderer().drawSection("APA", "a\n\nb", renderer().sectionStyle(ReportModule::apaCitation),
                           citationState);
    const auto citationTexts = citation.contentTexts();
    EXPECT_EQ(citationTexts[1].styledText.style.fontSize, 10.2);
    EXPECT_EQ(citationTexts[1].color, renderer().theme().inkSoft);
    // The citation style is smaller and tighter: 8 between paragraphs where key findings have 12.
    EXPECT_EQ(citationTexts[2].frame.y, bottomOf(citationTexts[1]) + 8);
}

// A body of white space yields no paragraphs, so the spacing after the heading has to come from
// this separate case. Without it the next section would run into the heading.
TEST_F(ReportPDFRendererTest, EmptySectionShowsItsHeadingAndMovesTheCursorBy9PlusHeadingPlus16) {
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 600);
    const double start = state.cursorY;
    renderer().drawSection("局限与可疑点", " \r\n ", renderer().sectionStyle(ReportModule::limitations),
                           state);
    const auto texts = canvas.contentTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(state.cursorY, start + 9 + texts[0].frame.height + 16);
}

// The panel is measured before it is drawn, because its background needs the full height. It moves
// to a new page unless it fits with 16 points to spare.
TEST_F(ReportPDFRendererTest, HookPanelIsAtLeast64HighAndNeverSplit) {
    const auto& theme = renderer().theme();
    {
        SCOPED_TRACE("an empty body gives the minimum height");
        RecordingReportCanvas canvas;
        auto state = stateWithFreeSpace(canvas, 600);
        const double top = state.cursorY;
        // Without a body the parts add up to 14 + 15 + 8 + 14 = 51, so the minimum of 64 takes
        // over.
        renderer().drawHookPanel("一句话极简介绍", "", state);
        const auto& drawings = canvas.drawings();
        std::vector<RecordedDrawing> panels;
        std::copy_if(drawings.begin(), drawings.end(), std::back_inserter(panels),
                     [](const auto& d) { return d.kind == RecordedDrawing::Kind::roundedRect; });
        ASSERT_EQ(panels.size(), 2u);
        EXPECT_EQ(panels[0].frame, (ReportCanvas::Rect{54, top, a4ContentWidth, 64}));
        EXPECT_EQ(panels[0].radius, 16);
        EXPECT_EQ(panels[0].color, theme.panelFill);
        // A second rounded rectangle, 4 wide and of the panel's height, forms the accent bar. It
        // is drawn after the fill so that it stays visible.
        EXPECT_EQ(panels[1].frame, (ReportCanvas::Rect{54, top, 4, 64}));
        EXPECT_EQ(panels[1].radius, 2);
        EXPECT_EQ(panels[1].color, theme.accent);
        EXPECT_EQ(state.cursorY, top + 64 + 14);
    }

    // Heading 15 (9.8 pt), body one line at 12.2 pt: 19; the panel 14 + 15 + 8 + 19 + 14.
    const double panel = 70;
    const struct {
        const char* name;
        double free;
        int page;
    } cases[] = {
        {"the panel and 16 more fit", panel + 16, 1},
        {"one point short", panel + 15, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingReportCanvas canvas;
        auto state = stateWithFreeSpace(canvas, row.free);
        renderer().drawHookPanel(" 一句话极简介绍 ", "\n孤独与睡眠互为因果。 ", state);
        const auto texts = canvas.contentTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].text, "孤独与睡眠互为因果。");
        EXPECT_EQ(texts[0].page, row.page);
        // On page 1 the top is the cursor the state was given; after a page break it is the top
        // margin.
        const double top = row.page == 1 ? a4.height - 52 - row.free : 48;
        // The text is inset by 18 on both sides: 54 + 18 = 72 and 487.28 - 36 = 451.28.
        EXPECT_EQ(texts[0].frame, (ReportCanvas::Rect{72, top + 14, 451.28, 15}));
        EXPECT_EQ(texts[1].frame, (ReportCanvas::Rect{72, top + 14 + 15 + 8, 451.28, 19}));
        EXPECT_EQ(state.cursorY, top + panel + 14);
    }

    {
        SCOPED_TRACE("a panel taller than a page is drawn whole from the top of a new one");
        RecordingReportCanvas canvas;
        auto state = stateWithFreeSpace(canvas, 300);
        renderer().drawHookPanel("一句话极简介绍", repeated("很长的钩子", 2000), state);
        // Exactly one page break: a panel that does not fit an empty page either must not keep
        // opening new ones.
        EXPECT_EQ(canvas.pageCount(), 2);
        EXPECT_EQ(canvas.contentTexts().back().page, 2);
        // The cursor may end below the page edge. Free space is then negative, so a following
        // check for room has to open a new page.
        EXPECT_GT(state.cursorY, a4.height);
    }
}

// The flow takes as many whole lines as fit, draws them as one block, opens a page and goes on
// with the rest.
TEST_F(ReportPDFRendererTest, LongParagraphFillsThePageAndContinuesAtTheTopOfTheNext) {
    // 42 full-width characters fill one line of the A4 column; a line is 17.4
    // high with 8 between lines, so 100 points hold four lines.
    const std::string line = repeated("字", 42);
    RecordingReportCanvas canvas;
    // Four lines need 4 * 17.4 + 3 * 8 = 93.6; a fifth would bring that to 119 and no longer fits
    // into 100.
    auto state = stateWithFreeSpace(canvas, 100);
    const double start = state.cursorY;
    renderer().renderFlowingText(body(repeated(line, 10)), 44, state);

    const auto texts = canvas.contentTexts();
    std::vector<RecordedDrawing> chunks;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(chunks),
                 [](const auto& d) { return d.text.find("字") != std::string::npos; });
    ASSERT_EQ(chunks.size(), 2u);
    // The 420 characters form one run without white space, so an invisible break has been put into
    // it and must be removed before comparing.
    EXPECT_EQ(visibleText(chunks[0].text), repeated(line, 4));
    EXPECT_EQ(chunks[0].frame, (ReportCanvas::Rect{54, start, a4ContentWidth, 94})); // 93.6 rounded up
    EXPECT_EQ(chunks[0].page, 1);
    EXPECT_EQ(visibleText(chunks[1].text), repeated(line, 6));
    EXPECT_EQ(chunks[1].frame, (ReportCanvas::Rect{54, 48, a4ContentWidth, 145})); // 144.4 rounded up
    EXPECT_EQ(chunks[1].page, 2);
    EXPECT_EQ(state.pageNumber, 2);
    // The flow leaves the cursor right at the bottom of the last block; spacing after a paragraph
    // is up to the caller.
    EXPECT_EQ(state.cursorY, 48 + 145);
    // The footer of the new page was drawn before the text.
    EXPECT_EQ(canvas.textsEqualTo("2").size(), 1u);
}

// A single line of 17.4 would fit into 43.9 points, but the caller's minimum of 44 moves the whole
// text on, so that no small remainder starts at the foot of a page.
TEST_F(ReportPDFRendererTest, FlowingTextStartsOnTheNextPageWhenLessThanTheMinimumChunkIsFree) {
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 43.9);
    renderer().renderFlowingText(body("短句。"), 44, state);
    const auto texts = canvas.contentTexts();
    ASSERT_EQ(texts.back().text, "短句。");
    EXPECT_EQ(texts.back().page, 2);
    EXPECT_EQ(texts.back().frame.y, 48);
}

TEST_F(ReportPDFRendererTest, LineBreaksSplitAtALineFeedDoNotAddAnEmptyLine) {
    // Four lines of which the third ends with a line feed: the part on the
    // first page must measure only its own lines.
    const std::string line = repeated("字", 42);
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 70); // three lines fit (68.2)
    // The minimum chunk is 0, so the number of lines that fit is all that decides where the text
    // is split.
    renderer().renderFlowingText(body(line + line + repeated("字", 10) + "\n" + line), 0, state);
    const auto texts = canvas.contentTexts();
    std::vector<RecordedDrawing> chunks;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(chunks),
                 [](const auto& d) { return d.text.find("字") != std::string::npos; });
    ASSERT_EQ(chunks.size(), 2u);
    // The line feed at the split belongs to neither part. Kept at the end of the first it would
    // measure as a fourth line; at the start of the second it would push the text down.
    EXPECT_EQ(chunks[0].text, line + line + repeated("字", 10));
    EXPECT_EQ(chunks[0].frame.height, 69); // 68.2: three lines, not four
    EXPECT_EQ(chunks[1].text, line);
}

TEST_F(ReportPDFRendererTest, FlowingTextAlwaysMovesOnEvenWhenAPageCannotHoldOneLine) {
    // A 100-point font on a page with 40 points between the margins: every
    // page takes one line anyway, and the loop ends.
    auto style = renderer().styles().readingBody;
    style.fontSize = 100;
    // The height between the margins is 140 - 48 - 52 = 40 and the width 300 - 108 = 192, so two
    // characters of 100 points each cannot share a line.
    const PDFPageSize tiny{300, 140};
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 40, tiny);
    const auto text = ReportPDFTextStyles::text(repeated("字", 12), style); // one character per line
    renderer().renderFlowingText(text, 0, state);
    std::size_t characters = 0;
    for (const auto& drawing : canvas.contentTexts()) {
        if (drawing.text.find("字") != std::string::npos) {
            EXPECT_EQ(drawing.text, "字");
            EXPECT_EQ(drawing.frame.y, 48);
            ++characters;
        }
    }
    EXPECT_EQ(characters, 12u);
    // Twelve characters, twelve pages: the first is drawn on the page already open, and no empty
    // page follows the last.
    EXPECT_EQ(state.pageNumber, 12);
}

// A word has no place to wrap, so it has to be broken inside. Joining the drawn parts shows that
// no character is lost or repeated at a line or page break.
TEST_F(ReportPDFRendererTest, AWordWiderThanTheLineIsBrokenAndFlowsOn) {
    RecordingReportCanvas canvas;
    auto state = stateWithFreeSpace(canvas, 700);
    const std::string word = repeated("x", 20'000);
    renderer().renderFlowingText(body(word), 44, state);
    std::string drawn;
    for (const auto& drawing : canvas.contentTexts()) {
        if (drawing.text.find('x') != std::string::npos) {
            drawn += drawing.text;
        }
    }
    // Invisible break opportunities keep pango's layout of such a word linear.
    EXPECT_EQ(visibleText(drawn), word);
    EXPECT_GT(state.pageNumber, 2);
}

// The limit counts characters, not bytes. A break goes in only when a run continues past 256, so
// 600 characters become 256, 256 and 88, and a run of exactly 256 stays as it is.
TEST_F(ReportPDFRendererTest, RunsOfMoreThan256CharactersWithoutWhiteSpaceGetInvisibleBreaks) {
    const auto& style = renderer().styles().readingBody;
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"ordinary words", "a few words", "a few words"},
        {"256 letters", repeated("a", 256), repeated("a", 256)},
        {"257 letters", repeated("a", 257), repeated("a", 256) + "\u200B" + "a"},
        {"600 full-width characters", repeated("字", 600),
         repeated("字", 256) + "\u200B" + repeated("字", 256) + "\u200B" + repeated("字", 88)},
        {"white space starts a new run", repeated("a", 200) + " " + repeated("b", 200),
         repeated("a", 200) + " " + repeated("b", 200)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Compares the joined spans, break characters included, since those are the very thing
        // being checked.
        EXPECT_EQ(ReportPDFTextStyles::text(row.text, style).joined(), row.expected);
    }
}

// Carriage returns, alone or before a line feed, count as line feeds first. Then the body is split
// at blank lines, each part is trimmed and empty parts are dropped: \"a\\r\\rb\\rc\" becomes
// \"a\\n\\nb\\nc\" and gives \"a\" and \"b\\nc\".
TEST_F(ReportPDFRendererTest, ParagraphsOfABody) {
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty", "", {}},
        {"only white space", " \r\n\t\n ", {}},
        {"two words separated by CR LF twice", "first\r\n\r\nsecond", {"first", "second"}},
        {"a single line feed stays inside", "first\nsecond", {"first\nsecond"}},
        {"lone carriage returns", "a\r\rb\rc", {"a", "b\nc"}},
        {"three line feeds", "a\n\n\nb", {"a", "b"}},
        {"parts are trimmed and empty ones dropped", "  a  \n\n \n\n b ", {"a", "b"}},
        {"full-width spaces are white space", "\u3000段落\u3000", {"段落"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReportPDFRenderer::normalizedParagraphs(row.body), row.expected);
    }
}

// The conversion settles missing values once, so that drawing can work with plain strings: absent
// and blank titles get the placeholder, and an absent address becomes empty, which leaves out the
// link.
TEST_F(ReportPDFRendererTest, DocumentOfAStoredReport) {
    DailyReport report = test::sampleReport(2);
    report.workflowName = "  心理学 \n";
    report.entries[0].paperTitle.reset();
    report.entries[0].url.reset();
    report.entries[1].paperTitle = " ";

    const auto document = ReportPDFDocument::fromReport(report);
    EXPECT_EQ(document.reportDate, report.reportDate);
    EXPECT_EQ(document.title, report.title);
    EXPECT_EQ(document.workflowName, "心理学");
    EXPECT_EQ(document.reportStructure, report.reportStructure);
    ASSERT_EQ(document.entries.size(), 2u);
    EXPECT_EQ(document.entries[0].citation.title, "未命名论文");
    EXPECT_EQ(document.entries[0].citation.url, "");
    EXPECT_EQ(document.entries[1].citation.title, "未命名论文");
    // The second entry keeps its stored address and details, which shows that replacing the title
    // leaves the other fields alone.
    const auto& stored = report.entries[1];
    const auto& entry = document.entries[1];
    EXPECT_EQ(entry.citation.url, stored.url);
    EXPECT_EQ(entry.citation.journal, stored.journal);
    EXPECT_EQ(entry.citation.authors, stored.authors);
    EXPECT_EQ(entry.citation.publicationDate, stored.publicationDate);
    EXPECT_EQ(entry.citation.doi, stored.doi);
    EXPECT_EQ(entry.analysisSource, stored.analysisSource);
    EXPECT_EQ(entry.entryModules, stored.entryModules);
    EXPECT_EQ(entry.analysis.shortHook, stored.analysis.shortHook);
    EXPECT_EQ(entry.analysis.limitations, stored.analysis.limitations);
    // The module lookup has to return the text of the matching stored field; a mix-up would print
    // one section's text under another's heading.
    EXPECT_EQ(ReportPDFDocument::moduleText(entry, ReportModule::relevance), stored.analysis.relevanceText);
    EXPECT_EQ(ReportPDFDocument::moduleText(entry, ReportModule::originalAbstract), stored.originalAbstract);

    // A blank name becomes an empty string while an absent one stays absent. The two remain
    // distinct in the document, although the cover's metadata line treats them alike.
    report.workflowName = " ";
    EXPECT_EQ(ReportPDFDocument::fromReport(report).workflowName, "");
    report.workflowName.reset();
    EXPECT_EQ(ReportPDFDocument::fromReport(report).workflowName, std::nullopt);
}

} // namespace report_pdf_renderer_test
} // namespace vellicor
