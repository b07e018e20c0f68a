/*
 * Lays a report out over PDF pages: a cover header, then the entries one after another. PageState
 * carries the canvas, the page size, the page number and a cursor that grows downwards, and the
 * drawing steps read and move that cursor. Before an entry or section starts, its opening height
 * is measured, so a heading moves to a new page together with the start of its text. The measuring
 * methods repeat the gaps and minimums of the drawing methods, so a change in one must be made in
 * the other. Only flowing paragraphs are divided between pages.
 */
#include "Reports/ReportPDFRenderer.h"

#include "Platform/UnicodeText.h"
#include "Reports/CairoReportCanvas.h"
#include "Reports/InlineMarkupFormatter.h"
#include "Reports/ReportPDFTextStyles.h"
#include "Reports/ReportWording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace vellicor {
namespace detail::report_pdf {

// Must stay equal to columnX below: sectionOpeningHeight measures paragraphs in the column width,
// while renderFlowingText sets them in the width derived from this margin.
constexpr double sideMargin = 54;
// Kept free above the page's bottom by every space check, for the footer.
constexpr double footerAllowance = 52;
// No brand image read for the cover is larger than this.
constexpr std::uintmax_t maximumLogoBytes = 16 * 1024 * 1024;

double contentWidth(const PDFPageSize& size) {
    return size.width - 2 * sideMargin;
}

// Lays out no more of a long text than a page could show: as many lines as
// fit in `height` at one line per font size, each holding as many characters
// half the font size wide as fit in `width`. Narrower characters make the
// window grow (see fittingLines).
std::size_t layoutWindowCharacters(const ReportCanvas::TextStyle& style, double width, double height) {
    // The floor of one point keeps the divisions below from dividing by zero.
    const double size = std::max(style.fontSize, 1.0);
    const double lines = std::ceil(std::max(height, 0.0) / size) + 2;
    // For a 12 point font in 487 by 700 points: 59 + 2 lines of 82 + 2 characters make a window of
    // 5124 characters.
    const double perLine = std::ceil(std::max(width, 0.0) / (size * 0.5)) + 2;
    // The cap keeps the conversion to an integer defined for extreme sizes.
    return static_cast<std::size_t>(std::min(lines * perLine, 1e9));
}

// The length in bytes of the text's first `characters` code points.
std::size_t bytesOfCharacters(const std::string& text, std::size_t characters) {
    std::size_t length = 0;
    while (length < text.size() && characters > 0) {
        ++length;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Taking them along means that a
        // cut does not split one: the first character of "é1" has a length of 2.
        while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            ++length;
        }
        --characters;
    }
    return length;
}

// How many of the text's leading lines fit in `height`, with the end of the
// last of them. Only a window of a long text is laid out, so a paragraph of
// any length costs about a page of layout per page (pango breaks a long word
// in time that grows with its length, per line).
std::pair<std::size_t, std::size_t> fittingLines(ReportCanvas& canvas, const ReportCanvas::Text& text,
                                                 double width, double height, bool atLeastOne) {
    const std::string joined = text.joined();
    std::size_t window = layoutWindowCharacters(text.style, width, height);
    while (true) {
        // The window starts where the text starts, so line ends found in it are also valid
        // positions in the whole text.
        const std::size_t windowBytes = bytesOfCharacters(joined, window);
        const bool whole = windowBytes >= joined.size();
        const auto lines = canvas.lines(whole ? text : text.prefix(windowBytes), width);
        std::size_t count = 0;
        // The small tolerance accepts a line that misses the height by a rounding error only.
        while (count < lines.size() && lines[count].bottom <= height + 1e-6) {
            ++count;
        }
        // Lets the caller force progress on a fresh page, even when the first line is taller than
        // the room.
        if (count == 0 && atLeastOne && !lines.empty()) {
            count = 1;
        }
        // The last two lines of a window may break differently in the whole
        // text (a word cut by the window); they are never trusted.
        if (whole || count + 2 <= lines.size()) {
            // A count of zero tells the caller that nothing fits here and a new page is needed.
            return {count, count == 0 ? 0 : lines[count - 1].end};
        }
        // Doubling ends at the latest when the window covers the whole text.
        window *= 2;
    }
}

