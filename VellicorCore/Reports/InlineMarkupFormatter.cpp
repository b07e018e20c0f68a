#include "Reports/InlineMarkupFormatter.h"

#include "Platform/UnicodeText.h"
#include "Reports/HTMLEscape.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellicor {
namespace detail::inline_markup {

enum class TagName { i, em, b, strong };

struct Tag {
    TagName name = TagName::i;
    bool closing = false;
    std::size_t length = 0;
};

// Inside a tag the brackets, slash and name may be separated by what a
// regular expression's "\s" accepts: tab, line feed, form feed, carriage
// return and every Unicode separator (so a no-break space as well).
std::size_t skipTagSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        auto offset = static_cast<int32_t>(pos);
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
        const auto type = c < 0 ? U_UNASSIGNED : static_cast<UCharCategory>(u_charType(c));
        const bool space = c == '\t' || c == '\n' || c == '\f' || c == '\r' || type == U_SPACE_SEPARATOR ||
                           type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
        if (!space) {
            return pos;
        }
        pos = static_cast<std::size_t>(offset);
    }
    return pos;
}

// A recognised tag starting at `pos` (which holds "<"), or nothing.
std::optional<Tag> matchTag(std::string_view text, std::size_t pos) {
    std::size_t cursor = skipTagSpace(text, pos + 1);
    Tag tag;
    if (cursor < text.size() && text[cursor] == '/') {
        tag.closing = true;
        cursor = skipTagSpace(text, cursor + 1);
    }
    std::string name;
    while (cursor < text.size() && name.size() < 7) {
        const char c = asciiLowercasedByte(text[cursor]);
        if (c < 'a' || c > 'z') {
            break;
        }
        name += c;
        ++cursor;
    }
    if (name == "i") {
        tag.name = TagName::i;
    } else if (name == "em") {
        tag.name = TagName::em;
    } else if (name == "b") {
        tag.name = TagName::b;
    } else if (name == "strong") {
        tag.name = TagName::strong;
    } else {
        return std::nullopt;
    }
    cursor = skipTagSpace(text, cursor);
    if (cursor >= text.size() || text[cursor] != '>') {
        return std::nullopt;
    }
    tag.length = cursor + 1 - pos;
    return tag;
}

// Spaces a browser collapses between words.
bool isCollapsibleSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

class RunCollector {
public:
    void appendVisible(std::string_view piece, bool italic, bool bold) {
        if (m_pendingSpace && !m_runs.empty()) {
            // The one space left of a collapsed stretch keeps only the style
            // both neighbours share, so "<i>word </i>rest" stays "*word* rest"
            // in Markdown rather than an emphasis that never closes.
            append(" ", italic && m_lastItalic, bold && m_lastBold);
        }
        m_pendingSpace = false;
        append(piece, italic, bold);
        m_lastItalic = italic;
        m_lastBold = bold;
    }

    void noteSpace() { m_pendingSpace = true; }

    std::vector<InlineMarkupFormatter::Run> take() { return std::move(m_runs); }

private:
    void append(std::string_view piece, bool italic, bool bold) {
        if (!m_runs.empty() && m_runs.back().isItalic == italic && m_runs.back().isBold == bold) {
            m_runs.back().text += piece;
        } else {
            m_runs.push_back({std::string(piece), italic, bold});
        }
    }

    std::vector<InlineMarkupFormatter::Run> m_runs;
    bool m_pendingSpace = false;
    bool m_lastItalic = false;
    bool m_lastBold = false;
};

// Literal text with each no-break space (U+00A0) made an ordinary space.
std::string withOrdinarySpaces(std::string_view piece) {
    std::string result;
    result.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\xC2' && i + 1 < piece.size() && piece[i + 1] == '\xA0') {
            result += ' ';
            ++i;
        } else {
            result += piece[i];
        }
    }
    return result;
}

std::string markdownEscaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '*') {
            result += '\\';
        }
        result += c;
    }
    return result;
}

} // namespace detail::inline_markup

std::vector<InlineMarkupFormatter::Run> InlineMarkupFormatter::runs(std::string_view text) {
    using namespace detail::inline_markup;
    const std::string source = trimmed(repairUTF8(text));
    // Open elements per tag name: a closing tag only ends an element of its
    // own name, so "<i>a</em>" stays italic and crossed pairs unwind as a
    // browser reopens them.
    std::array<std::size_t, 4> open{};
    RunCollector collector;
    std::size_t pos = 0;
    while (pos < source.size()) {
        const char c = source[pos];
        if (c == '<') {
            if (const auto tag = matchTag(source, pos)) {
                auto& depth = open[static_cast<std::size_t>(tag->name)];
                if (!tag->closing) {
                    ++depth;
                } else if (depth > 0) {
                    --depth;
                }
                pos += tag->length;
                continue;
            }
        }
        if (isCollapsibleSpace(c)) {
            collector.noteSpace();
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < source.size() && source[end] != '<' && !isCollapsibleSpace(source[end])) {
            ++end;
        }
        const bool italic =
            open[static_cast<std::size_t>(TagName::i)] + open[static_cast<std::size_t>(TagName::em)] > 0;
        const bool bold =
            open[static_cast<std::size_t>(TagName::b)] + open[static_cast<std::size_t>(TagName::strong)] > 0;
        collector.appendVisible(withOrdinarySpaces(std::string_view(source).substr(pos, end - pos)), italic,
                                bold);
        pos = end;
    }
    return collector.take();
}

std::string InlineMarkupFormatter::plainText(std::string_view text) {
    std::string joined;
    for (const auto& run : runs(text)) {
        joined += run.text;
    }
    return trimmed(joined);
}

std::string InlineMarkupFormatter::markdown(std::string_view text) {
    using detail::inline_markup::markdownEscaped;
    std::string result;
    for (const auto& run : runs(text)) {
        const std::string_view marker = run.isBold && run.isItalic ? "***"
                                        : run.isBold               ? "**"
                                        : run.isItalic             ? "*"
                                                                   : "";
        result += marker;
        result += markdownEscaped(run.text);
        result += marker;
    }
    return trimmed(result);
}

std::string InlineMarkupFormatter::html(std::string_view text) {
    std::string result;
    for (const auto& run : runs(text)) {
        const std::string escaped = htmlEscaped(run.text);
        if (run.isBold && run.isItalic) {
            result += "<strong><em>" + escaped + "</em></strong>";
        } else if (run.isBold) {
            result += "<strong>" + escaped + "</strong>";
        } else if (run.isItalic) {
            result += "<em>" + escaped + "</em>";
        } else {
            result += escaped;
        }
    }
    return result;
}

} // namespace vellicor
