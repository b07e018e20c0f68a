/*
 * Turns a report into the ordered list of JSON blocks that make up a Notion page body. The report
 * is first resolved into presentation entries, taken from its stored entries or, when it has none,
 * from its Markdown. The page head is then written, followed by each entry in turn. The helpers
 * append to one list passed by reference, so the order of the calls is the order on the page.
 * Displayed text reaches a block through the chunk splitter, which keeps each text item within a
 * character limit and a UTF-16 limit.
 */
#include "Reports/NotionReportBlockBuilder.h"

#include "Domain/DailyReport.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/GraphemeClusters.h"
#include "Reports/InlineMarkupFormatter.h"
#include "Reports/LegacyReportMarkdownParser.h"
#include "Reports/ReportWording.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellicor {
namespace detail::notion_blocks {

constexpr std::string_view pageIntroduction = "Tallowmere 自动生成的学术简报，适合快速浏览当天入池文献。";
constexpr std::string_view pageCallout = "由 Tallowmere 自动生成，突出研究相关性、摘要译文与快速理解要点。";
constexpr std::string_view logoCaption = "Tallowmere";
// Both callouts use this emoji; only their background colours tell the page introduction from a
// paper's short hook.
constexpr std::string_view starEmoji = "⭐";
constexpr std::string_view introductionColor = "brown_background";
constexpr std::string_view shortHookColor = "yellow_background";

// ---- Chunking

struct TextSize {
    // Counted in grapheme clusters, not bytes or code points. Both measures are needed because one
    // cluster can hold many units: a flag emoji is 1 character but 4 UTF-16 units.
    std::size_t characters = 0;
    std::size_t utf16Units = 0;
};

// UTF-16 code units of well-formed UTF-8: one per code point, two for a
// code point outside the Basic Multilingual Plane (a four-byte sequence).
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped, so each code point counts once, at its lead
        // byte. "⭐" is three bytes starting with 0xE2 and gives 1 unit; "😀" starts with 0xF0 and
        // gives 2.
        if ((byte & 0xC0U) != 0x80U) {
            units += byte >= 0xF0U ? 2 : 1;
        }
    }
    return units;
}

bool fitsInChunk(TextSize size) {
    return size.characters <= NotionReportBlockBuilder::maximumChunkLength &&
           size.utf16Units <= NotionReportBlockBuilder::maximumChunkUTF16Length;
}

// Cuts at each pair of line feeds, so joining the results with "\n\n" restores the text exactly.
// An odd line feed stays with the later paragraph: "a\n\n\nb" gives "a" and "\nb", and four in a
// row give an empty paragraph in between. The results are views, so the text must outlive them.
std::vector<std::string_view> paragraphsOf(std::string_view text) {
    std::vector<std::string_view> paragraphs;
    std::size_t start = 0;
    for (auto found = text.find("\n\n"); found != std::string_view::npos; found = text.find("\n\n", start)) {
        paragraphs.push_back(text.substr(start, found - start));
        start = found + 2;
    }
    paragraphs.push_back(text.substr(start));
    return paragraphs;
}

// Cuts a paragraph too long for one chunk into consecutive parts that each
// fit. A single character longer than the UTF-16 limit (a letter under
// thousands of combining marks) is cut between its code points, the only
// place left to cut it.
void appendParts(const std::vector<std::string_view>& clusters, std::vector<std::string>& chunks) {
    std::string part;
    TextSize size;
    const auto flush = [&] {
        // Nothing is pushed for an empty part, so flushing at the end or twice in a row is
        // harmless.
        if (!part.empty()) {
            chunks.push_back(std::move(part));
            part.clear();
        }
        size = {};
    };
    for (const auto cluster : clusters) {
        const std::size_t units = utf16Length(cluster);
        if (units > NotionReportBlockBuilder::maximumChunkUTF16Length) {
            // The text gathered so far must go out first, or the pieces of this cluster would land
            // ahead of it.
            flush();
            std::size_t pieceStart = 0;
            std::size_t pieceUnits = 0;
            // Runs one step past the last byte so that the final piece is emitted by the same
            // branch as the others.
            for (std::size_t i = 0; i <= cluster.size(); ++i) {
                const bool atCodePoint =
                    i == cluster.size() || (static_cast<unsigned char>(cluster[i]) & 0xC0U) != 0x80U;
                if (!atCodePoint) {
                    continue;
                }
                const std::size_t next =
                    i == cluster.size() ? 0 : (static_cast<unsigned char>(cluster[i]) >= 0xF0U ? 2 : 1);
                // Cuts before the code point that would not fit; that code point then opens the
                // next piece and is counted below. With a limit of 4 and code points of 1, 2 and 2
                // units, the count goes 1, 3, then 3 + 2 = 5 is too much, so the pieces hold 3 and
                // 2 units.
                if (i == cluster.size() ||
                    pieceUnits + next > NotionReportBlockBuilder::maximumChunkUTF16Length) {
                    if (i > pieceStart) {
                        chunks.emplace_back(cluster.substr(pieceStart, i - pieceStart));
                    }
                    pieceStart = i;
                    pieceUnits = 0;
                }
                pieceUnits += next;
            }
            continue;
        }
        if (!fitsInChunk({size.characters + 1, size.utf16Units + units})) {
            flush();
        }
        part += cluster;
        size.characters += 1;
        size.utf16Units += units;
    }
    flush();
}

