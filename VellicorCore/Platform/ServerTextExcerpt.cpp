#include "Platform/ServerTextExcerpt.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string serverTextExcerpt(std::string_view text) {
    if (!isValidUTF8(text)) {
        return {};
    }
    // A server's bytes must not move the cursor, ring or redraw a terminal
    // or log line when a message is shown: C0 controls, DEL and the C1
    // controls (U+0080 to U+009F, two bytes in UTF-8) become blanks.
    std::string cleaned;
    cleaned.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            cleaned.push_back(' ');
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            cleaned.push_back(' ');
            ++i;
        } else {
            cleaned.push_back(text[i]);
        }
    }
    std::string excerpt = trimmed(cleaned);
    // Cheap first test: a text of at most that many bytes has no more characters.
    if (excerpt.size() <= maximumServerTextCharacters ||
        graphemeCount(excerpt) <= maximumServerTextCharacters) {
        return excerpt;
    }
    return graphemePrefix(excerpt, maximumServerTextCharacters - 1) + "…";
}

} // namespace vellicor
