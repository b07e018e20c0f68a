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

// The tags read; `plain` ones show their text unchanged.
enum class TagName { i, em, b, strong, sub, sup, plain };
constexpr std::size_t tagNameCount = 7;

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

std::optional<TagName> tagNamed(std::string_view name) {
    struct Known {
        std::string_view name;
        TagName tag;
    };
    static constexpr std::array<Known, 11> known = {{
        {"i", TagName::i},
        {"em", TagName::em},
        {"b", TagName::b},
        {"strong", TagName::strong},
        {"sub", TagName::sub},
        {"sup", TagName::sup},
        {"scp", TagName::plain},
        {"sc", TagName::plain},
        {"u", TagName::plain},
        {"small", TagName::plain},
        {"span", TagName::plain},
    }};
    for (const auto& entry : known) {
        if (entry.name == name) {
            return entry.tag;
        }
    }
    return std::nullopt;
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
    const auto known = tagNamed(name);
    if (!known) {
        return std::nullopt;
    }
    tag.name = *known;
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

using Shift = InlineMarkupFormatter::Shift;

class RunCollector {
public:
    void appendVisible(std::string_view piece, bool italic, bool bold, Shift shift) {
        if (m_pendingSpace && !m_runs.empty()) {
            // The one space left of a collapsed stretch keeps only the style
            // both neighbours share, so "<i>word </i>rest" stays "*word* rest"
            // in Markdown rather than an emphasis that never closes.
            append(" ", italic && m_lastItalic, bold && m_lastBold,
                   shift == m_lastShift ? shift : Shift::none);
        }
        m_pendingSpace = false;
        append(piece, italic, bold, shift);
        m_lastItalic = italic;
        m_lastBold = bold;
        m_lastShift = shift;
    }

    void noteSpace() { m_pendingSpace = true; }

    std::vector<InlineMarkupFormatter::Run> take() { return std::move(m_runs); }

private:
    void append(std::string_view piece, bool italic, bool bold, Shift shift) {
        if (!m_runs.empty() && m_runs.back().isItalic == italic && m_runs.back().isBold == bold &&
            m_runs.back().shift == shift) {
            m_runs.back().text += piece;
        } else {
            m_runs.push_back({std::string(piece), italic, bold, shift});
        }
    }

    std::vector<InlineMarkupFormatter::Run> m_runs;
    bool m_pendingSpace = false;
    bool m_lastItalic = false;
    bool m_lastBold = false;
    Shift m_lastShift = Shift::none;
};

// Literal text with its character references decoded, and each no-break
// space (U+00A0) or line-breaking character a reference gave made an
// ordinary space.
std::string visibleText(std::string_view piece) {
    const std::string decoded =
        piece.find('&') == std::string_view::npos ? std::string(piece) : htmlEntitiesDecoded(piece);
    std::string result;
    result.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '\xC2' && i + 1 < decoded.size() && decoded[i + 1] == '\xA0') {
            result += ' ';
            ++i;
        } else if (isCollapsibleSpace(decoded[i]) || decoded[i] == '\0') {
            result += ' ';
        } else {
            result += decoded[i];
        }
    }
    return result;
}

// A backslash before the characters that are markup anywhere in a line,
// references for the three that could start HTML or an entity.
void appendMarkdownInline(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\\':
        case '*':
        case '_':
        case '`':
        case '[':
        case ']':
        case '|':
        case '~':
        case '#':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
}

// A line's text with the marker it starts with, if any, made plain text:
// a heading, list item, block quote or setext underline.
void appendMarkdownLine(std::string& out, std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    out.append(line.substr(0, start));
    std::string_view rest = line.substr(start);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-' || rest[0] == '=')) {
        out += '\\';
        out += rest[0];
        rest.remove_prefix(1);
    } else {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            ++digits;
        }
        if (digits > 0 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')')) {
            out.append(rest.substr(0, digits));
            out += '\\';
            out += rest[digits];
            rest.remove_prefix(digits + 1);
        }
    }
    appendMarkdownInline(out, rest);
}

} // namespace detail::inline_markup

