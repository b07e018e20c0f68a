/*
 * Walks UTF-8 text once, holding back a space until another word follows, so "  a \n b " becomes
 * "a b".
 */
#include "Domain/CollapsedWhitespace.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellicor {

std::string collapsedWhitespace(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t pos = 0;
    bool pendingSpace = false;
    while (pos < length) {
        const int32_t start = pos;
        UChar32 c = 0;
        U8_NEXT(bytes, pos, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes; they count as word content and are
        // copied unchanged.
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            // Stays false until something has been written, which drops leading white space.
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) {
            result.push_back(' ');
            pendingSpace = false;
        }
        result.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(pos - start)));
    }
    return result;
}

} // namespace vellicor
