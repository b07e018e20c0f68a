#pragma once

#include <string_view>
#include <vector>

namespace vellicor {

// The user-perceived characters (extended grapheme clusters) of a text, in
// order, as views into it. The text must be well-formed UTF-8 (repair it
// first) and outlive the result. Pure; any thread.
std::vector<std::string_view> graphemeClusters(std::string_view text);

} // namespace vellicor