std::vector<InlineMarkupFormatter::Run> InlineMarkupFormatter::runs(std::string_view text) {
    using namespace detail::inline_markup;
    const std::string source = trimmed(repairUTF8(text));
    // Open elements per tag name: a closing tag only ends an element of its
    // own name, so "<i>a</em>" stays italic and crossed pairs unwind as a
    // browser reopens them.
    std::array<std::size_t, tagNameCount> open{};
    const auto depth = [&open](TagName name) { return open[static_cast<std::size_t>(name)]; };
    RunCollector collector;
    std::size_t pos = 0;
    while (pos < source.size()) {
        const char c = source[pos];
        if (c == '<') {
            if (const auto tag = matchTag(source, pos)) {
                auto& count = open[static_cast<std::size_t>(tag->name)];
                if (!tag->closing) {
                    ++count;
                } else if (count > 0) {
                    --count;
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
        const bool italic = depth(TagName::i) + depth(TagName::em) > 0;
        const bool bold = depth(TagName::b) + depth(TagName::strong) > 0;
        const Shift shift = depth(TagName::sup) > 0   ? Shift::superscript
                            : depth(TagName::sub) > 0 ? Shift::subscript
                                                      : Shift::none;
        const std::string visible = visibleText(std::string_view(source).substr(pos, end - pos));
        // A reference may decode to nothing but spaces ("&nbsp;").
        if (isBlank(visible)) {
            collector.noteSpace();
        } else {
            collector.appendVisible(visible, italic, bold, shift);
        }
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
    using namespace detail::inline_markup;
    std::string result;
    // Neighbouring runs of one emphasis (an italic letter and its italic
    // subscript) share one pair of markers: "*V<sub>max</sub>*".
    std::string_view openMarker;
    for (const auto& run : runs(text)) {
        const std::string_view marker = run.isBold && run.isItalic ? "***"
                                        : run.isBold               ? "**"
                                        : run.isItalic             ? "*"
                                                                   : "";
        if (marker != openMarker) {
            result += openMarker;
            result += marker;
            openMarker = marker;
        }
        result += run.shift == Shift::subscript ? "<sub>" : run.shift == Shift::superscript ? "<sup>" : "";
        appendMarkdownInline(result, run.text);
        result += run.shift == Shift::subscript ? "</sub>" : run.shift == Shift::superscript ? "</sup>" : "";
    }
    result += openMarker;
    return trimmed(result);
}

std::string InlineMarkupFormatter::markdownEscaped(std::string_view text) {
    using namespace detail::inline_markup;
    const std::string valid = repairUTF8(text);
    std::string result;
    result.reserve(valid.size() + valid.size() / 8);
    std::size_t start = 0;
    while (true) {
        const auto end = valid.find('\n', start);
        appendMarkdownLine(
            result, std::string_view(valid).substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        result += '\n';
        start = end + 1;
    }
    return result;
}

std::string InlineMarkupFormatter::html(std::string_view text) {
    return html(text, [](std::string_view piece) { return htmlEscaped(piece); });
}

std::string InlineMarkupFormatter::html(std::string_view text, std::string (*textHTML)(std::string_view)) {
    std::string result;
    for (const auto& run : runs(text)) {
        std::string inner = textHTML(run.text);
        if (run.shift == Shift::subscript) {
            inner = "<sub>" + inner + "</sub>";
        } else if (run.shift == Shift::superscript) {
            inner = "<sup>" + inner + "</sup>";
        }
        if (run.isBold && run.isItalic) {
            result += "<strong><em>" + inner + "</em></strong>";
        } else if (run.isBold) {
            result += "<strong>" + inner + "</strong>";
        } else if (run.isItalic) {
            result += "<em>" + inner + "</em>";
        } else {
            result += inner;
        }
    }
    return result;
}

} // namespace vellicor
