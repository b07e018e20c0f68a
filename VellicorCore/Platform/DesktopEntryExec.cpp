#include "Platform/DesktopEntryExec.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <string_view>

namespace vellicor {

std::optional<std::string> desktopEntryExecValue(const std::filesystem::path& program) {
    const std::string path = program.string();
    const bool hasControlCharacter = std::any_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (!program.is_absolute() || !isValidUTF8(path) || hasControlCharacter) {
        return std::nullopt;
    }
    // The quoting rule escapes '"', '`', '$' and '\' with a backslash; the
    // string-value rule that readers undo first then doubles every
    // backslash; '%' is doubled so it is no field code.
    std::string quoted;
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    std::string escaped = "\"";
    for (const char c : quoted) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '%') {
            escaped += "%%";
        } else {
            escaped += c;
        }
    }
    escaped += '"';
    return escaped;
}

} // namespace vellicor