// The text without line feeds at its end: a part of flowing text that ends
// where a line feed broke the line would otherwise measure an empty line more.
ReportCanvas::Text withoutTrailingLineFeeds(const ReportCanvas::Text& text) {
    // "abc" with a line feed at its end is drawn as "abc". The caller still moves on by the full
    // part, so the dropped line feed does not return on the next page.
    std::string joined = text.joined();
    std::size_t length = joined.size();
    while (length > 0 && joined[length - 1] == '\n') {
        --length;
    }
    return length == joined.size() ? text : text.prefix(length);
}

} // namespace detail::report_pdf

ReportPDFRenderer::ReportPDFRenderer()
    : ReportPDFRenderer(Theme{}, Layout{}, BrandAssetBundle()) {}

// The styles are made from m_theme, not from the parameter, so the class must declare m_theme
// before m_styles. Copies of a renderer share the one constant style set.
ReportPDFRenderer::ReportPDFRenderer(Theme theme, Layout layout, BrandAssetBundle brandAssets)
    : m_theme(theme)
    , m_layout(layout)
    , m_brandAssets(std::move(brandAssets))
    , m_styles(std::make_shared<const ReportPDFTextStyles>(ReportPDFTextStyles::make(m_theme))) {}

// The canvas must be finished after the last drawing call; that step hands over the PDF bytes.
std::string ReportPDFRenderer::render(const ReportPDFDocument& document, const PDFPageSize& pageSize) const {
    CairoReportCanvas canvas;
    render(document, pageSize, canvas);
    return canvas.finish();
}

void ReportPDFRenderer::render(const ReportPDFDocument& document, const PDFPageSize& pageSize,
                               ReportCanvas& canvas) const {
    // The first page is set up by hand because beginPage would raise the number to 2. The cursor's
    // zero is replaced by the top margin before anything is placed by it.
    PageState state{&canvas, pageSize, 1, 0};
    canvas.beginPage(pageSize);
    canvas.fillRect({0, 0, pageSize.width, pageSize.height}, m_theme.paper);
    drawFooter(state);
    state.cursorY = m_layout.topMargin;

    drawCoverHeader(document, state);

    for (std::size_t i = 0; i < document.entries.size(); ++i) {
        const auto& entry = document.entries[i];
        const int number = static_cast<int>(i + 1);
        // A paper's heading never stays alone at a page's foot: it moves on
        // with the start of its first block when they do not fit together.
        const double opening = entryOpeningHeight(entry, number, entry.entryModules, state);
        if (i == 0) {
            // The first paper needs 280 free points below the cover header, or else starts on the
            // second page; later papers are content with 132.
            if (freeSpace(state) < 280 || opening > freeSpace(state)) {
                beginPage(state);
            }
        } else if (freeSpace(state) < 132 || 36 + opening > freeSpace(state)) {
            beginPage(state);
        } else {
            // The gap between papers is added only when both share a page. The test above includes
            // it, so the opening still fits afterwards.
            state.cursorY += 36;
        }
        drawEntry(entry, number, entry.entryModules, state);
    }
}

double ReportPDFRenderer::freeSpace(const PageState& state) {
    // On a page 842 points high with the cursor at 700, 842 - 52 - 700 = 90 points are free. The
    // result turns negative once the cursor has passed the footer allowance.
    return state.pageSize.height - detail::report_pdf::footerAllowance - state.cursorY;
}

void ReportPDFRenderer::beginPage(PageState& state) const {
    // Raised first because drawFooter prints it.
    state.pageNumber += 1;
    state.canvas->beginPage(state.pageSize);
    // The paper colour covers the full page, so it has to be painted before the footer and the
    // content.
    state.canvas->fillRect({0, 0, state.pageSize.width, state.pageSize.height}, m_theme.paper);
    drawFooter(state);
    state.cursorY = m_layout.topMargin;
}

