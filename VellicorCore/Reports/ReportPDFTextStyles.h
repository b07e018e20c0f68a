#pragma once

#include "Reports/ReportCanvas.h"
#include "Reports/ReportPDFRenderer.h"

#include <cstddef>
#include <string_view>

namespace vellicor {

// The text styles of the report PDF in one theme's colours. Fonts from
// fonts-noto-cjk: the serif "Noto Serif CJK SC" for titles and reading text,
// the sans "Noto Sans CJK SC" for labels and small print; it ships Regular
// and Bold only, so medium sets as Regular and semibold as Bold. Latin
// stretches are set in "Noto Serif" and "Noto Sans" (fonts-noto-core), so
// their punctuation is not full width. The brand line takes a Latin italic,
// "P052" where installed, else the serif's.
struct ReportPDFTextStyles {
    ReportCanvas::TextStyle coverTitle;
    ReportCanvas::TextStyle tagline;
    ReportCanvas::TextStyle metadataLine;
    ReportCanvas::TextStyle brandLine;
    ReportCanvas::TextStyle logoFallback;
    ReportCanvas::TextStyle pageNumber;
    ReportCanvas::TextStyle kicker;
    ReportCanvas::TextStyle entryTitle;
    ReportCanvas::TextStyle sourceLine;
    ReportCanvas::TextStyle sectionHeading;
    ReportCanvas::TextStyle hookHeading;
    ReportCanvas::TextStyle hookText;
    ReportCanvas::TextStyle linkLine;
    ReportCanvas::TextStyle readingBody;  // most sections
    ReportCanvas::TextStyle citationBody; // the APA citation

    static ReportPDFTextStyles make(const ReportPDFRenderer::Theme& theme);

    // One unstyled span of the text, made well-formed UTF-8 without NUL
    // characters first (stored rows may hold anything; pango takes neither),
    // with an invisible break opportunity in every run of more than 256
    // characters without white space.
    static ReportCanvas::Text text(std::string_view content, const ReportCanvas::TextStyle& style);
    // A text block: the content trimmed of white space and newlines, cut to
    // `maximumBlockBytes`.
    static ReportCanvas::Text trimmedText(std::string_view content, const ReportCanvas::TextStyle& style);
    // Text drawn whole (everything but section paragraphs) is cut after this
    // many bytes, at a character boundary: more than any page can show of it
    // at the sizes of the report, and little enough that a hostile stored
    // row cannot keep the layout busy for minutes.
    static constexpr std::size_t maximumBlockBytes = 16 * 1024;
    static std::string_view cappedForBlock(std::string_view content);
    // The height of the text at that width as a text block: rounded up to a
    // whole point.
    static double blockHeight(ReportCanvas& canvas, const ReportCanvas::Text& text, double width);
};

} // namespace vellicor
