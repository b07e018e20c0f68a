#pragma once

#include <compare>
#include <string_view>

namespace vellicor {

// The order a file browser lists names in: by the user's locale (the root
// order under the C/POSIX locale), letter case ignored, accents counted, and
// runs of digits compared by their value ("Lab 2" before "Lab 10"). Texts
// that differ only in letter case are equivalent, so a stable sort keeps
// their order. UTF-8 in; ill-formed bytes compare as U+FFFD. Pure; any thread.
std::weak_ordering localizedStandardCompare(std::string_view left, std::string_view right);

} // namespace vellicor
