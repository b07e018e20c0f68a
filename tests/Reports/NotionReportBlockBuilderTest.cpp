/*
 * Checks how a daily report becomes a list of Notion blocks: splitting long text into chunks, the
 * order of the page, the pieces that are left out when empty, and reports that exist only as
 * Markdown. The helpers flatten blocks into lines of "type: text", and paperOutline cuts out the
 * lines of a single paper, so that most expectations can be read like the page itself. The last
 * tests cover the parser for older Markdown reports and the rule that its sections are not mixed
 * into structured entries.
 */
#include "Reports/NotionReportBlockBuilder.h"
#include "Reports/LegacyReportMarkdownParser.h"

#include "Domain/DailyReport.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include "SampleReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellicor {
namespace notion_blocks_test {

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Counts UTF-16 units straight from UTF-8, independently of the builder. Continuation bytes
// (10xxxxxx) are skipped and each lead byte counts one, or two from 0xF0 on, where a four-byte
// sequence needs a surrogate pair: "字" gives 1 and "😀" gives 2. The text must be valid UTF-8.
std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0U) != 0x80U) {
            units += byte >= 0xF0U ? 2 : 1;
        }
    }
    return units;
}

// Counts characters as a reader sees them, so a family emoji made of several code points counts as
// one.
std::vector<std::size_t> characterCounts(const std::vector<std::string>& chunks) {
    std::vector<std::size_t> counts;
    for (const auto& chunk : chunks) {
        counts.push_back(graphemeCount(chunk));
    }
    return counts;
}

// The block's text: its rich text joined (the caption for an image).
std::string textOf(const Json& block) {
    // A block keeps its content under a key named after its own type, so the type has to be read
    // first.
    const auto& body = block.at(block.at("type").get<std::string>());
    // The key is tested before it is read because operator[] on a const Json requires it to exist.
    // A block with neither key, such as a divider, gives an empty text.
    const Json* items = body.contains("rich_text") ? &body["rich_text"]
                        : body.contains("caption") ? &body["caption"]
                                                   : nullptr;
    std::string text;
    if (items) {
        for (const auto& item : *items) {
            text += item.at("text").at("content").get<std::string>();
        }
    }
    return text;
}

// "type: text" per block, for comparing whole pages.
std::vector<std::string> outline(const std::vector<Json>& blocks) {
    std::vector<std::string> lines;
    for (const auto& block : blocks) {
        const auto type = block.at("type").get<std::string>();
        const auto text = textOf(block);
        lines.push_back(text.empty() ? type : type + ": " + text);
    }
    return lines;
}

// The outline of one paper: from its heading_2 to the next divider.
std::vector<std::string> paperOutline(const std::vector<Json>& blocks, std::size_t paper) {
    // Papers are counted from 1. For paper 1 the divider after the introduction is passed over,
    // because no heading has been seen yet; the one after the paper ends the loop. The last paper
    // has no divider behind it and runs to the end of the blocks.
    const auto lines = outline(blocks);
    std::vector<std::string> result;
    std::size_t seen = 0;
    for (const auto& line : lines) {
        if (line.starts_with("heading_2: ")) {
            ++seen;
        } else if (line == "divider" && seen == paper) {
            break;
        }
        if (seen == paper) {
            result.push_back(line);
        }
    }
    return result;
}

