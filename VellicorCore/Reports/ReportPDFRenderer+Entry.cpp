/*
 * Draws one paper of the report PDF down a moving cursor: heading lines, then the modules in the
 * order given, then the address. PageState is the shared state; an element checks the free space,
 * begins a page when it is short, draws at cursorY and then moves the cursor on by its height and
 * a gap. Headings and the hook panel are measured and drawn whole, while section paragraphs go to
 * renderFlowingText, which can divide them over pages.
 */
#include "Reports/ReportPDFRenderer.h"

#include "Platform/UnicodeText.h"
#include "Reports/InlineMarkupFormatter.h"
#include "Reports/ReportPDFTextStyles.h"
#include "Reports/ReportWording.h"

#include <algorithm>
#include <cstdio>

namespace vellicor {
namespace detail::report_pdf_entry {

// Equal to sideMargin in ReportPDFRenderer.cpp, so headings and rules line up with the flowing
// paragraphs.
constexpr double columnX = 54;
constexpr double hookInset = 18;

double columnWidth(const ReportPDFRenderer::PageState& state) {
    // A page 595 points wide leaves a column of 487.
    return state.pageSize.width - 2 * columnX;
}

// Begins a page when `needed` points are not free below the cursor.
void makeRoom(const ReportPDFRenderer& renderer, ReportPDFRenderer::PageState& state, double needed) {
    // Tested once per block: a block taller than a page still starts at the top of one.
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
    // This may begin a page and reset the cursor, so the rectangle is built afterwards. Moving the
    // cursor past the block is left to the caller.
    makeRoom(renderer, state, std::max(height, minimumRoom));
    state.canvas->drawText(text, {columnX, state.cursorY, width, height});
    return height;
}

void drawColumnRule(const ReportPDFRenderer& renderer, ReportPDFRenderer::PageState& state, double y) {
    state.canvas->strokeLine(columnX, y, state.pageSize.width - columnX, y, 0.8, renderer.theme().rule);
}

// The title's italic and bold runs in the entry title style.
ReportCanvas::Text titleText(std::string_view title, const ReportCanvas::TextStyle& style) {
    ReportCanvas::Text text{{}, style};
    for (const auto& run :
         InlineMarkupFormatter::runs(repairUTF8(ReportPDFTextStyles::cappedForBlock(title)))) {
        auto span = ReportPDFTextStyles::text(run.text, style);
        // A run without drawable text gives no span, and front() needs one.
        if (!span.spans.empty()) {
            text.spans.push_back({std::move(span.spans.front().text), run.isItalic, run.isBold});
        }
    }
    return text;
}

} // namespace detail::report_pdf_entry

std::string ReportPDFRenderer::kickerText(int index) {
    char buffer[32];
    // 7 gives "PAPER 07" and 123 gives "PAPER 123"; 32 bytes hold the text for any int.
    std::snprintf(buffer, sizeof buffer, "PAPER %02d", index);
    return buffer;
}

void ReportPDFRenderer::drawEntry(const ReportPDFDocument::Entry& entry, int index,
                                  const std::vector<ReportModule>& activeModules, PageState& state) const {
    using namespace detail::report_pdf_entry;
    const auto& styles = *m_styles;

    const auto kicker = ReportPDFTextStyles::trimmedText(kickerText(index), styles.kicker);
    // The right side of += is evaluated first, so when the block begins a new page, the height is
    // added to that page's cursor and not to the old one.
    state.cursorY += drawColumnBlock(*this, state, kicker, 18) + 6;

    const auto title = titleText(entry.paperTitle, styles.entryTitle);
    state.cursorY += drawColumnBlock(*this, state, title, 44) + 8;

    const auto source =
        ReportPDFTextStyles::trimmedText(analysisSourceLine(entry.analysisSource), styles.sourceLine);
    state.cursorY += drawColumnBlock(*this, state, source, 18) + 10;

    for (const auto module : activeModules) {
        const std::string& text = ReportPDFDocument::moduleText(entry, module);
        if (module == ReportModule::shortHook) {
            // A blank hook leaves neither panel nor gap, whereas drawSection still prints the
            // heading of a module without text.
            if (!isBlank(text)) {
                drawHookPanel(displayName(module), text, state);
            }
            continue;
        }
        drawSection(displayName(module), text, sectionStyle(module), state);
    }

    const std::string url = trimmed(repairUTF8(entry.url));
    if (url.empty()) {
        return;
    }
    if (freeSpace(state) < 42) {
        beginPage(state);
    }
    drawColumnRule(*this, state, state.cursorY + 2);
    state.cursorY += 10;
    // The address is printed as text only; the PDF carries no link.
    const auto link = ReportPDFTextStyles::trimmedText("查看原文链接：" + url, styles.linkLine);
    state.cursorY += drawColumnBlock(*this, state, link, 20);
}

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
    // Heading 16 and body 20 give 14 + 16 + 8 + 20 + 14 = 72; smaller texts are lifted to 64.
    const double panelHeight = std::max(14 + headingHeight + 8 + bodyHeight + 14, 64.0);

    // Never divided: a panel taller than a page is still drawn whole from
    // the top of a new one.
    if (panelHeight + 16 > freeSpace(state)) {
        beginPage(state);
    }
    const double top = state.cursorY;
    // Painted from back to front: panel, accent bar, then the texts, since later drawing covers
    // earlier.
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
    // Room for the rule, the heading and the start of the text, checked before the rule is drawn
    // so that it does not stay behind.
    if (freeSpace(state) < 74) {
        beginPage(state);
    }
    drawColumnRule(*this, state, state.cursorY + 2);
    state.cursorY += 9;

    const auto heading = ReportPDFTextStyles::trimmedText(title, styles.sectionHeading);
    state.cursorY += drawColumnBlock(*this, state, heading, 18) + 8;

    const auto paragraphs = normalizedParagraphs(repairUTF8(body));
    // Without text the heading remains, followed by a small gap.
    if (paragraphs.empty()) {
        state.cursorY += 8;
        return;
    }
    // A 15 point font gives 48; at 12 points the product is 38.4, so 44 applies.
    const double minimumChunkHeight = std::max(44.0, style.body.fontSize * 3.2);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        renderFlowingText(ReportPDFTextStyles::text(paragraphs[i], style.body), minimumChunkHeight, state);
        if (i + 1 < paragraphs.size()) {
            state.cursorY += style.paragraphSpacing;
        }
    }
    state.cursorY += 14;
}

// Cuts at each pair of line feeds and drops pieces that are empty after trimming. "a", four line
// feeds, "b" is cut into "a", an empty piece and "b", and yields two paragraphs; single line feeds
// stay inside a paragraph.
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
        start = end + 2;
    }
    return paragraphs;
}

// Citations get their own body style and tighter paragraph spacing; the other modules share the
// reading style.
ReportPDFRenderer::SectionStyle ReportPDFRenderer::sectionStyle(ReportModule module) const {
    if (module == ReportModule::apaCitation) {
        return {m_styles->citationBody, 8};
    }
    return {m_styles->readingBody, 12};
}

} // namespace vellicor