// ---- Block shapes

Json richText(std::string_view text) {
    // Keeps a long text inside one block as several text items, where appendParagraphBlocks makes
    // one block per chunk. Blank text gives an empty array.
    Json items = Json::array();
    for (auto& chunk : NotionReportBlockBuilder::splitIntoChunks(text)) {
        items.push_back({{"type", "text"}, {"text", {{"content", std::move(chunk)}}}});
    }
    return items;
}

// The content sits under a key that repeats the type name, so a divider becomes {"object":
// "block", "type": "divider", "divider": {}}.
Json typedBlock(std::string_view type, Json content) {
    Json result = Json::object();
    result["object"] = "block";
    result["type"] = type;
    result[std::string(type)] = std::move(content);
    return result;
}

Json block(std::string_view type, std::string_view content) {
    return typedBlock(type, {{"rich_text", richText(content)}});
}

void appendParagraphBlocks(std::vector<Json>& blocks, std::string_view text) {
    for (auto& chunk : NotionReportBlockBuilder::splitIntoChunks(text)) {
        Json item = {{"type", "text"}, {"text", {{"content", std::move(chunk)}}}};
        blocks.push_back(typedBlock("paragraph", {{"rich_text", Json::array({std::move(item)})}}));
    }
}

// A blank body adds nothing at all, so a heading never stands without text under it.
void appendTitledParagraphBlocks(std::vector<Json>& blocks, std::string_view title, std::string_view body) {
    const auto text = trimmedOrNil(body);
    if (!text) {
        return;
    }
    blocks.push_back(block("heading_3", title));
    appendParagraphBlocks(blocks, *text);
}

Json calloutBlock(std::string_view text, std::string_view emoji, std::string_view color) {
    return typedBlock(
        "callout",
        {{"rich_text", richText(text)}, {"icon", {{"type", "emoji"}, {"emoji", emoji}}}, {"color", color}});
}

Json imageBlock(std::string_view fileUploadID, std::string_view caption) {
    return typedBlock(
        "image",
        {{"type", "file_upload"}, {"file_upload", {{"id", fileUploadID}}}, {"caption", richText(caption)}});
}

Json dividerBlock() {
    return typedBlock("divider", Json::object());
}

void appendMetadataBlocks(std::vector<Json>& blocks, const NotionPresentationEntry& entry) {
    // The order here is the order shown. The pointers refer into the entry, which avoids copying
    // the texts.
    const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 5> fields = {{
        {"期刊：", &entry.journal},
        {"发表日期：", &entry.publicationDate},
        {"作者：", &entry.authors},
        {"DOI：", &entry.doi},
        {"原文链接：", &entry.url},
    }};
    // The present fields share one paragraph, one per line; absent ones leave no gap. With only a
    // journal "A" and a DOI "B" the text is "期刊：A\nDOI：B". With no field it stays empty and no
    // block is added.
    std::string lines;
    for (const auto& [label, value] : fields) {
        if (*value) {
            lines += (lines.empty() ? "" : "\n") + std::string(label) + **value;
        }
    }
    appendParagraphBlocks(blocks, lines);
}

// ---- Resolving the entries

// The heading an older report's Markdown used for a module, also read; empty
// when it used none other than the module's name.
std::string_view olderSectionName(ReportModule module) {
    switch (module) {
    case ReportModule::abstractTranslation:
        return "摘要标准翻译";
    case ReportModule::relevance:
        return "与您研究的相关性";
    default:
        return {};
    }
}