// Takes the text by value and consumes it from the front: each round draws the leading lines that
// fit, cuts them off and continues with the rest on a new page. The cursor ends directly below the
// last line, and spacing is left to the caller.
void ReportPDFRenderer::renderFlowingText(ReportCanvas::Text text, double minimumChunkHeight,
                                          PageState& state) const {
    using namespace detail::report_pdf;
    const double width = contentWidth(state.pageSize);
    bool freshPage = false;
    while (!text.empty()) {
        // Avoids starting a paragraph in a strip too low for a few lines.
        if (minimumChunkHeight > freeSpace(state)) {
            beginPage(state);
            freshPage = true;
        }
        // A cursor at the top margin counts as a fresh page too, so a page begun by the caller is
        // not left empty.
        freshPage = freshPage || state.cursorY <= m_layout.topMargin;
        // On a page lower than the minimum chunk, the frame keeps the minimum height and may reach
        // into the footer's space.
        const double frameHeight = std::max(freeSpace(state), minimumChunkHeight);
        // A page too small for even one line still takes one, so the text
        // always moves on and no input opens pages without end.
        const auto [count, end] = fittingLines(*state.canvas, text, width, frameHeight, freshPage);
        // Possible only when the page was not fresh. The next round is, so it takes at least one
        // line and the loop ends.
        if (count == 0) {
            beginPage(state);
            freshPage = true;
            continue;
        }
        const auto chunk = withoutTrailingLineFeeds(text.prefix(end));
        const double height = ReportPDFTextStyles::blockHeight(*state.canvas, chunk, width);
        state.canvas->drawText(chunk, {sideMargin, state.cursorY, width, height});
        state.cursorY += height;
        text = text.suffix(end);
        // Text left over means that the next line did not fit, so the page is changed without
        // another check.
        if (!text.empty()) {
            beginPage(state);
            freshPage = true;
        }
    }
}

void ReportPDFRenderer::drawFooter(PageState& state) const {
    using namespace detail::report_pdf;
    const auto& styles = *m_styles;
    const auto& size = state.pageSize;
    ReportCanvas& canvas = *state.canvas;
    // Rule and number hang from the bottom margin and do not touch the cursor, so a footer can be
    // drawn before the page's content.
    const double ruleY = size.height - m_layout.bottomMargin + 6;
    canvas.strokeLine(sideMargin, ruleY, size.width - sideMargin, ruleY, 0.75, m_theme.rule);

    const auto number = ReportPDFTextStyles::text(std::to_string(state.pageNumber), styles.pageNumber);
    const double height = ReportPDFTextStyles::blockHeight(canvas, number, 36);
    canvas.drawText(number, {size.width - m_layout.rightMargin - 36, size.height - m_layout.bottomMargin + 12,
                             36, height});
}

// Puts the logo on the left and a column of title, tagline, metadata and brand line beside it,
// then a rule below both. It leaves the cursor 14 points under that rule, where the first paper is
// checked for room.
void ReportPDFRenderer::drawCoverHeader(const ReportPDFDocument& document, PageState& state) const {
    using namespace detail::report_pdf;
    const auto& styles = *m_styles;
    ReportCanvas& canvas = *state.canvas;
    const double pageWidth = state.pageSize.width;
    const double top = state.cursorY;

    // A content width of 487 gives a logo 204.54 points wide; the cap of 220 takes effect from a
    // content width of about 524.
    const double logoWidth = std::min(contentWidth(state.pageSize) * 0.42, 220.0);
    const auto [drawnWidth, logoHeight] = drawLogo(logoWidth, sideMargin, top + 2, canvas);
    (void)drawnWidth;

    // The column is placed from the logo's full width, whatever was drawn.
    const double x = sideMargin + logoWidth + 24;
    // On a page 595 points wide the column starts at 282.54 and is 258.46 wide. On narrow pages
    // the floor of 180 wins, even if the column then passes the right margin.
    const double width = std::max(pageWidth - sideMargin - x, 180.0);

    // Draws a block at y and returns its bottom edge, from which the next block is placed; a title
    // of several lines thus pushes the others down.
    auto block = [&](const ReportCanvas::Text& text, double y) {
        const double height = ReportPDFTextStyles::blockHeight(canvas, text, width);
        canvas.drawText(text, {x, y, width, height});
        return y + height;
    };
    const double titleBottom = block(markedUpText(document.title, styles.coverTitle), top);
    const double taglineBottom =
        block(ReportPDFTextStyles::trimmedText(reportTagline, styles.tagline), titleBottom + 10);

    std::vector<std::string> parts;
    // An absent and a blank workflow name are both skipped, so the metadata line then starts with
    // the paper count.
    if (document.workflowName && !isBlank(*document.workflowName)) {
        parts.push_back("工作流： " + *document.workflowName);
    }
    parts.push_back("篇数： " + std::to_string(document.entries.size()) + " 篇");
    std::string metadata;
    for (const auto& part : parts) {
        metadata += (metadata.empty() ? "" : "        ") + part;
    }
    const double metadataBottom =
        block(ReportPDFTextStyles::trimmedText(metadata, styles.metadataLine), taglineBottom + 10);
    const double brandBottom =
        block(ReportPDFTextStyles::trimmedText(poweredByLine, styles.brandLine), metadataBottom + 5);

    // The logo starts 2 points below the top, and whichever of logo and text column reaches lower
    // sets the rule.
    const double ruleY = std::max(top + 2 + logoHeight, brandBottom) + 14;
    canvas.strokeLine(sideMargin, ruleY, pageWidth - sideMargin, ruleY, 1.2, m_theme.ruleStrong);
    state.cursorY = ruleY + 14;
}