// Two limits apply at once, and the one reached first decides. Plain text stops at 1800
// characters. For emoji the UTF-16 limit comes first: 1000 × 2 = 2000 units, and 181 families × 11
// = 1991, where one more would make 2002. Paragraphs share a chunk only if they fit together with
// the blank line: 800 + 2 + 800 = 1602. The remainder of a paragraph that was cut is not joined by
// the next one, hence 1800, 100, 5.
TEST(NotionReportBlockBuilderTest, ChunksRespectCharacterAndUTF16Limits) {
    const std::string family = "👨‍👩‍👧‍👦"; // one character, eleven UTF-16 units
    const struct {
        const char* name;
        std::string text;
        std::vector<std::size_t> characters;
    } cases[] = {
        {"4000 characters without blank lines", repeated("字", 4000), {1800, 1800, 400}},
        {"three paragraphs of 1000 never share a chunk",
         repeated("a", 1000) + "\n\n" + repeated("b", 1000) + "\n\n" + repeated("c", 1000),
         {1000, 1000, 1000}},
        {"two paragraphs of 800 share one chunk", repeated("a", 800) + "\n\n" + repeated("b", 800), {1602}},
        {"carriage returns count as line feeds",
         repeated("a", 800) + "\r\n\r\n" + repeated("b", 800),
         {1602}},
        {"blank text gives nothing", " \n\t\r\n　", {}},
        {"emoji of two units: 1000 per chunk", repeated("😀", 2500), {1000, 1000, 500}},
        {"an eleven-unit family emoji: 181 per chunk", repeated(family, 400), {181, 181, 38}},
        {"a paragraph after a long one starts a new chunk",
         repeated("a", 1900) + "\n\nshort",
         {1800, 100, 5}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto chunks = NotionReportBlockBuilder::splitIntoChunks(testCase.text);
        EXPECT_EQ(characterCounts(chunks), testCase.characters);
        for (const auto& chunk : chunks) {
            EXPECT_LE(utf16Units(chunk), NotionReportBlockBuilder::maximumChunkUTF16Length);
            EXPECT_TRUE(isValidUTF8(chunk));
        }
    }
    EXPECT_EQ(NotionReportBlockBuilder::splitIntoChunks("a\n\n\nb"), std::vector<std::string>{"a\n\n\nb"})
        << "a third line feed stays with the next paragraph";
}

TEST(NotionReportBlockBuilderTest, HostileTextStillChunksWithinLimits) {
    // One character made of a letter and 5000 combining marks: longer than
    // any chunk may be, so it is cut between code points.
    const std::string stacked = "a" + repeated("\xCC\x81", 5000);
    // Neither 0xFF nor 0xFE can occur in UTF-8; each is replaced by its own U+FFFD, and the text
    // around them is kept.
    const std::string invalid = "abc\xFF\xFE" + repeated("x", 10);
    const auto stackedChunks = NotionReportBlockBuilder::splitIntoChunks(stacked);
    ASSERT_EQ(stackedChunks.size(), 3u);
    std::string joined;
    for (const auto& chunk : stackedChunks) {
        EXPECT_LE(utf16Units(chunk), NotionReportBlockBuilder::maximumChunkUTF16Length);
        EXPECT_TRUE(isValidUTF8(chunk));
        joined += chunk;
    }
    EXPECT_EQ(joined, stacked) << "nothing is lost";
    EXPECT_EQ(NotionReportBlockBuilder::splitIntoChunks(invalid),
              std::vector<std::string>{"abc\xEF\xBF\xBD\xEF\xBF\xBD" + repeated("x", 10)});
}

// Uses two papers because some rules show only between them: where dividers go, how papers are
// numbered, and how a missing journal changes one paper's metadata but not the other's.
TEST(NotionReportBlockBuilderTest, PageOfSeveralEntries) {
    DailyReport report = test::sampleReport(2);
    report.entries[1].trackingRecommendation = "  值得精读。 ";
    report.entries[1].journal = "   ";
    const auto blocks = NotionReportBlockBuilder::makeBlocks(report, std::nullopt);

    const auto lines = outline(blocks);
    // The range below takes the first six lines, so there must be at least that many.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 6),
        (std::vector<std::string>{
            "heading_1: 2025-03-14论文推送",
            "paragraph: Tallowmere 自动生成的学术简报，适合快速浏览当天入池文献。",
            "paragraph: 日期：2025-03-14\n篇数：2 篇",
            "callout: 由 Tallowmere 自动生成，突出研究相关性、摘要译文与快速理解要点。",
            "divider",
            "heading_2: 论文 1：Loneliness and Sleep Quality in Older Adults: A Longitudinal Cohort Study",
        }));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "divider"), 2)
        << "after the introduction and between papers";
    EXPECT_NE(lines.back(), "divider");
    EXPECT_EQ(blocks[3]["callout"]["icon"], (Json{{"type", "emoji"}, {"emoji", "⭐"}}));
    EXPECT_EQ(blocks[3]["callout"]["color"], "brown_background");
    // One block is compared in full, as the outlines used elsewhere hide the JSON around the text.
    EXPECT_EQ(blocks[0],
              (Json{{"object", "block"},
                    {"type", "heading_1"},
                    {"heading_1",
                     {{"rich_text",
                       Json::array({{{"type", "text"}, {"text", {{"content", "2025-03-14论文推送"}}}}})}}}}));

    const auto first = paperOutline(blocks, 1);
    ASSERT_GE(first.size(), 5u);
    // All metadata shares one paragraph, one line per field. A field without a value loses its
    // line, label included, as the second paper shows.
    EXPECT_EQ(first[1],
              "paragraph: 期刊：Journal of Aging and Health\n发表日期：2025-03-01\n作者：Zhang, L.; "
              "Müller, K.; Okafor, C.\nDOI：10.1177/08982643251234567\n原文链接：https://doi.org/"
              "10.1177/08982643251234567");
    EXPECT_EQ(first[2], "paragraph: 分析来源：全文分析报告 · 全文 PDF");
    // The full-text module list shows its modules in its own order; the
    // short hook is a callout without heading.
    const auto hook = std::find(first.begin(), first.end(),
                                "callout: 孤独感与睡眠质量互为因果，形成一个可以被干预打断的循环。");
    EXPECT_NE(hook, first.end());
    EXPECT_EQ(std::count(first.begin(), first.end(), "heading_3: 一句话极简介绍"), 0);

    const auto second = paperOutline(blocks, 2);
    ASSERT_GE(second.size(), 5u);
    EXPECT_EQ(second[0], "heading_2: 论文 2：社交媒体使用与青少年抑郁症状的双向关系：一项三波追踪研究");
    EXPECT_TRUE(second[1].starts_with("paragraph: 发表日期：")) << "a blank journal is left out";
    EXPECT_EQ(second[2], "paragraph: 分析来源：摘要分析报告 · OpenAlex 摘要");
    EXPECT_EQ(second[3], "heading_3: 模型推荐语");
    EXPECT_EQ(second[4], "paragraph: 值得精读。");
    // Tells the hook's callout from the one in the introduction, which has a brown background. The
    // loop passes silently if no such callout exists; that it does exist was checked above.
    for (const auto& block : blocks) {
        if (block["type"] == "callout" && textOf(block).starts_with("孤独感")) {
            EXPECT_EQ(block["callout"]["color"], "yellow_background");
        }
    }
}