std::string legacySectionText(const LegacyMarkdownPaper* paper, ReportModule module) {
    if (!paper) {
        return {};
    }
    auto found = paper->sections.find(std::string(displayName(module)));
    // The older heading is tried only when the current name has no section at all; a section found
    // with empty text is kept. The empty check stops a module without an older heading from
    // matching a section keyed by an empty name.
    if (const auto older = olderSectionName(module); found == paper->sections.end() && !older.empty()) {
        found = paper->sections.find(std::string(older));
    }
    return found == paper->sections.end() ? std::string() : found->second;
}

// The index counts from 0 and the shown number from 1, so index 0 gives "论文 1".
std::string numberedPaperTitle(std::size_t index) {
    return "论文 " + std::to_string(index + 1);
}

NotionPresentationEntry fromStoredEntry(const ReportEntry& stored, std::size_t index) {
    NotionPresentationEntry entry;
    entry.position = static_cast<std::int64_t>(index);
    auto title = trimmedOrNil(stored.paperTitle);
    entry.title = title ? std::move(*title) : numberedPaperTitle(index);
    entry.journal = trimmedOrNil(stored.journal);
    entry.authors = trimmedOrNil(stored.authors);
    entry.publicationDate = trimmedOrNil(stored.publicationDate);
    entry.url = trimmedOrNil(stored.url);
    entry.doi = trimmedOrNil(stored.doi);
    entry.analysisSource = stored.analysisSource;
    entry.entryModules = stored.entryModules;
    // Taken over as stored; a blank one shows nothing because appendTitledParagraphBlocks drops
    // blank bodies.
    entry.trackingRecommendation = stored.trackingRecommendation;
    // Copies the text of every module, enabled or not; entryModules alone decides later what is
    // shown. The accessor also receives the abstract and is assigned through, so this loop is the
    // one place here that can fill originalAbstract.
    for (const auto module : enumAllCases<ReportModule>()) {
        auto text = trimmedOrNil(stored.analysis.text(module, stored.originalAbstract));
        entry.analysis.text(module, entry.originalAbstract) = text ? std::move(*text) : std::string();
    }
    return entry;
}

// Only the title, modules and section texts come from the Markdown. The metadata fields stay
// empty, so no metadata paragraph appears, and the analysis source keeps its default, the
// abstract. All papers of a report share its module list.
NotionPresentationEntry fromLegacyPaper(const LegacyMarkdownPaper& paper, std::size_t index,
                                        const std::vector<ReportModule>& modules) {
    NotionPresentationEntry entry;
    entry.position = static_cast<std::int64_t>(index);
    auto title = trimmedOrNil(paper.title);
    entry.title = title ? std::move(*title) : numberedPaperTitle(index);
    entry.entryModules = modules;
    for (const auto module : enumAllCases<ReportModule>()) {
        entry.analysis.text(module, entry.originalAbstract) = legacySectionText(&paper, module);
    }
    return entry;
}

void appendEntryBlocks(std::vector<Json>& blocks, const NotionPresentationEntry& entry, std::size_t number) {
    blocks.push_back(block("heading_2", "论文 " + std::to_string(number) + "：" +
                                            InlineMarkupFormatter::plainText(entry.title)));
    appendMetadataBlocks(blocks, entry);
    appendParagraphBlocks(blocks,
                          std::string(analysisSourceTitle) + "：" + analysisSourceLine(entry.analysisSource));
    appendTitledParagraphBlocks(blocks, recommendationTitle, entry.trackingRecommendation.value_or(""));
    // Sections appear in the order of this list, not in the order of the enum.
    for (const auto module : entry.entryModules) {
        const std::string& text = entry.analysis.text(module, entry.originalAbstract);
        if (module == ReportModule::shortHook) {
            // The callout needs its own blank check, since calloutBlock would build an empty box;
            // the titled sections are checked by their helper.
            if (!isBlank(text)) {
                blocks.push_back(calloutBlock(text, starEmoji, shortHookColor));
            }
        } else {
            appendTitledParagraphBlocks(blocks, displayName(module), text);
        }
    }
}

} // namespace detail::notion_blocks