// Draws the brand image scaled to maxWidth, or the text mark when there is no file, it is too
// large, or it cannot be read or decoded. The returned height counts from y, so the caller can
// place what follows below it.
std::pair<double, double> ReportPDFRenderer::drawLogo(double maxWidth, double x, double y,
                                                      ReportCanvas& canvas) const {
    using namespace detail::report_pdf;
    std::optional<ReportImage> image;
    if (const auto path = m_brandAssets.resourcePath("logo-reference", "png")) {
        std::error_code error;
        const auto size = std::filesystem::file_size(*path, error);
        // The error code keeps a vanished or unreadable file from throwing, and the size is tested
        // before anything is read into memory.
        if (!error && size <= maximumLogoBytes) {
            std::ifstream file(*path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // A file that could not be opened is neither good nor at its end, so the image stays
            // unset and the text mark is used.
            if (file.good() || file.eof()) {
                image = ReportImage::decodePNG(bytes);
            }
        }
    }
    if (image) {
        // Keeps the proportions: an image of 400 by 100 pixels drawn 200 points wide becomes 50
        // high.
        const double height = maxWidth * image->height / std::max(image->width, 1);
        canvas.drawImage(*image, {x, y, maxWidth, height});
        return {maxWidth, height};
    }
    const auto& styles = *m_styles;
    const auto text = ReportPDFTextStyles::trimmedText(logoFallbackText, styles.logoFallback);
    const double height = ReportPDFTextStyles::blockHeight(canvas, text, maxWidth);
    canvas.drawText(text, {x, y + 20, maxWidth, height});
    // Includes the 20 points by which the text mark was moved down.
    return {maxWidth, height + 20};
}

namespace detail::report_pdf_entry {

constexpr double columnX = 54;
// Applied on both sides of the panel text. drawHookPanel and hookPanelHeight both wrap at the
// width it leaves, so their heights agree.
constexpr double hookInset = 18;

double columnWidth(const ReportPDFRenderer::PageState& state) {
    return state.pageSize.width - 2 * columnX;
}

// Begins a page when `needed` points are not free below the cursor.
void makeRoom(const ReportPDFRenderer& renderer, ReportPDFRenderer::PageState& state, double needed) {
    // No second test follows on the new page, so an oversized block cannot open page after page.
    if (needed > ReportPDFRenderer::freeSpace(state)) {
        renderer.beginPage(state);
    }
}

// A text block across the column at the cursor, after making room for at
// least `minimumRoom`; returns its height.
double drawColumnBlock(const ReportPDFRenderer& renderer, ReportPDFRenderer::PageState& state,
                       const ReportCanvas::Text& text, double minimumRoom) {
    const double width = columnWidth(state);
    const double height = ReportPDFTextStyles::blockHeight(*state.canvas, text, width);
    // The minimum can ask for more room than the block is high. It affects only the page decision;
    // the returned height is the real one.
    makeRoom(renderer, state, std::max(height, minimumRoom));
    state.canvas->drawText(text, {columnX, state.cursorY, width, height});
    return height;
}

void drawColumnRule(const ReportPDFRenderer& renderer, ReportPDFRenderer::PageState& state, double y) {
    state.canvas->strokeLine(columnX, y, state.pageSize.width - columnX, y, 0.8, renderer.theme().rule);
}

} // namespace detail::report_pdf_entry

// Turns a title's inline markup into styled spans: each run keeps its italic, bold and its lowered
// or raised position. The cover, the entry title and its measurement all use this, so measured and
// drawn titles wrap alike.
ReportCanvas::Text ReportPDFRenderer::markedUpText(std::string_view title,
                                                   const ReportCanvas::TextStyle& style) {
    ReportCanvas::Text text{{}, style};
    for (const auto& run : InlineMarkupFormatter::runs(ReportPDFTextStyles::cappedForBlock(title))) {
        auto span = ReportPDFTextStyles::text(run.text, style);
        // Runs that come back without a span are skipped, because front() on an empty list is
        // undefined.
        if (!span.spans.empty()) {
            const auto shift =
                run.shift == InlineMarkupFormatter::Shift::subscript     ? ReportCanvas::Shift::subscript
                : run.shift == InlineMarkupFormatter::Shift::superscript ? ReportCanvas::Shift::superscript
                                                                         : ReportCanvas::Shift::none;
            text.spans.push_back({std::move(span.spans.front().text), run.isItalic, run.isBold, shift});
        }
    }
    return text;
}

std::string ReportPDFRenderer::kickerText(int index) {
    char buffer[32];
    // Two digits at least: 3 becomes "PAPER 03", while 100 keeps its three digits.
    std::snprintf(buffer, sizeof buffer, "PAPER %02d", index);
    return buffer;
}

// Draws a whole paper from the cursor on and leaves the cursor below it. entryOpeningHeight
// repeats the gaps and minimum heights used here up to the first block, so both must change
// together.
void ReportPDFRenderer::drawEntry(const ReportPDFDocument::Entry& entry, int index,
                                  const std::vector<ReportModule>& activeModules, PageState& state) const {
    using namespace detail::report_pdf_entry;
    const auto& styles = *m_styles;

    const auto kicker = ReportPDFTextStyles::trimmedText(kickerText(index), styles.kicker);
    // The call may begin a page and reset cursorY. Since the right operand is evaluated before the
    // left one, the advance is added to the new value.
    state.cursorY += drawColumnBlock(*this, state, kicker, 18) + 6;

    const auto title = markedUpText(entry.citation.title, styles.entryTitle);
    state.cursorY += drawColumnBlock(*this, state, title, 44) + 8;

    const auto source =
        ReportPDFTextStyles::trimmedText(analysisSourceLine(entry.analysisSource), styles.sourceLine);
    state.cursorY += drawColumnBlock(*this, state, source, 18) + 10;

    for (const auto module : activeModules) {
        const std::string& text = ReportPDFDocument::moduleText(entry, module);
        if (module == ReportModule::shortHook) {
            // Only the hook disappears when blank; other active modules keep their heading even
            // without text.
            if (!isBlank(text)) {
                drawHookPanel(displayName(module), text, state);
            }
            continue;
        }
        drawSection(displayName(module), text, sectionStyle(module), state);
    }

    const std::string url = trimmed(entry.citation.url);
    // Without an address the paper ends here, with neither rule nor line.
    if (url.empty()) {
        return;
    }
    // Checked before the rule is drawn: after the step of 10 points at least 32 remain, so an
    // address up to that height stays on the page of its rule.
    if (freeSpace(state) < 42) {
        beginPage(state);
    }
    drawColumnRule(*this, state, state.cursorY + 2);
    state.cursorY += 10;
    // The address is printed as text only; the PDF carries no link.
    const auto link = ReportPDFTextStyles::trimmedText("查看原文链接：" + url, styles.linkLine);
    state.cursorY += drawColumnBlock(*this, state, link, 20);
}

// Draws the hook as a rounded box with an accent bar at its left edge. The texts are measured
// first, because the box must be painted before them and needs its final height.
void ReportPDFRenderer::drawHookPanel(std::string_view title, std::string_view text, PageState& state) const {
    using namespace detail::report_pdf_entry;
    const auto& styles = *m_styles;
    ReportCanvas& canvas = *state.canvas;
    const double width = columnWidth(state);
    const double innerWidth = width - 2 * hookInset;

    const auto heading = ReportPDFTextStyles::trimmedText(title, styles.hookHeading);
    const auto body = ReportPDFTextStyles::trimmedText(text, styles.hookText);
    const double headingHeight = ReportPDFTextStyles::blockHeight(canvas, heading, innerWidth);
    const double bodyHeight = ReportPDFTextStyles::blockHeight(canvas, body, innerWidth);
    // Padding 14, gap 8 and padding 14 around the two texts, as in hookPanelHeight. Heights of 12
    // and 14 add up to 62 and are lifted to 64.
    const double panelHeight = std::max(14 + headingHeight + 8 + bodyHeight + 14, 64.0);

    // Never divided: a panel taller than a page is still drawn whole from
    // the top of a new one.
    if (panelHeight + 16 > freeSpace(state)) {
        beginPage(state);
    }
    // Read after the possible page change, so that all parts of the panel share the right origin.
    const double top = state.cursorY;
    canvas.fillRoundedRect({columnX, top, width, panelHeight}, 16, m_theme.panelFill);
    canvas.fillRoundedRect({columnX, top, 4, panelHeight}, 2, m_theme.accent);
    canvas.drawText(heading, {columnX + hookInset, top + 14, innerWidth, headingHeight});
    canvas.drawText(body, {columnX + hookInset, top + 14 + headingHeight + 8, innerWidth, bodyHeight});
    state.cursorY += panelHeight + 14;
}

void ReportPDFRenderer::drawSection(std::string_view title, std::string_view body, const SectionStyle& style,
                                    PageState& state) const {
    using namespace detail::report_pdf_entry;
    const auto& styles = *m_styles;
    // The heading never stays behind alone: it starts a page with the first
    // lines of its text when they do not fit together here.
    if (sectionOpeningHeight(title, body, style, state) > freeSpace(state) &&
        state.cursorY > m_layout.topMargin) {
        // Not done when the cursor is already at the top margin: a new page would offer no more
        // room and leave this one empty.
        beginPage(state);
    }
    drawColumnRule(*this, state, state.cursorY + 2);
    // sectionOpeningHeight counts this step of 9 and the gap of 8 below the heading.
    state.cursorY += 9;

    const auto heading = ReportPDFTextStyles::trimmedText(title, styles.sectionHeading);
    state.cursorY += drawColumnBlock(*this, state, heading, 18) + 8;

    const auto paragraphs = normalizedParagraphs(body);
    // A section without text keeps its heading and closes with a short gap in place of the usual
    // 14.
    if (paragraphs.empty()) {
        state.cursorY += 8;
        return;
    }
    const double minimumChunkHeight = minimumParagraphChunk(style);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        renderFlowingText(ReportPDFTextStyles::text(paragraphs[i], style.body), minimumChunkHeight, state);
        // Spacing stands between paragraphs only; the last one is followed by the section's
        // closing gap.
        if (i + 1 < paragraphs.size()) {
            state.cursorY += style.paragraphSpacing;
        }
    }
    state.cursorY += 14;
}

