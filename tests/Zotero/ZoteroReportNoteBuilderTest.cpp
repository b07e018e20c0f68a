#include "Zotero/ZoteroReportNoteBuilder.h"

#include "Domain/DailyReport.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

DailyReport report(std::string title, std::string date, std::string markdown) {
    DailyReport value;
    value.title = std::move(title);
    value.reportDate = std::move(date);
    value.markdown = std::move(markdown);
    return value;
}

const std::string noteHeader =
    "<h1>关联分析报告</h1>\n<p>以下内容保留 Markdown 原文，便于在 Zotero 中继续查看和复制。</p>\n";

TEST(ZoteroReportNoteBuilderTest, NoteOfAFixedReportIsByteForByte) {
    const auto note = ZoteroReportNoteBuilder::noteHTML(
        {report("Cities & Climate", "2024-05-01", "# 摘要\n\nA < B, and \"C\" isn't D > E\n")});
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, noteHeader + "<h2>Cities &amp; Climate</h2>\n<p>报告日期：2024-05-01</p>\n"
                                  "<pre># 摘要\n\nA &lt; B, and &quot;C&quot; isn&#39;t D &gt; E</pre>");
    // The library sync compares digests of this text: building it again changes nothing.
    EXPECT_EQ(ZoteroReportNoteBuilder::noteHTML(
                  {report("Cities & Climate", "2024-05-01", "# 摘要\n\nA < B, and \"C\" isn't D > E\n")}),
              note);
}

TEST(ZoteroReportNoteBuilderTest, SectionsFollowTheRules) {
    const struct {
        const char* name;
        std::vector<DailyReport> reports;
        std::optional<std::string> expected;
    } cases[] = {
        {"no report", {}, std::nullopt},
        {"only blank Markdown",
         {report("T", "2024-05-01", ""), report("T", "2024-05-01", " \n\t ")},
         std::nullopt},
        {"an entity is escaped again",
         {report("T", "D", "&lt;")},
         noteHeader + "<h2>T</h2>\n<p>报告日期：D</p>\n<pre>&amp;lt;</pre>"},
        {"quotes in a title",
         {report("\"a\" 'b'", "D", "m")},
         noteHeader + "<h2>&quot;a&quot; &#39;b&#39;</h2>\n<p>报告日期：D</p>\n<pre>m</pre>"},
        {"blank title and date",
         {report(" \n", "\t", "正文")},
         noteHeader + "<h2>未命名报告</h2>\n<p>报告日期：未记录日期</p>\n<pre>正文</pre>"},
        {"outer blank lines go, inner ones stay",
         {report(" T ", " 2024-05-01 ", "\n\n  line 1\n\n\tline 2  \n\n")},
         noteHeader + "<h2>T</h2>\n<p>报告日期：2024-05-01</p>\n<pre>line 1\n\n\tline 2</pre>"},
        {"a report without Markdown leaves no trace",
         {report("A", "1", "a"), report("B", "2", "  "), report("C", "3", "c")},
         noteHeader +
             "<h2>A</h2>\n<p>报告日期：1</p>\n<pre>a</pre><h2>C</h2>\n<p>报告日期：3</p>\n<pre>c</pre>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoteroReportNoteBuilder::noteHTML(c.reports), c.expected);
    }
}

} // namespace
} // namespace vellicor
