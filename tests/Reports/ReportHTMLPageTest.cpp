/*
 * Pins down how report text becomes HTML, first through the static helpers of ReportHTMLPage and
 * then through whole pages. Text is split into paragraphs at blank lines, long paragraphs into
 * chunks at sentence marks, and the pieces are escaped and wrapped. Many expected strings hold the
 * markup exactly, so a change of tags or classes shows up in them. The page tests use a sandbox
 * folder or a temporary one as resource root, so the logo markup depends on the files a test puts
 * there.
 */
#include "Reports/ReportHTMLPage.h"

#include "Domain/BuiltReportEntry.h"
#include "Platform/Base64.h"
#include "Platform/UnicodeText.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vellicor {
namespace {

// The count is in units, not bytes: "字" 180 times is 180 characters in 540 bytes, which is what
// tells a character limit from a byte limit.
std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Measures chunks in graphemes, the unit of the 120 and 180 limits tested below.
std::vector<std::size_t> lengths(const std::vector<std::string>& chunks) {
    std::vector<std::size_t> result;
    for (const auto& chunk : chunks) {
        result.push_back(graphemeCount(chunk));
    }
    return result;
}

// Counts matches that do not overlap, since the search resumes after the whole needle: "aa" is
// found once in "aaa". The needle must not be empty, or the position would not move on.
std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (auto pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + needle.size())) {
        ++count;
    }
    return count;
}

// One paragraph and the grapheme count of each chunk expected from it; a single number means that
// it was left whole.
struct ChunkCase {
    const char* name;
    std::string paragraph;
    std::vector<std::size_t> expected;
};

// A paragraph of up to 180 characters is left alone. A longer one is cut after a sentence mark
// once the chunk is past about 120 characters, and the mark stays with the text before it: 130
// characters, a mark and 100 more give 131 and 100. Without a mark there is no cut, whatever the
// length, so a rest of 300 stays whole.
TEST(ReportHTMLPageTest, ChunksLongParagraphsOnlyAtSentenceMarks) {
    // Five code points in 18 bytes that count as one character. In the case that uses it the mark
    // is therefore character 117 + 1 + 1 = 119, too early for a cut; counted by code points it
    // would be number 123 and the paragraph would be split.
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::vector<ChunkCase> cases = {
        {"180 characters stay whole", repeated("字", 180), {180}},
        {"181 characters without marks stay whole", repeated("字", 181), {181}},
        {"400 CJK characters without marks stay one paragraph", repeated("字", 400), {400}},
        {"a word of 400 letters stays whole", repeated("a", 400), {400}},
        {"lengths count user-perceived characters",
         repeated("字", 117) + family + "。" + repeated("字", 62),
         {181}},
        {"a mark after 120 characters ends a chunk",
         repeated("字", 130) + "。" + repeated("字", 100),
         {131, 100}},
        {"a mark before 120 characters does not", repeated("字", 50) + "。" + repeated("字", 200), {251}},
        {"the ASCII full stop never ends a chunk", repeated("字", 130) + "." + repeated("字", 100), {231}},
        {"a mark as the last character only gives one chunk", repeated("字", 200) + "。", {201}},
        {"a long chunk among others stays whole",
         repeated("字", 130) + "？" + repeated("字", 300),
         {131, 300}},
        {"surrounding white space is trimmed first", "  \n" + repeated("字", 180) + " \n", {180}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lengths(ReportHTMLPage::chunkParagraph(row.paragraph)), row.expected);
    }

    // Each mark is tried alone: 125 + 1 + 60 = 186 characters are over the limit, and the cut
    // falls right after the mark. The ASCII marks cut here with no space after them, the next
    // character being Chinese; in the next test a "?" before a Latin letter does not.
    for (const std::string mark : {"。", "！", "？", "；", "!", "?", ";"}) {
        SCOPED_TRACE(mark);
        const auto chunks = ReportHTMLPage::chunkParagraph(repeated("字", 125) + mark + repeated("字", 60));
        // ASSERT rather than EXPECT, since chunks[0] is read next and must exist.
        ASSERT_EQ(lengths(chunks), (std::vector<std::size_t>{126, 60}));
        EXPECT_EQ(chunks[0], repeated("字", 125) + mark);
    }
}

