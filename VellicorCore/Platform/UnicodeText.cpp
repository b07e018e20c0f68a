/*
 * Provides the text operations that depend on Unicode rules, mostly by handing UTF-8 to ICU.
 * Scanning functions step through the bytes one code point at a time with a shared reader that
 * marks ill-formed sequences by a negative value. The grapheme functions repair their input first,
 * because they cut and count on well-formed text. ICU failures are not thrown: grapheme functions
 * fall back to counting bytes, and the character lookups give nothing. Positions are 32-bit, so a
 * text's size must fit in an int32_t.
 */
#include "Platform/UnicodeText.h"

#include <array>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace vellicor {

namespace {

// Code point at `pos`, advancing `pos`; negative for an ill-formed sequence.
UChar32 nextCodePoint(std::string_view text, int32_t& pos) {
    UChar32 c = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // Moves `pos` forward by at least one byte even on an ill-formed sequence, which is what lets
    // the callers' loops end.
    U8_NEXT(bytes, pos, static_cast<int32_t>(text.size()), c);
    return c;
}

bool isWhiteSpace(UChar32 c) {
    // The sign test comes first because a negative value marks an ill-formed sequence and is no
    // code point to look up.
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// The iterator reads the text behind `utext` in place, so the callers keep their repaired string
// alive while using it. The root locale makes the boundaries independent of the user's settings.
std::unique_ptr<icu::BreakIterator> characterBreaks(UText* utext) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return nullptr;
    }
    breaks->setText(utext, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return breaks;
}

struct SpoofCheckerCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// The confusable skeleton of one code point as UTF-16, or nothing when ICU
// cannot give one. The checker is only read after it is built, which ICU
// allows from any number of threads.
std::optional<icu::UnicodeString> skeletonOf(UChar32 c) {
    // Opened once, by the first caller. If that fails the pointer stays null, and every later call
    // gives nothing rather than trying again.
    static const std::unique_ptr<USpoofChecker, SpoofCheckerCloser> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, SpoofCheckerCloser> opened(uspoof_open(&status));
        return U_SUCCESS(status) ? std::move(opened) : nullptr;
    }();
    if (!checker) {
        return std::nullopt;
    }
    const icu::UnicodeString character(c);
    // A skeleton of one character is a few code units; ICU says how many when
    // the buffer is too small.
    std::array<UChar, 32> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uspoof_getSkeleton(checker.get(), 0, character.getBuffer(), character.length(),
                                              buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    // A skeleton that fills the buffer exactly is still good: ICU then only warns about the
    // missing terminator, and the length is passed on explicitly.
    if (U_FAILURE(status) || length > static_cast<int32_t>(buffer.size())) {
        return std::nullopt;
    }
    return icu::UnicodeString(buffer.data(), length);
}

} // namespace

std::string trimmed(std::string_view text) {
    int32_t pos = 0;
    const auto length = static_cast<int32_t>(text.size());
    // These start values mean that no visible character was found yet; if none comes, `start`
    // stays at or above `end` and the result is empty. For " a b " the loop ends with 1 and 4,
    // giving "a b".
    int32_t start = length;
    int32_t end = 0;
    while (pos < length) {
        const int32_t before = pos;
        const UChar32 c = nextCodePoint(text, pos);
        if (!isWhiteSpace(c)) {
            if (start == length) {
                start = before;
            }
            // Moves on with each character that is not white space, so blanks inside the text are
            // kept. Ill-formed bytes count as such characters and are not trimmed.
            end = pos;
        }
    }
    if (start >= end) {
        return {};
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::optional<std::string> trimmedOrNil(std::string_view text) {
    auto result = trimmed(text);
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> trimmedOrNil(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return trimmedOrNil(std::string_view(*text));
}

bool isBlank(std::string_view text) {
    return trimmed(text).empty();
}

bool containsWhitespace(std::string_view text) {
    int32_t pos = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (pos < length) {
        if (isWhiteSpace(nextCodePoint(text, pos))) {
            return true;
        }
    }
    return false;
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // Each ill-formed sequence becomes U+FFFD here and is counted as a character, rather than
    // being left to the iterator.
    const std::string valid = repairUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status));
    if (U_FAILURE(status)) {
        return valid.size();
    }
    auto breaks = characterBreaks(utext.get());
    if (!breaks) {
        return valid.size();
    }
    std::size_t count = 0;
    breaks->first();
    // Each step returns the end of one cluster, so the number of steps is the number of clusters:
    // "e" followed by U+0301 counts as one.
    while (breaks->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    const std::string valid = repairUTF8(text);
    if (count == 0) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status));
    if (U_FAILURE(status)) {
        return valid.substr(0, count);
    }
    auto breaks = characterBreaks(utext.get());
    if (!breaks) {
        return valid.substr(0, count);
    }
    breaks->first();
    int32_t boundary = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = breaks->next();
        // The text has no more than `count` clusters, so all of it is returned, in repaired form.
        if (next == icu::BreakIterator::DONE) {
            return valid;
        }
        boundary = next;
    }
    // With a UTF-8 UText the break positions are byte offsets.
    return valid.substr(0, static_cast<size_t>(boundary));
}

