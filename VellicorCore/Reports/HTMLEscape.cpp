#include "Reports/HTMLEscape.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string htmlEscaped(std::string_view text) {
    const std::string valid = repairUTF8(text);
    std::string result;
    result.reserve(valid.size() + valid.size() / 8);
    for (const char c : valid) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&#39;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace vellicor
