#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vellicor {

// Where a text switches between Latin writing and Chinese (or Japanese and
// Korean) writing, so each can be set in its own face: Latin text in a Latin
// face, where the curly apostrophe of "Alzheimer’s" is narrow, and CJK text
// in the CJK face, where the same quotes are full width. Letters of the
// Latin, Greek and Cyrillic scripts are Latin; ideographs, kana, hangul and
// the full-width forms are CJK; spaces, digits and punctuation belong to
// the writing before them (at a text's start, to the writing after them).
// A namespace of pure functions: any thread.
class LatinTextRuns {
public:
    // A stretch of bytes [begin, end) of the text.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;

        bool operator==(const Range&) const = default;
    };

    LatinTextRuns() = delete;

    // The Latin stretches of well-formed UTF-8 text, in order, never empty
    // and never touching; none for a text without a Latin letter.
    static std::vector<Range> ranges(std::string_view text);
};

} // namespace vellicor
