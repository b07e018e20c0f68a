#include "Zotero/ZoteroAttachmentMetadata.h"

#include "Platform/Json.h"

#include <cstdint>
#include <cstdio>

namespace vellicor {
namespace {

// One UTF-16 code unit as a \u escape of four hexadecimal digits.
void appendUnicodeEscape(std::string& text, std::uint16_t unit) {
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
    text += escape;
}

// JSON text (valid UTF-8) with DEL and every non-ASCII character written as
// \u escapes (UTF-16 surrogate pairs beyond the BMP). Outside strings JSON
// text is ASCII, so only string contents change, and not their meaning.
std::string asciiOnlyJSON(const std::string& json) {
    std::string result;
    result.reserve(json.size());
    std::size_t i = 0;
    while (i < json.size()) {
        const auto byte = static_cast<unsigned char>(json[i]);
        if (byte < 0x80) {
            if (byte == 0x7F) {
                appendUnicodeEscape(result, static_cast<std::uint16_t>(byte));
            } else {
                result += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        std::uint32_t codePoint = byte & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (std::size_t k = 1; k < length && i + k < json.size(); ++k) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3F);
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            appendUnicodeEscape(result, static_cast<std::uint16_t>(0xD800 + (codePoint >> 10)));
            appendUnicodeEscape(result, static_cast<std::uint16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            appendUnicodeEscape(result, static_cast<std::uint16_t>(codePoint));
        }
        i += length;
    }
    return result;
}

} // namespace

std::string ZoteroAttachmentMetadata::jsonString() const {
    // encodeJSON has escaped control characters and verified the UTF-8.
    return asciiOnlyJSON(encodeJSON(*this));
}

void to_json(Json& json, const ZoteroAttachmentMetadata& value) {
    json = Json::object();
    json["sessionID"] = value.sessionID;
    json["parentItemID"] = value.parentItemID;
    json["title"] = value.title;
    json["url"] = value.url;
}

} // namespace vellicor