// Used for measuring and for drawing, so both ask for the same room. The floor of 44 holds up to a
// font size of 13.75; 16 points give 51.2.
double ReportPDFRenderer::minimumParagraphChunk(const SectionStyle& style) {
    return std::max(44.0, style.body.fontSize * 3.2);
}

// The room a section needs to start well: rule, heading and the first two lines of its text, or
// the minimum chunk if that is higher. It draws nothing and leaves the cursor alone.
double ReportPDFRenderer::sectionOpeningHeight(std::string_view title, std::string_view body,
                                               const SectionStyle& style, PageState& state) const {
    using namespace detail::report_pdf_entry;
    const double width = columnWidth(state);
    const auto heading = ReportPDFTextStyles::trimmedText(title, m_styles->sectionHeading);
    const double headingHeight = ReportPDFTextStyles::blockHeight(*state.canvas, heading, width);
    const auto paragraphs = normalizedParagraphs(body);
    // For an empty body, the same closing gap that drawSection adds.
    double bodyStart = 8;
    if (!paragraphs.empty()) {
        const auto first = ReportPDFTextStyles::text(paragraphs.front(), style.body);
        bodyStart =
            std::max(minimumParagraphChunk(style), leadingLinesHeight(*state.canvas, first, width, 2));
    }
    // The largest of a general floor, the room the heading itself asks for, and heading plus text
    // start. A heading of 18 with a chunk of 44 needs 9 + 18 + 8 + 44 = 79.
    return std::max({74.0, 9 + std::max(headingHeight, 18.0), 9 + headingHeight + 8 + bodyStart});
}

