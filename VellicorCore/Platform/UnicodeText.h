#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// All functions take and return UTF-8 (a single character as its code
// point). They are pure and thread-safe.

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

// True for a character that is not drawn: general category Cf (zero-width
// spaces and joiners, direction marks, embeddings and isolates, invisible
// operators, tag characters, the soft hyphen) and every other
// Default_Ignorable_Code_Point (variation selectors, Hangul fillers).
bool isInvisibleCharacter(char32_t c);

// True for a character of the Unicode White_Space property.
bool isWhiteSpaceCharacter(char32_t c);

// True for punctuation that ends a word: quotation marks, brackets, commas,
// stops and the like (general categories Pi, Pf, Ps, Pe and Po; dashes and
// connectors are not).
bool isWordEndingPunctuation(char32_t c);

// The first of the ASCII `candidates` that `c` is confusable with: the two
// have the same skeleton under Unicode's confusable table (UTS #39), as
// "∶" and "꞉" have with ":" and "“" with '"'. Nothing when none is, and for
// ASCII `c`.
std::optional<char> confusableASCIICharacter(char32_t c, std::string_view candidates);

// The compatibility form (NFKC) of a non-ASCII character when that form is
// ASCII ("ｔ" gives "t", "﹕" ":", "⒇" "(20)"); nothing otherwise.
std::optional<std::string> asciiCompatibilityForm(char32_t c);

} // namespace vellicor
