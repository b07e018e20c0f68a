/*
 * Joins and splits styled text by byte offset while each piece keeps its span's own styling;
 * prefix(n) and suffix(n) cut at the same place, so together they give back the whole text.
 */
#include "Reports/ReportCanvas.h"

#include <algorithm>

namespace vellicor {

std::string ReportCanvas::Text::joined() const {
    std::string result;
    for (const auto& span : spans) {
        result += span.text;
    }
    return result;
}

bool ReportCanvas::Text::empty() const {
    for (const auto& span : spans) {
        if (!span.text.empty()) {
            return false;
        }
    }
    return true;
}

// `length` must fall between UTF-8 characters, or the cut span ends in half of one. With spans
// "abc" and "def", prefix(4) takes 3 bytes, then min(3, 4 - 3) = 1, giving "abc", "d".
ReportCanvas::Text ReportCanvas::Text::prefix(std::size_t length) const {
    Text result{{}, style};
    std::size_t offset = 0;
    for (const auto& span : spans) {
        if (offset >= length) {
            break;
        }
        const std::size_t take = std::min(span.text.size(), length - offset);
        if (take > 0) {
            Span part = span;
            part.text.resize(take);
            result.spans.push_back(std::move(part));
        }
        offset += span.text.size();
    }
    return result;
}

ReportCanvas::Text ReportCanvas::Text::suffix(std::size_t start) const {
    Text result{{}, style};
    std::size_t offset = 0;
    for (const auto& span : spans) {
        const std::size_t end = offset + span.text.size();
        if (end > start) {
            // Only a span that `start` falls inside loses bytes: for "abc", "def" and suffix(4),
            // skip is 4 - 3 = 1, leaving "ef".
            const std::size_t skip = start > offset ? start - offset : 0;
            Span part = span;
            part.text.erase(0, skip);
            result.spans.push_back(std::move(part));
        }
        offset = end;
    }
    return result;
}

} // namespace vellicor
