/*
 * Pins down how InlineMarkupFormatter turns titles with inline tags and character references into
 * plain text, Markdown, HTML and styled runs. The first test feeds one input to all four forms, so
 * a change in parsing tends to show in several columns of a row at once. The others cover
 * markdownEscaped, which takes text literally, the way runs are merged, and very long or cut-off
 * input. The tests share no state and can run in any order.
 */
#include "Reports/InlineMarkupFormatter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

using StyledRun = InlineMarkupFormatter::Run;

// One title and its expected forms. The name is used for the failure trace alone.
struct MarkupCase {
    const char* name;
    std::string input;
    // Also decides what is expected of runs: an empty string here means that no run may come back.
    std::string plain;
    // Subscript and superscript stay as HTML tags in this form, and quotes are left as they are.
    std::string markdown;
    // Quotes are escaped here, as &quot; and &#39;, while Markdown's own signs such as * and _
    // pass through unchanged.
    std::string html;
};

TEST(InlineMarkupFormatterTest, RendersTitlesInEveryForm) {
    // Crossed tags show that styles are tracked separately, not as a nested tree: in
    // "<i>a<b>b</i>c</b>d", a is italic, b both, c bold and d plain, hence the four and five
    // asterisks in a row. Spaces at the edge of emphasis move outside it, since Markdown does not
    // close emphasis on an asterisk that follows a space. References are decoded once, so
    // "&amp;lt;" ends as the text "&lt;" and never as a bracket. 1114112 is 0x110000, one past the
    // last Unicode code point, and becomes U+FFFD like the surrogate and zero.
    const std::vector<MarkupCase> cases = {
        {"empty", "", "", "", ""},
        {"only white space", "  \n\t \r\n ", "", "", ""},
        {"upper-case italic pair", "<I>Homo</I> sapiens evolved", "Homo sapiens evolved",
         "*Homo* sapiens evolved", "<em>Homo</em> sapiens evolved"},
        {"spaces inside the brackets", "< i >Drosophila< / I > and <  EM>mice</em  >", "Drosophila and mice",
         "*Drosophila* and *mice*", "<em>Drosophila</em> and <em>mice</em>"},
        {"ideographic space inside a tag", "<\xE3\x80\x80i>x</i>", "x", "*x*", "<em>x</em>"},
        {"tag with an attribute stays text, its closing tag does not", "<i class=\"sp\">Mus</i> musculus",
         "<i class=\"sp\">Mus musculus", "&lt;i class=\"sp\"&gt;Mus musculus",
         "&lt;i class=&quot;sp&quot;&gt;Mus musculus"},
        {"bold around italic", "<b><i>Both</i></b> plain", "Both plain", "***Both*** plain",
         "<strong><em>Both</em></strong> plain"},
        {"strong and em", "<STRONG>Big</STRONG> <em>idea</em>", "Big idea", "**Big** *idea*",
         "<strong>Big</strong> <em>idea</em>"},
        {"italic pair then emphasis pair merge", "<i>One</i><em>Two</em>", "OneTwo", "*OneTwo*",
         "<em>OneTwo</em>"},
        {"crossed tags", "<i>a<b>b</i>c</b>d", "abcd", "*a****b*****c**d",
         "<em>a</em><strong><em>b</em></strong><strong>c</strong>d"},
        {"closing tag of the other italic name does not end italic", "<i>a</em>b</i>c", "abc", "*ab*c",
         "<em>ab</em>c"},
        {"unclosed tag lasts to the end", "Open <b>to the end", "Open to the end", "Open **to the end**",
         "Open <strong>to the end</strong>"},
        {"stray closing tag shows nothing", "Close</b> only</i>", "Close only", "Close only", "Close only"},
        {"subscript and superscript", "CO<sub>2</sub> and Ca<SUP>2+</SUP> uptake", "CO2 and Ca2+ uptake",
         "CO<sub>2</sub> and Ca<sup>2+</sup> uptake", "CO<sub>2</sub> and Ca<sup>2+</sup> uptake"},
        {"small capitals and other plain tags show their text",
         "<scp>Apoe</scp> in <span>mice</span><u>!</u>", "Apoe in mice!", "Apoe in mice!", "Apoe in mice!"},
        {"italic subscript", "<i>V<sub>max</sub></i>", "Vmax", "*V<sub>max</sub>*",
         "<em>V</em><em><sub>max</sub></em>"},
        {"similar tag names are text", "<strongest>x</iframe>", "<strongest>x</iframe>",
         "&lt;strongest&gt;x&lt;/iframe&gt;", "&lt;strongest&gt;x&lt;/iframe&gt;"},
        {"references are decoded once", "Rock &amp; Roll &lt;3 &#39;&#x2019;&rsquo; &amp;lt;i&amp;gt;",
         "Rock & Roll <3 '’’ &lt;i&gt;", "Rock &amp; Roll &lt;3 '’’ &amp;lt;i&amp;gt;",
         "Rock &amp; Roll &lt;3 &#39;’’ &amp;lt;i&amp;gt;"},
        {"a decoded tag is text, never markup", "&lt;i&gt;x&lt;/i&gt;", "<i>x</i>", "&lt;i&gt;x&lt;/i&gt;",
         "&lt;i&gt;x&lt;/i&gt;"},
        {"unknown, unterminated and out-of-range references stay or become U+FFFD",
         "R&D; &bogus; &amp &#1114112; &#xD800; &#0;",
         "R&D; &bogus; &amp \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD",
         "R&amp;D; &amp;bogus; &amp;amp \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD",
         "R&amp;D; &amp;bogus; &amp;amp \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"a no-break space reference is a space", "a&nbsp;b &nbsp; c", "a b c", "a b c", "a b c"},
        {"markdown escapes what is markup in it", "a*b\\c_d `e` [f](g) ![h] #1 x|y ~z~",
         "a*b\\c_d `e` [f](g) ![h] #1 x|y ~z~",
         "a\\*b\\\\c\\_d \\`e\\` \\[f\\](g) !\\[h\\] \\#1 x\\|y \\~z\\~",
         "a*b\\c_d `e` [f](g) ![h] #1 x|y ~z~"},
        {"quotes are escaped in html", "\"Why\" isn't", "\"Why\" isn't", "\"Why\" isn't",
         "&quot;Why&quot; isn&#39;t"},
        {"no-break spaces become spaces and do not collapse", "a\xC2\xA0\xC2\xA0 b\xC2\xA0", "a   b", "a   b",
         "a   b"},
        {"line breaks collapse to one space", "Line one\nline two\r\n\t  three", "Line one line two three",
         "Line one line two three", "Line one line two three"},
        {"space before a closing tag moves outside the emphasis", "<i>word </i> rest", "word rest",
         "*word* rest", "<em>word</em> rest"},
        {"space after an opening tag moves outside the emphasis", "plain <i> word</i>", "plain word",
         "plain *word*", "plain <em>word</em>"},
        {"only tags", "<i> </i><b></b>", "", "", ""},
        {"lone angle brackets", "1 < 2 > 0 <", "1 < 2 > 0 <", "1 &lt; 2 &gt; 0 &lt;", "1 &lt; 2 &gt; 0 &lt;"},
        {"invalid UTF-8 is replaced", "bad\xFF<i>x</i>", "bad\xEF\xBF\xBDx", "bad\xEF\xBF\xBD*x*",
         "bad\xEF\xBF\xBD<em>x</em>"},
    };
    for (const auto& row : cases) {
        // EXPECT checks let the loop go on after a failure, so the trace is what tells which row a
        // message belongs to.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InlineMarkupFormatter::plainText(row.input), row.plain);
        EXPECT_EQ(InlineMarkupFormatter::markdown(row.input), row.markdown);
        EXPECT_EQ(InlineMarkupFormatter::html(row.input), row.html);
        // Text and runs must agree on emptiness: "<i> </i><b></b>" has tags but nothing to show,
        // and yields no runs.
        EXPECT_EQ(InlineMarkupFormatter::runs(row.input).empty(), row.plain.empty());
    }
}

TEST(InlineMarkupFormatterTest, MarkdownEscapingShowsOutsideTextAsText) {
    // Unlike markdown(), this call keeps tags, references and line breaks as visible text: "&amp;"
    // becomes "&amp;amp;". Some signs count only at the start of a line, after any indent: "1.
    // one" gets a backslash but "0.12" does not, and "===" gets one while the "=" in "β = 0.12"
    // stays. Escaping the square brackets is enough to break links and images, so "!" and the
    // round brackets of a link are left alone.
    const struct {
        const char* name;
        std::string text;
        std::string markdown;
    } cases[] = {
        {"raw HTML", "<script>alert(1)</script> <img src=x onerror=alert(1)>",
         "&lt;script&gt;alert(1)&lt;/script&gt; &lt;img src=x onerror=alert(1)&gt;"},
        {"links and images", "[click](javascript:alert(1)) ![x](https://evil.example/a.png) <https://a.b>",
         "\\[click\\](javascript:alert(1)) !\\[x\\](https://evil.example/a.png) &lt;https://a.b&gt;"},
        {"line-leading markers", "# 论文：假标题\n## x\n> quote\n- item\n+ item\n1. one\n2) two\n===\n  ---",
         "\\# 论文：假标题\n\\#\\# x\n&gt; quote\n\\- item\n\\+ item\n1\\. one\n2\\) two\n\\===\n  \\---"},
        {"emphasis and code", "**bold** __under__ `code` ~~gone~~",
         "\\*\\*bold\\*\\* \\_\\_under\\_\\_ \\`code\\` \\~\\~gone\\~\\~"},
        {"references stay as written", "&amp; &lt;b&gt;", "&amp;amp; &amp;lt;b&amp;gt;"},
        {"ordinary text is unchanged", "β = 0.12, 95% CI 0.08–0.16 (p < .001)",
         "β = 0.12, 95% CI 0.08–0.16 (p &lt; .001)"},
        {"invalid UTF-8 is replaced", "a\xFF", "a\xEF\xBF\xBD"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InlineMarkupFormatter::markdownEscaped(row.text), row.markdown);
    }
}

TEST(InlineMarkupFormatterTest, NeighbouringRunsNeverShareAStyle) {
    // The two flags are italic, then bold. The space belongs to the plain run, so the emphasis
    // ends right after the word.
    EXPECT_EQ(InlineMarkupFormatter::runs("<I>Homo</I> sapiens"),
              (std::vector<StyledRun>{{"Homo", true, false}, {" sapiens", false, false}}));
    EXPECT_EQ(InlineMarkupFormatter::runs("<b>Bold <i>both</i> bold</b>"),
              (std::vector<StyledRun>{{"Bold ", false, true}, {"both", true, true}, {" bold", false, true}}));
    // The plain space between two italic words does not split them: one run comes back where three
    // might be expected.
    EXPECT_EQ(InlineMarkupFormatter::runs("<i>a</i> <i>b</i>"),
              (std::vector<StyledRun>{{"a b", true, false}}));
    EXPECT_TRUE(InlineMarkupFormatter::runs("   ").empty());
}

TEST(InlineMarkupFormatterTest, HostileTitlesEndQuickly) {
    std::string deep;
    for (int i = 0; i < 50'000; ++i) {
        // The tags are never closed, which leaves 100,000 open at the end. Parsing that recursed
        // once per tag could run out of stack here.
        deep += "<i><b>";
    }
    deep += "deep";
    // Depth adds nothing to the style: the text is simply italic and bold, in a single run.
    EXPECT_EQ(InlineMarkupFormatter::runs(deep), (std::vector<StyledRun>{{"deep", true, true}}));

    // No bracket is ever closed. Scanning to the end for ">" from each one would take about five
    // billion steps, so this input shows up quadratic parsing.
    const std::string brackets(100'000, '<');
    EXPECT_EQ(InlineMarkupFormatter::plainText(brackets), brackets);

    // A tag cut off before its ">" is text, and its letters must not be lost.
    const std::string truncatedTag = "Title <strong";
    EXPECT_EQ(InlineMarkupFormatter::plainText(truncatedTag), truncatedTag);
    // The same holds for a closing tag that has no name yet; its bracket is escaped like any
    // other.
    EXPECT_EQ(InlineMarkupFormatter::html("x</"), "x&lt;/");
}

} // namespace
} // namespace vellicor