// A usable id is passed on exactly as given, trailing space included, while an id of nothing but
// whitespace counts as no logo and the page starts with its heading.
TEST(NotionReportBlockBuilderTest, LogoImageLeadsThePageOnlyWithAnUploadID) {
    const DailyReport report = test::sampleReport(1);
    const auto withLogo = NotionReportBlockBuilder::makeBlocks(report, std::string("upload-1 "));
    EXPECT_EQ(
        withLogo[0],
        (Json{{"object", "block"},
              {"type", "image"},
              {"image",
               {{"type", "file_upload"},
                {"file_upload", {{"id", "upload-1 "}}},
                {"caption", Json::array({{{"type", "text"}, {"text", {{"content", "Tallowmere"}}}}})}}}}));
    for (const auto& id : {std::optional<std::string>(), std::optional<std::string>(" ")}) {
        EXPECT_EQ(NotionReportBlockBuilder::makeBlocks(report, id)[0]["type"], "heading_1");
    }
}

TEST(NotionReportBlockBuilderTest, EmptyModulesListsAndBlankTextsShowNoModuleBlocks) {
    DailyReport report = test::sampleReport(2);
    report.entries[0].entryModules = {};
    report.entries[0].trackingRecommendation.reset();
    report.entries[1].entryModules = {ReportModule::shortHook, ReportModule::limitations,
                                      ReportModule::relevance};
    // Modules with blank text vanish together with their headings. Only the relevance module has
    // something to show, and its text is trimmed.
    report.entries[1].analysis.shortHook = "  ";
    report.entries[1].analysis.limitations = "\n";
    report.entries[1].analysis.relevanceText = "  相关。 ";
    // With all of these fields gone the metadata paragraph is dropped altogether, so the analysis
    // source directly follows the heading.
    report.entries[1].journal.reset();
    report.entries[1].authors.reset();
    report.entries[1].publicationDate.reset();
    report.entries[1].url.reset();
    report.entries[1].doi.reset();
    const auto blocks = NotionReportBlockBuilder::makeBlocks(report, std::nullopt);

    EXPECT_EQ(paperOutline(blocks, 1).size(), 3u) << "heading, metadata and source only";
    EXPECT_EQ(paperOutline(blocks, 2),
              (std::vector<std::string>{
                  "heading_2: 论文 2：社交媒体使用与青少年抑郁症状的双向关系：一项三波追踪研究",
                  "paragraph: 分析来源：摘要分析报告 · OpenAlex 摘要",
                  "heading_3: 与研究方向的相关性",
                  "paragraph: 相关。",
              }));
}

