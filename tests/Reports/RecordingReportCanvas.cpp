/*
 * Keeps a list of drawing calls that tests can query, and measures text by simple arithmetic when
 * no inner canvas is given. For that, the text is cut into segments that should not be split, and
 * these are packed greedily into lines, from which heights follow. With an inner canvas, measuring
 * is left to it and each drawing call is passed on before it is recorded. Records carry the number
 * of the page begun last, so beginPage has to come before the drawing that belongs to it. The
 * queries filter this one list and use the stored page sizes to tell footers from content.
 */
#include "RecordingReportCanvas.h"

#include <gtest/gtest.h>

namespace vellicor::test {
namespace recording_canvas_detail {

// A run of text that stays on one line unless it is wider than the line itself. start and end are
// byte offsets into the joined text, with end excluded. visibleWidth decides whether the segment
// fits, while width moves the position on, so trailing spaces may hang over the edge.
struct Segment {
    std::size_t start = 0;
    std::size_t end = 0;
    double width = 0;        // with trailing spaces
    double visibleWidth = 0; // without them
    bool lineFeed = false;
    std::vector<std::pair<std::size_t, double>> characters; // start and advance of each character
};

std::size_t nextCharacter(const std::string& text, std::size_t at, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte alone gives the length in UTF-8: 0xE4, which begins 中, lies between 0xE0 and
    // 0xF0 and so means three bytes.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    codePoint = lead < 0x80 ? lead : 0x100; // only "ASCII or not" matters here
    // A character cut off at the end of the text must not carry the offset past it.
    return std::min(at + length, text.size());
}

// At font size 10 without kerning, "ab cd" gives "ab " with width 15 and visible width 10, then
// "cd" with 10 for both.
std::vector<Segment> segmentsOf(const ReportCanvas::Text& text) {
    const std::string joined = text.joined();
    const double size = text.style.fontSize;
    std::vector<Segment> segments;
    Segment current;
    bool inTrailingSpace = false;
    // Ends the current segment before `at` and starts the next one there. Segments without bytes
    // are dropped, so flushing twice at the same place, as between two line feeds, adds nothing.
    auto flush = [&](std::size_t at) {
        if (at > current.start) {
            current.end = at;
            segments.push_back(current);
        }
        current = Segment{};
        current.start = at;
        inTrailingSpace = false;
    };
    for (std::size_t at = 0; at < joined.size();) {
        char32_t codePoint = 0;
        const std::size_t next = nextCharacter(joined, at, codePoint);
        const char c = joined[at];
        // This test has to come before the non-ASCII branch, which would give the character a
        // width. Its bytes stay in the segment that ends here, so offsets still match the joined
        // text.
        if (joined.compare(at, 3, "\u200B") == 0) { // an invisible break opportunity
            flush(next);
        } else if (c == '\n') {
            // The line feed becomes a segment of its own, apart from the text before it, so that
            // fixedLines can end a line on it.
            flush(at);
            current.lineFeed = true;
            flush(next);
        } else if (codePoint >= 0x80) {
            flush(at);
            current.characters.push_back({at, size + text.style.kerning});
            current.width = current.visibleWidth = size + text.style.kerning;
            inTrailingSpace = true; // a break may follow any non-ASCII character
        } else if (c == ' ') {
            const double advance = size * 0.5 + text.style.kerning;
            current.characters.push_back({at, advance});
            current.width += advance;
            inTrailingSpace = true;
        } else {
            if (inTrailingSpace) {
                flush(at);
            }
            const double advance = size * 0.5 + text.style.kerning;
            current.characters.push_back({at, advance});
            current.width += advance;
            // No space can precede this character within its segment, because the flush above
            // would have cut there, so both widths agree.
            current.visibleWidth = current.width;
        }
        at = next;
    }
    flush(joined.size());
    return segments;
}

} // namespace recording_canvas_detail

RecordingReportCanvas::RecordingReportCanvas(ReportCanvas* inner)
    : m_inner(inner) {}

std::vector<ReportCanvas::Line> RecordingReportCanvas::fixedLines(const Text& text, double width) {
    std::vector<Line> lines;
    if (text.empty()) {
        return lines;
    }
    const double height = lineHeight(text.style);
    auto close = [&](std::size_t end) {
        const double count = static_cast<double>(lines.size());
        // With font size 10 and line spacing 2 the bottoms are 15, 32 and 49: spacing counts
        // between lines but not after the last.
        lines.push_back({end, (count + 1) * height + count * text.style.lineSpacing});
    };
    double x = 0;
    bool content = false;
    bool endsWithLineFeed = false;
    for (const auto& segment : recording_canvas_detail::segmentsOf(text)) {
        endsWithLineFeed = segment.lineFeed;
        if (segment.lineFeed) {
            // The line is closed even when it holds nothing, so consecutive line feeds produce
            // empty lines.
            close(segment.end);
            x = 0;
            content = false;
            continue;
        }
        // An exact fit stays on the line. At font size 10, "ab cd" needs 15 + 10 = 25: width 25
        // keeps one line, width 24 breaks at offset 3.
        if (content && x + segment.visibleWidth > width) {
            close(segment.start);
            x = 0;
            content = false;
        }
        // A segment too wide for a fresh line is split between characters. The first one is placed
        // even if it is too wide itself, so no line comes out empty. At font size 10 and width 12,
        // "abcde" ends its lines at 2, 4 and 5.
        if (!content && segment.visibleWidth > width) {
            for (const auto& [start, advance] : segment.characters) {
                if (content && x + advance > width) {
                    close(start);
                    x = 0;
                }
                x += advance;
                content = true;
            }
            continue;
        }
        x += segment.width;
        content = true;
    }
    // A final line feed opens one more, empty line: "a\n" has two lines, both ending at offset 2.
    if (content || endsWithLineFeed) {
        close(text.joined().size());
    }
    return lines;
}

// The reference points into the vector and is good only until the next add, so callers fill in
// their fields straight away.
RecordedDrawing& RecordingReportCanvas::add(RecordedDrawing::Kind kind) {
    RecordedDrawing drawing;
    drawing.kind = kind;
    drawing.page = m_pageCount;
    m_drawings.push_back(std::move(drawing));
    return m_drawings.back();
}

void RecordingReportCanvas::beginPage(const PDFPageSize& size) {
    if (m_inner) {
        m_inner->beginPage(size);
    }
    // Counting up before add gives the page record its own number, starting from 1.
    ++m_pageCount;
    m_pageSizes.push_back(size);
    add(RecordedDrawing::Kind::page).frame = {0, 0, size.width, size.height};
}

double RecordingReportCanvas::textHeight(const Text& text, double width) {
    if (m_inner) {
        return m_inner->textHeight(text, width);
    }
    const auto all = fixedLines(text, width);
    return all.empty() ? 0 : all.back().bottom;
}

std::vector<ReportCanvas::Line> RecordingReportCanvas::lines(const Text& text, double width) {
    return m_inner ? m_inner->lines(text, width) : fixedLines(text, width);
}

void RecordingReportCanvas::drawText(const Text& text, const Rect& frame) {
    if (m_inner) {
        m_inner->drawText(text, frame);
    }
    auto& drawing = add(RecordedDrawing::Kind::text);
    drawing.frame = frame;
    drawing.text = text.joined();
    drawing.styledText = text;
    drawing.color = text.style.color;
}

void RecordingReportCanvas::strokeLine(double x1, double y1, double x2, double y2, double width,
                                       const Color& color) {
    if (m_inner) {
        m_inner->strokeLine(x1, y1, x2, y2, width, color);
    }
    auto& drawing = add(RecordedDrawing::Kind::line);
    drawing.frame = {x1, y1, x2 - x1, y2 - y1};
    drawing.lineWidth = width;
    drawing.color = color;
}

void RecordingReportCanvas::fillRect(const Rect& rect, const Color& color) {
    if (m_inner) {
        m_inner->fillRect(rect, color);
    }
    auto& drawing = add(RecordedDrawing::Kind::rect);
    drawing.frame = rect;
    drawing.color = color;
}

void RecordingReportCanvas::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
    if (m_inner) {
        m_inner->fillRoundedRect(rect, radius, color);
    }
    auto& drawing = add(RecordedDrawing::Kind::roundedRect);
    drawing.frame = rect;
    drawing.radius = radius;
    drawing.color = color;
}

