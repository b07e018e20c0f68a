#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellicor {

// "?" written `count` times with `separator` between, for "IN (...)" over a
// list of bound values; the empty text for 0 (callers run no statement then).
std::string sqlPlaceholders(std::size_t count, std::string_view separator = ",");

} // namespace vellicor
