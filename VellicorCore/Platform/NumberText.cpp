/*
 * Takes the shortest round-trip digits from std::to_chars in scientific form, splits them into
 * sign, digits and exponent, and lays them out again as plain decimal or exponent text. No digit
 * is computed or rounded here; the layouts only place the point and pad with zeros.
 */
#include "Platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vellicor {

std::string formatReal(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (value == 0) {
        // -0.0 equals 0 and is not below it, so only the sign bit tells the two apart.
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits and exponent, e.g. "6e-01" or "1.2345e+02".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    const bool negative = scientific.front() == '-';
    if (negative) {
        scientific.erase(0, 1);
    }
    const auto ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        digits.erase(dot, 1);
    }

    std::string text;
    if (exponent < -4 || exponent >= 16) {
        text = digits.substr(0, 1);
        if (digits.size() > 1) {
            text += '.' + digits.substr(1);
        }
        const int written = std::abs(exponent);
        text += exponent < 0 ? "e-" : "e+";
        if (written < 10) {
            text += '0';
        }
        text += std::to_string(written);
    } else if (exponent < 0) {
        // 0.00012 arrives as digits "12" with exponent -4: three zeros follow the point, giving
        // "0.00012".
        text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto integerDigits = static_cast<size_t>(exponent + 1);
        // 1200 has digits "12" and exponent 3, so two zeros fill its four integer places:
        // "1200.0". 123.45 has more digits than its three places and is split instead.
        if (digits.size() <= integerDigits) {
            text = digits + std::string(integerDigits - digits.size(), '0') + ".0";
        } else {
            text = digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
        }
    }
    return negative ? '-' + text : text;
}

} // namespace vellicor
