/*
 * Splits UTF-8 text into views at the character boundaries ICU reports, walking from one boundary
 * to the next. If ICU fails at any step, the whole text is split by code point instead, so text
 * that is not empty still yields pieces that cover it in order.
 */
#include "Reports/GraphemeClusters.h"

#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

namespace vellicor {
namespace {

struct ClusterUTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// One code point per cluster: the answer when ICU cannot give breaks, so
// callers still make progress on any text.
std::vector<std::string_view> codePointPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        // The first byte is taken unchecked, so even a stray continuation byte moves the loop on.
        // Bytes of the form 10xxxxxx then join it: "é" is C3 A9, and A9 & C0 is 80, so both bytes
        // make one piece.
        std::size_t end = start + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
            ++end;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

} // namespace

std::vector<std::string_view> graphemeClusters(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the iterator, so it is closed only after the iterator that reads through it
    // is gone.
    std::unique_ptr<UText, ClusterUTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        return codePointPieces(text);
    }
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return codePointPieces(text);
    }
    breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        return codePointPieces(text);
    }
    std::vector<std::string_view> clusters;
    // Over a UTF-8 UText the break positions are byte offsets.
    int32_t start = breaks->first();
    // Each boundary ends one cluster and starts the next: "e" with a combining acute (3 bytes)
    // followed by "a" breaks at 0, 3 and 4, giving views of 3 bytes and 1 byte.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        clusters.push_back(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return clusters;
}

} // namespace vellicor