// Measures what must stay together at a paper's start: kicker, title, source line and the opening
// of the first block that will be drawn. render compares it with the free space before calling
// drawEntry; nothing is drawn here.
double ReportPDFRenderer::entryOpeningHeight(const ReportPDFDocument::Entry& entry, int index,
                                             const std::vector<ReportModule>& activeModules,
                                             PageState& state) const {
    using namespace detail::report_pdf_entry;
    const auto& styles = *m_styles;
    ReportCanvas& canvas = *state.canvas;
    const double width = columnWidth(state);
    const auto room = [&](const ReportCanvas::Text& text, double minimum) {
        return std::max(ReportPDFTextStyles::blockHeight(canvas, text, width), minimum);
    };
    const auto kicker = ReportPDFTextStyles::trimmedText(kickerText(index), styles.kicker);
    const double kickerHeight = ReportPDFTextStyles::blockHeight(canvas, kicker, width);
    const double titleHeight = ReportPDFTextStyles::blockHeight(
        canvas, markedUpText(entry.citation.title, styles.entryTitle), width);
    const auto source =
        ReportPDFTextStyles::trimmedText(analysisSourceLine(entry.analysisSource), styles.sourceLine);
    const double sourceHeight = ReportPDFTextStyles::blockHeight(canvas, source, width);
    // What each element needs free where it starts, as drawEntry makes room.
    const double heading =
        std::max({std::max(kickerHeight, 18.0), kickerHeight + 6 + std::max(titleHeight, 44.0),
                  kickerHeight + 6 + titleHeight + 8 + std::max(sourceHeight, 18.0)});
    // The cursor's real way past the heading, without the minimums. Heights of 12, 30 and 14 need
    // 74 points of room but advance 12 + 6 + 30 + 8 + 14 + 10 = 80; a first block of 79 then asks
    // for 159 in all.
    const double headingAdvance = kickerHeight + 6 + titleHeight + 8 + sourceHeight + 10;
    double firstBlock = 0;
    bool found = false;
    for (const auto module : activeModules) {
        const std::string& text = ReportPDFDocument::moduleText(entry, module);
        if (module == ReportModule::shortHook) {
            // A blank hook is not drawn, so the following module is the one that meets the
            // heading.
            if (isBlank(text)) {
                continue;
            }
            // The extra 16 is the same reserve drawHookPanel demands; with less, the panel would
            // move on and leave the heading behind.
            firstBlock = hookPanelHeight(displayName(module), text, state) + 16;
        } else {
            firstBlock = sectionOpeningHeight(displayName(module), text, sectionStyle(module), state);
        }
        found = true;
        // Only the first drawn block matters; later ones find their own page breaks.
        break;
    }
    // With no block at all the address line follows the heading directly, so it takes the block's
    // place.
    if (!found && !isBlank(entry.citation.url)) {
        const auto link =
            ReportPDFTextStyles::trimmedText("查看原文链接：" + trimmed(entry.citation.url), styles.linkLine);
        firstBlock = std::max(42.0, 10 + room(link, 20));
    }
    // A first block too tall for any page cannot join the heading anyway.
    const double pageRoom = state.pageSize.height - 52 - m_layout.topMargin;
    const double together = std::max(heading, headingAdvance + firstBlock);
    // With 742 points of page room, a sum of 800 falls back to the heading's own need. Otherwise
    // such a paper would demand a new page that could not hold both anyway.
    return together <= pageRoom ? together : heading;
}

