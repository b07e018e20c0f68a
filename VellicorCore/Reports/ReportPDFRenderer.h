#pragma once

#include "Domain/ReportModule.h"
#include "Platform/PDFDocument.h"
#include "Reports/BrandAssetBundle.h"
#include "Reports/ReportCanvas.h"
#include "Reports/ReportPDFDocument.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

struct ReportPDFTextStyles;

// Draws a report as a PDF: a cover header on the first page (logo, title,
// tagline, workflow and paper count, brand line, a strong rule), then one
// block per paper (kicker, title, analysis source, its modules, link), with
// long paragraphs flowing on to further pages, and a footer rule and page
// number on every page. Positions are points from the page's top-left
// corner; the content column is 54 points in from either side, and every
// space check keeps 52 points free above the page's bottom for the footer.
// Immutable; one renderer may draw any number of reports on any threads.
class ReportPDFRenderer {
public:
    using Color = ReportCanvas::Color;

    struct Theme {
        Color paper{1, 1, 1, 1};
        Color panelFill{0.976, 0.969, 0.953, 1};
        Color ink{0.12, 0.11, 0.10, 1};
        Color inkSoft{0.33, 0.32, 0.30, 1};
        Color inkMuted{0.47, 0.45, 0.42, 1};
        Color accent{0.55, 0.38, 0.22, 1};
        Color accentHalo{0.55, 0.38, 0.22, 0.1};
        Color rule{0.84, 0.81, 0.76, 1};
        Color ruleStrong{0.77, 0.72, 0.66, 1};

        bool operator==(const Theme&) const = default;
    };

    // Where each page's cursor starts and where the footer sits.
    struct Layout {
        double topMargin = 48;
        double rightMargin = 54;
        double bottomMargin = 52;

        bool operator==(const Layout&) const = default;
    };

    // The state of one drawing: the canvas, the page size, the number of the
    // current page (the first is 1) and the cursor, the distance from the
    // page's top at which the next element starts.
    struct PageState {
        ReportCanvas* canvas = nullptr;
        PDFPageSize pageSize;
        int pageNumber = 0;
        double cursorY = 0;
    };

    // The body of one kind of section.
    struct SectionStyle {
        ReportCanvas::TextStyle body;
        double paragraphSpacing = 0;
    };

    // The default theme and layout, brand images from the program's resources.
    ReportPDFRenderer();
    ReportPDFRenderer(Theme theme, Layout layout, BrandAssetBundle brandAssets);

    // The finished PDF of the document on pages of that size. Throws
    // AppError::rendering "无法创建 PDF 绘图上下文。" when the PDF cannot be
    // created. Blocks while drawing.
    std::string render(const ReportPDFDocument& document, const PDFPageSize& pageSize) const;
    // Draws the document on any canvas (the PDF one, or a test's recorder).
    void render(const ReportPDFDocument& document, const PDFPageSize& pageSize, ReportCanvas& canvas) const;

    // Page flow.
    // Points still free on the page: its height minus 52 minus the cursor.
    static double freeSpace(const PageState& state);
    // Ends the current page and begins the next: paper, footer, cursor at the top margin.
    void beginPage(PageState& state) const;
    // Draws the text from the cursor across as many pages as it needs, a
    // line boundary ending each page's part. A page is begun first when less
    // than `minimumChunkHeight` is free. Always moves on: a fresh page that
    // cannot hold a single line still gets one.
    void renderFlowingText(ReportCanvas::Text text, double minimumChunkHeight, PageState& state) const;

    // Cover and footer.
    void drawCoverHeader(const ReportPDFDocument& document, PageState& state) const;
    void drawFooter(PageState& state) const;
    // The logo at that width, or the text "Tallowmere" 20 points lower when
    // no logo image can be read; returns the width and height it took.
    std::pair<double, double> drawLogo(double maxWidth, double x, double y, ReportCanvas& canvas) const;

    // One paper: kicker "PAPER 01", title, source line, the modules in the
    // given order, then a rule and the paper's address as text.
    void drawEntry(const ReportPDFDocument::Entry& entry, int index,
                   const std::vector<ReportModule>& activeModules, PageState& state) const;
    // A shaded panel with a bar on its left; never divided between pages.
    void drawHookPanel(std::string_view title, std::string_view text, PageState& state) const;
    // A rule, a heading and the body's paragraphs, which flow across pages;
    // a new page first when the heading and the first two lines of its text
    // (or the least a page part of a paragraph takes) do not fit together.
    void drawSection(std::string_view title, std::string_view body, const SectionStyle& style,
                     PageState& state) const;

    // Keeping blocks together.
    // The points a section needs free to show its rule, heading and the
    // start of its text together: at least 74.
    double sectionOpeningHeight(std::string_view title, std::string_view body, const SectionStyle& style,
                                PageState& state) const;
    // The points a paper needs free to show its kicker, title and source line
    // with the start of its first block (the first lines of a section, a
    // whole hook panel, or the link line); the heading alone when that start
    // would not fit on any page.
    double entryOpeningHeight(const ReportPDFDocument::Entry& entry, int index,
                              const std::vector<ReportModule>& activeModules, PageState& state) const;
    // A hook panel's height: at least 64.
    double hookPanelHeight(std::string_view title, std::string_view text, PageState& state) const;
    // The height of the text's first `count` lines (all of them when it has
    // fewer) at that width, rounded up to a whole point.
    static double leadingLinesHeight(ReportCanvas& canvas, const ReportCanvas::Text& text, double width,
                                     std::size_t count);
    // The least a paragraph's part on one page takes: 44 points, or 3.2 body
    // font sizes when that is more.
    static double minimumParagraphChunk(const SectionStyle& style);

    // Line ends unified (CR LF and CR become LF), trimmed, split at blank
    // lines, each part trimmed, empty parts dropped; a single line feed stays
    // inside its paragraph.
    static std::vector<std::string> normalizedParagraphs(std::string_view text);
    // The body style of a module's section.
    SectionStyle sectionStyle(ReportModule module) const;
    // "PAPER %02d".
    static std::string kickerText(int index);
    // A title's inline markup as styled spans (italic, bold, subscript,
    // superscript; references decoded), cut as a text block is.
    static ReportCanvas::Text markedUpText(std::string_view title, const ReportCanvas::TextStyle& style);

    const Theme& theme() const { return m_theme; }
    const Layout& layout() const { return m_layout; }
    const ReportPDFTextStyles& styles() const { return *m_styles; }

private:
    Theme m_theme;
    Layout m_layout;
    BrandAssetBundle m_brandAssets;
    std::shared_ptr<const ReportPDFTextStyles> m_styles; // made from the theme once
};

} // namespace vellicor
