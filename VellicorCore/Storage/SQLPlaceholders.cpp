/*
 * Puts the separator before every mark but the first, so a count of 3 with "," gives "?,?,?".
 */
#include "Storage/SQLPlaceholders.h"

namespace vellicor {

std::string sqlPlaceholders(std::size_t count, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += separator;
        }
        text += '?';
    }
    return text;
}

} // namespace vellicor
