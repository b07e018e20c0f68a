#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// ISSN shape and check digit. Pure and thread-safe.
struct ISSNParser {
    // True when the text, upper-cased and without "-", is seven digits and
    // the matching check character (mod 11, "X" for ten). Nothing is trimmed:
    // a space makes it invalid. "x" passes as "X".
    static bool isValid(std::string_view text);

    // The catalogue form "NNNN-NNNN" of a cell: trimmed, upper-cased, every
    // "-" and space removed; nothing unless exactly eight characters remain.
    // The check digit is not verified. Ill-formed UTF-8 counts as U+FFFD.
    static std::optional<std::string> normalized(std::string_view text);
};

} // namespace vellicor
