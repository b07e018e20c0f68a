#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellicor {

// Most user-perceived characters (grapheme clusters) of a server's text that
// an error message quotes.
inline constexpr std::size_t maximumServerTextCharacters = 1000;

// A server's own text (an error body, its "message" or "detail") as an error
// message may quote it: control characters other than line feed and tab
// become blanks, the ends are trimmed, and a text longer than
// `maximumServerTextCharacters` is cut between characters and ends in "…"
// (the whole excerpt still within the maximum). Text that is not well-formed
// UTF-8 gives the empty text. Pure; any thread.
std::string serverTextExcerpt(std::string_view text);

} // namespace vellicor
