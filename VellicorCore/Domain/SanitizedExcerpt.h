#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellicor {

// Longest excerpt, in user-perceived characters (grapheme clusters).
inline constexpr std::size_t sanitizedExcerptLength = 240;

// The short excerpt kept with model replies and failures instead of a whole
// body: "\r\n" and then "\n" become single blanks, the text is trimmed, and
// beyond `sanitizedExcerptLength` characters it is cut and trimmed again
// (never inside a character; no marker is added). Lone carriage returns and
// tabs stay. Text that is not well-formed UTF-8 gives the empty text. Pure;
// any thread.
std::string sanitizedExcerpt(std::string_view text);

} // namespace vellicor
