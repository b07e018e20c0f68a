#pragma once

#include "Platform/PDFDocument.h"
#include "Reports/ReportImage.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vellicor {

// What the report PDF is drawn on: pages, styled text, rules, filled shapes
// and images, in points, measured top-down from a page's top-left corner.
// The PDF is drawn on a cairo canvas; tests record the drawing instead. A
// canvas is used by one thread at a time.
class ReportCanvas {
public:
    // Red, green, blue and alpha from 0 to 1.
    struct Color {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;

        bool operator==(const Color&) const = default;
    };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        bool operator==(const Rect&) const = default;
    };

    enum class FontWeight { regular, medium, semibold, bold };
    enum class Alignment { left, right };

    // How a whole text is set. Text wraps at word boundaries and breaks a
    // word that is wider than the line.
    struct TextStyle {
        std::string fontFamily; // a fontconfig family list ("Noto Serif CJK SC, serif")
        // The family list Latin stretches are set in (a Latin face of the same
        // design first); empty to set everything in `fontFamily`.
        std::string latinFontFamily;
        double fontSize = 12;
        FontWeight weight = FontWeight::regular;
        bool italic = false;
        Color color;
        double lineSpacing = 0; // added between lines
        double kerning = 0;     // added after every character; such text is drawn
                                // so that a PDF reader extracts its words whole
        Alignment alignment = Alignment::left;

        bool operator==(const TextStyle&) const = default;
    };

    // Set smaller, below or above the baseline.
    enum class Shift { none, subscript, superscript };

    // A stretch of text that is also italic, bold or shifted on top of the
    // style.
    struct Span {
        std::string text; // well-formed UTF-8
        bool italic = false;
        bool bold = false;
        Shift shift = Shift::none;

        bool operator==(const Span&) const = default;
    };

    // Styled text: its spans in order, one style for all of them. Offsets
    // into a text count bytes of the spans joined together.
    struct Text {
        std::vector<Span> spans;
        TextStyle style;

        // The spans joined together.
        std::string joined() const;
        bool empty() const;
        // The first `length` bytes, and everything after them (at span
        // boundaries the spans keep their own styles).
        Text prefix(std::size_t length) const;
        Text suffix(std::size_t start) const;

        bool operator==(const Text&) const = default;
    };

    // One laid-out line: where it ends in the text (the start of the next
    // line, or the text's length) and how far its bottom lies below the
    // text's top.
    struct Line {
        std::size_t end = 0;
        double bottom = 0;

        bool operator==(const Line&) const = default;
    };

    virtual ~ReportCanvas() = default;

    // Ends the current page (if any) and begins a page of that size.
    virtual void beginPage(const PDFPageSize& size) = 0;

    // The height the text takes at that width, not rounded; 0 for empty text.
    virtual double textHeight(const Text& text, double width) = 0;
    // The text's lines at that width, in order; none for empty text.
    virtual std::vector<Line> lines(const Text& text, double width) = 0;
    // Draws the text with its top-left corner at the rectangle's, wrapped at
    // its width (nothing is cut off at its height).
    virtual void drawText(const Text& text, const Rect& frame) = 0;

    // A straight line `width` points wide.
    virtual void strokeLine(double x1, double y1, double x2, double y2, double width, const Color& color) = 0;
    virtual void fillRect(const Rect& rect, const Color& color) = 0;
    virtual void fillRoundedRect(const Rect& rect, double radius, const Color& color) = 0;
    // The image scaled into the rectangle.
    virtual void drawImage(const ReportImage& image, const Rect& frame) = 0;
};

} // namespace vellicor
