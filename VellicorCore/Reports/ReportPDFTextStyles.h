#pragma once

#include "Reports/ReportCanvas.h"
#include "Reports/ReportPDFRenderer.h"

#include <string_view>

namespace vellicor {

// The text styles of the report PDF in one theme's colours. Fonts from
// fonts-noto-cjk: the serif "Noto Serif CJK SC" for titles and reading text,
// the sans "Noto Sans CJK SC" for labels and small print; it ships Regular
// and Bold only, so medium sets as Regular and semibold as Bold. The brand
// line takes a Latin italic, "P052" where installed, else the serif's.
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
    // characters first (stored rows may hold anything; pango takes neither).
    static ReportCanvas::Text text(std::string_view content, const ReportCanvas::TextStyle& style);
    // The same, trimmed of white space and newlines first.
    static ReportCanvas::Text trimmedText(std::string_view content, const ReportCanvas::TextStyle& style);
    // The height of the text at that width as a text block: rounded up to a
    // whole point.
    static double blockHeight(ReportCanvas& canvas, const ReportCanvas::Text& text, double width);
};

} // namespace vellicor
