#pragma once

#include <string>
#include <string_view>

namespace vellicor {

enum class HexCase { lower, upper };

// Every byte as two hexadecimal digits, "a"-"f" or "A"-"F". Pure.
std::string hexEncoded(std::string_view bytes, HexCase letterCase = HexCase::lower);

// "%" and the byte's two upper-case hexadecimal digits, as addresses and
// form bodies escape a byte. Pure.
std::string percentEscape(unsigned char byte);

} // namespace vellicor