TEST(ReportHTMLPageTest, EnglishParagraphsWithoutSentenceMarksStayWhole) {
    const std::string abstract =
        "Background: Loneliness is common in later life and has been linked to poor sleep quality. We "
        "followed 3,412 adults aged 60 and over for six years and measured loneliness, sleep quality and "
        "daytime functioning every two years. Results: Higher loneliness predicted poorer subsequent sleep "
        "quality (beta 0.12), and poorer sleep in turn predicted increases in loneliness over six years, "
        "which interventions could target.";
    // The "?" of the address is inside a word, not a sentence's end.
    const std::string citation =
        "Zhang, L., Mueller, K., & Okafor, C. (2025). Loneliness and sleep quality in older adults: A "
        "longitudinal cohort study. JAMA Psychiatry, 82(4), 512-529. "
        "https://doi.org/10.1177/08982643251234567?utm_source=" +
        repeated("x", 150) + " end.";
    // All three texts are over 180 characters, so it is the lack of a usable mark that keeps them
    // whole. The last one has 60 × 5 = 300 characters full of ASCII full stops, a space and 30
    // letters.
    for (const auto& paragraph : {abstract, citation, repeated("word.", 60) + " " + repeated("b", 30)}) {
        SCOPED_TRACE(paragraph);
        EXPECT_EQ(ReportHTMLPage::chunkParagraph(paragraph), std::vector<std::string>{paragraph});
    }
}

TEST(ReportHTMLPageTest, AnEnglishAbstractIsOneParagraphNotCutEvery160Characters) {
    const std::string abstract =
        "We examined whether indoor carbon dioxide concentrations affect the decision-making performance "
        "of office workers. In a double-blind crossover study, 24 participants spent six full working days "
        "in an environmentally controlled office, where we manipulated ventilation to produce low (~800 "
        "ppm), moderate (~1,400 ppm) and high (~2,500 ppm) carbon dioxide levels while keeping other "
        "pollutants constant. Decision-making performance declined with each increase in concentration, "
        "and the largest declines were seen in strategic thinking and initiative.";
    // The abstract is far longer than 180 characters but holds none of the sentence marks, so
    // chunking has to hand it back as one piece.
    const auto html = ReportHTMLPage::formattedSectionHTML(abstract);
    EXPECT_EQ(occurrences(html, "<p class=\"body-paragraph\">"), 1u);
    EXPECT_NE(html.find("manipulated ventilation to produce low (~800 ppm)"), std::string::npos);
    // The page breaks long runs itself.
    EXPECT_NE(ReportHTMLPage::stylesheet().find("a, p, .section-body { overflow-wrap: anywhere; }"),
              std::string_view::npos);
}

// CRLF and a lone CR count as LF before the split, so "\r\r" is a blank line just like "\n\n". A
// single break stays inside its paragraph, as LF. Pieces of nothing but white space are dropped,
// so several blank lines in a row make one split and blank input gives an empty list.
TEST(ReportHTMLPageTest, ParagraphsSplitAtBlankLinesWhateverTheLineEnds) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {" \n\r\n ", {}},
        {"a\nb", {"a\nb"}},
        {"a\n\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\nc", {"a", "b\nc"}},
        {"a\r\rb", {"a", "b"}},
        {"a\n\n\nb", {"a", "b"}},
        {"a\n\n \n\n\n\nb\n\n", {"a", "b"}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReportHTMLPage::normalizedParagraphs(text), expected);
    }
}

TEST(ReportHTMLPageTest, SectionBodiesEscapeTextAndKeepLineBreaks) {
    // The single break becomes a br element inside the Latin span, while the blank line starts a
    // second paragraph. Quotes are escaped as well as angle brackets and ampersands.
    EXPECT_EQ(
        ReportHTMLPage::formattedSectionHTML("x<y & \"z\"\nnext\r\n\r\n<script>"),
        "<p class=\"body-paragraph\"><span class=\"latin\">x&lt;y &amp; &quot;z&quot;<br>next</span></p>"
        "<p class=\"body-paragraph\"><span class=\"latin\">&lt;script&gt;</span></p>");
    EXPECT_EQ(ReportHTMLPage::formattedSectionHTML("  \n "), "");
    // The literal is split after \xC0 because a hex escape takes in every hex digit that follows,
    // and "b" is one. The two stray bytes become a replacement character each, while the cut-off
    // sequence \xE5\xAD at the end becomes a single one.
    EXPECT_EQ(ReportHTMLPage::formattedSectionHTML("a\xFF\xC0"
                                                   "b\r\n\xE5\xAD"),
              "<p class=\"body-paragraph\"><span class=\"latin\">a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b<br>\xEF\xBF\xBD</span></p>");
    // The label is escaped by sectionBlock itself, and an empty body still yields the whole
    // section. The third argument adds the emphasis class.
    EXPECT_EQ(ReportHTMLPage::sectionBlock("APA<", "", true),
              "<section class=\"section-block\"><div class=\"section-label\">APA&lt;</div>"
              "<div class=\"section-body emphasis\"></div></section>");
}

