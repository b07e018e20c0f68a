#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// The words of the text (split at every Unicode White_Space character,
// newlines included) joined with one space: inner runs of white space become
// one space and nothing is left at either end; a text of only white space
// gives "". Pure; any thread.
std::string collapsedWhitespace(std::string_view text);

} // namespace vellicor
