#pragma once

#include "Reports/ReportCanvas.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vellicor::test {

// One drawing operation as the recorder saw it.
struct RecordedDrawing {
    enum class Kind { page, text, line, rect, roundedRect, image };

    Kind kind = Kind::text;
    int page = 0;                  // counted from 1
    ReportCanvas::Rect frame;      // text, rectangles and images; a line's x1, y1 and x2 - x1, y2 - y1
    std::string text;              // text: its spans joined
    ReportCanvas::Text styledText; // text: as given
    ReportCanvas::Color color;     // text colour, fill or stroke
    double lineWidth = 0;
    double radius = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};

// A canvas that records what is drawn on it. On its own it measures text
// with simple fixed metrics, so geometry can be computed by hand: a
// character below U+0080 is half the font size wide, any other a whole font
// size (plus the kerning); a line is 1.5 × the font size high, with the
// style's line spacing between lines; lines break after spaces and around
// every non-ASCII character and at U+200B (which is not drawn), at line feeds, and inside a word wider than
// the line. Given another canvas, it measures and draws through that one
// as well (the real fonts) and still records.
class RecordingReportCanvas final : public ReportCanvas {
public:
    explicit RecordingReportCanvas(ReportCanvas* inner = nullptr);

    void beginPage(const PDFPageSize& size) override;
    double textHeight(const Text& text, double width) override;
    std::vector<Line> lines(const Text& text, double width) override;
    void drawText(const Text& text, const Rect& frame) override;
    void strokeLine(double x1, double y1, double x2, double y2, double width, const Color& color) override;
    void fillRect(const Rect& rect, const Color& color) override;
    void fillRoundedRect(const Rect& rect, double radius, const Color& color) override;
    void drawImage(const ReportImage& image, const Rect& frame) override;

    const std::vector<RecordedDrawing>& drawings() const { return m_drawings; }
    int pageCount() const { return m_pageCount; }
    std::vector<PDFPageSize> pageSizes() const { return m_pageSizes; }

    // Every text drawn, in order.
    std::vector<RecordedDrawing> texts() const;
    // The texts whose joined text equals `text`.
    std::vector<RecordedDrawing> textsEqualTo(const std::string& text) const;
    // The first text that contains `needle`; fails the test when none does.
    RecordedDrawing firstTextContaining(const std::string& needle) const;
    // Every line (rule) drawn.
    std::vector<RecordedDrawing> rules() const;
    // The texts and rules of the content: without the footers, which lie in
    // the 52 points at the bottom of every page that content never starts in.
    std::vector<RecordedDrawing> contentTexts() const;
    std::vector<RecordedDrawing> contentRules() const;
    bool isFooter(const RecordedDrawing& drawing) const;

    // The fixed metrics, for tests that work out expected heights.
    static double lineHeight(const TextStyle& style) { return style.fontSize * 1.5; }
    static std::vector<Line> fixedLines(const Text& text, double width);

private:
    RecordedDrawing& add(RecordedDrawing::Kind kind);

    ReportCanvas* m_inner;
    std::vector<RecordedDrawing> m_drawings;
    std::vector<PDFPageSize> m_pageSizes;
    int m_pageCount = 0;
};

} // namespace vellicor::test
