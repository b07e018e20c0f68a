/*
 * Finds the byte ranges of a text that belong to Latin, Greek or Cyrillic writing, as opposed to
 * CJK. Each code point is classed by block or script, and neutral ones such as digits, spaces and
 * punctuation take the class of the letter before them. Adjoining code points of one class merge
 * into pieces, of which the Latin ones are returned.
 */
#include "Reports/LatinTextRuns.h"

#include <cstdint>

#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace vellicor {
namespace detail::latin_runs {

enum class Writing { neutral, latin, cjk };

Writing writingOf(UChar32 c) {
    // CJK punctuation and the full-width forms (whose letters ICU counts as
    // Latin) are set by the CJK face.
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xAC00 && c <= 0xD7AF) || c >= 0x20000) {
        return Writing::cjk;
    }
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
        return Writing::latin;
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
        return Writing::cjk;
    // Covers the scripts not listed as well as the common characters, and also a failed lookup, so
    // `status` needs no check of its own.
    default:
        return Writing::neutral;
    }
}

} // namespace detail::latin_runs

std::vector<LatinTextRuns::Range> LatinTextRuns::ranges(std::string_view text) {
    using namespace detail::latin_runs;
    struct Piece {
        std::size_t begin;
        std::size_t end;
        Writing writing;
    };
    std::vector<Piece> pieces;
    Writing current = Writing::neutral;
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes but still moves `offset` on; they
        // count as neutral and stay with the text before them.
        const Writing writing = c < 0 ? Writing::neutral : writingOf(c);
        if (writing != Writing::neutral) {
            current = writing;
        }
        // No letter has set a direction yet, so these code points enter no piece; the last step
        // may still claim them.
        if (current == Writing::neutral) {
            continue;
        }
        if (!pieces.empty() && pieces.back().writing == current &&
            pieces.back().end == static_cast<std::size_t>(start)) {
            pieces.back().end = static_cast<std::size_t>(offset);
        } else {
            pieces.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(offset), current});
        }
    }
    // "(A1) 中 b" has the pieces 1-5 Latin, 5-9 CJK (the space after "中" included) and 9-10 Latin,
    // so the ranges start out as 1-5 and 9-10.
    std::vector<Range> result;
    for (const auto& piece : pieces) {
        if (piece.writing == Writing::latin) {
            result.push_back({piece.begin, piece.end});
        }
    }
    // Punctuation and digits before the first letter go with it.
    if (!result.empty() && !pieces.empty() && pieces.front().writing == Writing::latin) {
        // In that example the "(" joins and the first range becomes 0-5. When a CJK piece comes
        // first, the neutral text before it stays outside every range, and a text with no letters
        // at all gives none.
        result.front().begin = 0;
    }
    return result;
}

} // namespace vellicor
