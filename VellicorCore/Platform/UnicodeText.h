#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// All functions take and return UTF-8. They are pure and thread-safe.

// The text without leading and trailing characters of the Unicode
// White_Space property (spaces including U+3000 and U+00A0, tabs, newlines).
std::string trimmed(std::string_view text);

// `trimmed(text)`, or nothing when nothing remains.
std::optional<std::string> trimmedOrNil(std::string_view text);
std::optional<std::string> trimmedOrNil(const std::optional<std::string>& text);
inline std::optional<std::string> trimmedOrNil(const std::string& text) {
    return trimmedOrNil(std::string_view(text));
}
inline std::optional<std::string> trimmedOrNil(const char* text) {
    return trimmedOrNil(std::string_view(text));
}

// True when the text is empty after trimming.
bool isBlank(std::string_view text);

// True when any character has the Unicode White_Space property (spaces of
// every width, tabs, line and paragraph breaks, U+0085). An ill-formed
// sequence is not white space.
bool containsWhitespace(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters of the text.
std::string graphemePrefix(std::string_view text, std::size_t count);

// Lower-cased with the root locale's rules.
std::string lowercased(std::string_view text);

// Only the ASCII letters A-Z lower-cased, every other byte kept: for names
// that protocols compare regardless of ASCII case (URL schemes and hosts,
// HTTP field names). Independent of the process locale.
std::string asciiLowercased(std::string_view text);
// One byte of `asciiLowercased`.
char asciiLowercasedByte(char c);

// CR LF and lone CR become LF, so texts written on any system read alike.
std::string lineFeedsOnly(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);

// Well-formed UTF-8: every ill-formed sequence becomes U+FFFD. Used where
// outside text enters the system (HTTP bodies, CSV files, PDF text, SQLite).
std::string repairUTF8(std::string_view bytes);

} // namespace vellicor
