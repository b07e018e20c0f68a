#include "Platform/UnicodeText.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace vellicor {

namespace {

// Code point at `pos`, advancing `pos`; negative for an ill-formed sequence.
UChar32 nextCodePoint(std::string_view text, int32_t& pos) {
    UChar32 c = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    U8_NEXT(bytes, pos, static_cast<int32_t>(text.size()), c);
    return c;
}

bool isWhiteSpace(UChar32 c) {
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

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

} // namespace

std::string trimmed(std::string_view text) {
    int32_t pos = 0;
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = length;
    int32_t end = 0;
    while (pos < length) {
        const int32_t before = pos;
        const UChar32 c = nextCodePoint(text, pos);
        if (!isWhiteSpace(c)) {
            if (start == length) {
                start = before;
            }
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
        if (next == icu::BreakIterator::DONE) {
            return valid;
        }
        boundary = next;
    }
    // With a UTF-8 UText the break positions are byte offsets.
    return valid.substr(0, static_cast<size_t>(boundary));
}

std::string lowercased(std::string_view text) {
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

std::string lineFeedsOnly(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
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