// Packs paragraphs greedily: each joins the current chunk while both limits hold, otherwise it
// starts a new one. With a limit of 10 characters, paragraphs of 4, 3 and 5 give 4 + 2 + 3 = 9,
// then 9 + 2 + 5 = 16 is too long, so the chunks hold 9 and 5.
std::vector<std::string> NotionReportBlockBuilder::splitIntoChunks(std::string_view input) {
    using namespace detail::notion_blocks;
    // The repair comes first because the unit count and the cuts between code points rely on
    // well-formed UTF-8. Uniform line feeds let paragraphs be found whatever the input's line
    // endings. The result must stay in a local, as the paragraphs and clusters below are views
    // into it.
    const std::string text = trimmed(lineFeedsOnly(repairUTF8(input)));
    std::vector<std::string> chunks;
    if (text.empty()) {
        return chunks;
    }
    std::string current;
    TextSize currentSize;
    for (const auto paragraph : paragraphsOf(text)) {
        const auto clusters = graphemeClusters(paragraph);
        const TextSize size{clusters.size(), utf16Length(paragraph)};
        // Two line feeds join paragraphs: two characters, two units (a line
        // feed never joins the character after it).
        const TextSize candidate = current.empty() ? size
                                                   : TextSize{currentSize.characters + 2 + size.characters,
                                                              currentSize.utf16Units + 2 + size.utf16Units};
        if (fitsInChunk(candidate)) {
            if (!current.empty()) {
                current += "\n\n";
            }
            current += paragraph;
            currentSize = candidate;
            continue;
        }
        // The pending chunk is closed before this paragraph is placed, which keeps the chunks in
        // reading order.
        if (!current.empty()) {
            chunks.push_back(std::move(current));
            current.clear();
            currentSize = {};
        }
        if (fitsInChunk(size)) {
            current = std::string(paragraph);
            currentSize = size;
        } else {
            // The parts go straight into the result and the last one is not reopened, so the next
            // paragraph starts a fresh chunk even if there was room left.
            appendParts(clusters, chunks);
        }
    }
    if (!current.empty()) {
        chunks.push_back(std::move(current));
    }
    // Cutting a long run of spaces can leave a chunk of nothing but whitespace; dropping it keeps
    // blank text items and paragraphs off the page.
    std::erase_if(chunks, [](const std::string& chunk) { return isBlank(chunk); });
    return chunks;
}

std::vector<NotionPresentationEntry> NotionReportBlockBuilder::resolveEntries(const DailyReport& report) {
    using namespace detail::notion_blocks;
    std::vector<NotionPresentationEntry> entries;
    if (!report.entries.empty()) {
        // The stored entries say everything. Their Markdown is not read
        // again: its sections carry outside text (an abstract may hold a
        // line "## 论文：…"), so pairing its papers with the entries by
        // position could put one paper's text under another.
        for (std::size_t i = 0; i < report.entries.size(); ++i) {
            entries.push_back(fromStoredEntry(report.entries[i], i));
        }
        return entries;
    }
    const auto papers = LegacyReportMarkdownParser::parse(report.markdown);
    // Papers read from the Markdown have no module list of their own, so the report's setting,
    // normalized once, serves for all of them.
    const auto modules = ReportStructure::normalize(report.reportStructure.enabledModules);
    for (std::size_t i = 0; i < papers.size(); ++i) {
        entries.push_back(fromLegacyPaper(papers[i], i, modules));
    }
    return entries;
}

std::vector<Json> NotionReportBlockBuilder::makeBlocks(const DailyReport& report,
                                                       const std::optional<std::string>& logoFileUploadID) {
    using namespace detail::notion_blocks;
    const auto entries = resolveEntries(report);
    std::vector<Json> blocks;
    if (logoFileUploadID && !isBlank(*logoFileUploadID)) {
        blocks.push_back(imageBlock(*logoFileUploadID, logoCaption));
    }
    blocks.push_back(block("heading_1", InlineMarkupFormatter::plainText(report.title)));
    appendParagraphBlocks(blocks, pageIntroduction);
    // With stored entries both sizes are equal. Without them the first is 0 and the papers found
    // in the Markdown count, so 0 and 3 give 3.
    const std::size_t count = std::max(report.entries.size(), entries.size());
    appendParagraphBlocks(blocks, "日期：" + report.reportDate + "\n篇数：" + std::to_string(count) + " 篇");
    blocks.push_back(calloutBlock(pageCallout, starEmoji, introductionColor));
    blocks.push_back(dividerBlock());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The page head already ends with a divider, so one is added only between papers: three
        // papers get two here.
        if (i > 0) {
            blocks.push_back(dividerBlock());
        }
        appendEntryBlocks(blocks, entries[i], i + 1);
    }
    return blocks;
}

} // namespace vellicor