// No time limit is set here: work that grew with the square of the length would show as a very
// long run. The counts make sure that no line break is lost and no extra cut made at this size.
TEST(ReportHTMLPageTest, HugeBodiesAreFormattedInOnePass) {
    std::string body;
    for (int i = 0; i < 200'000; ++i) {
        body += "a\r\n";
    }
    body += "\r\n\r\n" + repeated("字", 100'000);
    const auto html = ReportHTMLPage::formattedSectionHTML(body);
    // The first paragraph has 399,999 characters (line feeds count) and no
    // sentence marks, the second 100,000: each stays one paragraph.
    EXPECT_EQ(occurrences(html, "<p class=\"body-paragraph\">"), 2u);
    // 200,000 lines have 199,999 breaks between them; the break after the last line belongs to the
    // blank lines that split the body.
    EXPECT_EQ(occurrences(html, "<br>"), 199'999u);
}

TEST(ReportHTMLPageTest, OnlyWebAddressesBecomeLinks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \n ", ""},
        {" https://doi.org/10.1/x?a=1&b=\"2\" ",
         "<div class=\"source-link\"><a "
         "href=\"https://doi.org/10.1/x?a=1&amp;b=&quot;2&quot;\">查看原文链接</a></div>"},
        {"HTTP://EXAMPLE.ORG/A",
         "<div class=\"source-link\"><a href=\"HTTP://EXAMPLE.ORG/A\">查看原文链接</a></div>"},
        {"javascript:alert('x')",
         "<div class=\"source-link\">查看原文链接：javascript:alert(&#39;x&#39;)</div>"},
        {"JavaScript://%0aalert(1)",
         "<div class=\"source-link\">查看原文链接：JavaScript://%0aalert(1)</div>"},
        {"file:///etc/passwd", "<div class=\"source-link\">查看原文链接：file:///etc/passwd</div>"},
        {"data:text/html,<script>alert(1)</script>",
         "<div "
         "class=\"source-link\">查看原文链接：data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;</div>"},
        {"https:evil", "<div class=\"source-link\">查看原文链接：https:evil</div>"},
        {"\" onmouseover=\"x", "<div class=\"source-link\">查看原文链接：&quot; onmouseover=&quot;x</div>"},
    };
    for (const auto& [link, expected] : cases) {
        SCOPED_TRACE(link);
        EXPECT_EQ(ReportHTMLPage::sourceLink(link), expected);
    }
}

// Two of the three modules have nothing to show: the hook is blank and the key findings are empty,
// which lets the card test tell a dropped panel from an empty section. analysisSource keeps its
// default, which the page labels as an abstract report.
BuiltReportEntry sampleEntry() {
    BuiltReportEntry entry;
    entry.paperID = 1;
    entry.citation.title = "<i>Homo</i> & <script>";
    entry.citation.url = "https://example.org/p";
    entry.entryModules = {ReportModule::shortHook, ReportModule::apaCitation, ReportModule::keyFindings};
    entry.analysis.shortHook = "  ";
    entry.analysis.apaCitation = "Doe, J. (2024).";
    entry.analysis.keyFindings = "";
    return entry;
}

class ReportHTMLPageBrandTest : public test::SandboxTest {
protected:
    // Makes a new bundle over the sandbox at each call, so no logo carries over from an earlier
    // page. A test that wants to reuse a logo has to keep the returned page.
    ReportHTMLPage page() const { return ReportHTMLPage(BrandAssetBundle(ResourceLocator({sandbox()}))); }
};

// Of the sections checked, only the hook disappears when blank. The others keep their label with
// an empty body, among them the recommendation, which the entry does not even list as a module.
TEST_F(ReportHTMLPageBrandTest, CardsShowEveryModuleSectionButABlankHook) {
    const auto html = page().buildHTML("T", std::nullopt, {sampleEntry()});
    EXPECT_NE(html.find("<h2><em><span class=\"latin\">Homo</span></em><span class=\"latin\"> &amp; "
                        "&lt;script&gt;</span></h2>"),
              std::string::npos);
    // Searches the whole page, so the page's own frame must not contain a plain script tag either.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"analysis-source\">摘要分析报告 · OpenAlex 摘要</div>"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"section-label\">模型推荐语</div><div class=\"section-body\"></div>"),
              std::string::npos);
    // The closing quote confines the search to a class attribute; a stylesheet rule that names
    // hook-panel would not match.
    EXPECT_EQ(html.find("hook-panel\""), std::string::npos);
    EXPECT_NE(
        html.find("<div class=\"section-label\">APA格式文献信息</div><div class=\"section-body emphasis\">"
                  "<p class=\"body-paragraph\"><span class=\"latin\">Doe, J. (2024).</span></p></div>"),
        std::string::npos);
    EXPECT_NE(
        html.find("<div class=\"section-label\">关键发现 / 结论</div><div class=\"section-body\"></div>"),
        std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.org/p\">查看原文链接</a>"), std::string::npos);

    auto withHook = sampleEntry();
    withHook.analysis.shortHook = " 一句话\n第二行 <b> ";
    withHook.analysisSource = AnalysisInputMode::fullTextPDF;
    // A blank address leaves out the link element, unlike an empty section, which keeps its frame.
    withHook.citation.url = " ";
    const auto second = page().buildHTML("T", std::nullopt, {withHook});
    // The hook is trimmed, and signs go with the text before them: the "<" after Chinese stays
    // outside the Latin span, the ">" after "b" goes inside.
    EXPECT_NE(second.find("<div class=\"hook-panel\"><div class=\"hook-label\">一句话极简介绍</div>"
                          "<div class=\"hook-text\">一句话<br>第二行 &lt;<span class=\"latin\">b&gt;</span>"
                          "</div></div>"),
              std::string::npos);
    EXPECT_NE(second.find("全文分析报告 · 全文 PDF"), std::string::npos);
    EXPECT_EQ(second.find("source-link\""), std::string::npos);
}