void RecordingReportCanvas::drawImage(const ReportImage& image, const Rect& frame) {
    if (m_inner) {
        m_inner->drawImage(image, frame);
    }
    auto& drawing = add(RecordedDrawing::Kind::image);
    drawing.frame = frame;
    // Of the image itself only the two dimensions are kept, so tests can check size and place but
    // not the picture.
    drawing.imageWidth = image.width;
    drawing.imageHeight = image.height;
}

std::vector<RecordedDrawing> RecordingReportCanvas::texts() const {
    std::vector<RecordedDrawing> result;
    for (const auto& drawing : m_drawings) {
        if (drawing.kind == RecordedDrawing::Kind::text) {
            result.push_back(drawing);
        }
    }
    return result;
}

std::vector<RecordedDrawing> RecordingReportCanvas::textsEqualTo(const std::string& text) const {
    std::vector<RecordedDrawing> result;
    for (const auto& drawing : texts()) {
        if (drawing.text == text) {
            result.push_back(drawing);
        }
    }
    return result;
}

RecordedDrawing RecordingReportCanvas::firstTextContaining(const std::string& needle) const {
    for (const auto& drawing : texts()) {
        if (drawing.text.find(needle) != std::string::npos) {
            return drawing;
        }
    }
    // The failure does not end the test, so the caller goes on with a default record, whose page
    // is 0.
    ADD_FAILURE() << "no text contains " << needle;
    return {};
}

std::vector<RecordedDrawing> RecordingReportCanvas::rules() const {
    std::vector<RecordedDrawing> result;
    for (const auto& drawing : m_drawings) {
        if (drawing.kind == RecordedDrawing::Kind::line) {
            result.push_back(drawing);
        }
    }
    return result;
}

// Drawing recorded before the first page has page 0 and no stored size, so it counts as content.
bool RecordingReportCanvas::isFooter(const RecordedDrawing& drawing) const {
    if (drawing.page < 1 || drawing.page > static_cast<int>(m_pageSizes.size())) {
        return false;
    }
    // Only the top edge decides. On a page 842 high, a frame starting at 790 is still content and
    // one at 791 is footer.
    return drawing.frame.y > m_pageSizes[static_cast<std::size_t>(drawing.page - 1)].height - 52;
}

std::vector<RecordedDrawing> RecordingReportCanvas::contentTexts() const {
    std::vector<RecordedDrawing> result;
    for (const auto& drawing : texts()) {
        if (!isFooter(drawing)) {
            result.push_back(drawing);
        }
    }
    return result;
}

std::vector<RecordedDrawing> RecordingReportCanvas::contentRules() const {
    std::vector<RecordedDrawing> result;
    // A rule is judged by its y1, since strokeLine stores that as the top of the frame.
    for (const auto& drawing : rules()) {
        if (!isFooter(drawing)) {
            result.push_back(drawing);
        }
    }
    return result;
}

} // namespace vellicor::test
