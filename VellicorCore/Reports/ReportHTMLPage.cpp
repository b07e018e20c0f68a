/*
 * Renders a report as one HTML document with its styles and logo embedded: a masthead with title
 * and summary, then a card per entry in the order given. Section text runs through a chain in
 * which it is repaired, split into paragraphs, cut into chunks when long, escaped with its Latin
 * stretches marked, and last given its line-break tags. Text from an entry has to be escaped
 * before the page's own tags are put around it, and only once. The logo markup is the one thing
 * computed late; the first page built fills it in and later ones reuse it.
 */
#include "Reports/ReportHTMLPage.h"

#include "Domain/BuiltReportEntry.h"
#include "Platform/Base64.h"
#include "Platform/UnicodeText.h"
#include "Reports/GraphemeClusters.h"
#include "Reports/HTMLEscape.h"
#include "Reports/InlineMarkupFormatter.h"
#include "Reports/LatinTextRuns.h"
#include "Reports/ReportWording.h"

#include <array>
#include <fstream>
#include <iterator>
#include <mutex>

namespace vellicor {

// Kept behind a shared_ptr because a once_flag can be neither copied nor moved, which would
// otherwise make the page immovable too. `html` is written under `once` and only read after that.
struct ReportHTMLPage::LockupCache {
    std::once_flag once;
    std::string html;
};

namespace detail::report_html {

// The class names here must match those written by the functions below; renaming one side alone
// silently drops the styling. The 178mm page width is A4's 210mm less the two 16mm side margins of
// the page rule. The grouped ".latin" rule wins over the plain one by being more specific, so
// sans-serif labels get a sans-serif Latin face. The text goes into the style element unescaped,
// so it must not contain a closing style tag.
constexpr std::string_view pageStylesheet = R"css(
:root {
  --paper: #ffffff;
  --surface: #ffffff;
  --surface-strong: #f7f7f4;
  --ink: #1f1e1a;
  --ink-soft: #5b584f;
  --accent: #8c6239;
  --accent-soft: #d9d2c8;
  --rule: rgba(49, 42, 30, 0.12);
  --shadow: rgba(23, 20, 16, 0.08);
}
@page { size: A4; margin: 16mm 16mm 18mm 16mm; }
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; padding: 0; width: 100%; background: var(--paper); color: var(--ink); }
body { font-family: "Songti SC", "Noto Serif CJK SC", "STSong", serif; line-height: 1.86; font-size: 11.4pt; min-height: 100%; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.page { width: min(100%, 178mm); margin: 0 auto; padding: 14mm 0 18mm; }
.masthead { display: grid; grid-template-columns: minmax(48mm, 68mm) 1fr; gap: 14px; align-items: start; padding: 0 0 8mm; border-bottom: 1.5px solid var(--accent-soft); margin-bottom: 11mm; }
.brand-lockup { width: 100%; max-width: 68mm; display: flex; align-items: flex-start; }
.brand-lockup img, .brand-lockup svg { display: block; width: 100%; height: auto; max-width: 100%; flex: none; }
.brand-lockup-image { object-fit: contain; object-position: left top; }
.brand-mark { width: 30mm; display: flex; align-items: center; justify-content: center; }
.brand-mark svg, .brand-fallback { width: 100%; height: auto; display: block; }
.brand-fallback { font-size: 16px; font-weight: 600; letter-spacing: 0.03em; text-align: center; line-height: 30mm; }
.report-title { font-size: 24pt; font-weight: 600; line-height: 1.24; letter-spacing: 0.02em; margin: 0; }
.report-subtitle { font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; margin: 8px 0 12px; color: var(--ink-soft); font-size: 10.8pt; line-height: 1.62; max-width: 26em; }
.summary-block { display: flex; flex-direction: column; align-items: flex-start; gap: 7px; padding-top: 6px; }
.summary-row { display: flex; flex-wrap: wrap; gap: 8px 18px; }
.chip { display: inline-flex; align-items: center; gap: 6px; padding: 0; font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; color: var(--ink); font-size: 9.6pt; }
.chip-label { color: var(--ink-soft); }
.powered-by { font-family: "Iowan Old Style", "Baskerville", "Times New Roman", "Songti SC", serif; font-size: 9.1pt; font-style: italic; letter-spacing: 0.08em; color: rgba(91, 88, 79, 0.88); }
.content-grid { display: block; }
.paper-card { background: none; border: none; border-radius: 0; padding: 0 0 8mm; box-shadow: none; break-inside: auto; page-break-inside: auto; }
.paper-card + .paper-card { margin-top: 14mm; }
.paper-kicker { display: flex; align-items: center; gap: 10px; margin-bottom: 4mm; }
.paper-index { font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; text-transform: uppercase; font-size: 8.8pt; letter-spacing: 0.18em; color: var(--accent); font-weight: 700; }
.paper-accent { display: block; width: 42px; height: 2px; border-radius: 999px; background: var(--accent); opacity: 0.45; }
h2 { font-size: 18.2pt; line-height: 1.34; margin: 0 0 2.5mm; color: var(--ink); }
.analysis-source { font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; font-size: 9.8pt; color: var(--ink-soft); margin: 0 0 3.5mm; }
.hook-panel { border-left: 2px solid var(--accent); border-radius: 0; background: none; padding: 0 0 0 12px; margin: 0 0 6mm; }
.hook-label, .section-label { display: inline-block; font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; font-size: 8.8pt; font-weight: 700; letter-spacing: 0.16em; text-transform: uppercase; color: var(--accent); }
.hook-text { margin-top: 2.5mm; font-size: 12.4pt; line-height: 1.78; color: var(--ink); }
.section-block { padding-top: 4mm; margin-top: 4mm; border-top: 1px solid rgba(49, 42, 30, 0.08); }
.section-block:first-of-type { margin-top: 0; }
.section-body { margin-top: 2.8mm; color: var(--ink); white-space: normal; text-align: left; }
.body-paragraph { margin: 0 0 0.9em; }
.body-paragraph:last-child { margin-bottom: 0; }
.section-body.emphasis { color: var(--ink-soft); font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; font-size: 10.1pt; line-height: 1.72; }
.source-link { margin-top: 4mm; padding-top: 4mm; border-top: 1px dashed rgba(49, 42, 30, 0.14); font-family: "PingFang SC", "SF Pro Text", "Helvetica Neue", system-ui, sans-serif; font-size: 9.6pt; }
.source-link a { color: var(--accent); text-decoration: none; }
.source-link a:hover { opacity: 0.82; }
a, p, .section-body { overflow-wrap: anywhere; }
.latin { font-family: "Noto Serif", "Iowan Old Style", "Times New Roman", serif; }
.report-subtitle .latin, .chip .latin, .paper-index .latin, .analysis-source .latin, .hook-label .latin, .section-label .latin, .section-body.emphasis .latin, .source-link .latin { font-family: "Noto Sans", "Helvetica Neue", Arial, sans-serif; }
@media print {
  html, body { background: var(--paper) !important; }
  .page { width: 100%; padding: 0; }
  .paper-kicker, h2, .hook-panel, .section-label, .source-link { break-after: avoid-page; page-break-after: avoid; }
}
@media (max-width: 760px) {
  .page { width: 100%; padding: 20px 16px 32px; }
  .masthead { grid-template-columns: 1fr; gap: 14px; padding-bottom: 18px; }
  .brand-lockup { max-width: min(100%, 280px); }
  .brand-mark { width: 26mm; }
  .report-title { font-size: 22pt; }
  .paper-card + .paper-card { margin-top: 42px; }
}
)css";

// Paragraphs of this many characters or more are cut into chunks.
constexpr std::size_t chunkingThreshold = 181;
// A sentence mark ends a chunk only once the chunk has this many characters.
constexpr std::size_t minimumSentenceChunk = 120;

// "。！？；!?;": the full-width marks and their ASCII forms end a chunk;
// the ASCII full stop does not (abbreviations, decimals, DOIs).
bool startsWithSentenceMark(std::string_view cluster) {
    // Compares only the start of the cluster, so a mark that carries a combining character still
    // counts. A cluster shorter than the mark is simply unequal, since substr stops at its end.
    constexpr std::array<std::string_view, 7> marks = {"。", "！", "？", "；", "!", "?", ";"};
    for (const auto mark : marks) {
        if (cluster.substr(0, mark.size()) == mark) {
            return true;
        }
    }
    return false;
}

// Matches the whole cluster, so a space that carries a combining mark is not white space here.
bool isWhiteSpaceCluster(std::string_view cluster) {
    return cluster == " " || cluster == "\n" || cluster == "\t" || cluster == "\u3000" || cluster == "\u00A0";
}

// Builds a new string in one pass: replacing in place would move the tail
// once per match, which a body of many line breaks turns quadratic.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
    // `from` must not be empty: an empty match would leave `start` where it is and the loop would
    // not end. The search resumes behind each match in the source text, so `to` may itself contain
    // `from` without being replaced again.
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (auto pos = text.find(from); pos != std::string_view::npos; pos = text.find(from, start)) {
        result.append(text.substr(start, pos - start));
        result.append(to);
        start = pos + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// The text HTML-escaped, its Latin stretches in <span class="latin"> so they
// are set in the Latin face of the element's family rather than the CJK
// face (whose curly quotes are full width).
std::string latinMarkedHTML(std::string_view text) {
    // Relies on the ranges being byte offsets in ascending order without overlap: `done` is the
    // end of the last one, and a range beginning before it would make the subtraction wrap around.
    // Each slice is escaped by itself, before the span tags are added, so the tags stay markup
    // while the text cannot become any.
    std::string html;
    std::size_t done = 0;
    for (const auto& range : LatinTextRuns::ranges(text)) {
        html += htmlEscaped(text.substr(done, range.begin - done));
        html += "<span class=\"latin\">";
        html += htmlEscaped(text.substr(range.begin, range.end - range.begin));
        html += "</span>";
        done = range.end;
    }
    html += htmlEscaped(text.substr(done));
    return html;
}

// Takes text that is already escaped; escaping afterwards would turn the break tags into visible
// characters.
std::string withLineBreakTags(const std::string& escaped) {
    return replacedAll(escaped, "\n", "<br>");
}

bool isWebAddress(std::string_view link) {
    const std::string head = asciiLowercased(link.substr(0, 8));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// An empty file gives an empty string, not nullopt, so callers have to check the content
// themselves. Binary mode keeps the bytes of an image from being altered by line-end translation.
std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Checks the eight-byte PNG signature and nothing after it, so a file cut short later on still
// passes. A file of fewer than eight bytes, the empty one included, fails.
bool looksLikePNG(std::string_view bytes) {
    return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

// The text is placed in the page as markup, and the page declares UTF-8, so other encodings are
// turned down. A missing, empty or ill-formed file gives nothing, which lets the caller move on to
// its next choice.
std::optional<std::string> readableSVG(const BrandAssetBundle& assets, std::string_view name) {
    const auto path = assets.resourcePath(name, "svg");
    if (!path) {
        return std::nullopt;
    }
    auto text = readWholeFile(*path);
    if (!text || text->empty() || !isValidUTF8(*text)) {
        return std::nullopt;
    }
    return text;
}

// Tries the PNG, then the full SVG logo, then the SVG mark, and ends with plain letters, so there
// is always something to put in the masthead. A file that is missing or rejected leads to the next
// choice, but an exception at any step skips the remaining images and goes straight to the
// letters. It must not escape: call_once would leave its flag unset and the page being built would
// fail with it.
std::string makeBrandLockup(const BrandAssetBundle& assets) {
    try {
        if (const auto png = assets.resourcePath("logo-reference", "png")) {
            // An empty or foreign file would show as a broken image.
            if (const auto bytes = readWholeFile(*png); bytes && looksLikePNG(*bytes)) {
                // A data address carries the image inside the page, so the logo still shows when
                // the HTML is stored or sent without any file beside it.
                return "<div class=\"brand-lockup\" aria-label=\"Tallowmere logo\"><img "
                       "src=\"data:image/png;base64," +
                       base64Encoded(*bytes) + "\" alt=\"Tallowmere\" class=\"brand-lockup-image\"></div>";
            }
        }
        if (const auto svg = readableSVG(assets, "logo-lockup")) {
            return "<div class=\"brand-lockup brand-lockup-svg\" aria-label=\"Tallowmere logo\">" + *svg +
                   "</div>";
        }
        if (const auto svg = readableSVG(assets, "logo-mark")) {
            return "<div class=\"brand-mark\" aria-label=\"Tallowmere brand mark\">" + *svg + "</div>";
        }
    } catch (const std::exception&) {
        // An unreadable image only costs the page its logo.
    }
    return "<div class=\"brand-fallback\">TL</div>";
}

// Returns an empty string for a blank hook, which cardHTML takes as "leave this module out".
// Unlike a section body, the hook is not split into paragraphs: each line feed, blank lines
// included, becomes a break.
std::string hookPanel(std::string_view title, std::string_view hook) {
    const std::string text = trimmed(hook);
    if (text.empty()) {
        return {};
    }
    return "<div class=\"hook-panel\"><div class=\"hook-label\">" + htmlEscaped(title) +
           "</div><div class=\"hook-text\">" + withLineBreakTags(latinMarkedHTML(text)) + "</div></div>";
}

// `number` is the entry's position counted from 1. The card's fixed parts come first (number,
// title, source, recommendation), then the modules in the entry's own order, and the link to the
// paper last.
std::string cardHTML(const BuiltReportEntry& entry, std::size_t number) {
    std::string title = InlineMarkupFormatter::html(entry.citation.title, latinMarkedHTML);
    if (title.empty()) {
        // Added without escaping, so this constant must stay free of characters that are special
        // in HTML.
        title = untitledPaperTitle;
    }
    std::string card = "<article class=\"paper-card\">\n";
    card += "<div class=\"paper-kicker\"><span class=\"paper-index\">Paper " + std::to_string(number) +
            "</span><span class=\"paper-accent\"></span></div>\n";
    card += "<h2>" + title + "</h2>\n";
    card += "<div class=\"analysis-source\">" + htmlEscaped(analysisReportKind(entry.analysisSource)) +
            " · " + htmlEscaped(analysisInputLabel(entry.analysisSource)) + "</div>\n";
    // A missing recommendation is passed as empty text; sectionBlock then still writes the label,
    // with nothing under it.
    card +=
        ReportHTMLPage::sectionBlock(recommendationTitle, entry.trackingRecommendation.value_or(""), false);
    for (const auto module : entry.entryModules) {
        std::string section;
        // The hook has its own panel instead of a section. The citation is the one module set with
        // emphasis, which the stylesheet shows smaller, softer and in a sans-serif face.
        if (module == ReportModule::shortHook) {
            section = hookPanel(displayName(module), entry.analysis.shortHook);
        } else {
            section = ReportHTMLPage::sectionBlock(displayName(module),
                                                   entry.analysis.text(module, entry.originalAbstract),
                                                   module == ReportModule::apaCitation);
        }
        // sectionBlock always returns markup, so in practice this leaves out just a blank hook; a
        // module with blank text keeps its label.
        if (!section.empty()) {
            card += "\n" + section;
        }
    }
    card += "\n";
    if (const auto link = ReportHTMLPage::sourceLink(entry.citation.url); !link.empty()) {
        card += link + "\n";
    }
    card += "</article>";
    return card;
}

// The workflow chip appears only for a name that is not blank, while the count is always shown, as
// 0 for a report without entries. The name is the only outside text here and is escaped by
// latinMarkedHTML.
std::string summaryBlock(const std::optional<std::string>& workflowName, std::size_t entryCount) {
    std::string row = "<div class=\"summary-row\">";
    if (const auto name = trimmedOrNil(workflowName)) {
        row += "<div class=\"chip\"><span class=\"chip-label\">工作流：</span><span>" +
               latinMarkedHTML(*name) + "</span></div>";
    }
    row += "<div class=\"chip\"><span class=\"chip-label\">篇数：</span><span>" + std::to_string(entryCount) +
           " 篇</span></div>";
    row += "</div>";
    return "<div class=\"summary-block\">" + row + "<div class=\"powered-by\">" + std::string(poweredByLine) +
           "</div></div>";
}

} // namespace detail::report_html

ReportHTMLPage::ReportHTMLPage()
    : ReportHTMLPage(BrandAssetBundle()) {}

// The cache is created empty and must exist from here on, because brandLockupHTML dereferences it
// without a check. Logo files are read at that method's first call.
ReportHTMLPage::ReportHTMLPage(BrandAssetBundle brandAssets)
    : m_brandAssets(std::move(brandAssets))
    , m_lockup(std::make_shared<LockupCache>()) {}

// Views a string literal, so the result stays valid for the whole run of the program.
std::string_view ReportHTMLPage::stylesheet() {
    return detail::report_html::pageStylesheet;
}

// Threads that arrive during the first call wait until the markup is complete, then all read the
// same string. The reference is good for as long as the cache lives, and image files changed after
// the first call are not noticed.
const std::string& ReportHTMLPage::brandLockupHTML() const {
    std::call_once(m_lockup->once,
                   [this] { m_lockup->html = detail::report_html::makeBrandLockup(m_brandAssets); });
    return m_lockup->html;
}

std::string ReportHTMLPage::buildHTML(std::string_view title, const std::optional<std::string>& workflowName,
                                      const std::vector<BuiltReportEntry>& entries) const {
    using namespace detail::report_html;
    // A report title narrowed to one paper carries the paper title's markup.
    const std::string plainTitle = htmlEscaped(InlineMarkupFormatter::plainText(title));
    // The heading keeps the title's inline markup, but a title element can show only text, so that
    // one gets the plain form. The plain form is escaped after the markup is removed; the other
    // way round, the formatter would no longer recognise it.
    std::string headingTitle = InlineMarkupFormatter::html(title, latinMarkedHTML);
    std::string page = "<!doctype html>\n<html lang=\"zh-Hans\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + plainTitle + "</title>\n";
    page += "<style>" + std::string(stylesheet()) + "</style>\n</head>\n<body>\n<div class=\"page\">\n";
    page += "<header class=\"masthead\">\n" + brandLockupHTML() + "\n<div class=\"masthead-copy\">\n";
    page += "<h1 class=\"report-title\">" + headingTitle + "</h1>\n";
    page += "<p class=\"report-subtitle\">" + std::string(reportTagline) + "</p>\n";
    // The count in the summary and the card numbers below both come from `entries`, so the last
    // card's number equals the count shown.
    page += summaryBlock(workflowName, entries.size()) + "\n</div>\n</header>\n";
    page += "<main class=\"content-grid\">\n";
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index > 0) {
            page += "\n";
        }
        page += cardHTML(entries[index], index + 1);
    }
    page += "\n</main>\n</div>\n</body>\n</html>\n";
    return page;
}

// Never returns an empty string: a blank body gives a labelled section without paragraphs. Callers
// that want blank sections left out have to test the body themselves.
std::string ReportHTMLPage::sectionBlock(std::string_view title, std::string_view body, bool emphasis) {
    return "<section class=\"section-block\"><div class=\"section-label\">" + htmlEscaped(title) +
           "</div><div class=\"" + (emphasis ? "section-body emphasis" : "section-body") + "\">" +
           formattedSectionHTML(body) + "</div></section>";
}

// Blank lines have already become paragraph borders at this point, so the line feeds still inside
// a paragraph are single ones and turn into breaks.
std::string ReportHTMLPage::formattedSectionHTML(std::string_view body) {
    std::string html;
    for (const auto& paragraph : normalizedParagraphs(body)) {
        html += "<p class=\"body-paragraph\">" +
                detail::report_html::withLineBreakTags(detail::report_html::latinMarkedHTML(paragraph)) +
                "</p>";
    }
    return html;
}

std::vector<std::string> ReportHTMLPage::normalizedParagraphs(std::string_view text) {
    using detail::report_html::replacedAll;
    // Order matters: "\r\n" has to go before a lone "\r", or "a\r\nb" would become "a\n\nb" and
    // split into two paragraphs. UTF-8 is repaired first so that the later steps work on
    // well-formed text.
    std::string unified = replacedAll(replacedAll(repairUTF8(text), "\r\n", "\n"), "\r", "\n");
    unified = trimmed(unified);
    std::vector<std::string> paragraphs;
    if (unified.empty()) {
        return paragraphs;
    }
    std::size_t start = 0;
    while (true) {
        // Splits at each pair of line feeds. For "a\n\n\nb" the parts are "a" and "\nb", and
        // chunkParagraph trims the second to "b". Four line feeds give an empty part between the
        // two, which the blank check below drops. `part` views `unified`, which must therefore
        // stay unchanged during the loop.
        const std::size_t end = unified.find("\n\n", start);
        const std::string_view part = std::string_view(unified).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        for (auto& chunk : chunkParagraph(part)) {
            if (!isBlank(chunk)) {
                paragraphs.push_back(std::move(chunk));
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return paragraphs;
}

// Lengths count grapheme clusters, not bytes, so a Chinese character weighs the same as a Latin
// letter. Up to 180 characters the paragraph is returned whole. At 200 characters with marks at
// 100 and 150, the first comes too early, the second ends a chunk of 150, and the remaining 50
// form the last chunk. Only white space at the cuts is lost.
std::vector<std::string> ReportHTMLPage::chunkParagraph(std::string_view paragraph) {
    using namespace detail::report_html;
    const std::string text = trimmed(paragraph);
    const auto clusters = graphemeClusters(text);
    if (clusters.size() < chunkingThreshold) {
        return {text};
    }
    std::vector<std::string> chunks;
    std::string current;
    std::size_t currentLength = 0;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const auto cluster = clusters[i];
        current += cluster;
        ++currentLength;
        // An ASCII mark followed by another ASCII character other than a
        // space is part of an address ("?utm_source=") or a word, not a
        // sentence's end.
        const bool insideWord = cluster.size() == 1 && i + 1 < clusters.size() &&
                                clusters[i + 1].size() == 1 && !isWhiteSpaceCluster(clusters[i + 1]);
        // Full-width marks take several bytes and so are never held back by `insideWord`. An ASCII
        // mark also ends a chunk before a Chinese character, whose cluster is longer than one
        // byte, or at the very end of the text.
        if (currentLength >= minimumSentenceChunk && startsWithSentenceMark(cluster) && !insideWord) {
            chunks.push_back(trimmed(current));
            current.clear();
            currentLength = 0;
        }
    }
    // What follows the last cut may be shorter than the minimum. It is empty when the text ends
    // with the mark that closed a chunk; if that was the only cut, the paragraph counts as uncut
    // below.
    if (auto rest = trimmed(current); !rest.empty()) {
        chunks.push_back(std::move(rest));
    }
    // No sentence mark to cut at, or a long stretch between two: the
    // paragraph or chunk stays whole. Cutting it every so many characters
    // would start a new paragraph, with its margin, in mid-sentence; the
    // page wraps lines itself, and a long unbroken run wraps by the
    // stylesheet's overflow-wrap.
    if (chunks.size() < 2) {
        return {text};
    }
    return chunks;
}

// Gives an empty string when there is no address, so the card has no link block. The address is
// trimmed before the scheme test, which looks at its first bytes only.
std::string ReportHTMLPage::sourceLink(std::string_view link) {
    const std::string address = trimmed(link);
    if (address.empty()) {
        return {};
    }
    // Only web addresses become links: a "javascript:", "file:" or "data:"
    // address from a stored row must never run or open anything when clicked.
    if (!detail::report_html::isWebAddress(address)) {
        // Anything else, such as a bare DOI like "10.1000/1", stays readable as plain text, so the
        // reader can still copy it.
        return "<div class=\"source-link\">查看原文链接：" + htmlEscaped(address) + "</div>";
    }
    // The address sits inside a double-quoted attribute, so it has to be escaped here just as in
    // visible text; a raw quote would end the attribute early.
    return "<div class=\"source-link\"><a href=\"" + htmlEscaped(address) + "\">查看原文链接</a></div>";
}

} // namespace vellicor