// Gives the bottom edge of the text's first `count` lines, or of its last line when it has fewer.
// Empty text gives zero.
double ReportPDFRenderer::leadingLinesHeight(ReportCanvas& canvas, const ReportCanvas::Text& text,
                                             double width, std::size_t count) {
    const std::string joined = text.joined();
    // Lay out only about a few lines' worth of a long paragraph; the last
    // two lines of a cut-off window may break differently, so the window
    // grows until they are not the ones asked for.
    const double size = std::max(text.style.fontSize, 1.0);
    // Two lines of a 12 point font at a width of 487 start with 5 * (82 + 2) = 420 characters.
    std::size_t window = static_cast<std::size_t>((count + 3) * (std::ceil(width / (size * 0.5)) + 2));
    while (true) {
        std::size_t bytes = 0;
        for (std::size_t characters = 0; bytes < joined.size() && characters < window; ++characters) {
            // Counts whole UTF-8 characters: a lead byte takes its continuation bytes along, so
            // the prefix does not end inside one.
            ++bytes;
            while (bytes < joined.size() && (static_cast<unsigned char>(joined[bytes]) & 0xC0) == 0x80) {
                ++bytes;
            }
        }
        const bool whole = bytes >= joined.size();
        const auto lines = canvas.lines(whole ? text : text.prefix(bytes), width);
        if (lines.empty()) {
            return 0;
        }
        if (whole || lines.size() >= count + 2) {
            // Rounds up to whole points; the tiny subtraction keeps 36.0000001 at 36 instead of
            // 37. A text of one line uses index 0 even when two were asked for.
            return std::ceil(lines[std::min(count, lines.size()) - 1].bottom - 1e-6);
        }
        window *= 2;
    }
}