std::string lowercased(std::string_view text) {
    // Ill-formed sequences become U+FFFD in this conversion. The text is lowered as a whole
    // because the mapping can depend on neighbours (a capital sigma at the end of a word becomes
    // "ς") and can change the length.
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = asciiLowercasedByte(c);
    }
    return result;
}

char asciiLowercasedByte(char c) {
    // The bytes of a multi-byte UTF-8 sequence lie outside A to Z, so changing single bytes cannot
    // damage one.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isValidUTF8(std::string_view bytes) {
    int32_t pos = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    while (pos < length) {
        if (nextCodePoint(bytes, pos) < 0) {
            return false;
        }
    }
    return true;
}

std::string repairUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) {
        return std::string(bytes);
    }
    std::string result;
    // A replacement takes three bytes and may stand for a single bad one, so the result can
    // outgrow the input; the reserve is only a first estimate.
    result.reserve(bytes.size() + 8);
    int32_t pos = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    while (pos < length) {
        const int32_t before = pos;
        const UChar32 c = nextCodePoint(bytes, pos);
        if (c < 0) {
            result += "\xEF\xBF\xBD";
        } else {
            result.append(bytes.substr(static_cast<size_t>(before), static_cast<size_t>(pos - before)));
        }
    }
    return result;
}

bool isInvisibleCharacter(char32_t c) {
    const auto codePoint = static_cast<UChar32>(c);
    // Neither test covers the other: variation selectors are ignorable but not of category Cf,
    // while annotation marks such as U+FFF9 are Cf but not ignorable.
    return u_charType(codePoint) == U_FORMAT_CHAR ||
           u_hasBinaryProperty(codePoint, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isWhiteSpaceCharacter(char32_t c) {
    return isWhiteSpace(static_cast<UChar32>(c));
}

bool isWordEndingPunctuation(char32_t c) {
    // Judges the character alone, without its neighbours. The category Po is broad: it also holds
    // the apostrophe, "&" and "%".
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

std::optional<char> confusableASCIICharacter(char32_t c, std::string_view candidates) {
    if (c < 0x80 || c > 0x10ffff) {
        return std::nullopt;
    }
    // The skeletons of the ASCII characters, worked out once.
    static const std::array<std::optional<icu::UnicodeString>, 128> asciiSkeletons = [] {
        std::array<std::optional<icu::UnicodeString>, 128> skeletons;
        for (UChar32 ascii = 0; ascii < 128; ++ascii) {
            skeletons[static_cast<std::size_t>(ascii)] = skeletonOf(ascii);
        }
        return skeletons;
    }();
    const auto skeleton = skeletonOf(static_cast<UChar32>(c));
    if (!skeleton) {
        return std::nullopt;
    }
    // The order of `candidates` matters, since ASCII characters can share a skeleton, as "l" and
    // "I" do; the one listed first is returned.
    for (const char candidate : candidates) {
        // A plain char may be negative, so it is made unsigned before it serves as an index;
        // non-ASCII bytes then fall outside the table and are skipped.
        const auto index = static_cast<unsigned char>(candidate);
        if (index < 128 && asciiSkeletons[index] && *asciiSkeletons[index] == *skeleton) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> asciiCompatibilityForm(char32_t c) {
    if (c < 0x80 || c > 0x10ffff) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr) {
        return std::nullopt;
    }
    const icu::UnicodeString normalized =
        nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
    if (U_FAILURE(status) || normalized.isEmpty()) {
        return std::nullopt;
    }
    std::string form;
    normalized.toUTF8String(form);
    // One non-ASCII byte rejects the whole form: "½" becomes "1", U+2044 and "2", and so gives
    // nothing.
    for (const char byte : form) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            return std::nullopt;
        }
    }
    return form;
}

std::string lineFeedsOnly(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            // Skips the LF of a CR LF pair so that it yields one line feed: "a\r\n\rb" becomes
            // "a\n\nb". An LF followed by CR is two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace vellicor