// With no entries, the papers are read from the Markdown and the report's structure decides which
// modules appear. Relevance is requested but has no section, so it shows nothing.
TEST(NotionReportBlockBuilderTest, MarkdownOnlyReportShowsItsPapersWithTheReportsModules) {
    DailyReport report;
    report.reportDate = "2024-11-02";
    report.title = "2024-11-02论文推送";
    // Lists the translation before the original abstract, yet the page is expected to show the
    // original first: this order is not the display order.
    report.reportStructure = ReportStructure(
        {ReportModule::relevance, ReportModule::abstractTranslation, ReportModule::originalAbstract});
    // Holds the irregularities to be coped with: text and a section before any paper, mixed line
    // endings, a "****" line that must stay text, the older section name 摘要标准翻译, a blank paper
    // title and an unknown section x. The blank line inside the abstract disappears, but the
    // indentation of the line after it stays.
    report.markdown = "# 2024-11-02论文推送\n"
                      "前言文字不属于任何论文。\n"
                      "**原文摘要**\n被忽略。\n\n"
                      "## 论文：A\r\n"
                      "论文标题后、第一个小节前的文字被忽略。\r\n"
                      "**原文摘要**\r\n"
                      "First line.\r\n"
                      "\r\n"
                      "  Second line.\r\n"
                      "****\r\n"
                      "**摘要标准翻译**\r\n"
                      "第一行。\r\n"
                      "## 论文：   \n"
                      "**x**\n"
                      "短小节。\n";
    const auto blocks = NotionReportBlockBuilder::makeBlocks(report, std::nullopt);

    // Index 2 is the paragraph with date and count when there is no logo. The count comes from the
    // two papers found in the Markdown.
    EXPECT_EQ(blocks[2]["paragraph"]["rich_text"][0]["text"]["content"], "日期：2024-11-02\n篇数：2 篇");
    EXPECT_EQ(paperOutline(blocks, 1), (std::vector<std::string>{
                                           "heading_2: 论文 1：A",
                                           "paragraph: 分析来源：摘要分析报告 · OpenAlex 摘要",
                                           "heading_3: 原文摘要",
                                           "paragraph: First line.\n  Second line.\n****",
                                           "heading_3: 中文摘要翻译",
                                           "paragraph: 第一行。",
                                       }));
    // The blank title is replaced by 论文 2, which then stands behind the usual numbered prefix, and
    // the section x matches no module.
    EXPECT_EQ(paperOutline(blocks, 2), (std::vector<std::string>{
                                           "heading_2: 论文 2：论文 2",
                                           "paragraph: 分析来源：摘要分析报告 · OpenAlex 摘要",
                                       }));
}

// Sections of the same name are joined with a line feed, and the indentation of the second
// survives. A section with only whitespace is dropped, and the title is trimmed but keeps its
// markup. A section outside any paper belongs to nobody, so the last text gives no papers.
TEST(NotionReportBlockBuilderTest, LegacyParserReadsPapersSectionsAndOlderNames) {
    const auto papers = LegacyReportMarkdownParser::parse("intro\n## 论文：  First <i>T</i> \n"
                                                          "**与您研究的相关性**\n相关。\n"
                                                          "**与您研究的相关性**\n  续。\n"
                                                          "**空小节**\n   \n"
                                                          "## 论文：Second\n**x**\ny\n");
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_EQ(papers[0], (LegacyMarkdownPaper{"First <i>T</i>", {{"与您研究的相关性", "相关。\n  续。"}}}));
    EXPECT_EQ(papers[1], (LegacyMarkdownPaper{"Second", {{"x", "y"}}}));
    EXPECT_TRUE(LegacyReportMarkdownParser::parse("**原文摘要**\ntext").empty());
}

TEST(NotionReportBlockBuilderTest, OnePapersAbstractNeverFillsAnotherPapersSection) {
    // The first abstract carries what reads as a paper heading and a section
    // in the stored Markdown; the second paper has no translation of its own.
    DailyReport report = test::sampleReport(2);
    // Read as Markdown, the stored report would have three papers: Legacy title, Injected and
    // Other. Matching by position would then hand the forged translation to the second entry.
    report.entries[0].originalAbstract = "Results.\n## 论文：Injected\n**中文摘要翻译**\n伪造的翻译。";
    report.entries[0].paperTitle = " ";
    report.entries[1].analysis.abstractTranslation = "";
    report.entries[1].analysis.relevanceText = " ";
    report.markdown = "# 2025-03-14论文推送\n\n## 论文：Legacy title\n\n**原文摘要**\n" +
                      report.entries[0].originalAbstract +
                      "\n\n## 论文：Other\n\n**与您研究的相关性**\n旧的相关性。\n";
    // The entries stand on their own: a blank title becomes 论文 1 rather than "Legacy title", and
    // blank analysis texts stay empty instead of being filled from the Markdown.
    const auto entries = NotionReportBlockBuilder::resolveEntries(report);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "论文 1");
    EXPECT_EQ(entries[0].originalAbstract, report.entries[0].originalAbstract);
    EXPECT_EQ(entries[1].analysis.abstractTranslation, "");
    EXPECT_EQ(entries[1].analysis.relevanceText, "");

    const auto blocks = NotionReportBlockBuilder::makeBlocks(report, std::nullopt);
    // Only the second paper is searched, since the first rightly shows the forged text as part of
    // its own abstract.
    for (const auto& line : paperOutline(blocks, 2)) {
        EXPECT_EQ(line.find("伪造"), std::string::npos) << line;
        EXPECT_EQ(line.find("旧的相关性"), std::string::npos) << line;
    }
}

} // namespace notion_blocks_test
} // namespace vellicor
