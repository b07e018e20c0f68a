/*
 * Reduces a text to a trimmed excerpt of limited length without line feeds.
 */
#include "Domain/SanitizedExcerpt.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string sanitizedExcerpt(std::string_view text) {
    if (!isValidUTF8(text)) {
        return {};
    }
    std::string singleLine;
    singleLine.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Comparing bytes is enough: in UTF-8 no multi-byte character contains these values.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // the "\n" that follows becomes the blank
        }
        singleLine.push_back(text[i] == '\n' ? ' ' : text[i]);
    }
    std::string excerpt = trimmed(singleLine);
    if (graphemeCount(excerpt) > sanitizedExcerptLength) {
        // The cut can fall right after a blank, hence the second trim.
        excerpt = trimmed(graphemePrefix(excerpt, sanitizedExcerptLength));
    }
    return excerpt;
}

} // namespace vellicor
