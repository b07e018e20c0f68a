#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Paper titles may carry inline HTML, as OpenAlex delivers them. Italic
// (<i>, <em>), bold (<b>, <strong>), subscript (<sub>) and superscript
// (<sup>) survive; small capitals (<scp>, <sc>), <u>, <small> and <span>
// show their text as it is. Tags are read in upper or lower case, with
// spaces allowed inside the brackets but no attributes; any other tag stays
// visible text. Character references ("&amp;", "&#8217;") are decoded once,
// so neither a known tag nor a reference's letters are ever shown.
// Whitespace collapses as a browser shows it. A namespace of pure
// functions: any thread.
class InlineMarkupFormatter {
public:
    // One styled stretch of a title; never empty. Neighbouring runs never
    // share the same style.
    enum class Shift { none, subscript, superscript };

    struct Run {
        std::string text;
        bool isItalic = false;
        bool isBold = false;
        Shift shift = Shift::none;

        bool operator==(const Run&) const = default;
    };

    InlineMarkupFormatter() = delete;

    // The title's styled runs; empty for an empty or blank text. An unclosed
    // tag lasts to the end, a stray closing tag shows nothing, a space at a
    // change of style keeps only the style both sides share, and a no-break
    // space becomes an ordinary space.
    static std::vector<Run> runs(std::string_view text);

    // The visible text, trimmed: subscripts and superscripts as plain
    // characters ("CO2").
    static std::string plainText(std::string_view text);

    // Markdown that a viewer shows as the title: each run's text escaped
    // (`markdownEscaped`), wrapped in "*", "**" or "***" and in <sub> or
    // <sup>, the only HTML written; trimmed.
    static std::string markdown(std::string_view text);

    // HTML-escaped runs wrapped in <em>, <strong> or <strong><em>, and in
    // <sub> or <sup>; not trimmed.
    static std::string html(std::string_view text);
    // The same with each run's text written by `textHTML` (which must
    // escape it).
    static std::string html(std::string_view text, std::string (*textHTML)(std::string_view));

    // Outside text made safe for Markdown: a viewer shows it as the text it
    // is, never as markup, a link, an image or raw HTML. "&", "<" and ">"
    // become character references; backslashes, "*", "_", "`", "[", "]",
    // "|" and "~" get a backslash; so do the markers that mean something at
    // a line's start ("#", "+", "-", "=", and the "." or ")" after a number).
    // Line feeds stay.
    static std::string markdownEscaped(std::string_view text);
};

} // namespace vellicor
