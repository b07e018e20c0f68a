/*
 * Turns bytes into hexadecimal text by splitting each byte into its high and low four bits and
 * looking both up in a digit table.
 */
#include "Platform/HexText.h"

namespace vellicor {
namespace {

constexpr std::string_view lowerHexDigits = "0123456789abcdef";
constexpr std::string_view upperHexDigits = "0123456789ABCDEF";

} // namespace

std::string hexEncoded(std::string_view bytes, HexCase letterCase) {
    const std::string_view digits = letterCase == HexCase::lower ? lowerHexDigits : upperHexDigits;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE4 would otherwise be negative, and its shifted
        // value would index outside the table.
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string percentEscape(unsigned char byte) {
    return {'%', upperHexDigits[byte >> 4], upperHexDigits[byte & 0x0F]};
}

} // namespace vellicor
