#include "Reports/ReportPDFRenderer.h"

#include "Platform/UnicodeText.h"
#include "Reports/CairoReportCanvas.h"
#include "Reports/ReportPDFTextStyles.h"
#include "Reports/ReportWording.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace vellicor {
namespace detail::report_pdf {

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
    const double size = std::max(style.fontSize, 1.0);
    const double lines = std::ceil(std::max(height, 0.0) / size) + 2;
    const double perLine = std::ceil(std::max(width, 0.0) / (size * 0.5)) + 2;
    return static_cast<std::size_t>(std::min(lines * perLine, 1e9));
}

// The length in bytes of the text's first `characters` code points.
std::size_t bytesOfCharacters(const std::string& text, std::size_t characters) {
    std::size_t length = 0;
    while (length < text.size() && characters > 0) {
        ++length;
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
        const std::size_t windowBytes = bytesOfCharacters(joined, window);
        const bool whole = windowBytes >= joined.size();
        const auto lines = canvas.lines(whole ? text : text.prefix(windowBytes), width);
        std::size_t count = 0;
        while (count < lines.size() && lines[count].bottom <= height + 1e-6) {
            ++count;
        }
        if (count == 0 && atLeastOne && !lines.empty()) {
            count = 1;
        }
        // The last two lines of a window may break differently in the whole
        // text (a word cut by the window); they are never trusted.
        if (whole || count + 2 <= lines.size()) {
            return {count, count == 0 ? 0 : lines[count - 1].end};
        }
        window *= 2;
    }
}

// The text without line feeds at its end: a part of flowing text that ends
// where a line feed broke the line would otherwise measure an empty line more.
ReportCanvas::Text withoutTrailingLineFeeds(const ReportCanvas::Text& text) {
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

ReportPDFRenderer::ReportPDFRenderer(Theme theme, Layout layout, BrandAssetBundle brandAssets)
    : m_theme(theme)
    , m_layout(layout)
    , m_brandAssets(std::move(brandAssets))
    , m_styles(std::make_shared<const ReportPDFTextStyles>(ReportPDFTextStyles::make(m_theme))) {}

std::string ReportPDFRenderer::render(const ReportPDFDocument& document, const PDFPageSize& pageSize) const {
    CairoReportCanvas canvas;
    render(document, pageSize, canvas);
    return canvas.finish();
}

void ReportPDFRenderer::render(const ReportPDFDocument& document, const PDFPageSize& pageSize,
                               ReportCanvas& canvas) const {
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
            if (freeSpace(state) < 280 || opening > freeSpace(state)) {
                beginPage(state);
            }
        } else if (freeSpace(state) < 132 || 36 + opening > freeSpace(state)) {
            beginPage(state);
        } else {
            state.cursorY += 36;
        }
        drawEntry(entry, number, entry.entryModules, state);
    }
}

double ReportPDFRenderer::freeSpace(const PageState& state) {
    return state.pageSize.height - detail::report_pdf::footerAllowance - state.cursorY;
}

void ReportPDFRenderer::beginPage(PageState& state) const {
    state.pageNumber += 1;
    state.canvas->beginPage(state.pageSize);
    state.canvas->fillRect({0, 0, state.pageSize.width, state.pageSize.height}, m_theme.paper);
    drawFooter(state);
    state.cursorY = m_layout.topMargin;
}

void ReportPDFRenderer::renderFlowingText(ReportCanvas::Text text, double minimumChunkHeight,
                                          PageState& state) const {
    using namespace detail::report_pdf;
    const double width = contentWidth(state.pageSize);
    bool freshPage = false;
    while (!text.empty()) {
        if (minimumChunkHeight > freeSpace(state)) {
            beginPage(state);
            freshPage = true;
        }
        freshPage = freshPage || state.cursorY <= m_layout.topMargin;
        const double frameHeight = std::max(freeSpace(state), minimumChunkHeight);
        // A page too small for even one line still takes one, so the text
        // always moves on and no input opens pages without end.
        const auto [count, end] = fittingLines(*state.canvas, text, width, frameHeight, freshPage);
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
    const double ruleY = size.height - m_layout.bottomMargin + 6;
    canvas.strokeLine(sideMargin, ruleY, size.width - sideMargin, ruleY, 0.75, m_theme.rule);

    const auto number = ReportPDFTextStyles::text(std::to_string(state.pageNumber), styles.pageNumber);
    const double height = ReportPDFTextStyles::blockHeight(canvas, number, 36);
    canvas.drawText(number, {size.width - m_layout.rightMargin - 36, size.height - m_layout.bottomMargin + 12,
                             36, height});
}

void ReportPDFRenderer::drawCoverHeader(const ReportPDFDocument& document, PageState& state) const {
    using namespace detail::report_pdf;
    const auto& styles = *m_styles;
    ReportCanvas& canvas = *state.canvas;
    const double pageWidth = state.pageSize.width;
    const double top = state.cursorY;

    const double logoWidth = std::min(contentWidth(state.pageSize) * 0.42, 220.0);
    const auto [drawnWidth, logoHeight] = drawLogo(logoWidth, sideMargin, top + 2, canvas);
    (void)drawnWidth;

    // The column is placed from the logo's full width, whatever was drawn.
    const double x = sideMargin + logoWidth + 24;
    const double width = std::max(pageWidth - sideMargin - x, 180.0);

    auto block = [&](const ReportCanvas::Text& text, double y) {
        const double height = ReportPDFTextStyles::blockHeight(canvas, text, width);
        canvas.drawText(text, {x, y, width, height});
        return y + height;
    };
    const double titleBottom = block(markedUpText(document.title, styles.coverTitle), top);
    const double taglineBottom =
        block(ReportPDFTextStyles::trimmedText(reportTagline, styles.tagline), titleBottom + 10);

    std::vector<std::string> parts;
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

    const double ruleY = std::max(top + 2 + logoHeight, brandBottom) + 14;
    canvas.strokeLine(sideMargin, ruleY, pageWidth - sideMargin, ruleY, 1.2, m_theme.ruleStrong);
    state.cursorY = ruleY + 14;
}

std::pair<double, double> ReportPDFRenderer::drawLogo(double maxWidth, double x, double y,
                                                      ReportCanvas& canvas) const {
    using namespace detail::report_pdf;
    std::optional<ReportImage> image;
    if (const auto path = m_brandAssets.resourcePath("logo-reference", "png")) {
        std::error_code error;
        const auto size = std::filesystem::file_size(*path, error);
        if (!error && size <= maximumLogoBytes) {
            std::ifstream file(*path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (file.good() || file.eof()) {
                image = ReportImage::decodePNG(bytes);
            }
        }
    }
    if (image) {
        const double height = maxWidth * image->height / std::max(image->width, 1);
        canvas.drawImage(*image, {x, y, maxWidth, height});
        return {maxWidth, height};
    }
    const auto& styles = *m_styles;
    const auto text = ReportPDFTextStyles::trimmedText(logoFallbackText, styles.logoFallback);
    const double height = ReportPDFTextStyles::blockHeight(canvas, text, maxWidth);
    canvas.drawText(text, {x, y + 20, maxWidth, height});
    return {maxWidth, height + 20};
}

} // namespace vellicor