TEST_F(ReportHTMLPageBrandTest, MastheadEscapesTheTitleAndShowsChipsForWhatIsThere) {
    // A title narrowed to one paper carries its markup: the page title shows
    // the plain text, the heading the styled text, both escaped.
    const std::string title = "<b>R&D</b> \"周报\" <script>";
    // A workflow name of white space counts as none, so its chip is left out; the chip with the
    // number of papers stays, even at 0.
    const auto none = page().buildHTML(title, std::string(" \n "), {});
    EXPECT_NE(none.find("<title>R&amp;D &quot;周报&quot; &lt;script&gt;</title>"), std::string::npos);
    EXPECT_NE(none.find("<h1 class=\"report-title\"><strong><span class=\"latin\">R&amp;D</span></strong> "
                        "&quot;周报&quot; &lt;<span class=\"latin\">script&gt;</span></h1>"),
              std::string::npos);
    EXPECT_EQ(none.find("<script>"), std::string::npos);
    EXPECT_EQ(none.find("工作流："), std::string::npos);
    EXPECT_NE(none.find("<span class=\"chip-label\">篇数：</span><span>0 篇</span>"), std::string::npos);
    EXPECT_EQ(none.find("<article"), std::string::npos);
    // The sandbox holds no brand files here, so the masthead falls back to text.
    EXPECT_NE(none.find("<div class=\"brand-fallback\">TL</div>"), std::string::npos);

    const auto two = page().buildHTML("T", std::string("  组会 <x> "), {sampleEntry(), sampleEntry()});
    EXPECT_NE(
        two.find("<span class=\"chip-label\">工作流：</span><span>组会 &lt;<span class=\"latin\">x&gt;</span>"
                 "</span>"),
        std::string::npos);
    EXPECT_NE(two.find("<span>2 篇</span>"), std::string::npos);
    EXPECT_EQ(occurrences(two, "<article class=\"paper-card\">"), 2u);
    // The numbers shown to readers start at 1, so the second of two entries is Paper 2.
    EXPECT_NE(two.find("<span class=\"paper-index\">Paper 2</span>"), std::string::npos);
}

// The third title is not empty as stored but has no text once its markup is read, so the test for
// a missing title has to come after that step.
TEST_F(ReportHTMLPageBrandTest, PaperWithoutAVisibleTitleIsUntitled) {
    for (const std::string title : {"", "  ", "<i></i>"}) {
        SCOPED_TRACE(title);
        auto entry = sampleEntry();
        entry.citation.title = title;
        EXPECT_NE(page().buildHTML("T", std::nullopt, {entry}).find("<h2>未命名论文</h2>"),
                  std::string::npos);
    }
}