// The panel's height alone, without the gap after it. It must use the same styles, inner width and
// paddings as drawHookPanel, or the page decision made for the heading would not match the
// drawing.
double ReportPDFRenderer::hookPanelHeight(std::string_view title, std::string_view text,
                                          PageState& state) const {
    using namespace detail::report_pdf_entry;
    const auto& styles = *m_styles;
    const double innerWidth = columnWidth(state) - 2 * hookInset;
    const auto heading = ReportPDFTextStyles::trimmedText(title, styles.hookHeading);
    const auto body = ReportPDFTextStyles::trimmedText(text, styles.hookText);
    return std::max(14 + ReportPDFTextStyles::blockHeight(*state.canvas, heading, innerWidth) + 8 +
                        ReportPDFTextStyles::blockHeight(*state.canvas, body, innerWidth) + 14,
                    64.0);
}

// Both drawSection and sectionOpeningHeight split the body here, so the paragraph that is measured
// is the one drawn first. Blank text gives an empty list.
std::vector<std::string> ReportPDFRenderer::normalizedParagraphs(std::string_view text) {
    const std::string whole = trimmed(lineFeedsOnly(text));
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    while (start <= whole.size() && !whole.empty()) {
        const auto end = whole.find("\n\n", start);
        const auto part =
            trimmed(std::string_view(whole).substr(start, end == std::string::npos ? end : end - start));
        if (!part.empty()) {
            paragraphs.push_back(part);
        }
        if (end == std::string::npos) {
            break;
        }
        // Continues behind the two line feeds. With three in a row the third opens the next piece
        // and is trimmed away, so it adds no paragraph.
        start = end + 2;
    }
    return paragraphs;
}

// Measuring and drawing both ask here for font and spacing, which keeps a section's estimated
// start equal to the drawn one.
ReportPDFRenderer::SectionStyle ReportPDFRenderer::sectionStyle(ReportModule module) const {
    if (module == ReportModule::apaCitation) {
        return {m_styles->citationBody, 8};
    }
    return {m_styles->readingBody, 12};
}

} // namespace vellicor
