#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// The one form in which DOIs are compared: trimmed, lower-cased, with any
// leading "https://doi.org/", "http://doi.org/", "https://dx.doi.org/" or
// "doi:" removed (repeatedly, then trimmed again), so "DOI:10.1/X",
// "https://doi.org/10.1/x" and " 10.1/x " all read "10.1/x". The empty text
// when nothing remains. Pure.
std::string normalizedDOI(std::string_view doi);

} // namespace vellicor
