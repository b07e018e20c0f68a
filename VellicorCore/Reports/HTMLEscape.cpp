/*
 * Turns plain text into HTML text and HTML character references back into characters. Escaping is
 * a single pass over the bytes. Decoding looks for each "&", takes what stands before the next
 * near ";" as a reference, resolves it as a number or from a small table of names, and appends the
 * result as UTF-8. What cannot be resolved is copied as it stands, so decoding does not fail on
 * odd input.
 */
#include "Reports/HTMLEscape.h"

#include "Platform/UnicodeText.h"

#include <array>
#include <cstdint>
#include <optional>

#include <unicode/utf8.h>

namespace vellicor {

std::string htmlEscaped(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    // Going byte by byte cannot split a character: every byte of a multi-byte UTF-8 sequence is
    // 0x80 or above and so matches none of the cases. The "&" of a reference just written is not
    // read again, so nothing is escaped twice within a call.
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&#39;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

namespace detail::html_entities {

// The name stands without "&" and ";" and is compared exactly, case included: "delta" and "Delta"
// are two entries.
struct NamedReference {
    std::string_view name;
    char32_t codePoint;
};

// The references that turn up in titles and abstracts of bibliographic
// records; a full table of HTML's two thousand names would decode nothing
// more that a title uses.
constexpr std::array<NamedReference, 44> namedReferences = {{
    {"amp", U'&'},         {"lt", U'<'},           {"gt", U'>'},         {"quot", U'"'},
    {"apos", U'\''},       {"nbsp", U'\u00A0'},    {"ndash", U'\u2013'}, {"mdash", U'\u2014'},
    {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'},   {"ldquo", U'\u201C'}, {"rdquo", U'\u201D'},
    {"hellip", U'\u2026'}, {"middot", U'\u00B7'},  {"times", U'\u00D7'}, {"minus", U'\u2212'},
    {"plusmn", U'\u00B1'}, {"deg", U'\u00B0'},     {"micro", U'\u00B5'}, {"le", U'\u2264'},
    {"ge", U'\u2265'},     {"prime", U'\u2032'},   {"copy", U'\u00A9'},  {"reg", U'\u00AE'},
    {"trade", U'\u2122'},  {"alpha", U'\u03B1'},   {"beta", U'\u03B2'},  {"gamma", U'\u03B3'},
    {"delta", U'\u03B4'},  {"epsilon", U'\u03B5'}, {"kappa", U'\u03BA'}, {"lambda", U'\u03BB'},
    {"mu", U'\u03BC'},     {"pi", U'\u03C0'},      {"sigma", U'\u03C3'}, {"tau", U'\u03C4'},
    {"phi", U'\u03C6'},    {"chi", U'\u03C7'},     {"omega", U'\u03C9'}, {"Delta", U'\u0394'},
    {"eacute", U'\u00E9'}, {"uuml", U'\u00FC'},    {"ouml", U'\u00F6'},  {"auml", U'\u00E4'},
}};

// The code point of the reference between "&" and ";", or nothing.
std::optional<char32_t> referencedCodePoint(std::string_view body) {
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        // Eight digits bound the value below 2^32 in either base (FFFFFFFF at most), so the sum
        // below cannot wrap. With no digits, as in "&#;" or "&#x;", the text stays as written.
        if (digits.empty() || digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                return std::nullopt;
            }
            // "#x41" gives 4 * 16 + 1 = 65, the letter "A"; "#65" gives the same in base 10.
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        // Zero, surrogates and values past U+10FFFF are well-written numbers without a character,
        // so they give U+FFFD, whereas a wrong digit above leaves the reference undecoded.
        const bool character = value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        return character ? static_cast<char32_t>(value) : U'\uFFFD';
    }
    for (const auto& reference : namedReferences) {
        if (reference.name == body) {
            return reference.codePoint;
        }
    }
    return std::nullopt;
}

// U8_APPEND writes one to four bytes and advances `length` by as many: U+00E9 becomes C3 A9. A
// value UTF-8 cannot hold is written as the three bytes of U+FFFD.
void appendCodePoint(std::string& text, char32_t codePoint) {
    std::array<uint8_t, 4> bytes{};
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes.data(), length, 4, static_cast<UChar32>(codePoint), error);
    if (error) {
        text += "\xEF\xBF\xBD";
        return;
    }
    text.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

} // namespace detail::html_entities

std::string htmlEntitiesDecoded(std::string_view text) {
    using namespace detail::html_entities;
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (auto amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', start)) {
        result.append(text.substr(start, amp - start));
        // The longest reference decoded is "&#x10FFFF;" or "&epsilon;".
        const auto end = text.substr(amp + 1, 12).find(';');
        const auto codePoint =
            end == std::string_view::npos ? std::nullopt : referencedCodePoint(text.substr(amp + 1, end));
        if (codePoint) {
            appendCodePoint(result, *codePoint);
            // Resumes behind the ";", which is what keeps decoding to one pass: in "&amp;lt;"
            // `end` is 3, so `start` becomes 5 and "lt;" is copied as plain text.
            start = amp + 1 + end + 1;
        } else {
            result += '&';
            // Only the "&" is consumed, so a reference right behind it is still found: "&&lt;"
            // gives "&<".
            start = amp + 1;
        }
    }
    result.append(text.substr(start));
    return result;
}

} // namespace vellicor