struct LockupCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // path below the root, contents
    // Both the exact result of brandLockupHTML() and what must follow the opening masthead tag in
    // a page.
    std::string expectedStart;
};

// The order is PNG, SVG lockup, SVG mark, text. A file that is empty or has unusable contents
// counts as absent, so the search goes on to the next kind instead of putting broken markup on the
// page.
TEST_F(ReportHTMLPageBrandTest, LockupFallsBackFromPNGToSVGLockupToMarkToText) {
    // The PNG signature with filler after it is enough to be embedded, so the page does not depend
    // on decoding the image; "GIF89a" under the same file name is passed over.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
    const std::string lockupSVG = "<svg id=\"lockup\"></svg>";
    const std::string markSVG = "<svg id=\"mark\"></svg>";
    const std::string pngImage =
        "<div class=\"brand-lockup\" aria-label=\"Tallowmere logo\"><img src=\"data:image/png;"
        "base64," +
        base64Encoded(png) + "\" alt=\"Tallowmere\" class=\"brand-lockup-image\"></div>";
    const std::vector<LockupCase> cases = {
        {"PNG in the brand folder",
         {{"Brand/logo-reference.png", png}, {"Brand/logo-lockup.svg", lockupSVG}},
         pngImage},
        {"PNG at the root", {{"logo-reference.png", png}}, pngImage},
        {"PNG nested anywhere below the root", {{"Images/Deep/logo-reference.png", png}}, pngImage},
        {"SVG lockup without PNG",
         {{"Brand/logo-lockup.svg", lockupSVG}, {"Brand/logo-mark.svg", markSVG}},
         "<div class=\"brand-lockup brand-lockup-svg\" aria-label=\"Tallowmere logo\">" + lockupSVG +
             "</div>"},
        {"broken PNG and SVG lockup that is not UTF-8 fall to the mark",
         {{"Brand/logo-reference.png", "GIF89a"},
          {"Brand/logo-lockup.svg", "<svg>\xFF</svg>"},
          {"Brand/logo-mark.svg", markSVG}},
         "<div class=\"brand-mark\" aria-label=\"Tallowmere brand mark\">" + markSVG + "</div>"},
        {"empty files count as missing",
         {{"Brand/logo-reference.png", ""}, {"Brand/logo-lockup.svg", ""}, {"Brand/logo-mark.svg", ""}},
         "<div class=\"brand-fallback\">TL</div>"},
        {"nothing at all", {}, "<div class=\"brand-fallback\">TL</div>"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a new root, as files left from an earlier row could win over the fallback
        // being tested.
        const test::TemporaryDirectory root;
        for (const auto& [path, contents] : row.files) {
            std::filesystem::create_directories((root.path() / path).parent_path());
            // Binary mode keeps the line ends within the PNG signature unchanged on platforms that
            // translate them.
            std::ofstream(root.path() / path, std::ios::binary) << contents;
        }
        const ReportHTMLPage rootPage(BrandAssetBundle(ResourceLocator({root.path()})));
        EXPECT_EQ(rootPage.brandLockupHTML(), row.expectedStart);
        EXPECT_NE(rootPage.buildHTML("T", std::nullopt, {})
                      .find("<header class=\"masthead\">\n" + row.expectedStart),
                  std::string::npos);
    }
}

// The first page is rendered while the logo exists; then the folder is removed and the copy made.
// The copy can only match if the logo already read travels with it, while a newly made page finds
// no file and falls back to text. A logo replaced on disk therefore does not reach pages that have
// read theirs.
TEST_F(ReportHTMLPageBrandTest, LogoIsReadOnceAndReusedByEveryPageAndCopy) {
    writeFile("Brand/logo-mark.svg", "<svg id=\"first\"></svg>");
    const auto first = page();
    const auto before = first.buildHTML("A", std::nullopt, {});
    std::filesystem::remove_all(sandbox() / "Brand");
    const auto copy = first;
    EXPECT_EQ(copy.buildHTML("A", std::nullopt, {}), before);
    EXPECT_NE(before.find("<svg id=\"first\"></svg>"), std::string::npos);
    EXPECT_NE(page().buildHTML("A", std::nullopt, {}).find("brand-fallback"), std::string::npos);
}

} // namespace
} // namespace vellicor
