#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Paper titles may carry inline HTML. Only italic (<i>, <em>) and bold (<b>,
// <strong>) survive, upper or lower case, with spaces allowed inside the
// brackets but no attributes; every other tag and every entity already in the
// text stays visible as written. Whitespace collapses as a browser shows it.
// A namespace of pure functions: any thread.
class InlineMarkupFormatter {
public:
    // One styled stretch of a title; never empty. Neighbouring runs never
    // share the same style.
    struct Run {
        std::string text;
        bool isItalic = false;
        bool isBold = false;

        bool operator==(const Run&) const = default;
    };

    InlineMarkupFormatter() = delete;

    // The title's styled runs; empty for an empty or blank text. An unclosed
    // tag lasts to the end, a stray closing tag shows nothing, a space at a
    // change of style keeps only the style both sides share, and a no-break
    // space becomes an ordinary space.
    static std::vector<Run> runs(std::string_view text);

    // The visible text, trimmed.
    static std::string plainText(std::string_view text);

    // Markdown: "*" and "\" escaped, runs wrapped in "*", "**" or "***";
    // trimmed.
    static std::string markdown(std::string_view text);

    // HTML-escaped runs wrapped in <em>, <strong> or <strong><em>; not trimmed.
    static std::string html(std::string_view text);
};

} // namespace vellicor
